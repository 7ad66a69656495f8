// Script asset __background_set_colour: sets the legacy background colour, the blend colour of the
// colour layer's element (the element stays invisible).
#include "game/GameApi.h"

// __background_set_colour(colour): the colour, or 0 when the colour layer has no element.
KQL_SCRIPT_FN(kql_Script___background_set_colour) {
  kql::Self s(self, other);
  const kql::Value& colour = kql::Argument(argc, args, 0);
  const kql::Value pair = s.script(kql_Script___background_get_colour_element);
  result = kql::Real(0);
  if (*pair[0] == -1) return result;
  s.call(fn::layer_background_blend, *pair[0], colour);
  result = colour;
  return result;
}
