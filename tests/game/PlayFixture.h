// A fixture for the play room: the game's data file running in process, the play room entered
// afresh before each test (new run data store and pause object, the two first sections built),
// stepped by the runner's step, with the keyboard and gamepad answered by held and pressed sets,
// sounds recorded, and helpers to place instances and read their fields.
#pragma once

#include <set>
#include <vector>

#include "MazeFixture.h"
#include "core/BuiltinResult.h"
#include "run/Instance.h"

namespace play_test {

using maze_test::SwapBuiltin;
using maze_test::fFind;

// What the input stand-ins answer: keys and gamepad-0 buttons held, and pressed in this step.
struct Devices {
  std::set<int> held, pressed, padHeld, padPressed;
  void Clear() { held.clear(), pressed.clear(), padHeld.clear(), padPressed.clear(); }
};
inline Devices g_devices;
inline std::vector<int> g_sounds;  // audio_play_sound's sounds, in order
inline std::vector<int> g_roomsAsked;  // room_goto's rooms, in order (no room changes)

inline void F_KeyHeld(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, g_devices.held.count(static_cast<int>(a[0].val)) ? 1 : 0);
}
inline void F_KeyPressed(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, g_devices.pressed.count(static_cast<int>(a[0].val)) ? 1 : 0);
}
inline void F_PadHeld(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, a[0].val == 0 && g_devices.padHeld.count(static_cast<int>(a[1].val)) ? 1 : 0);
}
inline void F_PadPressed(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, a[0].val == 0 && g_devices.padPressed.count(static_cast<int>(a[1].val)) ? 1 : 0);
}
inline void F_PlaySound(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  g_sounds.push_back(static_cast<int>(a[0].val));
  Result_Real(r, -1);
}

inline void F_RoomGoto(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  g_roomsAsked.push_back(static_cast<int>(a[0].val));
  Result_Real(r, 0);
}

inline const kql::Var vX("x");
inline const kql::Var vY("y");
inline const kql::Var vImageIndex("image_index");
inline const kql::Var vSpriteIndex("sprite_index");
inline const kql::Var vVisible("visible");
inline const kql::Builtin fCreateDepth("instance_create_depth");
inline const kql::Builtin fCreateLayer("instance_create_layer");
inline const kql::Builtin fExists("instance_exists");
inline const kql::Builtin fInstanceDestroy("instance_destroy");
inline const kql::Builtin fIsAncestor("object_is_ancestor");

class PlayFixture : public maze_test::MazeFixture {
 protected:
  // A new play room: the persistent run and game-over objects of the previous test go first.
  void SetUp() override {
    ASSERT_TRUE(ok_) << why_;
    g_devices.Clear();
    g_sounds.clear();
    g_roomsAsked.clear();
    GameWorld_Clear();
    for (int o : {obj::oDataStore, obj::oPause, obj::oGameOver}) s_.call(fInstanceDestroy, o);
    GameWorld_RemoveMarked();
    GameWorld_MakeServices();
    GameWorld_EnterRoom(rm::roomLevel);
  }
  void TearDown() override { GameWorld_DropServices(); }

  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      GameWorld_Step();
      g_devices.pressed.clear();
      g_devices.padPressed.clear();
    }
  }
  // An instance of the object at (x, y) (its Create run), by id.
  int Make(int object, double x, double y) { return kql::Int(s_.call(fCreateDepth, x, y, 0, object)); }
  double Get(int target, const kql::Var& v) { return kql::Num(s_.get(target, v)); }
  void Put(int target, const kql::Var& v, double value) { s_.set(target, v, kql::Real(value)); }
  bool Exists(int target) { return kql::Truth(s_.call(fExists, target)); }
  // Leaves only the persistent objects and instances of the objects listed or their descendants.
  void KeepOnly(std::initializer_list<int> objects) {
    for (kql::With w(s_, kql::kAll); w.next();) {
      const int o = s_.self()->i_objindex;
      bool keep = o == obj::oDataStore || o == obj::oPause || o == obj::oPermanentRecord || o == obj::oSoundControl;
      for (int k : objects) keep = keep || o == k || kql::Truth(s_.call(fIsAncestor, o, k));
      if (!keep) s_.call(fInstanceDestroy);
    }
    GameWorld_RemoveMarked();
  }

  SwapBuiltin held_{"keyboard_check", F_KeyHeld};
  SwapBuiltin pressed_{"keyboard_check_pressed", F_KeyPressed};
  SwapBuiltin padHeld_{"gamepad_button_check", F_PadHeld};
  SwapBuiltin padPressed_{"gamepad_button_check_pressed", F_PadPressed};
  SwapBuiltin sound_{"audio_play_sound", F_PlaySound};
  SwapBuiltin goto_{"room_goto", F_RoomGoto};
};

}  // namespace play_test
