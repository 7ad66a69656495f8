// The bars' parent oEnergyBar: the frame, hidden with the HUD (the fill its children draw is not).
#include "Skills.h"
#include "game/Play.h"

namespace {

const kql::Var hide("hide");


}  // namespace

// The bars draw only; the step holds still while paused and has nothing to do otherwise.
KQL_EVENT_FN(kql_Object_oEnergyBar_Step_0) { (void)play::TimeStopped(kql::Self(self, other)); }

KQL_EVENT_FN(kql_Object_oEnergyBar_Draw_0) {
  kql::Self s(self, other);
  if (!kql::Truth(s.get(obj::oGUI, hide))) s.call(fn::draw_self);
}
