// A piece of the firewalk oFirewall: it burns for 120 + 15 x level unpaused steps (and one more),
// drawn at 70 % opacity, and knocks out every enemy that touches it, crediting the maker (every
// maker, with the first one's count) while one exists. It keeps its place among the walls.
#include "Skills.h"
#include "game/Play.h"

namespace {

using namespace skills;

const kql::Var mylifetime("mylifetime");
const kql::Var maxlifetime("maxlifetime");


constexpr int kSkill = 2;

}  // namespace

KQL_EVENT_FN(kql_Object_oFirewall_Create_0) {
  kql::Self s(self, other);
  s.inherited();
  s.set(myLevel, Level(s, kDefense, kSkill));
  s.set(mylifetime, 0);
  s.set(maxlifetime, 120 + 15 * kql::Num(s.get(myLevel)));
}

KQL_EVENT_FN(kql_Object_oFirewall_Step_0) {
  kql::Self s(self, other);
  s.inherited();
  s.set(hero::image_alpha, 0.7);
  if (play::TimeStopped(s)) return;
  s.set(mylifetime, s.get(mylifetime) + 1);
  if (kql::Gt(kql::Num(s.get(mylifetime)), kql::Num(s.get(maxlifetime)))) s.call(fn::instance_destroy);
}

KQL_EVENT_FN(kql_Object_oFirewall_Collision_oEnemy) {
  kql::Self s(self, other);
  const bool maker = kql::Truth(s.call(fn::instance_exists, obj::oFirewallMaker));
  KnockOutOther(s, maker ? static_cast<int>(obj::oFirewallMaker) : kql::kNoone);
}
