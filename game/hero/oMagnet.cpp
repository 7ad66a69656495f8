// Treasure magnet oMagnet (support skill 2): turns 8 degrees a step, drains a unit every 4 + level
// steps, and collects the pickups its mask reaches. Its pickups count only in the run: unlike the
// hero's own, they add nothing to the record's lifetime totals.
#include "Skills.h"

namespace {

const kql::Var object_index("object_index");
const kql::Var id("id");
const kql::Var powerCollected("powerCollected");
const kql::Var coinsCollected("coinsCollected");


double Period(double level) { return 4 + level; }
const skills::SupportSkill kMagnet{2, snd::sndMagnet, Period, 8, false};

void Count(const kql::Self& s, const kql::Var& counter, int sound) {
  s.set(obj::oDataStore, counter, s.get(obj::oDataStore, counter) + 1);
  skills::Sound(s, sound);
}

void Refill(const kql::Self& s, skills::SlotNo n) {
  const skills::Slot& slot = skills::SlotOf(n);
  skills::Sound(s, snd::sndPowerUp);
  s.set(obj::oDataStore, slot.energy, s.get(obj::oDataStore, slot.energyMax));
}

}  // namespace

KQL_EVENT_FN(kql_Object_oMagnet_Create_0) { skills::SupportCreate(kql::Self(self, other), kMagnet); }
KQL_EVENT_FN(kql_Object_oMagnet_Step_0) { skills::SupportStep(kql::Self(self, other), kMagnet); }

KQL_EVENT_FN(kql_Object_oMagnet_Collision_oPowerUp) {
  kql::Self s(self, other);
  switch (kql::Int(s.getOther(object_index))) {
    case obj::oPower: Count(s, powerCollected, snd::sndStar); break;
    case obj::oBigCoin: Count(s, coinsCollected, snd::sndCoin); break;
    case obj::oPowerUpAttack: Refill(s, skills::kAttack); break;
    case obj::oPowerUpDefense: Refill(s, skills::kDefense); break;
    case obj::oPowerUpSupport: Refill(s, skills::kSupport); break;
    default: break;
  }
  s.call(fn::instance_destroy, s.getOther(id));
}
