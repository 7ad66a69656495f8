// Script asset __background_set_internal: applies one numbered legacy background property to a
// slot's element or layer, and its binder. The foreground flag has no built-in: changing it
// rebuilds the slot on a layer of the other kind with every other property carried over.
#include <iterator>

#include "BackgroundLayers.h"

namespace {

const kql::Global gThisScript("__background_set_internal");
const kql::Builtin round("round");
const kql::Builtin layer_get_x("layer_get_x");
const kql::Builtin layer_get_y("layer_get_y");
const kql::Builtin layer_get_hspeed("layer_get_hspeed");
const kql::Builtin layer_get_vspeed("layer_get_vspeed");
const kql::Builtin layer_background_get_visible("layer_background_get_visible");
const kql::Builtin layer_background_get_sprite("layer_background_get_sprite");
const kql::Builtin layer_background_get_htiled("layer_background_get_htiled");
const kql::Builtin layer_background_get_vtiled("layer_background_get_vtiled");
const kql::Builtin layer_background_get_stretch("layer_background_get_stretch");
const kql::Builtin layer_background_get_blend("layer_background_get_blend");
const kql::Builtin layer_background_get_alpha("layer_background_get_alpha");
const kql::Builtin layer_background_get_xscale("layer_background_get_xscale");
const kql::Builtin layer_background_get_yscale("layer_background_get_yscale");

const kql::Builtin layer_x("layer_x");
const kql::Builtin layer_y("layer_y");
const kql::Builtin layer_hspeed("layer_hspeed");
const kql::Builtin layer_vspeed("layer_vspeed");
const kql::Builtin layer_background_visible("layer_background_visible");
const kql::Builtin layer_background_change("layer_background_change");
const kql::Builtin layer_background_htiled("layer_background_htiled");
const kql::Builtin layer_background_vtiled("layer_background_vtiled");
const kql::Builtin layer_background_xscale("layer_background_xscale");
const kql::Builtin layer_background_yscale("layer_background_yscale");
const kql::Builtin layer_background_blend("layer_background_blend");
const kql::Builtin layer_background_alpha("layer_background_alpha");

// The setter of each property (null: not set by a built-in) and whether it takes the layer rather
// than the element.
struct Setter {
  const kql::Builtin* fn;
  bool onLayer;
};
const Setter kSetters[] = {
    {&layer_background_visible, false}, {nullptr, false},  // the foreground flag
    {&layer_background_change, false},  {&layer_x, true},
    {&layer_y, true},                   {nullptr, false},  // the width
    {nullptr, false},                   {&layer_background_htiled, false},  // the height
    {&layer_background_vtiled, false},  {&layer_background_xscale, false},
    {&layer_background_yscale, false},  {&layer_hspeed, true},
    {&layer_vspeed, true},              {&layer_background_blend, false},
    {&layer_background_alpha, false},
};
constexpr int kForegroundProperty = 1;

}  // namespace

// __background_set_internal(property, slot, value, triple): -1. Nothing happens for a triple
// without an element, for the width and height (5, 6) or for a number that selects no property.
KQL_SCRIPT_FN(kql_Script___background_set_internal) {
  kql::Self s(self, other);
  const kql::Value& property = kql::Argument(argc, args, 0);
  const kql::Value& slot = kql::Argument(argc, args, 1);
  const kql::Value& value = kql::Argument(argc, args, 2);
  const kql::Value& triple = kql::Argument(argc, args, 3);
  result = kql::Real(-1);
  const kql::Value element = *triple[0];
  if (element == -1) return result;
  const kql::Value layer = *triple[1];
  const int row = kql::CaseOf(property, static_cast<int>(std::size(kSetters)));
  if (row == kForegroundProperty) {
    if (s.call(round, value) == s.call(round, *triple[2])) return result;
    s.script(kql_Script___background_set_element, slot, s.call(layer_background_get_visible, element), value,
             s.call(layer_background_get_sprite, element), s.call(layer_get_x, layer), s.call(layer_get_y, layer),
             s.call(layer_background_get_htiled, element), s.call(layer_background_get_vtiled, element),
             s.call(layer_background_get_xscale, element), s.call(layer_background_get_yscale, element),
             s.call(layer_background_get_stretch, element), s.call(layer_get_hspeed, layer),
             s.call(layer_get_vspeed, layer), s.call(layer_background_get_blend, element),
             s.call(layer_background_get_alpha, element));
  } else if (row >= 0 && kSetters[row].fn != nullptr) {
    s.call(*kSetters[row].fn, kSetters[row].onLayer ? layer : element, value);
  }
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript___background_set_internal) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script___background_set_internal);
  return result;
}
