// The side block oWallBigSide, which fills the strips beside a section narrower than the
// playfield: drawn with palette 8, left alone by the barrier, and removed once far below the room.
#include "Maze.h"
#include "game/Play.h"

namespace {

const kql::Var myPalSprite("myPalSprite");
const kql::Var palNo("palNo");
const kql::Var vY("y");
const kql::Var room_height("room_height");

constexpr int kWallPalettes = 54;
constexpr int kSidePalette = 8;

}  // namespace

KQL_EVENT_FN(kql_Object_oWallBigSide_Create_0) {
  kql::Self s(self, other);
  s.set(myPalSprite, kWallPalettes);
  s.set(palNo, kSidePalette);
}

// Step: gone once strictly more than 600 pixels below the room's bottom edge.
KQL_EVENT_FN(kql_Object_oWallBigSide_Step_0) {
  kql::Self s(self, other);
  if (kql::Gt(kql::Num(s.get(vY)), kql::Num(s.builtin(room_height)) + 600)) s.call(fn::instance_destroy);
}

// The barrier passes over a side block: a collision that does nothing.
KQL_EVENT_FN(kql_Object_oWallBigSide_Collision_oBarrier) { (void)self, (void)other; }

KQL_EVENT_FN(kql_Object_oWallBigSide_Draw_0) {
  kql::Self s(self, other);
  play::DrawSelfSwapped(s, s.get(myPalSprite), s.get(palNo));
}
