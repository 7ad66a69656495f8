// The attack slot's activator oAttackSkill, one in the play room's HUD: it takes the equipped attack
// skill as the room starts, fires it from a full bar while the attack key is held, and shows its icon.
#include "Skills.h"

KQL_EVENT_FN(kql_Object_oAttackSkill_Create_0) { skills::ActivatorCreate(kql::Self(self, other), skills::kAttack); }
KQL_EVENT_FN(kql_Object_oAttackSkill_Step_0) { skills::ActivatorStep(kql::Self(self, other), skills::kAttack); }
KQL_EVENT_FN(kql_Object_oAttackSkill_Draw_0) { skills::ActivatorDraw(kql::Self(self, other)); }
