// The chaser oEnemyChaser: pursues the hero's target point (16 pixels up and left of the hero) and,
// while level with it on a row or a column and the hero is not hidden, counts down to a shot along
// that line: the first after 60 such steps, then one every 300.
#include "Enemy.h"

namespace {
using namespace enemy;
constexpr int kPalette = 2;
constexpr int kUp = 0, kRight = 1, kDown = 2, kLeft = 3;
}  // namespace

KQL_EVENT_FN(kql_Object_oEnemyChaser_Create_0) {
  kql::Self s(self, other);
  s.inherited();
  s.set(palNo, kPalette);
}

// The count keeps its value while the chaser is not level; it runs in steps without a move too.
KQL_EVENT_FN(kql_Object_oEnemyChaser_Step_0) {
  kql::Self s(self, other);
  s.inherited();
  if (Held(s)) return;
  const double tx = hero::Num(s, obj::oTolvic, hero::x) - 16, ty = hero::Num(s, obj::oTolvic, hero::y) - 16;
  if (kql::Eq(kql::Num(s.get(moveMode)), 1)) {
    s.set(desiredX, tx);
    s.set(desiredY, ty);
  }
  const double x = kql::Num(s.get(hero::x)), y = kql::Num(s.get(hero::y));
  if ((kql::Eq(x, tx) || kql::Eq(y, ty)) && !Exists(s, obj::oSupportInvisible)) {
    s.set(attackTimer, s.get(attackTimer) - kql::Real(1));
    if (kql::Le(kql::Num(s.get(attackTimer)), 0)) {
      s.set(attackTimer, s.get(attackCooldown));
      const int shot = MakeHere(s, obj::oEnemyAttackShot);
      Sound(s, snd::sndEnemyShot);
      const int way = kql::Lt(tx, x) ? kLeft : kql::Gt(tx, x) ? kRight : kql::Lt(ty, y) ? kUp : kDown;
      s.set(shot, dirFacing, kql::Real(way));
    }
  }
  PursueAndMove(s);
}
