// Script asset pal_swap_get_pal_color: one colour of an indexed palette sprite, and its binder.
#include "PalSwap.h"

namespace {

const kql::Global gThisScript("pal_swap_get_pal_color");

namespace fn {
const kql::Builtin ds_map_find_value("ds_map_find_value");
const kql::Builtin ds_list_find_value("ds_list_find_value");
}  // namespace fn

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

KQL_SCRIPT_FN(kql_GlobalScript_pal_swap_get_pal_color) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script_pal_swap_get_pal_color);
  return result;
}
