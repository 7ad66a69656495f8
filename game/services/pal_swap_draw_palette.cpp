// Script asset pal_swap_draw_palette: draws one palette of a palette sprite.
#include "game/GameApi.h"

namespace {

}  // namespace

// pal_swap_draw_palette(sprite, number, x, y): column `number` of frame 0, one pixel wide and the
// sprite's height, unscaled with its top-left at (x, y).
KQL_SCRIPT_FN(kql_Script_pal_swap_draw_palette) {
  kql::Self s(self, other);
  const kql::Value& sprite = kql::Argument(argc, args, 0);
  s.call(fn::draw_sprite_part, sprite, 0, kql::Argument(argc, args, 1), 0, 1, s.call(fn::sprite_get_height, sprite),
         kql::Argument(argc, args, 2), kql::Argument(argc, args, 3));
  result = kql::Value();
  return result;
}
