// Script asset pal_swap_index_palette: reads every colour of a palette sprite into the palette
// index.
#include "PalSwap.h"

namespace {

}  // namespace

// pal_swap_index_palette(sprite): draws frame 0 with its origin on a surface's (0, 0) and adds to
// the index, under the sprite, a list of its palettes left to right, each a list of its colours top
// to bottom as surface_getpixel reads them. A sprite one pixel wide is indexed the same way (one
// palette). A sprite already in the index is left as it is.
KQL_SCRIPT_FN(kql_Script_pal_swap_index_palette) {
  using namespace palswap;
  kql::Self s(self, other);
  result = kql::Value();
  const kql::Value& sprite = kql::Argument(argc, args, 0);
  const kql::Value map = s.global(Pal_Map);
  if (kql::Truth(s.call(fn::ds_map_exists, map, sprite))) {
    s.call(fn::show_debug_message, "That palette has already been indexed.");
    return result;
  }
  const int h = kql::Int(s.call(fn::sprite_get_height, sprite));
  const kql::Value palettes = s.call(fn::ds_list_create);
  s.call(fn::ds_map_add, map, sprite, palettes);
  const int w = kql::Int(s.call(fn::sprite_get_width, sprite));
  const kql::Value surface = s.call(fn::surface_create, w, h);
  s.call(fn::surface_set_target, surface);
  s.call(fn::draw_sprite, sprite, 0, 0, 0);
  for (int x = 0; x < w; ++x) {
    const kql::Value palette = s.call(fn::ds_list_create);
    for (int y = 0; y < h; ++y) s.call(fn::ds_list_add, palette, s.call(fn::surface_getpixel, surface, x, y));
    s.call(fn::ds_list_add, palettes, palette);
  }
  s.call(fn::show_debug_message, s.call(fn::string, w) + kql::Text(" palettes indexed for sprite: ") +
                                     s.call(fn::sprite_get_name, sprite));
  s.call(fn::surface_reset_target);
  s.call(fn::surface_free, surface);
  return result;
}
