// Script asset __init_global: the legacy drawing defaults, set once at start-up (every layer drawn
// at the forced depth 0, draw colour black), and its binder.
#include "game/GameApi.h"

namespace {

const kql::Global gThisScript("__init_global");
const kql::Builtin layer_force_draw_depth("layer_force_draw_depth");
const kql::Builtin draw_set_colour("draw_set_colour");

}  // namespace

KQL_SCRIPT_FN(kql_Script___init_global) {
  kql::Self s(self, other);
  (void)argc, (void)args;
  s.call(layer_force_draw_depth, kql::Bool(true), 0);
  s.call(draw_set_colour, 0);
  result = kql::Value();
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript___init_global) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script___init_global);
  return result;
}
