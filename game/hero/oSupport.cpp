// The support skills' parent oSupport: the drain fields and the level. Support skills knock nothing
// out and report no achievement.
#include "Skills.h"
#include "game/Play.h"

KQL_EVENT_FN(kql_Object_oSupport_Create_0) {
  using namespace skills;
  kql::Self s(self, other);
  s.set(tickCooldown, 5);
  s.set(tickCooldownMax, 5);
  s.set(myLevel, 0);
}

// Holds still while paused or after the knock-out, and has nothing to do otherwise.
KQL_EVENT_FN(kql_Object_oSupport_Step_0) { (void)play::Frozen(kql::Self(self, other)); }
