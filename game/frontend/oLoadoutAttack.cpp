// The loadout screen's attack row oLoadoutAttack: the equipped attack skill's icon and name.
#include "LoadoutRow.h"

KQL_EVENT_FN(kql_Object_oLoadoutAttack_Create_0) { loadout::RowCreate(kql::Self(self, other), 606, 528); }

KQL_EVENT_FN(kql_Object_oLoadoutAttack_Step_0) { loadout::RowStep(kql::Self(self, other), hub::kAttack); }

KQL_EVENT_FN(kql_Object_oLoadoutAttack_Draw_0) { loadout::RowDraw(kql::Self(self, other), hub::kAttack, "ATTACK: "); }
