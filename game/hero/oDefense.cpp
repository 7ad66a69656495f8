// The defense skills' parent oDefense: the drain fields, the level and the knock-out count; when an
// instance ends, five knock-outs or more raise BIG_KO_DEFENSE.
#include "Skills.h"
#include "game/Play.h"

KQL_EVENT_FN(kql_Object_oDefense_Create_0) {
  using namespace skills;
  kql::Self s(self, other);
  s.set(tickCooldown, 5);
  s.set(tickCooldownMax, 5);
  s.set(myLevel, 0);
  s.set(enemiesKOd, 0);
}

// Holds still while paused or after the knock-out, and has nothing to do otherwise.
KQL_EVENT_FN(kql_Object_oDefense_Step_0) { (void)play::Frozen(kql::Self(self, other)); }

KQL_EVENT_FN(kql_Object_oDefense_CleanUp_0) {
  const kql::Self s(self, other);
  skills::ReportBigKnockOut(s, skills::BIG_KO_DEFENSE, 5);
}
