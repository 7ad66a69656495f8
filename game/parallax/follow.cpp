// The parallax demo's camera mover follow: turned with the left and right arrows, thrust with up,
// braked with down, drifting to a stop otherwise; it wraps inside the room's border. R restarts
// and Q ends the game.
#include <cmath>

#include "game/GameApi.h"

namespace {

const kql::Global gRoomborder("roomborder");
const kql::Var vX("x");
const kql::Var vY("y");
const kql::Var vImageAngle("image_angle");
const kql::Var vDirection("direction");
const kql::Var vSpeed("speed");
const kql::Var vSpeedmult("speedmult");
const kql::Var vRoomWidth("room_width");
const kql::Var vRoomHeight("room_height");
const kql::Builtin keyboard_check("keyboard_check");
const kql::Builtin angle_difference("angle_difference");

enum Key { kLeft = 37, kUp = 38, kRight = 39, kDown = 40 };

double Get(const kql::Self& s, const kql::Var& v) { return kql::Num(s.get(v)); }
bool Held(const kql::Self& s, int key) { return kql::Truth(s.call(keyboard_check, key)); }

}  // namespace

KQL_EVENT_FN(kql_Object_follow_Step_1) {
  kql::Self s(self, other);
  // Wrapping uses the border from the global. With the demo rooms' 1000 and a room 4000 wide, x
  // above 3000 jumps to 1000 and x below 1000 jumps to 3000, so the mover stays in the room's
  // middle part.
  const double b = kql::Num(s.global(gRoomborder));
  const double w = kql::Num(s.builtin(vRoomWidth)), h = kql::Num(s.builtin(vRoomHeight));
  if (kql::Gt(Get(s, vX), w - b)) s.set(vX, b);
  if (kql::Gt(Get(s, vY), h - b)) s.set(vY, b);
  if (kql::Lt(Get(s, vY), b)) s.set(vY, h - b);
  if (kql::Lt(Get(s, vX), b)) s.set(vX, w - b);
  if (Held(s, kLeft)) s.set(vImageAngle, Get(s, vImageAngle) + 5);
  if (Held(s, kRight)) s.set(vImageAngle, Get(s, vImageAngle) - 5);
  // Thrust per step is 0.5 below speed 20 and 0.2 above it; at exactly 20 the previous value
  // stays.
  if (kql::Lt(Get(s, vSpeed), 20)) s.set(vSpeedmult, 0.5);
  if (kql::Gt(Get(s, vSpeed), 20)) s.set(vSpeedmult, 0.2);
  const bool up = Held(s, kUp);
  if (up) {
    s.set(vDirection, Get(s, vImageAngle) + 90);
    // The angle difference between direction and image_angle is 90 here, so d is 91 and d / |d| is
    // 1: thrust always adds speedmult.
    const double d = kql::Num(s.call(angle_difference, s.get(vDirection), s.get(vImageAngle))) + 1;
    s.set(vSpeed, Get(s, vSpeed) + Get(s, vSpeedmult) * d / std::fabs(d));
  }
  const bool down = Held(s, kDown);
  // Braking divides speed by 1.1 each step; with neither key held, the 1.001 divisor gives a slow
  // drift to a stop.
  if (down) s.set(vSpeed, Get(s, vSpeed) / 1.1);
  if (!down && !up) s.set(vSpeed, Get(s, vSpeed) / 1.001);
  // Above 20, speed also loses 1 a step, more than the 0.2 that thrust adds there, so it is pulled
  // back near 20.
  if (kql::Gt(Get(s, vSpeed), 20)) s.set(vSpeed, Get(s, vSpeed) - 1);
}

KQL_EVENT_FN(kql_Object_follow_KeyPress_82) {
  kql::Self s(self, other);
  s.script(kql_Script_action_restart_game);
}

KQL_EVENT_FN(kql_Object_follow_KeyPress_81) {
  kql::Self s(self, other);
  s.script(kql_Script_action_end_game);
}
