// Script asset pal_swap_get_pal_count: how many palettes a palette sprite holds, and its binder.
#include "game/GameApi.h"

namespace {

const kql::Global gThisScript("pal_swap_get_pal_count");

namespace fn {
const kql::Builtin sprite_get_width("sprite_get_width");
}  // namespace fn

}  // namespace

// pal_swap_get_pal_count(sprite): its width, one palette per column, the base colours included.
KQL_SCRIPT_FN(kql_Script_pal_swap_get_pal_count) {
  result = kql::Self(self, other).call(fn::sprite_get_width, kql::Argument(argc, args, 0));
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript_pal_swap_get_pal_count) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script_pal_swap_get_pal_count);
  return result;
}
