// The emergency shot oEmergencyAttackShot (attack skill 0): a projectile that leaves the hero along
// its facing and moves one grid step every fifth unpaused step, through every enemy in its way
// (each knocks itself out on the attack), until it touches a wall. It scrolls with the walls.
#include "Skills.h"
#include "game/Play.h"

KQL_EVENT_FN(kql_Object_oEmergencyAttackShot_Create_0) {
  kql::Self s(self, other);
  s.inherited();
  skills::Sound(s, snd::sndEmergencyShot);
}

// A pause stops the count, so the steps between two moves stay five unpaused ones. The hero's
// knock-out does not stop a shot in flight.
KQL_EVENT_FN(kql_Object_oEmergencyAttackShot_Step_0) {
  using namespace skills;
  kql::Self s(self, other);
  s.inherited();
  if (play::TimeStopped(s)) return;
  const double left = kql::Num(s.get(moveCooldown)) - 1;
  s.set(moveCooldown, left);
  if (!kql::Le(left, 0)) return;
  Advance(s);
  s.set(moveCooldown, s.get(maxMoveCooldown));
}

KQL_EVENT_FN(kql_Object_oEmergencyAttackShot_Collision_oWall) { kql::Self(self, other).call(fn::instance_destroy); }
