// Script asset __background_get_internal: reads one numbered legacy background property of a slot,
// and its binder. A triple whose element is gone (the slot was rebuilt by a foreground change) is
// fetched again first.
#include <iterator>

#include "BackgroundLayers.h"

namespace {

const kql::Global gThisScript("__background_get_internal");
const kql::Builtin layer_background_exists("layer_background_exists");
const kql::Builtin layer_background_get_sprite("layer_background_get_sprite");
const kql::Builtin layer_background_get_visible("layer_background_get_visible");
const kql::Builtin layer_get_x("layer_get_x");
const kql::Builtin layer_get_y("layer_get_y");
const kql::Builtin sprite_get_width("sprite_get_width");
const kql::Builtin sprite_get_height("sprite_get_height");
const kql::Builtin layer_background_get_htiled("layer_background_get_htiled");
const kql::Builtin layer_background_get_vtiled("layer_background_get_vtiled");
const kql::Builtin layer_background_get_xscale("layer_background_get_xscale");
const kql::Builtin layer_background_get_yscale("layer_background_get_yscale");
const kql::Builtin layer_get_hspeed("layer_get_hspeed");
const kql::Builtin layer_get_vspeed("layer_get_vspeed");
const kql::Builtin layer_background_get_blend("layer_background_get_blend");
const kql::Builtin layer_background_get_alpha("layer_background_get_alpha");

// How each property is read: a getter of the element or of the layer, the triple's foreground
// flag, or a size of the element's sprite.
enum class From { kElement, kLayer, kForegroundFlag, kSpriteSize };
struct Getter {
  From from;
  const kql::Builtin* fn;
};
const Getter kGetters[] = {
    {From::kElement, &layer_background_get_visible}, {From::kForegroundFlag, nullptr},
    {From::kElement, &layer_background_get_sprite},  {From::kLayer, &layer_get_x},
    {From::kLayer, &layer_get_y},                    {From::kSpriteSize, &sprite_get_width},
    {From::kSpriteSize, &sprite_get_height},         {From::kElement, &layer_background_get_htiled},
    {From::kElement, &layer_background_get_vtiled},  {From::kElement, &layer_background_get_xscale},
    {From::kElement, &layer_background_get_yscale},  {From::kLayer, &layer_get_hspeed},
    {From::kLayer, &layer_get_vspeed},               {From::kElement, &layer_background_get_blend},
    {From::kElement, &layer_background_get_alpha},
};

}  // namespace

// __background_get_internal(property, slot, triple): the property's value; -1 when the slot has no
// element or the number selects no property.
KQL_SCRIPT_FN(kql_Script___background_get_internal) {
  kql::Self s(self, other);
  const kql::Value& property = kql::Argument(argc, args, 0);
  const kql::Value& slot = kql::Argument(argc, args, 1);
  kql::Value triple = kql::Argument(argc, args, 2);
  result = kql::Real(-1);
  if (*triple[0] == -1 || !kql::Truth(s.call(layer_background_exists, *triple[1], *triple[0]))) {
    triple = s.script(kql_Script___background_get_element, slot);
    if (*triple[0] == -1) return result;
  }
  const int row = kql::CaseOf(property, static_cast<int>(std::size(kGetters)));
  if (row < 0) return result;
  const Getter& g = kGetters[row];
  switch (g.from) {
    case From::kElement: result = s.call(*g.fn, *triple[0]); break;
    case From::kLayer: result = s.call(*g.fn, *triple[1]); break;
    case From::kForegroundFlag: result = *triple[2]; break;
    case From::kSpriteSize: result = s.call(*g.fn, s.call(layer_background_get_sprite, *triple[0])); break;
  }
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript___background_get_internal) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script___background_get_internal);
  return result;
}
