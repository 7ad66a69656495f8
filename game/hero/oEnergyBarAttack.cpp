// The attack slot's energy bar oEnergyBarAttack: the frame, and the fill at the attack energy in the
// palette of the slot's state.
#include "Skills.h"

KQL_EVENT_FN(kql_Object_oEnergyBarAttack_Draw_0) { skills::BarDraw(kql::Self(self, other), skills::kAttack); }
