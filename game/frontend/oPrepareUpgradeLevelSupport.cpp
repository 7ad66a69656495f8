// The support row's level bar oPrepareUpgradeLevelSupport: the level of the equipped support skill, taken
// again every step so that a purchase or a loadout change shows by itself.
#include "LevelBar.h"

KQL_EVENT_FN(kql_Object_oPrepareUpgradeLevelSupport_Create_0) {
  kql::Self s(self, other);
  s.inherited();
  levelbar::FollowEquippedLevel(s, hub::kSupport);
}

KQL_EVENT_FN(kql_Object_oPrepareUpgradeLevelSupport_Step_0) {
  kql::Self s(self, other);
  s.inherited();
  levelbar::FollowEquippedLevel(s, hub::kSupport);
}
