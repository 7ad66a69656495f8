// The firewalk's maker oFirewallMaker (defense skill 2): it follows the hero one step behind and,
// while the defense slot lasts, lays a burning piece on the spot the hero has just left whenever
// the hero moves. It drains a unit every level div 4 + 5 unpaused steps; its pieces' knock-outs are
// credited to it.
#include "Skills.h"
#include "game/Play.h"

namespace {

using namespace skills;


constexpr int kSkill = 2;

}  // namespace

KQL_EVENT_FN(kql_Object_oFirewallMaker_Create_0) {
  kql::Self s(self, other);
  s.inherited();
  Sound(s, snd::sndFirewalk);
  s.set(myLevel, Level(s, kDefense, kSkill));
  const double period = kql::Div(kql::Num(s.get(myLevel)), 4) + 5;
  s.set(tickCooldown, period);
  s.set(tickCooldownMax, period);
  s.set(hero::x, s.get(obj::oTolvic, hero::x));
  s.set(hero::y, s.get(obj::oTolvic, hero::y));
}

// End Step, after the hero's move: the maker still stands where the hero stood, so the piece lands
// there. The step that empties the slot still lays one.
KQL_EVENT_FN(kql_Object_oFirewallMaker_Step_2) {
  kql::Self s(self, other);
  if (play::TimeStopped(s)) return;
  Drain(s, kDefense);
  if (kql::Truth(s.get(obj::oTolvic, hero::didIMove)))
    s.call(fn::instance_create_layer, s.get(hero::x), s.get(hero::y), "layerTolvicEffects", obj::oFirewall);
  s.set(hero::x, s.get(obj::oTolvic, hero::x));
  s.set(hero::y, s.get(obj::oTolvic, hero::y));
}
