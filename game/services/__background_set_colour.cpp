// Script asset __background_set_colour: sets the legacy background colour, the blend colour of the
// colour layer's element (the element stays invisible), and its binder.
#include "game/GameApi.h"

namespace {
const kql::Global gThisScript("__background_set_colour");
const kql::Builtin layer_background_blend("layer_background_blend");
}  // namespace

// __background_set_colour(colour): the colour, or 0 when the colour layer has no element.
KQL_SCRIPT_FN(kql_Script___background_set_colour) {
  kql::Self s(self, other);
  const kql::Value& colour = kql::Argument(argc, args, 0);
  const kql::Value pair = s.script(kql_Script___background_get_colour_element);
  result = kql::Real(0);
  if (*pair[0] == -1) return result;
  s.call(layer_background_blend, *pair[0], colour);
  result = colour;
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript___background_set_colour) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script___background_set_colour);
  return result;
}
