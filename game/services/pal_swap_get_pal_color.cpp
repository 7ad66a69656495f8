// Script asset pal_swap_get_pal_color: one colour of an indexed palette sprite.
#include "PalSwap.h"

namespace {

}  // namespace

// pal_swap_get_pal_color(sprite, number, row): colour `row` of palette `number` from the index;
// undefined past the palette's last row.
KQL_SCRIPT_FN(kql_Script_pal_swap_get_pal_color) {
  kql::Self s(self, other);
  const kql::Value palettes = s.call(fn::ds_map_find_value, s.global(palswap::Pal_Map), kql::Argument(argc, args, 0));
  const kql::Value palette = s.call(fn::ds_list_find_value, palettes, kql::Argument(argc, args, 1));
  result = s.call(fn::ds_list_find_value, palette, kql::Argument(argc, args, 2));
  return result;
}
