// A tornado oTornado of the tornado bomb: it spirals out from the spot of firing, a pixel and 5
// degrees a step (8 at level 8), clockwise on the screen, for 120 unpaused steps (180 at level 8).
// Enemies it touches knock themselves out on it; each touch is also credited to its maker while
// the maker lives. The spiral's centre is fixed on the screen: the world scroll does not move it.
#include "Skills.h"
#include "game/Play.h"

namespace {

using namespace skills;

const kql::Var myMaker("myMaker");


constexpr int kSkill = 2;

}  // namespace

KQL_EVENT_FN(kql_Object_oTornado_Create_0) {
  kql::Self s(self, other);
  s.inherited();
  const bool top = kql::Eq(Level(s, kAttack, kSkill), 8);
  s.set(baseX, s.get(hero::x));
  s.set(baseY, s.get(hero::y));
  s.set(myR, 0);
  s.set(rSpeed, 1);
  s.set(myTheta, 0);
  s.set(thetaSpeed, top ? 8 : 5);
  s.set(lifetime, 0);
  s.set(lifemax, top ? 180 : 120);
  s.set(myMaker, s.call(fn::instance_find, obj::oTornadoMaker, 0));
}

// The step that ends the tornado still moves it.
KQL_EVENT_FN(kql_Object_oTornado_Step_0) {
  kql::Self s(self, other);
  s.inherited();
  if (play::TimeStopped(s)) return;
  s.set(lifetime, s.get(lifetime) + 1);
  if (kql::Ge(kql::Num(s.get(lifetime)), kql::Num(s.get(lifemax)))) s.call(fn::instance_destroy);
  s.set(myR, s.get(myR) + s.get(rSpeed));
  s.set(myTheta, s.get(myTheta) + s.get(thetaSpeed));
  PlaceOnOrbit(s);
}

// Every overlapping step counts, also with an enemy attack that survives the contact.
KQL_EVENT_FN(kql_Object_oTornado_Collision_oEnemy) {
  kql::Self s(self, other);
  const kql::Value maker = s.get(myMaker);
  if (!kql::Truth(s.call(fn::instance_exists, maker))) return;
  const int m = kql::Int(maker);
  s.set(m, enemiesKOd, s.get(m, enemiesKOd) + 1);
}
