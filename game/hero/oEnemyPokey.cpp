// Pokey oEnemyPokey: pursues the hero while it is 128 pixels or more away and heads back home while
// it is nearer, so it hovers at about that distance; 60 steps after it is made, and every 300 after,
// it fires four shots from its place, left, right, up and down. Stealth mode does not stop it.
#include "Enemy.h"

namespace {
using namespace enemy;
constexpr int kPalette = 5;
constexpr int kPursue = 1, kRetreat = 2;
constexpr double kKeepAway = 128;
constexpr int kVolley[4] = {3, 1, 0, 2};  // left, right, up, down
}  // namespace

KQL_EVENT_FN(kql_Object_oEnemyPokey_Create_0) {
  kql::Self s(self, other);
  s.inherited();
  s.set(palNo, kPalette);
}

KQL_EVENT_FN(kql_Object_oEnemyPokey_Step_0) {
  kql::Self s(self, other);
  s.inherited();
  if (Held(s)) return;
  const double d = kql::Num(s.script(kql_Script_EnemyAbsDistanceToTolvic, s.get(hero::x), s.get(hero::y)));
  const double mode = kql::Num(s.get(moveMode));
  if (kql::Eq(mode, kPursue) && kql::Lt(d, kKeepAway))
    s.set(moveMode, kRetreat);
  else if (kql::Eq(mode, kRetreat) && kql::Ge(d, kKeepAway))
    s.set(moveMode, kPursue);
  s.set(attackTimer, s.get(attackTimer) - kql::Real(1));
  if (kql::Le(kql::Num(s.get(attackTimer)), 0)) {
    s.set(attackTimer, s.get(attackCooldown));
    Sound(s, snd::sndEnemyShot);
    for (int way : kVolley) s.set(MakeHere(s, obj::oEnemyAttackShot), dirFacing, kql::Real(way));
  }
  if (kql::Eq(kql::Num(s.get(moveMode)), kPursue)) {
    s.set(desiredX, s.get(obj::oTolvic, hero::x));
    s.set(desiredY, s.get(obj::oTolvic, hero::y));
  } else {
    s.set(desiredX, s.get(homeX));
    s.set(desiredY, s.get(homeY));
  }
  PursueAndMove(s);
}
