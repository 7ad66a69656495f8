// The enemy parent oEnemy: the fields every enemy kind steers by, set as it is created, and the
// clear start: an enemy made while the run's opening transition plays within 200 pixels of the hero
// removes itself, so a run starts with the hero's surroundings clear.
#include <cmath>

#include "Hero.h"

namespace {

const kql::Var moveTimer("moveTimer");
const kql::Var moveCooldown("moveCooldown");
const kql::Var moveTime("moveTime");
const kql::Var dirFacing("dirFacing");
const kql::Var moveDistance("moveDistance");
const kql::Var homeX("homeX");
const kql::Var homeY("homeY");
const kql::Var desiredX("desiredX");
const kql::Var desiredY("desiredY");
const kql::Var moveMode("moveMode");
const kql::Var palNo("palNo");
const kql::Var pickpocketed("pickpocketed");
const kql::Var somethingElseHitMe("somethingElseHitMe");
const kql::Var attackTimer("attackTimer");
const kql::Var attackCooldown("attackCooldown");
const kql::Var iAmEnemy("iAmEnemy");
const kql::Var enemyMoveCooldown("enemyMoveCooldown");


constexpr double kClearStart = 200;

}  // namespace

KQL_EVENT_FN(kql_Object_oEnemy_Create_0) {
  using namespace hero;
  kql::Self s(self, other);
  const kql::Value cooldown = s.get(obj::oDataStore, enemyMoveCooldown);
  s.set(moveTimer, cooldown);
  s.set(moveCooldown, cooldown);
  s.set(moveTime, kql::Bool(false));
  s.set(dirFacing, s.call(fn::irandom, 3));
  s.set(moveDistance, 16);
  s.set(homeX, s.get(x));
  s.set(homeY, s.get(y));
  s.set(desiredX, s.get(x));
  s.set(desiredY, s.get(y));
  s.set(moveMode, 1);
  s.set(myPalSprite, spr::sEnemyPal);
  s.set(palNo, 0);
  s.set(pickpocketed, kql::Bool(false));
  s.set(somethingElseHitMe, kql::Bool(false));
  s.set(attackTimer, 60);
  s.set(attackCooldown, 300);
  s.set(iAmEnemy, kql::Bool(true));
  if (!kql::Truth(s.call(fn::instance_exists, obj::oTransLoadingPlay))) return;
  const double dx = kql::Num(s.get(x)) + 16 - Num(s, obj::oTolvic, x);
  const double dy = kql::Num(s.get(y)) + 16 - Num(s, obj::oTolvic, y);
  if (kql::Le(std::sqrt(dx * dx + dy * dy), kClearStart)) s.call(fn::instance_destroy);
}
