// The defense slot's energy bar oEnergyBarDefense: the frame, and the fill at the defense energy in the
// palette of the slot's state.
#include "Skills.h"

KQL_EVENT_FN(kql_Object_oEnergyBarDefense_Draw_0) { skills::BarDraw(kql::Self(self, other), skills::kDefense); }
