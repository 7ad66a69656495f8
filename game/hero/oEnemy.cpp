// The enemy parent oEnemy: the fields every enemy kind steers by; the clear start (an enemy made
// while the run's opening transition plays within 200 pixels of the hero removes itself, so a run
// starts with the hero's surroundings clear); the move timer that lets an enemy take one grid step
// every moveCooldown steps; what touching the hero, an attack skill or the barrier does; the
// removals at the end of the step; and the palette-swapped drawing that gives each kind its colours.
#include "Enemy.h"
#include "game/Play.h"

namespace {

using namespace enemy;

constexpr double kClearStart = 200;
constexpr double kAboveRoom = -150;  // a section this far above the room does not count down
constexpr int kFrozenPalette = 9;
constexpr double kPickpocketLevel = 8, kDeepFreezeShatterLevel = 8;

}  // namespace

KQL_EVENT_FN(kql_Object_oEnemy_Create_0) {
  kql::Self s(self, other);
  const kql::Value cooldown = s.get(obj::oDataStore, enemyMoveCooldown);
  s.set(moveTimer, cooldown);
  s.set(moveCooldown, cooldown);
  s.set(moveTime, kql::Bool(false));
  s.set(dirFacing, s.call(fn::irandom, 3));
  s.set(moveDistance, 16);
  s.set(homeX, s.get(hero::x));
  s.set(homeY, s.get(hero::y));
  s.set(desiredX, s.get(hero::x));
  s.set(desiredY, s.get(hero::y));
  s.set(moveMode, 1);
  s.set(hero::myPalSprite, spr::sEnemyPal);
  s.set(palNo, 0);
  s.set(pickpocketed, kql::Bool(false));
  s.set(somethingElseHitMe, kql::Bool(false));
  s.set(attackTimer, 60);
  s.set(attackCooldown, 300);
  s.set(iAmEnemy, kql::Bool(true));
  if (!Exists(s, obj::oTransLoadingPlay)) return;
  const kql::Value d = s.script(kql_Script_EnemyAbsDistanceToTolvic, s.get(hero::x) + kql::Real(16),
                                s.get(hero::y) + kql::Real(16));
  if (kql::Le(kql::Num(d), kClearStart)) s.call(fn::instance_destroy);
}

// Step: the move timer counts down unless a gate holds or the enemy's section still lies far above
// the room; moveTime is true in the step it runs out. The heading follows dirFacing, the starting
// heading of a pursuing kind's planner.
KQL_EVENT_FN(kql_Object_oEnemy_Step_0) {
  kql::Self s(self, other);
  if (Held(s)) return;
  if (kql::Gt(kql::Num(s.get(hero::y)), kAboveRoom)) s.set(moveTimer, s.get(moveTimer) - kql::Real(1));
  if (kql::Le(kql::Num(s.get(moveTimer)), 0)) {
    s.set(moveTime, kql::Bool(true));
    s.set(moveTimer, s.get(moveCooldown));
  } else {
    s.set(moveTime, kql::Bool(false));
  }
  s.set(direction, s.script(kql_Script_EnemyQelPathToDirection, s.get(dirFacing)));
}

// Touching the hero: in stealth mode the enemy passes harmlessly (at level 8 it gives up 10 to 20
// stars, once); under deep freeze at level 8 it shatters; otherwise it bursts, hurts the hero
// (unless invincible) and is gone, invincible hero or not.
KQL_EVENT_FN(kql_Object_oEnemy_Collision_oTolvic) {
  kql::Self s(self, other);
  if (Exists(s, obj::oSupportInvisible) && kql::Truth(s.get(iAmEnemy))) {
    if (!kql::Eq(hero::Num(s, obj::oSupportInvisible, myLevel), kPickpocketLevel)) return;
    if (kql::Truth(s.get(pickpocketed))) return;
    s.set(pickpocketed, kql::Bool(true));
    const kql::Value n = s.call(fn::irandom, 10) + kql::Real(10);
    s.set(obj::oDataStore, hero::powerCollected, s.get(obj::oDataStore, hero::powerCollected) + n);
    s.set(obj::oPermanentRecord, totalStarsCollected, s.get(obj::oPermanentRecord, totalStarsCollected) + n);
    Sound(s, snd::sndEnemyHit);
    return;
  }
  if (Exists(s, obj::oSupportFreeze)) {
    if (!kql::Eq(hero::Num(s, obj::oSupportFreeze, myLevel), kDeepFreezeShatterLevel)) return;
    MakeHere(s, obj::oEnemyIceExplode);
    s.call(fn::instance_destroy);
    return;
  }
  MakeHere(s, obj::oEnemyExplode);
  s.script(kql_Script_TryToHurtTolvic);
  s.call(fn::instance_destroy);
}

// Struck by an attack skill: knocked out, counted for the record and for the striking skill.
KQL_EVENT_FN(kql_Object_oEnemy_Collision_oAttack) {
  kql::Self s(self, other);
  MakeHere(s, obj::oEnemyExplode);
  s.set(obj::oPermanentRecord, enemiesKilled, s.get(obj::oPermanentRecord, enemiesKilled) + kql::Real(1));
  s.setOther(enemiesKOd, s.getOther(enemiesKOd) + kql::Real(1));
  Sound(s, snd::sndKnockOut);
  s.call(fn::instance_destroy);
}

// Reached by the rising barrier: gone, nothing counted.
KQL_EVENT_FN(kql_Object_oEnemy_Collision_oBarrier) {
  kql::Self s(self, other);
  s.call(fn::instance_destroy);
}

KQL_EVENT_FN(kql_Object_oEnemy_Step_2) {
  kql::Self s(self, other);
  RemoveBelowOrHit(s);
}

// Draw: the kind's palette row of the enemy sheet, the frozen row while deep freeze lasts.
KQL_EVENT_FN(kql_Object_oEnemy_Draw_0) {
  kql::Self s(self, other);
  const kql::Value row = Exists(s, obj::oSupportFreeze) ? kql::Real(kFrozenPalette) : s.get(palNo);
  play::DrawSelfSwapped(s, s.get(hero::myPalSprite), row);
}
