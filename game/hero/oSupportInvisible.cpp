// Stealth mode oSupportInvisible (support skill 1): while it runs, walking enemies pass the hero
// harmlessly (they test for it themselves); it drains a unit every level div 2 + 5 steps and leaves
// one of the hero's afterimages with each.
#include "Skills.h"

namespace {

double Period(double level) { return kql::Div(level, 2) + 5; }
const skills::SupportSkill kStealth{1, 27, Period, 0, true};

}  // namespace

KQL_EVENT_FN(kql_Object_oSupportInvisible_Create_0) { skills::SupportCreate(kql::Self(self, other), kStealth); }
KQL_EVENT_FN(kql_Object_oSupportInvisible_Step_0) { skills::SupportStep(kql::Self(self, other), kStealth); }
