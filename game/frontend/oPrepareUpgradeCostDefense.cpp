// The defense row's price display oPrepareUpgradeCostDefense: the level of the equipped defense skill.
#include "Hub.h"

KQL_EVENT_FN(kql_Object_oPrepareUpgradeCostDefense_Step_0) {
  using namespace hub;
  kql::Self s(self, other);
  s.set(currentLevel, EquippedLevel(s, SlotOf(kDefense)));
  s.inherited();
}
