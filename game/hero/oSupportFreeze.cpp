// Deep freeze oSupportFreeze (support skill 3): while it runs, walking enemies hold still and enemy
// attacks are removed (they test for it themselves); it turns 3 degrees a step and drains a unit
// every level div 4 + 3 steps.
#include "Skills.h"

namespace {

double Period(double level) { return kql::Div(level, 4) + 3; }
const skills::SupportSkill kFreeze{3, 3, Period, 3, false};

}  // namespace

KQL_EVENT_FN(kql_Object_oSupportFreeze_Create_0) { skills::SupportCreate(kql::Self(self, other), kFreeze); }
KQL_EVENT_FN(kql_Object_oSupportFreeze_Step_0) { skills::SupportStep(kql::Self(self, other), kFreeze); }
