// The defense slot's activator oDefenseSkill, one in the play room's HUD: it takes the equipped defense
// skill as the room starts, fires it from a full bar while the defense key is held, and shows its icon.
#include "Skills.h"

KQL_EVENT_FN(kql_Object_oDefenseSkill_Create_0) { skills::ActivatorCreate(kql::Self(self, other), skills::kDefense); }
KQL_EVENT_FN(kql_Object_oDefenseSkill_Step_0) { skills::ActivatorStep(kql::Self(self, other), skills::kDefense); }
KQL_EVENT_FN(kql_Object_oDefenseSkill_Draw_0) { skills::ActivatorDraw(kql::Self(self, other)); }
