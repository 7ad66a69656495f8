// The support slot's energy bar oEnergyBarSupport: the frame, and the fill at the support energy in the
// palette of the slot's state.
#include "Skills.h"

KQL_EVENT_FN(kql_Object_oEnergyBarSupport_Draw_0) { skills::BarDraw(kql::Self(self, other), skills::kSupport); }
