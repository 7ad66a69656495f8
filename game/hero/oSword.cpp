// A sword oSword of the orbiting swords: it circles the (first) sword shield at 48 pixels, 8
// degrees a step clockwise, spinning 10 degrees a step, and is used up on the first enemy it knocks
// out, which is credited to the shield (every shield, with the first one's count). It goes with the
// slot's energy or the shield.
#include "Skills.h"
#include "game/Play.h"

namespace {

using namespace skills;


constexpr int kShield = obj::oDefenseSwordShield;

}  // namespace

KQL_EVENT_FN(kql_Object_oSword_Create_0) {
  kql::Self s(self, other);
  s.inherited();
  s.set(baseX, s.get(kShield, hero::x));
  s.set(baseY, s.get(kShield, hero::y));
  s.set(myR, 48);
  s.set(rSpeed, 0);
  s.set(myTheta, 0);
  s.set(thetaSpeed, 8);
  s.set(rotationSpeed, 10);
}

KQL_EVENT_FN(kql_Object_oSword_Step_0) {
  kql::Self s(self, other);
  s.inherited();
  if (play::TimeStopped(s)) return;
  if (kql::Le(kql::Num(s.get(obj::oDataStore, SlotOf(kDefense).energy)), 0) ||
      !kql::Truth(s.call(fn::instance_exists, kShield))) {
    s.call(fn::instance_destroy);
    return;
  }
  s.set(baseX, s.get(kShield, hero::x));
  s.set(baseY, s.get(kShield, hero::y));
  s.set(image_angle, s.get(image_angle) + s.get(rotationSpeed));
  s.set(myR, s.get(myR) + s.get(rSpeed));
  s.set(myTheta, s.get(myTheta) + s.get(thetaSpeed));
  PlaceOnOrbit(s);
}

KQL_EVENT_FN(kql_Object_oSword_Collision_oEnemy) {
  kql::Self s(self, other);
  KnockOutOther(s, kShield);
  s.call(fn::instance_destroy);
}
