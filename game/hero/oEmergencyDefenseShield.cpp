// The emergency shield oEmergencyDefenseShield (defense skill 0): a sustained skill that sticks to
// the hero and drains the defense slot every fifth unpaused step. The first enemy (or enemy attack)
// that touches it is destroyed, which ends the shield at once, empties the slot and leaves the hero
// invincible as after a hit. That knock-out makes no burst and is not the shield's own count, so the
// shield never reports the defense achievement.
#include "Skills.h"
#include "game/Play.h"

namespace {

constexpr int kRaiseSound = 30;  // the data file's sound 30

const kql::Var id("id");


}  // namespace

KQL_EVENT_FN(kql_Object_oEmergencyDefenseShield_Create_0) {
  kql::Self s(self, other);
  s.inherited();
  skills::Sound(s, kRaiseSound);
}

KQL_EVENT_FN(kql_Object_oEmergencyDefenseShield_Step_0) {
  kql::Self s(self, other);
  s.inherited();
  if (play::TimeStopped(s)) return;
  s.set(hero::x, s.get(obj::oTolvic, hero::x));
  s.set(hero::y, s.get(obj::oTolvic, hero::y));
  skills::Drain(s, skills::kDefense);
}

KQL_EVENT_FN(kql_Object_oEmergencyDefenseShield_Collision_oEnemy) {
  using namespace skills;
  kql::Self s(self, other);
  s.call(fn::instance_destroy, s.getOther(id));
  const Slot& slot = SlotOf(kDefense);
  s.set(obj::oDataStore, slot.energyOn, kql::Bool(false));
  s.set(obj::oDataStore, slot.energy, 0.0);
  GuardHero(s);
  s.set(obj::oPermanentRecord, enemiesKilled, s.get(obj::oPermanentRecord, enemiesKilled) + 1);
  Sound(s, snd::sndKnockOut);
  s.call(fn::instance_destroy);
}
