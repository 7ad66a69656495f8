// The defense row's level bar oPrepareUpgradeLevelDefense: the level of the equipped defense skill, taken
// again every step so that a purchase or a loadout change shows by itself.
#include "LevelBar.h"

KQL_EVENT_FN(kql_Object_oPrepareUpgradeLevelDefense_Create_0) {
  kql::Self s(self, other);
  s.inherited();
  levelbar::FollowEquippedLevel(s, hub::kDefense);
}

KQL_EVENT_FN(kql_Object_oPrepareUpgradeLevelDefense_Step_0) {
  kql::Self s(self, other);
  s.inherited();
  levelbar::FollowEquippedLevel(s, hub::kDefense);
}
