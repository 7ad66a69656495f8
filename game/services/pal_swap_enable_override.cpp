// Script asset pal_swap_enable_override: a copy of a sprite that the caller may recolour, and its
// binder.
#include "game/GameApi.h"

namespace {

const kql::Global gThisScript("pal_swap_enable_override");

namespace fn {
const kql::Builtin sprite_duplicate("sprite_duplicate");
}  // namespace fn

}  // namespace

// pal_swap_enable_override(sprite): sprite_duplicate(sprite), the new sprite owned by the caller.
KQL_SCRIPT_FN(kql_Script_pal_swap_enable_override) {
  result = kql::Self(self, other).call(fn::sprite_duplicate, kql::Argument(argc, args, 0));
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript_pal_swap_enable_override) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script_pal_swap_enable_override);
  return result;
}
