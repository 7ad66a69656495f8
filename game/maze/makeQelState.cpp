// Script asset makeQelState: a new working state of one generation attempt (which makes its own
// table).
#include "Maze.h"

// makeQelState(): the state's id; the state stays active.
KQL_SCRIPT_FN(kql_Script_makeQelState) {
  using namespace maze;
  kql::Self s(self, other);
  (void)argc, (void)args;
  result = s.call(fn::instance_create_layer, 0, 0, "layerTempObjects", obj::oQelState);
  return result;
}
