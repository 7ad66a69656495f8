// The activators' parent oSkill: the slot's skill number, 0 until the activator takes the equipped one.
#include "Skills.h"

namespace {

const kql::Var whichSkill("whichSkill");

}  // namespace

KQL_EVENT_FN(kql_Object_oSkill_Create_0) { kql::Self(self, other).set(whichSkill, 0); }
