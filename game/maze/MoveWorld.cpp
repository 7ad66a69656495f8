// Script asset MoveWorld: the world scroll that keeps the hero in its band on screen.
#include "Maze.h"

namespace {

const kql::Var vX("x");
const kql::Var vY("y");
const kql::Var vHomeX("homeX");
const kql::Var vHomeY("homeY");

void Shift(kql::Self& s, const kql::Var& vx, const kql::Var& vy, double dx, double dy) {
  s.set(vx, s.get(vx) + dx);
  s.set(vy, s.get(vy) + dy);
}

}  // namespace

// MoveWorld(dx, dy): moves every instance of oMoveable, oMoveableAttack, oMoveableDefense and
// oEnemy (with their descendants; enemies with their home point) and the first barrier. Each group
// is visited once, in instance order. With no barrier the rest still moves.
KQL_SCRIPT_FN(kql_Script_MoveWorld) {
  kql::Self s(self, other);
  const double dx = kql::Num(kql::Argument(argc, args, 0));
  const double dy = kql::Num(kql::Argument(argc, args, 1));
  for (int group : {obj::oMoveable, obj::oMoveableAttack, obj::oMoveableDefense})
    for (kql::With w(s, group); w.next();) Shift(s, vX, vY, dx, dy);
  for (kql::With w(s, obj::oEnemy); w.next();) {
    Shift(s, vX, vY, dx, dy);
    Shift(s, vHomeX, vHomeY, dx, dy);
  }
  const kql::Value barrier = s.call(fn::instance_find, obj::oBarrier, 0);
  if (kql::Int(barrier) != kql::kNoone)
    for (kql::With w(s, barrier); w.next();) Shift(s, vX, vY, dx, dy);
  result = kql::Value();
  return result;
}
