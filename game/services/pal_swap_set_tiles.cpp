// Script asset pal_swap_set_tiles. Recolouring a range of tile layers needs marker
// objects around the range; the game has none and never calls this, so it does nothing.
#include "game/GameApi.h"

namespace {

}  // namespace

// pal_swap_set_tiles(palette, number, depth1, depth2 [, is_surface]): no effect.
KQL_SCRIPT_FN(kql_Script_pal_swap_set_tiles) {
  (void)self, (void)other, (void)argc, (void)args;
  result = kql::Value();
  return result;
}
