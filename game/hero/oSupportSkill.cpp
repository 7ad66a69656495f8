// The support slot's activator oSupportSkill, one in the play room's HUD: it takes the equipped support
// skill as the room starts, fires it from a full bar while the support key is held, and shows its icon.
#include "Skills.h"

KQL_EVENT_FN(kql_Object_oSupportSkill_Create_0) { skills::ActivatorCreate(kql::Self(self, other), skills::kSupport); }
KQL_EVENT_FN(kql_Object_oSupportSkill_Step_0) { skills::ActivatorStep(kql::Self(self, other), skills::kSupport); }
KQL_EVENT_FN(kql_Object_oSupportSkill_Draw_0) { skills::ActivatorDraw(kql::Self(self, other)); }
