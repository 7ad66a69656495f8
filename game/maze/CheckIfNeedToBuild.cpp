// Script asset CheckIfNeedToBuild: whether the rows above the playfield have run out of walls, so
// that the next section must be built.
#include "Maze.h"

// CheckIfNeedToBuild(): true when none of rows -1 to -7 holds a wall piece.
KQL_SCRIPT_FN(kql_Script_CheckIfNeedToBuild) {
  kql::Self s(self, other);
  (void)argc, (void)args;
  for (int row = -1; row >= -7; --row) {
    if (kql::Truth(s.script(kql_Script_CheckForWallsAt, row))) {
      result = kql::Bool(false);
      return result;
    }
  }
  result = kql::Bool(true);
  return result;
}
