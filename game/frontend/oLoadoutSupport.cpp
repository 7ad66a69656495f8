// The loadout screen's support row oLoadoutSupport: the equipped support skill's icon and name.
#include "LoadoutRow.h"

KQL_EVENT_FN(kql_Object_oLoadoutSupport_Create_0) { loadout::RowCreate(kql::Self(self, other), 606, 624); }

KQL_EVENT_FN(kql_Object_oLoadoutSupport_Step_0) { loadout::RowStep(kql::Self(self, other), hub::kSupport); }

KQL_EVENT_FN(kql_Object_oLoadoutSupport_Draw_0) { loadout::RowDraw(kql::Self(self, other), hub::kSupport, "SUPPORT:"); }
