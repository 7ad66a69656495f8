// The orbiting swords' shield oDefenseSwordShield (defense skill 3): it follows the hero, releases
// one to five swords evenly spaced on a circle around it, and drains the defense slot a unit every
// 3 unpaused steps (4 at level 8). It ends with the slot or, taking the rest of the bar with it,
// once every sword is used up; it reports its swords' knock-outs when it ends.
#include "Skills.h"
#include "game/Play.h"

namespace {

using namespace skills;


constexpr int kSkill = 3;

void Follow(const kql::Self& s) {
  s.set(hero::x, s.get(obj::oTolvic, hero::x));
  s.set(hero::y, s.get(obj::oTolvic, hero::y));
}

// The slot goes idle and empty, and the shield goes.
void End(const kql::Self& s) {
  const Slot& slot = SlotOf(kDefense);
  s.set(obj::oDataStore, slot.energyOn, kql::Bool(false));
  s.set(obj::oDataStore, slot.energy, 0.0);
}

}  // namespace

KQL_EVENT_FN(kql_Object_oDefenseSwordShield_Create_0) {
  kql::Self s(self, other);
  Sound(s, snd::sndSwords);
  const double level = Level(s, kDefense, kSkill);
  s.set(myLevel, level);
  s.set(tickCooldown, kql::Div(level, 8) + 3);
  s.set(tickCooldownMax, kql::Div(level, 8) + 3);
  s.set(numToMake, kql::Div(level, 2) + 1);
  Follow(s);
  const double n = kql::Num(s.get(numToMake));
  for (int i = 1; kql::Le(i, n); ++i) {
    const int sword =
        kql::Int(s.call(fn::instance_create_layer, s.get(hero::x), s.get(hero::y), "layerTolvicEffects", obj::oSword));
    s.set(sword, myTheta, 360 / n * i);
  }
  s.set(enemiesKOd, 0);
}

// Begin Step, paused or not: an emptied slot takes the swords and the shield.
KQL_EVENT_FN(kql_Object_oDefenseSwordShield_Step_1) {
  kql::Self s(self, other);
  if (kql::Gt(kql::Num(s.get(obj::oDataStore, SlotOf(kDefense).energy)), 0)) return;
  End(s);
  s.call(fn::instance_destroy, obj::oSword);
  s.call(fn::instance_destroy);
}

KQL_EVENT_FN(kql_Object_oDefenseSwordShield_Step_0) {
  kql::Self s(self, other);
  if (play::TimeStopped(s)) return;
  if (!kql::Truth(s.call(fn::instance_exists, obj::oSword))) {
    End(s);
    s.call(fn::instance_destroy);
    return;
  }
  Follow(s);
  Tick(s, kDefense);
}

KQL_EVENT_FN(kql_Object_oDefenseSwordShield_CleanUp_0) {
  ReportBigKnockOut(kql::Self(self, other), BIG_KO_DEFENSE, 5);
}
