// Script asset __init_global: the legacy drawing defaults, set once at start-up (every layer drawn
// at the forced depth 0, draw colour black).
#include "game/GameApi.h"

KQL_SCRIPT_VOID(kql_Script___init_global) {
  kql::Self s(self, other);
  s.call(fn::layer_force_draw_depth, kql::Bool(true), 0);
  s.call(fn::draw_set_colour, 0);
}
