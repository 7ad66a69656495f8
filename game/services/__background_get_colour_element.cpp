// Script asset __background_get_colour_element: the pair [element, layer] of the legacy background
// colour, made (black, invisible) when the room has no colour layer; and its binder.
#include "BackgroundLayers.h"

namespace {

namespace bl = background_layers;

const kql::Global gThisScript("__background_get_colour_element");
const kql::Builtin array_length("array_length");
const kql::Builtin layer_get_all("layer_get_all");

}  // namespace

// __background_get_colour_element(): the first colour layer's last background element ([-1, -1]
// when it holds none).
KQL_SCRIPT_FN(kql_Script___background_get_colour_element) {
  kql::Self s(self, other);
  (void)argc, (void)args;
  result = kql::ArrayOf({kql::Real(-1), kql::Real(-1)});
  const kql::Value all = s.call(layer_get_all);
  const int n = kql::Int(s.call(array_length, all));
  for (int i = 0; i < n; ++i) {
    const kql::Value layer = *all[i];
    if (bl::MarkOf(s, layer).kind != bl::Kind::kColour) continue;
    const kql::Value element = bl::LastBackgroundElement(s, layer);
    if (element != -1) result = kql::ArrayOf({element, layer});
    return result;
  }
  result = s.script(kql_Script___background_set_element, -1, kql::Bool(false), kql::Bool(false), -1, 0, 0,
                    kql::Bool(true), kql::Bool(true), 1, 1, kql::Bool(true), 0, 0, 0, 1);
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript___background_get_colour_element) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script___background_get_colour_element);
  return result;
}
