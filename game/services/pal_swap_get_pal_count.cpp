// Script asset pal_swap_get_pal_count: how many palettes a palette sprite holds.
#include "game/GameApi.h"

namespace {

}  // namespace

// pal_swap_get_pal_count(sprite): its width, one palette per column, the base colours included.
KQL_SCRIPT_FN(kql_Script_pal_swap_get_pal_count) {
  result = kql::Self(self, other).call(fn::sprite_get_width, kql::Argument(argc, args, 0));
  return result;
}
