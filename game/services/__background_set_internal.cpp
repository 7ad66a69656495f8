// Script asset __background_set_internal: applies one numbered legacy background property to a
// slot's element or layer. The foreground flag has no built-in: changing it rebuilds the slot on a
// layer of the other kind with every other property carried over.
#include <iterator>

#include "BackgroundLayers.h"

namespace {

// The setter of each property (null: not set by a built-in) and whether it takes the layer rather
// than the element.
struct Setter {
  const kql::Builtin* fn;
  bool onLayer;
};
const Setter kSetters[] = {
    {&fn::layer_background_visible, false}, {nullptr, false},  // the foreground flag
    {&fn::layer_background_change, false},  {&fn::layer_x, true},
    {&fn::layer_y, true},                   {nullptr, false},  // the width
    {nullptr, false},                   {&fn::layer_background_htiled, false},  // the height
    {&fn::layer_background_vtiled, false},  {&fn::layer_background_xscale, false},
    {&fn::layer_background_yscale, false},  {&fn::layer_hspeed, true},
    {&fn::layer_vspeed, true},              {&fn::layer_background_blend, false},
    {&fn::layer_background_alpha, false},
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
    if (s.call(fn::round, value) == s.call(fn::round, *triple[2])) return result;
    s.script(kql_Script___background_set_element, slot, s.call(fn::layer_background_get_visible, element), value,
             s.call(fn::layer_background_get_sprite, element), s.call(fn::layer_get_x, layer), s.call(fn::layer_get_y, layer),
             s.call(fn::layer_background_get_htiled, element), s.call(fn::layer_background_get_vtiled, element),
             s.call(fn::layer_background_get_xscale, element), s.call(fn::layer_background_get_yscale, element),
             s.call(fn::layer_background_get_stretch, element), s.call(fn::layer_get_hspeed, layer),
             s.call(fn::layer_get_vspeed, layer), s.call(fn::layer_background_get_blend, element),
             s.call(fn::layer_background_get_alpha, element));
  } else if (row >= 0 && kSetters[row].fn != nullptr) {
    s.call(*kSetters[row].fn, kSetters[row].onLayer ? layer : element, value);
  }
  return result;
}
