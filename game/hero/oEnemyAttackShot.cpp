// The enemy shot oEnemyAttackShot: flies straight along dirFacing one grid step every
// enemyShotMoveCooldown steps, and ends at the first wall piece ahead of it or on the hero; other
// enemies and pickups do not stop it.
#include "Enemy.h"
#include "game/Play.h"

namespace {
using namespace enemy;
}  // namespace

KQL_EVENT_FN(kql_Object_oEnemyAttackShot_Create_0) {
  kql::Self s(self, other);
  s.inherited();
  const kql::Value cooldown = s.get(obj::oDataStore, enemyShotMoveCooldown);
  s.set(moveTimer, cooldown);
  s.set(moveCooldown, cooldown);
  s.set(iAmEnemy, kql::Bool(false));
}

// A wall ahead at a move time ends the shot; the step's move still happens on the removed shot,
// never seen.
KQL_EVENT_FN(kql_Object_oEnemyAttackShot_Step_0) {
  kql::Self s(self, other);
  s.inherited();
  if (Exists(s, obj::oTransLoadingPlay)) return;
  if (play::TimeStopped(s)) {
    s.set(moveTime, kql::Bool(false));
    s.set(hero::image_speed, 0);
    return;
  }
  s.set(hero::image_speed, s.get(savedSpeed));
  if (play::HeroDead(s)) return;
  if (kql::Truth(s.get(moveTime)) && !Free(FreeWays(s), s.get(dirFacing))) s.call(fn::instance_destroy);
  MoveIfTime(s);
}

// On the hero: the attack's hit, then the shot is gone in every case.
KQL_EVENT_FN(kql_Object_oEnemyAttackShot_Collision_oTolvic) {
  kql::Self s(self, other);
  s.inherited();
  s.call(fn::instance_destroy);
}
