// The ground object oGroundMover: the speeds of the ground under the hero, which the hero's
// push-out reads. They stay 0 in the game, so it never shifts the world; with a speed set it
// would move the world by it every ten steps.
#include "Hero.h"

KQL_EVENT_FN(kql_Object_oGroundMover_Create_0) {
  kql::Self s(self, other);
  s.set(hero::hsp, 0);
  s.set(hero::vsp, 0);
  s.set(hero::move_cooldown, 0);
  s.set(hero::max_move_cooldown, 10);
}

KQL_EVENT_FN(kql_Object_oGroundMover_Step_0) {
  using namespace hero;
  kql::Self s(self, other);
  if (kql::Gt(kql::Num(s.get(move_cooldown)), 0)) s.set(move_cooldown, s.get(move_cooldown) - 1);
  if (kql::Gt(kql::Num(s.get(move_cooldown)), 0)) return;
  const kql::Value h = s.get(hsp), v = s.get(vsp);
  if (kql::Eq(kql::Num(h), 0) && kql::Eq(kql::Num(v), 0)) return;
  s.script(kql_Script_MoveWorld, h, v);
  s.set(move_cooldown, s.get(hero::max_move_cooldown));
}
