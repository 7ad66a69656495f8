// A fixture for the menu rooms (the hub and the options screen): the game's data file running in
// process, a fresh permanent record, sound controller and saver before each test, the room entered
// and stepped by the runner's step with keys and pad buttons answered by stand-ins; sounds, room
// changes, saves and the end of the game recorded, and the texts a Draw event writes captured.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "PlayFixture.h"

namespace menu_test {

using namespace play_test;

inline int g_saves = 0;     // saves the saver handed to the file writer
inline int g_gameEnds = 0;  // game_end calls

// What the text stand-ins saw: the text, x, y, the colour and horizontal alignment in force.
struct Drawn {
  std::string text;
  double x, y;
  int colour, halign;
  bool operator==(const Drawn&) const = default;
};
inline std::vector<Drawn> g_drawn;
inline int g_colour = 0, g_halign = 0;

inline void F_SaveAsync(RValue& r, CInstance*, CInstance*, int, RValue*) {
  ++g_saves;
  Result_Real(r, 0);
}
inline void F_GroupBegin(RValue& r, CInstance*, CInstance*, int, RValue*) { Result_Real(r, 0); }
// No request id: the saver logs the save as not written and tracks nothing.
inline void F_GroupEnd(RValue& r, CInstance*, CInstance*, int, RValue*) { Result_Real(r, -1); }
inline void F_GameEnd(RValue& r, CInstance*, CInstance*, int, RValue*) {
  ++g_gameEnds;
  Result_Real(r, 0);
}
inline void F_Colour(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  g_colour = static_cast<int>(a[0].val);
  Result_Real(r, 0);
}
inline void F_Halign(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  g_halign = static_cast<int>(a[0].val);
  Result_Real(r, 0);
}
inline void F_Text(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  g_drawn.push_back({a[2].kind == VALUE_STRING ? QZGetString(a, 2) : "<not a string>", a[0].val, a[1].val, g_colour,
                     g_halign});
  Result_Real(r, 0);
}

inline constexpr int kUp = 38, kDown = 40, kRight = 39, kLeft = 37, kEnter = 13, kEsc = 27;
inline constexpr int kShadow = 36 | 159 << 8 | 222 << 16;
inline constexpr int kWhite = 0xFFFFFF;

class MenuFixture : public PlayFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ok_) << why_;
    g_devices.Clear();
    g_sounds.clear();
    g_roomsAsked.clear();
    g_saves = g_gameEnds = 0;
    GameWorld_Clear();
    for (int o : {obj::oDataStore, obj::oPause, obj::oGameOver, obj::oSaverLoader}) s_.call(fInstanceDestroy, o);
    GameWorld_RemoveMarked();
    GameWorld_MakeServices();
    Make(obj::oSaverLoader, 0, 0);
  }
  void TearDown() override {
    s_.call(fInstanceDestroy, obj::oSaverLoader);
    PlayFixture::TearDown();
  }

  // Enters the room with the record as the test set it; the sounds of the entry are dropped.
  void Enter(int room) {
    GameWorld_EnterRoom(room);
    g_sounds.clear();
  }
  // One step with exactly these keys pressed in it; sounds and saves count from this step on.
  void Press(std::initializer_list<int> keys) {
    g_sounds.clear();
    g_saves = 0;
    g_devices.pressed = keys;
    Step();
  }
  void Press(int key) { Press({key}); }

  int First(int object) { return kql::Int(s_.call(fFind, object, 0)); }
  static CInstance* Inst(int id) { return CInstance::ms_ID2Instance.Find(id); }
  double Rec(const kql::Var& v) { return Get(obj::oPermanentRecord, v); }
  double RecAt(const kql::Var& v, int i) { return kql::Num(s_.getAt(obj::oPermanentRecord, v, i)); }
  void PutRec(const kql::Var& v, double value) { Put(obj::oPermanentRecord, v, value); }
  void PutRecAt(const kql::Var& v, int i, double value) { s_.setAt(obj::oPermanentRecord, v, i, kql::Real(value)); }
  std::string Text(int target, const kql::Var& v) { return kql::TextOf(s_.get(target, v)); }

  // The texts the event writes when run on the first instance of the object.
  std::vector<Drawn> DrawnBy(PFUNC_EVENT draw, int object) {
    g_drawn.clear();
    g_colour = g_halign = -1;
    draw(Inst(First(object)), nullptr);
    return g_drawn;
  }

  SwapBuiltin saveAsync_{"buffer_save_async", F_SaveAsync};
  SwapBuiltin groupBegin_{"buffer_async_group_begin", F_GroupBegin};
  SwapBuiltin groupEnd_{"buffer_async_group_end", F_GroupEnd};
  SwapBuiltin gameEnd_{"game_end", F_GameEnd};
  SwapBuiltin colour_{"draw_set_colour", F_Colour};
  SwapBuiltin halign_{"draw_set_halign", F_Halign};
  SwapBuiltin text_{"draw_text", F_Text};
  SwapBuiltin textExt_{"draw_text_ext", F_Text};
};

inline std::ostream& operator<<(std::ostream& o, const Drawn& d) {
  return o << "{\"" << d.text << "\", " << d.x << ", " << d.y << ", " << d.colour << ", " << d.halign << "}";
}

}  // namespace menu_test
