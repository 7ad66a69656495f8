// Script asset CheckIfNeedToDestroy: whether walls, pickups or enemies have scrolled into the
// clearing band below the playfield (rows 26 to 33).
#include "Maze.h"

namespace {

// True at the first row of the band whose probe finds something.
kql::Value InBand(const kql::Self& s, PFUNC_SCRIPT probe) {
  for (int row = 26; row <= 33; ++row)
    if (kql::Truth(s.script(probe, row))) return kql::Bool(true);
  return kql::Bool(false);
}

}  // namespace

KQL_SCRIPT_FN(kql_Script_CheckIfNeedToDestroyWalls) {
  (void)argc, (void)args;
  result = InBand(kql::Self(self, other), kql_Script_CheckForWallsAt);
  return result;
}

KQL_SCRIPT_FN(kql_Script_CheckIfNeedToDestroyPower) {
  (void)argc, (void)args;
  result = InBand(kql::Self(self, other), kql_Script_CheckForPowerAt);
  return result;
}

KQL_SCRIPT_FN(kql_Script_CheckIfNeedToDestroyEnemy) {
  (void)argc, (void)args;
  result = InBand(kql::Self(self, other), kql_Script_CheckForEnemyAt);
  return result;
}
