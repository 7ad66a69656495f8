// The achievement poster oSteamIntegrator: finds out each step whether the store's achievement
// interface is available and, while it is, posts the achievements whose conditions hold and the
// store does not already report as unlocked. Every store call goes through the native-extension
// placeholder, so with no store bound the interface stays unavailable and nothing is posted.
// One persistent instance, placed in the start-up room; the skills set its two flags.
#include <initializer_list>

#include "game/GameApi.h"

namespace {

const kql::Global gSteam_api("steam_api");
const kql::Var BIG_KO_ATTACK("BIG_KO_ATTACK");
const kql::Var BIG_KO_DEFENSE("BIG_KO_DEFENSE");
const kql::Var room("room");
const kql::Var os_type("os_type");
const kql::Var attackLevels("attackLevels");
const kql::Var defenseLevels("defenseLevels");
const kql::Var supportLevels("supportLevels");
const kql::Var unlockedAttacks("unlockedAttacks");
const kql::Var unlockedDefenses("unlockedDefenses");
const kql::Var unlockedSupport("unlockedSupport");
const kql::Var tolvicMaxPals("tolvicMaxPals");
const kql::Var coinsCollected("coinsCollected");
const kql::Var powerCollected("powerCollected");
const kql::Var qelTableCols("qelTableCols");
const kql::Var qelTableColsMin("qelTableColsMin");
const kql::Var didIDieFromHPLoss("didIDieFromHPLoss");
const kql::Var didIDieFromTheVoid("didIDieFromTheVoid");
const kql::Var deathsByBarrier("deathsByBarrier");
const kql::Var totalStarsCollected("totalStarsCollected");

constexpr int kRecord = obj::oPermanentRecord;
constexpr int kRun = obj::oDataStore;

// The unlocked query comes first, whatever the condition; the post follows when the store does
// not hold the achievement and the condition is met (evaluated only then).
template <typename Condition>
void Offer(const kql::Self& s, const char* name, Condition condition) {
  if (!kql::Truth(s.call(fn::extension_stubfunc_real, name)) && condition()) s.call(fn::extension_stubfunc_real, name);
}

double Field(const kql::Self& s, int target, const kql::Var& v) { return kql::Num(s.get(target, v)); }

// Whether any of entries 1 to 3 of a level array is at the top level 8 (all of them with every).
bool Upgraded(const kql::Self& s, const kql::Var& levels, bool every) {
  for (int i = 1; i < 4; ++i) {
    const bool top = kql::Eq(kql::Num(s.getAt(kRecord, levels, i)), 8);
    if (top != every) return top;
  }
  return every;
}

bool Available(const kql::Self& s) { return kql::Truth(s.global(gSteam_api)); }

}  // namespace

KQL_EVENT_FN(kql_Object_oSteamIntegrator_Create_0) {
  kql::Self s(self, other);
  s.setGlobal(gSteam_api, kql::Bool(false));
  s.set(BIG_KO_ATTACK, kql::Bool(false));
  s.set(BIG_KO_DEFENSE, kql::Bool(false));
}

// Availability every step (also once available); the hub's and the play room's achievements.
KQL_EVENT_FN(kql_Object_oSteamIntegrator_Step_0) {
  kql::Self s(self, other);
  if (kql::Truth(s.call(fn::extension_stubfunc_real))) {
    const double platform = kql::Num(s.builtin(os_type));
    if (kql::Eq(platform, 0) && kql::Truth(s.call(fn::extension_stubfunc_real)) && kql::Truth(s.call(fn::extension_stubfunc_real))) {
      s.setGlobal(gSteam_api, kql::Bool(true));
    } else if (kql::Eq(platform, 1) && kql::Truth(s.call(fn::extension_stubfunc_real))) {
      s.setGlobal(gSteam_api, kql::Bool(true));
    }
  }
  if (!Available(s)) return;
  const double here = kql::Num(s.builtin(room));
  if (kql::Eq(here, rm::roomPrepare)) {
    Offer(s, "UPGRADE_WEAPON", [&] { return Upgraded(s, attackLevels, false); });
    Offer(s, "UPGRADE_DEFENSE", [&] { return Upgraded(s, defenseLevels, false); });
    Offer(s, "UPGRADE_SUPPORT", [&] { return Upgraded(s, supportLevels, false); });
    Offer(s, "EVERY_SKILL", [&] {
      return kql::Eq(Field(s, kRecord, unlockedAttacks), 3) && kql::Eq(Field(s, kRecord, unlockedDefenses), 3) &&
             kql::Eq(Field(s, kRecord, unlockedSupport), 3);
    });
    Offer(s, "EVERY_COSMETIC", [&] { return kql::Ge(Field(s, kRecord, tolvicMaxPals), 15); });
    Offer(s, "EVERY_UPGRADE", [&] {
      return Upgraded(s, attackLevels, true) && Upgraded(s, defenseLevels, true) && Upgraded(s, supportLevels, true);
    });
  }
  if (kql::Eq(here, rm::roomLevel)) {
    Offer(s, "BIG_KO_ATTACK", [&] { return kql::Truth(s.get(BIG_KO_ATTACK)); });
    Offer(s, "BIG_KO_DEFENSE", [&] { return kql::Truth(s.get(BIG_KO_DEFENSE)); });
  }
}

// The game-over room's achievements of the run just ended, and the hub's lifetime stars.
KQL_EVENT_FN(kql_Object_oSteamIntegrator_Other_4) {
  kql::Self s(self, other);
  const double here = kql::Num(s.builtin(room));
  if (kql::Eq(here, rm::roomInit) || !Available(s)) return;
  if (kql::Eq(here, rm::roomGameOver)) {
    for (const auto& [name, coins] : {std::pair{"COINS_16", 16}, {"COINS_32", 32}, {"COINS_64", 64}})
      Offer(s, name, [&, c = coins] { return kql::Ge(Field(s, kRun, coinsCollected), c); });
    for (const auto& [name, stars] : {std::pair{"POWER_256", 256}, {"POWER_1024", 1024}})
      Offer(s, name, [&, n = stars] { return kql::Ge(Field(s, kRun, powerCollected), n); });
    Offer(s, "SMALLEST_MAZE", [&] { return kql::Eq(Field(s, kRun, qelTableCols), Field(s, kRun, qelTableColsMin)); });
    Offer(s, "EVERY_DEATH", [&] {
      return kql::Truth(s.get(kRecord, didIDieFromHPLoss)) && kql::Truth(s.get(kRecord, didIDieFromTheVoid)) &&
             kql::Gt(Field(s, kRecord, deathsByBarrier), 0);
    });
  }
  if (kql::Eq(here, rm::roomPrepare))
    Offer(s, "POWER_8192", [&] { return kql::Ge(Field(s, kRecord, totalStarsCollected), 8192); });
}
