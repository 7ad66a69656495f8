// Script asset ResetSteam: clears all sixteen achievements at the store while its interface is
// available.
#include "game/GameApi.h"

namespace {
const kql::Global gSteam_api("steam_api");
}  // namespace

KQL_SCRIPT_VOID(kql_Script_ResetSteam) {
  kql::Self s(self, other);
  if (kql::Truth(s.global(gSteam_api))) {
    for (const char* name : {"POWER_256", "POWER_1024", "POWER_8192", "COINS_16", "COINS_32", "COINS_64", "SMALLEST_MAZE",
                             "UPGRADE_WEAPON", "UPGRADE_DEFENSE", "UPGRADE_SUPPORT", "EVERY_SKILL", "EVERY_COSMETIC",
                             "EVERY_DEATH", "BIG_KO_DEFENSE", "BIG_KO_ATTACK", "EVERY_UPGRADE"})
      s.call(fn::extension_stubfunc_real, name);
  }
}
