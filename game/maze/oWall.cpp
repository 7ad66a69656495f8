// The wall piece oWall (and its child oWallSegment, which the wall builders create): the run's
// wall sprite and palette, a frame that joins it to its four neighbours, palette-swapped drawing,
// and removal when the barrier reaches it.
#include "Maze.h"
#include "game/Play.h"

namespace {

const kql::Var myPalSprite("myPalSprite");
const kql::Var palNo("palNo");
const kql::Var sprite_index("sprite_index");
const kql::Var image_index("image_index");
const kql::Var wallPalNo("wallPalNo");
const kql::Var wallSprite("wallSprite");
const kql::Var vX("x");
const kql::Var vY("y");


constexpr int kWallPalettes = 54;

// The frame for each set of neighbours, indexed by up + 2 down + 4 left + 8 right.
constexpr int kJoinFrame[16] = {15, 10, 11, 9, 12, 7, 3, 1, 13, 6, 2, 4, 8, 5, 0, 14};

}  // namespace

// Create: the parent's Create is not run (it has none worth running).
KQL_EVENT_FN(kql_Object_oWall_Create_0) {
  kql::Self s(self, other);
  s.set(myPalSprite, kWallPalettes);
  s.set(palNo, s.get(obj::oDataStore, wallPalNo));
  s.set(sprite_index, s.get(obj::oDataStore, wallSprite));
}

// Step: the four-neighbour autotile, recomputed every step so that a removed or added neighbour
// shows in the next step. A wall overlapping this one where it stands counts in every direction
// in which a one-pixel shift still meets it; a piece with no such overlap and no neighbour is 15.
KQL_EVENT_FN(kql_Object_oWall_Step_0) {
  kql::Self s(self, other);
  const double x = kql::Num(s.get(vX)), y = kql::Num(s.get(vY));
  auto wallAt = [&](double px, double py) { return kql::Truth(s.call(fn::place_meeting, px, py, obj::oWall)); };
  const bool over = wallAt(x, y);
  const int joins = wallAt(x, y - 1) + 2 * wallAt(x, y + 1) + 4 * wallAt(x - 1, y) + 8 * wallAt(x + 1, y);
  // With an overlap and no neighbour no rule of the autotile fires: the frame stays.
  if (over && joins == 0) return;
  s.set(image_index, kJoinFrame[joins]);
}

KQL_EVENT_FN(kql_Object_oWall_Collision_oBarrier) {
  kql::Self s(self, other);
  s.call(fn::instance_destroy);
}

KQL_EVENT_FN(kql_Object_oWall_Draw_0) {
  kql::Self s(self, other);
  play::DrawSelfSwapped(s, s.get(myPalSprite), s.get(palNo));
}
