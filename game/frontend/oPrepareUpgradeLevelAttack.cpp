// The attack row's level bar oPrepareUpgradeLevelAttack: the level of the equipped attack skill, taken
// again every step so that a purchase or a loadout change shows by itself.
#include "LevelBar.h"

KQL_EVENT_FN(kql_Object_oPrepareUpgradeLevelAttack_Create_0) {
  kql::Self s(self, other);
  s.inherited();
  levelbar::FollowEquippedLevel(s, hub::kAttack);
}

KQL_EVENT_FN(kql_Object_oPrepareUpgradeLevelAttack_Step_0) {
  kql::Self s(self, other);
  s.inherited();
  levelbar::FollowEquippedLevel(s, hub::kAttack);
}
