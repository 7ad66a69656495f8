// The attack skills' parent oAttack: the fields of a travelling attack and of a drain, the level and
// the knock-out count; when an instance ends, eight knock-outs or more raise BIG_KO_ATTACK.
// Enemies that touch any of its descendants are knocked out by their own collision event.
#include "Skills.h"
#include "game/Play.h"

KQL_EVENT_FN(kql_Object_oAttack_Create_0) {
  using namespace skills;
  kql::Self s(self, other);
  s.set(whichDir, 0);
  s.set(moveSpeed, 16);
  s.set(maxMoveCooldown, 5);
  s.set(moveCooldown, s.get(maxMoveCooldown));
  s.set(tickCooldown, 5);
  s.set(tickCooldownMax, 5);
  s.set(myLevel, 0);
  s.set(enemiesKOd, 0);
}

// Holds still while paused or after the knock-out, and has nothing to do otherwise: its children do
// their work in their own step.
KQL_EVENT_FN(kql_Object_oAttack_Step_0) { (void)play::Frozen(kql::Self(self, other)); }

KQL_EVENT_FN(kql_Object_oAttack_CleanUp_0) {
  const kql::Self s(self, other);
  skills::ReportBigKnockOut(s, skills::BIG_KO_ATTACK, 8);
}
