// Script asset pal_swap_get_color_count: how many colours each palette of a palette sprite holds.
#include "game/GameApi.h"

namespace {

}  // namespace

// pal_swap_get_color_count(sprite): its height, one colour per row.
KQL_SCRIPT_FN(kql_Script_pal_swap_get_color_count) {
  result = kql::Self(self, other).call(fn::sprite_get_height, kql::Argument(argc, args, 0));
  return result;
}
