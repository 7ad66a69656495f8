// The support row's price display oPrepareUpgradeCostSupport: the level of the equipped support skill.
#include "Hub.h"

KQL_EVENT_FN(kql_Object_oPrepareUpgradeCostSupport_Step_0) {
  using namespace hub;
  kql::Self s(self, other);
  s.set(currentLevel, EquippedLevel(s, SlotOf(kSupport)));
  s.inherited();
}
