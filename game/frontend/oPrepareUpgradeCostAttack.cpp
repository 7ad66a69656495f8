// The attack row's price display oPrepareUpgradeCostAttack: the level of the equipped attack skill.
#include "Hub.h"

KQL_EVENT_FN(kql_Object_oPrepareUpgradeCostAttack_Step_0) {
  using namespace hub;
  kql::Self s(self, other);
  s.set(currentLevel, EquippedLevel(s, SlotOf(kAttack)));
  s.inherited();
}
