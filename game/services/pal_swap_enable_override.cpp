// Script asset pal_swap_enable_override: a copy of a sprite that the caller may recolour.
#include "game/GameApi.h"

namespace {

}  // namespace

// pal_swap_enable_override(sprite): sprite_duplicate(sprite), the new sprite owned by the caller.
KQL_SCRIPT_FN(kql_Script_pal_swap_enable_override) {
  result = kql::Self(self, other).call(fn::sprite_duplicate, kql::Argument(argc, args, 0));
  return result;
}
