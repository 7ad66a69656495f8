// The streaming controller oWallBuilder: builds the next maze section above the playfield once the
// waiting one has scrolled in, and clears what has scrolled into the band below it, putting the
// barrier back to its rest row.
#include "Maze.h"

namespace {

const kql::Var shouldIBuild("shouldIBuild");
const kql::Var shouldIDestroy("shouldIDestroy");
const kql::Var whatShouldIBuild("whatShouldIBuild");
const kql::Var shouldIDestroyWalls("shouldIDestroyWalls");
const kql::Var shouldIDestroyPower("shouldIDestroyPower");
const kql::Var shouldIDestroyEnemy("shouldIDestroyEnemy");

constexpr int kMazeSection = 1;

}  // namespace

KQL_EVENT_FN(kql_Object_oWallBuilder_Create_0) {
  kql::Self s(self, other);
  s.set(shouldIBuild, kql::Bool(false));
  s.set(shouldIDestroy, kql::Bool(false));
  s.set(whatShouldIBuild, 0);
}

// Begin Step: a whole new section (walls, pickups, enemies) exists before the step's other events.
KQL_EVENT_FN(kql_Object_oWallBuilder_Step_1) {
  kql::Self s(self, other);
  s.set(shouldIBuild, s.script(kql_Script_CheckIfNeedToBuild));
  if (!kql::Truth(s.get(shouldIBuild))) return;
  s.set(whatShouldIBuild, kMazeSection);
  if (kql::Eq(kql::Num(s.get(whatShouldIBuild)), kMazeSection)) s.script(kql_Script_makeQelGrid, 0, -20);
}

// End Step: after the collision stage, so the barrier's own removals come first.
KQL_EVENT_FN(kql_Object_oWallBuilder_Step_2) {
  kql::Self s(self, other);
  s.set(shouldIDestroyWalls, s.script(kql_Script_CheckIfNeedToDestroyWalls));
  s.set(shouldIDestroyPower, s.script(kql_Script_CheckIfNeedToDestroyPower));
  s.set(shouldIDestroyEnemy, s.script(kql_Script_CheckIfNeedToDestroyEnemy));
  const bool walls = kql::Truth(s.get(shouldIDestroyWalls));
  const bool power = kql::Truth(s.get(shouldIDestroyPower));
  const bool enemies = kql::Truth(s.get(shouldIDestroyEnemy));
  if (!walls && !power && !enemies) return;
  for (int row = 26; row <= 33; ++row) {
    if (walls) s.script(kql_Script_DestroyWall, row);
    if (power) s.script(kql_Script_DestroyPower, row);
    if (enemies) s.script(kql_Script_DestroyEnemy, row);
  }
  s.script(kql_Script_MoveBarrierTo, 26);
}
