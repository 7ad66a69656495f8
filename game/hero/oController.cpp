// The input controller oController: turns the keyboard and gamepad 0 into the play's nine flags
// in the Begin Step (so every Step of the frame reads this frame's values), keeps the hero's grid
// pace with move_cooldown, and refreshes the collision tile map from the border tiles in the End
// Step.
#include "Hero.h"

namespace {

using namespace hero;

const kql::Var vPause("pause");


constexpr int kEnter = 13, kZ = 90, k1 = 49, k2 = 50, k3 = 51;
constexpr int kD = 68, kA = 65, kW = 87, kS = 83;
constexpr int kRightArrow = 39, kLeftArrow = 37, kUpArrow = 38, kDownArrow = 40;
constexpr int kFace1 = 32769, kFace2 = 32770, kFace3 = 32771, kFace4 = 32772, kStart = 32778;
constexpr int kPadUp = 32781, kPadDown = 32782, kPadLeft = 32783, kPadRight = 32784;

// A flag's number: 1 or 0.
double Flag(bool on) { return on ? 1 : 0; }

class Devices {
 public:
  explicit Devices(const kql::Self& s) : s_(s) {}
  bool held(int key) const { return kql::Truth(s_.call(fn::keyboard_check, key)); }
  bool pressed(int key) const { return kql::Truth(s_.call(fn::keyboard_check_pressed, key)); }
  bool pad(int button) const { return kql::Truth(s_.call(fn::gamepad_button_check, 0, button)); }
  bool padPressed(int button) const { return kql::Truth(s_.call(fn::gamepad_button_check_pressed, 0, button)); }

 private:
  const kql::Self& s_;
};

}  // namespace

KQL_EVENT_FN(kql_Object_oController_Create_0) {
  kql::Self s(self, other);
  for (const kql::Var* v : {&key_up, &key_down, &key_left, &key_right, &key_attack, &key_defend, &key_support,
                            &key_confirm, &key_pause})
    s.set(*v, 0);
  s.set(move_cooldown, 0);
  s.set(tilemapCollision, s.call(fn::layer_tilemap_get_id, "tilesBorderCollide"));
  s.set(tilemapBorder, s.call(fn::layer_tilemap_get_id, "tilesBorder"));
}

// Begin Step. While the run's opening transition plays nothing is read; while paused only the pause
// key; while the hero is dead only confirm and pause. A gamepad button only ever raises a flag; a
// held pad direction replaces the keyboard's four directions.
KQL_EVENT_FN(kql_Object_oController_Step_1) {
  kql::Self s(self, other);
  if (kql::Truth(s.call(fn::instance_exists, obj::oTransLoadingPlay))) return;
  const Devices in(s);
  if (kql::Truth(s.get(obj::oPause, vPause))) {
    s.set(key_pause, Flag(in.pressed(kEnter)));
    if (in.padPressed(kStart)) s.set(key_pause, 1);
    return;
  }
  s.set(key_pause, Flag(in.pressed(kEnter)));
  s.set(key_confirm, Flag(in.held(kZ)));
  if (kql::Truth(s.get(obj::oDataStore, isTolvicDead))) {
    if (in.pad(kFace1)) s.set(key_confirm, 1);
    return;
  }
  s.set(key_attack, Flag(in.held(k1)));
  s.set(key_defend, Flag(in.held(k2)));
  s.set(key_support, Flag(in.held(k3)));
  if (kql::Gt(kql::Num(s.get(move_cooldown)), 0)) s.set(move_cooldown, s.get(move_cooldown) - 1);
  if (kql::Lt(kql::Num(s.get(move_cooldown)), 0)) s.set(move_cooldown, 0);
  const bool ready = kql::Eq(kql::Num(s.get(move_cooldown)), 0);
  s.set(key_right, Flag(ready && (in.held(kD) || in.held(kRightArrow))));
  s.set(key_left, Flag(ready && (in.held(kA) || in.held(kLeftArrow))));
  s.set(key_up, Flag(ready && (in.held(kW) || in.held(kUpArrow))));
  s.set(key_down, Flag(ready && (in.held(kS) || in.held(kDownArrow))));
  if (in.padPressed(kStart)) s.set(key_pause, 1);
  if (in.pad(kFace1)) s.set(key_confirm, 1);
  if (in.pad(kFace4)) s.set(key_defend, 1);
  if (in.pad(kFace3)) s.set(key_attack, 1);
  if (in.pad(kFace2)) s.set(key_support, 1);
  if (!ready) return;
  const bool right = in.pad(kPadRight), left = in.pad(kPadLeft), down = in.pad(kPadDown), up = in.pad(kPadUp);
  if (!(right || left || down || up)) return;
  s.set(key_right, Flag(right));
  s.set(key_left, Flag(left));
  s.set(key_up, Flag(up));
  s.set(key_down, Flag(down));
}

// End Step: the collision map holds tile 1 wherever the border map has any tile and 0 elsewhere,
// over the collision map's size, keeping each collision cell's other bits.
//
// This runs over every cell each step, and nearly every cell already holds what it should: a
// border word of 0 (no bits at all) has index 0 without asking, and a collision word that is
// exactly the index wanted (0 or 1, no other bits) would be written back unchanged, so it is left.
KQL_EVENT_FN(kql_Object_oController_Step_2) {
  kql::Self s(self, other);
  const kql::Value collision = s.get(tilemapCollision), border = s.get(tilemapBorder);
  const int w = kql::Int(s.call(fn::tilemap_get_width, collision));
  const int h = kql::Int(s.call(fn::tilemap_get_height, collision));
  for (int i = 0; i < w; ++i) {
    for (int j = 0; j < h; ++j) {
      const kql::Value cell = s.call(fn::tilemap_get, collision, i, j);
      const double borderWord = kql::Num(s.call(fn::tilemap_get, border, i, j));
      const bool tile = borderWord != 0 && !kql::Eq(kql::Num(s.call(fn::tile_get_index, borderWord)), 0);
      const double index = tile ? 1 : 0;
      if (kql::Num(cell) == index) continue;
      s.call(fn::tilemap_set, collision, s.call(fn::tile_set_index, cell, index), i, j);
    }
  }
}
