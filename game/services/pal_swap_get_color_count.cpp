// Script asset pal_swap_get_color_count: how many colours each palette of a palette sprite holds,
// and its binder.
#include "game/GameApi.h"

namespace {

const kql::Global gThisScript("pal_swap_get_color_count");

namespace fn {
const kql::Builtin sprite_get_height("sprite_get_height");
}  // namespace fn

}  // namespace

// pal_swap_get_color_count(sprite): its height, one colour per row.
KQL_SCRIPT_FN(kql_Script_pal_swap_get_color_count) {
  result = kql::Self(self, other).call(fn::sprite_get_height, kql::Argument(argc, args, 0));
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript_pal_swap_get_color_count) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script_pal_swap_get_color_count);
  return result;
}
