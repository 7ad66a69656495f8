// The conga oEnemyConga: walks left and right, turning back at a wall; placed in short lines whose
// members start facing left and move in the same steps.
#include "Enemy.h"

namespace {
using namespace enemy;
constexpr int kPalette = 6;
constexpr int kLeft = 3;
}  // namespace

KQL_EVENT_FN(kql_Object_oEnemyConga_Create_0) {
  kql::Self s(self, other);
  s.inherited();
  s.set(palNo, kPalette);
  s.set(dirFacing, kLeft);
}

// Between two walls it stays put and faces the other way at each move time.
KQL_EVENT_FN(kql_Object_oEnemyConga_Step_0) {
  kql::Self s(self, other);
  s.inherited();
  if (Held(s)) return;
  kql::Value flags;
  if (BlockedAtMove(s, &flags)) {
    const kql::Value back = s.script(kql_Script_EnemyOppositeWay, s.get(dirFacing));
    if (!Free(flags, back)) s.set(moveTime, kql::Bool(false));
    s.set(dirFacing, back);
  }
  MoveIfTime(s);
}
