// The loadout screen's defense row oLoadoutDefense: the equipped defense skill's icon and name.
#include "LoadoutRow.h"

KQL_EVENT_FN(kql_Object_oLoadoutDefense_Create_0) { loadout::RowCreate(kql::Self(self, other), 606, 576); }

KQL_EVENT_FN(kql_Object_oLoadoutDefense_Step_0) { loadout::RowStep(kql::Self(self, other), hub::kDefense); }

KQL_EVENT_FN(kql_Object_oLoadoutDefense_Draw_0) { loadout::RowDraw(kql::Self(self, other), hub::kDefense, "DEFENSE:"); }
