// The front end's keys and gamepad buttons on the splash, the opening cutscene and the title menu:
// the screens' Step events run on the game's data file in process, with the two "pressed"
// built-ins answering from a set of pressed keys and buttons and the room changes recorded.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MazeFixture.h"
#include "core/BuiltinResult.h"
#include "core/Function.h"
#include "run/Instance.h"

namespace {

using maze_test::SwapBuiltin;

std::set<int> g_keys, g_buttons;
std::vector<std::string> g_asked;  // "k<code>" / "p<device>:<code>" in the order asked
std::vector<int> g_rooms;

void F_KeyPressed(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int key = static_cast<int>(args[0].val);
  g_asked.push_back("k" + std::to_string(key));
  Result_Real(result, g_keys.count(key) != 0 ? 1 : 0);
}
void F_ButtonPressed(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int device = static_cast<int>(args[0].val), button = static_cast<int>(args[1].val);
  g_asked.push_back("p" + std::to_string(device) + ":" + std::to_string(button));
  Result_Real(result, device == 0 && g_buttons.count(button) != 0 ? 1 : 0);
}
void F_RoomGoto(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  g_rooms.push_back(static_cast<int>(args[0].val));
  Result_Real(result, 0);
}
void F_Quiet(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, -1); }

const kql::Var vPosition("position");
const kql::Var vSkip("skip");
const kql::Builtin fCreateDepth("instance_create_depth");
const kql::Global gRoomFrom("room_from");

class FrontendKeys : public maze_test::MazeFixture {
 protected:
  void SetUp() override {
    MazeFixture::SetUp();
    g_keys.clear();
    g_buttons.clear();
    g_asked.clear();
    g_rooms.clear();
  }
  // Presses exactly one gamepad button (or key, when key is set) for the next step.
  static void Press(int code, bool key = false) {
    g_keys.clear();
    g_buttons.clear();
    (key ? g_keys : g_buttons).insert(code);
    g_asked.clear();
    g_rooms.clear();
  }

  SwapBuiltin key_{"keyboard_check_pressed", F_KeyPressed};
  SwapBuiltin pad_{"gamepad_button_check_pressed", F_ButtonPressed};
  SwapBuiltin goto_{"room_goto", F_RoomGoto};
  SwapBuiltin sound_{"audio_play_sound", F_Quiet};
};

TEST_F(FrontendKeys, SplashSkipsOnItsButtonsAfterTheKeys) {
  // Nothing pressed: the four keys, then gamepad 0's start, select, face 1 and face 2.
  kql_Object_oSplashScreen_Step_0(nullptr, nullptr);
  EXPECT_EQ((std::vector<std::string>{"k13", "k90", "k27", "k88", "p0:32778", "p0:32777", "p0:32769", "p0:32770"}),
            g_asked);
  EXPECT_TRUE(g_rooms.empty());
  for (int button : {32778, 32777, 32769, 32770}) {
    Press(button);
    kql_Object_oSplashScreen_Step_0(nullptr, nullptr);
    EXPECT_EQ(std::vector<int>{rm::roomTitleScreen}, g_rooms) << button;
  }
  // The d-pad and the other face buttons do nothing here; a key stops the test before the pad.
  for (int button : {32771, 32772, 32781, 32782, 32783, 32784}) {
    Press(button);
    kql_Object_oSplashScreen_Step_0(nullptr, nullptr);
    EXPECT_TRUE(g_rooms.empty()) << button;
  }
  Press(90, true);
  kql_Object_oSplashScreen_Step_0(nullptr, nullptr);
  EXPECT_EQ(std::vector<int>{rm::roomTitleScreen}, g_rooms);
  EXPECT_EQ((std::vector<std::string>{"k13", "k90"}), g_asked);
}

TEST_F(FrontendKeys, CutsceneSkipsOnStartAndFaceButtonOne) {
  const int cutscene = kql::Int(s_.call(fCreateDepth, 0, 0, 0, obj::oOpeningCutscene));
  CInstance* self = CInstance::ms_ID2Instance.Find(cutscene);
  ASSERT_NE(nullptr, self);
  const std::pair<int, bool> cases[] = {{32778, true}, {32769, true}, {32777, false}, {32770, false}};
  for (const auto& [button, skips] : cases) {
    s_.set(cutscene, vSkip, kql::Bool(false));
    Press(button);
    kql_Object_oOpeningCutscene_Step_0(self, self);
    EXPECT_EQ(skips, kql::Truth(s_.get(cutscene, vSkip))) << button;
  }
}

TEST_F(FrontendKeys, TitleMenuReadsTheDpadAndConfirmButtons) {
  s_.setGlobal(gRoomFrom, kql::Real(11));
  const int selector = kql::Int(s_.call(fCreateDepth, 0, 0, 0, obj::oTitleScreenSelector));
  const auto step = [&](int button, double from) {
    s_.set(selector, vPosition, kql::Real(from));
    Press(button);
    kql_Object_oTitleScreenController_Step_0(nullptr, nullptr);
    return kql::Num(s_.get(selector, vPosition));
  };
  // Each d-pad direction toggles within its column or row, as the arrow keys do.
  const struct {
    int button;
    double from, to;
  } moves[] = {{32781, 0, 1}, {32782, 1, 0}, {32782, 2, 3}, {32783, 0, 2}, {32784, 1, 3}, {32784, 3, 1},
               {32770, 0, 0}, {32777, 2, 2}};
  for (const auto& m : moves) EXPECT_EQ(m.to, step(m.button, m.from)) << m.button << " from " << m.from;
  // Start and face button 1 confirm the entry; a confirm wins over the keys' later groups.
  for (int button : {32778, 32769}) {
    EXPECT_EQ(3, step(button, 3)) << button;
    EXPECT_EQ(std::vector<int>{rm::roomCredits}, g_rooms) << button;
  }
  // The order asked: Esc (no button), confirm keys then buttons, then the vertical group.
  step(32781, 0);
  EXPECT_EQ((std::vector<std::string>{"k27", "k13", "k90", "p0:32778", "p0:32769", "k38", "k40", "k83", "k87",
                                      "p0:32781"}),
            g_asked);
}

}  // namespace
