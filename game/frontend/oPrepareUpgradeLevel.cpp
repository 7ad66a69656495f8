// The upgrade level bar oPrepareUpgradeLevel, parent of one bar per slot: eight segments.
#include "LevelBar.h"

KQL_EVENT_FN(kql_Object_oPrepareUpgradeLevel_Create_0) { levelbar::Create(kql::Self(self, other), 8); }
KQL_EVENT_FN(kql_Object_oPrepareUpgradeLevel_Draw_0) { levelbar::Draw(kql::Self(self, other)); }
