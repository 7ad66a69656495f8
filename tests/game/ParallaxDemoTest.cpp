// The parallax background and its demo objects on the parallax demo's data file in process (the
// game's objects, code and sprites with the demo's rooms, each with the demo controller and a
// parallax background): the set-up's presets, the step's countdown, scatter and margins, the
// drawing's layers, blend modes, manual pan and wrap compensation (its sprite draws recorded at
// the drawing entry they go through), and the demo's keys, answered by scripted stand-ins of the
// input built-ins. The suite starts the demo's world afresh.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "GameWorld.h"
#include "MazeFixture.h"
#include "core/BuiltinResult.h"
#include "core/DebuggerTags.h"
#include "core/Error.h"
#include "game/parallax/DBobjectPreset.h"
#include "room/Room.h"
#include "run/MainLoop.h"
#include "support/ConsoleCapture.h"

namespace {

using maze_test::ErrorOf;
using maze_test::SwapBuiltin;

const kql::Var vLayers("layers");
const kql::Var vStars("stars");
const kql::Var vStartvalA("startval_a");
const kql::Var vPf("pf");
const kql::Var vStartypes("startypes");
const kql::Var vFirstgenerated("firstgenerated");
const kql::Var vFirstrun("firstrun");
const kql::Var vStarx("starx");
const kql::Var vStary("stary");
const kql::Var vWborder("wborder");
const kql::Var vWborderO("wborder_o");
const kql::Var vPfOffset("pf_offset");
const kql::Var vZoomfactor("zoomfactor");
const kql::Var vManualControl("manual_control");
const kql::Var vManualX("manual_x");
const kql::Var vManualY("manual_y");
const kql::Var vWwrap("wwrap");
const kql::Var vHwrap("hwrap");
const kql::Var vX("x");
const kql::Var vRoomWidth("room_width");
const kql::Var vRoomHeight("room_height");
const kql::Global gRoomborder("roomborder");
const kql::Builtin fCreateDepth("instance_create_depth");
const kql::Builtin fFind("instance_find");
const kql::Builtin fNumber("instance_number");
const kql::Builtin fDestroy("instance_destroy");
const kql::Builtin fLayerId("layer_get_id");
const kql::Builtin fElements("layer_get_all_elements");
const kql::Builtin fBlend("layer_background_get_blend");
const kql::Builtin fSetBlend("layer_background_blend");
const kql::Builtin fWport("view_get_wport");
const kql::Builtin fHport("view_get_hport");

// The sprite draws of a frame, with the blend mode each was drawn in.
struct SpriteDraw {
  int sprite;
  float x, y;
  int blend;
};
// Holds one frame's sprite draws in call order. SetUp and each Draw() clear it, so an index names
// the same star across two frames.
std::vector<SpriteDraw> g_draws;
int g_blend = 0;

// Keeps only the sprite and its position from each drawSpriteExt call and ignores the other
// arguments. Nothing is rendered while this entry is installed.
void RecordDraw(CInstance*, int sprite, int, float x, float y, float, float, float, int, float) {
  g_draws.push_back({sprite, x, y, g_blend});
}
void F_SetBlend(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  g_blend = static_cast<int>(args[0].val);
  Result_Undefined(result);
}

// A key code counts as held or pressed exactly when it is in the set. SetUp empties both, so no
// key is down unless a test puts it there.
std::set<int> g_held, g_pressed;
std::vector<std::string> g_gotos;
void F_Held(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, g_held.count(static_cast<int>(args[0].val)) ? 1 : 0);
}
void F_Pressed(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, g_pressed.count(static_cast<int>(args[0].val)) ? 1 : 0);
}
void F_GotoNext(RValue& result, CInstance*, CInstance*, int, RValue*) {
  g_gotos.push_back("next");
  Result_Undefined(result);
}
void F_Goto(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  g_gotos.push_back(std::to_string(static_cast<int>(args[0].val)));
  Result_Undefined(result);
}
// A fixed 1000 x 600 window; the begin-step test expects view 0 to take this size over.
void F_WindowWidth(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, 1000); }
void F_WindowHeight(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, 600); }

class Parallax : public ::testing::Test {
 protected:
  // Runs once per suite: it ends whatever world an earlier suite started, then starts the demo's
  // data file. A failure is kept in ok_ and why_ and reported by each test's SetUp.
  static void SetUpTestSuite() {
    GameWorld_End();
    ok_ = GameWorld_Start((std::string(QZ_GAME_DIR) + "/parallaxdemo.ios").c_str(), 0, &why_);
  }
  void SetUp() override {
    ASSERT_TRUE(ok_) << why_;
    // The real entry is saved before RecordDraw replaces it, so TearDown can put it back. The
    // missing-sprite test also reinstalls it to reach the real renderer.
    saved_ = g_QZDrawEntries.drawSpriteExt;
    g_QZDrawEntries.drawSpriteExt = RecordDraw;
    g_draws.clear();
    g_held.clear();
    g_pressed.clear();
    g_gotos.clear();
    g_blend = 0;
    // The first DBobject instance; every Step, Draw, Get and Preset below acts on it.
    bg_ = kql::Int(s_.call(fFind, obj::DBobject, 0));
  }
  void TearDown() override {
    // saved_ stays null only when the SetUp assertion stopped before the swap, and then there is
    // nothing to restore.
    if (saved_ != nullptr) g_QZDrawEntries.drawSpriteExt = saved_;
  }

  template <typename Event>
  void Run(int target, Event event) {
    // With picks every instance of an object index, or the one instance of an id. The event runs
    // with each as self.
    for (kql::With w(s_, target); w.next();) event(s_.self(), s_.other());
  }
  // Runs the background's events directly, outside the main loop, so no other object acts between
  // calls.
  void Step() { Run(bg_, kql_Object_DBobject_Step_0); }
  void Draw() {
    g_draws.clear();
    Run(bg_, kql_Object_DBobject_Draw_0);
  }
  // Overwrites the background's arrays through parallax::SetUp in bg_'s scope. Tests that change
  // the preset end with Preset{}, so later tests see the built-in set-up again.
  void Preset(const parallax::Preset& preset) {
    for (kql::With w(s_, bg_); w.next();) parallax::SetUp(s_, preset);
  }
  double Get(const kql::Var& v) { return kql::Num(s_.get(bg_, v)); }
  double At(const kql::Var& v, int i) { return kql::Num(s_.getAt(bg_, v, i)); }
  // Reads only the first n entries; anything past n goes unchecked.
  std::vector<double> Array(const kql::Var& v, int n) {
    std::vector<double> out;
    for (int i = 0; i < n; ++i) out.push_back(At(v, i));
    return out;
  }

  // Static so that the static SetUpTestSuite can fill them.
  static inline bool ok_ = false;
  static inline const char* why_ = "";
  kql::Self s_{nullptr, nullptr};
  int bg_ = -1;
  decltype(g_QZDrawEntries.drawSpriteExt) saved_ = nullptr;
  SwapBuiltin blend_{"gpu_set_blendmode", F_SetBlend};
};

// The size ASSERT leaves this helper only, not the calling test. Values are compared within 1e-9,
// so computed fractions such as 0.36 pass.
void ExpectNear(const std::vector<double>& want, const std::vector<double>& got, const char* what) {
  ASSERT_EQ(want.size(), got.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(want[i], got[i], 1e-9) << what << "[" << i << "]";
}

TEST_F(Parallax, TheBuiltInPresetAndItsVariations) {
  EXPECT_EQ(8.0, Get(vLayers));
  // Consecutive entries bound each layer's stars: 1-0=1, 14-1=13, 15-14=1, 143-15=128, three runs
  // of 26, then 250-221=29. These are the runs the frame test draws.
  ExpectNear({0, 1, 14, 15, 143, 169, 195, 221, 250}, Array(vStartvalA, 9), "startval_a");
  ExpectNear({0.1, 0.7, 0.7, 0.1, 0.1, 0.1, 0.1, 0.3}, Array(vPf, 8), "pf");
  ExpectNear({50, 159, 159, 94, 50, 63, 119, 81}, Array(vStartypes, 8), "startypes");

  parallax::Preset simple;
  simple.useAdvancedMode = false;
  Preset(simple);
  EXPECT_EQ(10.0, Get(vLayers));
  // Simple mode splits the 250 stars into ten layers of 25. Its factors fall by 0.04 per layer,
  // from 0.36 to 0.
  ExpectNear({0, 25, 50, 75, 100, 125, 150, 175, 200, 225, 250}, Array(vStartvalA, 11), "simple startval_a");
  ExpectNear({0.36, 0.32, 0.28, 0.24, 0.2, 0.16, 0.12, 0.08, 0.04, 0}, Array(vPf, 10), "simple pf");
  for (double sprite : Array(vStartypes, 11)) EXPECT_TRUE(sprite == 50 || sprite == 63 || sprite == 119) << sprite;

  simple.invertPf = true;
  Preset(simple);
  ExpectNear({0, 0.04, 0.08, 0.12, 0.16, 0.2, 0.24, 0.28, 0.32, 0.36}, Array(vPf, 10), "inverted pf");
  simple.fieldspeed = 0;
  Preset(simple);
  // With field speed 0, every layer moves with factor 1 whatever the inversion.
  ExpectNear(std::vector<double>(10, 1.0), Array(vPf, 10), "no field speed");

  parallax::Preset even;
  even.weights = {1, 1, 1, 1};
  Preset(even);
  EXPECT_EQ(4.0, Get(vLayers));
  // Four even weights give boundaries 62 apart, and the last layer takes the remainder: 250-186=64
  // stars.
  ExpectNear({0, 62, 124, 186, 250}, Array(vStartvalA, 5), "four even layers");
  // Puts the built-in preset back for the tests that follow.
  Preset(parallax::Preset{});
}

TEST_F(Parallax, ASecondInstanceSetsUpTheFirstAgain) {
  s_.setAt(bg_, vStarx, 5, kql::Real(999));
  const kql::Value second = s_.call(fCreateDepth, 0, 0, 1000, obj::DBobject);
  // Creating a second instance reset the first's star 5 from 999 to 0, so the new instance's
  // set-up also reached the first.
  EXPECT_EQ(0.0, At(vStarx, 5)) << "the first instance's stars were set up again";
  for (kql::With w(s_, second); w.next();) s_.call(fDestroy);
  // instance_destroy only marks the instance; RemoveMarked removes it, so later tests again find a
  // single background.
  GameWorld_RemoveMarked();
}

TEST_F(Parallax, TheStepPaintsOnceThenScattersAllButTheLastStar) {
  // Set up afresh: the countdown starts at 2.
  Preset(parallax::Preset{});
  Step();
  const kql::Value layer = s_.call(fLayerId, "Compatibility_Colour");
  // A value of -1 would mean there is no such layer. The first step is expected to have created
  // it.
  ASSERT_NE(-1.0, kql::Num(layer)) << "the first step set the background colour";
  const kql::Value element = *s_.call(fElements, layer)[0];
  EXPECT_EQ(0.0, kql::Num(s_.call(fBlend, element)));
  // 255 serves as a marker: if a later step painted the background again, this blend would change.
  s_.call(fSetBlend, element, 255);
  Draw();
  const double lastX = At(vStarx, 249), lastY = At(vStary, 249);
  Step();
  EXPECT_EQ(255.0, kql::Num(s_.call(fBlend, element))) << "no later step paints again";
  // Stars 0 to 248 are scattered, while star 249 keeps the place the first frame gave it.
  EXPECT_EQ(249.0, Get(vFirstgenerated));
  EXPECT_EQ(lastX, At(vStarx, 249));
  EXPECT_EQ(lastY, At(vStary, 249));
  // Layer 0 (factor 0.1, zoom margins on) at zoom 1: the margin grows by 0.38 of the view's width.
  const double viewW = kql::Num(s_.script(kql_Script___view_get, 2, 0));
  ASSERT_EQ(0.0, At(vPfOffset, 0));
  EXPECT_NEAR(0.38 * viewW, At(vWborder, 0) - At(vWborderO, 0), 1e-6);
  // The view has not moved.
  EXPECT_EQ(1.0, Get(vFirstrun));
  Step();
  EXPECT_EQ(1.0, Get(vFirstrun));
  const double x = kql::Num(s_.script(kql_Script___view_get, 0, 0));
  s_.script(kql_Script___view_set, 0, 0, x + 50);
  Step();
  EXPECT_EQ(0.0, Get(vFirstrun));
  s_.script(kql_Script___view_set, 0, 0, x);
}

TEST_F(Parallax, AFrameDrawsTheLayersInOrderWithTheirBlendModes) {
  Draw();
  // One draw per star, matching the last startval_a boundary of 250.
  ASSERT_EQ(250u, g_draws.size());
  struct Run {
    int count, sprite, blend;
  } runs[] = {{1, 50, 0}, {13, 159, 0}, {1, 159, 1}, {128, 94, 0}, {26, 50, 1}, {26, 63, 1}, {26, 119, 1}, {29, 81, 1}};
  size_t at = 0;
  for (const Run& r : runs)
    for (int k = 0; k < r.count; ++k, ++at) {
      ASSERT_EQ(r.sprite, g_draws[at].sprite) << at;
      ASSERT_EQ(r.blend, g_draws[at].blend) << at;
    }
  // The frame ends by setting blending back to 0, so later draws do not inherit mode 1 from the
  // last layers.
  EXPECT_EQ(0, g_blend) << "normal blending after the last layer";

  // Without manual control the pan offsets are cleared by the frame.
  s_.set(bg_, vManualControl, kql::Real(0));
  s_.set(bg_, vManualX, kql::Real(5));
  s_.set(bg_, vManualY, kql::Real(-3));
  Draw();
  EXPECT_EQ(0.0, Get(vManualX));
  EXPECT_EQ(0.0, Get(vManualY));
  // Turns manual control back on after the check, so the other tests keep their pan behaviour.
  s_.set(bg_, vManualControl, kql::Bool(true));
}

TEST_F(Parallax, AViewJumpOfTheWrapWidthKeepsEveryStarInPlaceOnTheScreen) {
  const double wwrap = Get(vWwrap);
  ASSERT_GT(wwrap, 0.5 * kql::Num(s_.builtin(vRoomWidth)));
  // The wrap width is the room width minus 2000, which is twice the 1000 border the room-start
  // test reads.
  EXPECT_EQ(kql::Num(s_.builtin(vRoomWidth)) - 2000, wwrap);
  const double x = kql::Num(s_.script(kql_Script___view_get, 0, 0));
  Draw();
  const std::vector<SpriteDraw> before = g_draws;
  s_.script(kql_Script___view_set, 0, 0, x + wwrap);
  Draw();
  ASSERT_EQ(before.size(), g_draws.size());
  // Every star's x moves by exactly the view's jump, within 0.05, so every star keeps its place on
  // screen.
  for (size_t i = 0; i < before.size(); ++i) ASSERT_NEAR(before[i].x + wwrap, g_draws[i].x, 0.05) << i;
  s_.script(kql_Script___view_set, 0, 0, x);
  // Draws once more at the restored view so the background's state matches the untouched view.
  Draw();
}

TEST_F(Parallax, ALayerWithoutASpriteIsReportedAndTheFrameGoesOn) {
  g_QZDrawEntries.drawSpriteExt = saved_;
  // Layer 0 gets a sprite index with no sprite behind it, and the other layers get -1. The real
  // renderer should report the first and go on.
  s_.setAt(bg_, vStartypes, 0, kql::Real(9999));
  for (int j = 1; j < 8; ++j) s_.setAt(bg_, vStartypes, j, kql::Real(-1));
  ConsoleCapture console;
  // No error may escape the event; only the console message shows the failure.
  EXPECT_EQ("", ErrorOf([&] { Run(bg_, kql_Object_DBobject_Draw_0); }));
  EXPECT_NE(std::string::npos, console.Text().find("Unable to render sprite 9999\n")) << console.Text();
  Preset(parallax::Preset{});
}

TEST_F(Parallax, RoomStartNeedsTheBorder) {
  const kql::Value border = s_.global(gRoomborder);
  EXPECT_EQ(1000.0, kql::Num(border));
  EXPECT_EQ(kql::Num(s_.builtin(vRoomHeight)) - 2000, Get(vHwrap));
  // With the border global cleared, the room-start event must raise an error. The global is
  // restored afterwards.
  s_.setGlobal(gRoomborder, kql::Value());
  EXPECT_NE("", ErrorOf([&] { Run(bg_, kql_Object_DBobject_Other_4); }));
  s_.setGlobal(gRoomborder, border);
}

// ---- The demo objects ---------------------------------------------------------------------------

class ParallaxDemo : public Parallax {
 protected:
  SwapBuiltin held_{"keyboard_check", F_Held};
  SwapBuiltin pressed_{"keyboard_check_pressed", F_Pressed};
  SwapBuiltin next_{"room_goto_next", F_GotoNext};
  SwapBuiltin goto_{"room_goto", F_Goto};
  SwapBuiltin width_{"window_get_width", F_WindowWidth};
  SwapBuiltin height_{"window_get_height", F_WindowHeight};
  void BeginStep() { Run(obj::cycleroom, kql_Object_cycleroom_Step_1); }
};

TEST_F(ParallaxDemo, KeysChangeEveryBackgroundAndSpaceStepsThroughTheRooms) {
  const kql::Value second = s_.call(fCreateDepth, 0, 0, 1000, obj::DBobject);
  ASSERT_EQ(2.0, kql::Num(s_.call(fNumber, obj::DBobject)));
  g_held = {71};  // G
  // After 100 steps with G held, both backgrounds are expected at zoom 2, so the zoom stops at
  // that value rather than growing each step.
  for (int i = 0; i < 100; ++i) BeginStep();
  for (kql::With w(s_, obj::DBobject); w.next();) EXPECT_NEAR(2.0, kql::Num(s_.get(vZoomfactor)), 1e-9);
  for (kql::With w(s_, second); w.next();) s_.call(fDestroy);
  GameWorld_RemoveMarked();
  g_held.clear();

  // The space key: from the first room it asks for the next room, and from room 2 it asks for room
  // 1.
  g_pressed = {32};
  BeginStep();
  EXPECT_EQ(std::vector<std::string>{"next"}, g_gotos);
  GameWorld_EnterRoom(2);
  g_gotos.clear();
  BeginStep();
  EXPECT_EQ(std::vector<std::string>{"1"}, g_gotos) << "the last room goes to the room after the first";
  // Goes back to room 0 so later tests start in the room the suite began with.
  GameWorld_EnterRoom(0);
}

TEST_F(ParallaxDemo, ARoomSwitchMarksTheDebuggersTimeline) {
  Debug_FreeTags();
  g_DebugTagCount = 0;
  g_bDebugTags = true;
  // The expected text is built before entering, because entering changes Current_Room.
  const std::string expected =
      std::string("Room switch from ") + Room_Name(Current_Room) + " to " + Room_Name(2);
  GameWorld_EnterRoom(2);
  // Tags are recorded only around this one room change; they are freed after the check.
  g_bDebugTags = false;
  ASSERT_GE(g_DebugTagCount, 1);
  const DebugTag& tag = g_DebugTags[0];
  EXPECT_EQ(static_cast<uint32_t>(eTagNameType_Game), tag.kind);
  EXPECT_EQ(expected, tag.text);
  Debug_FreeTags();
  g_DebugTagCount = 0;
  GameWorld_EnterRoom(0);
}

TEST_F(ParallaxDemo, ViewZeroTakesTheWindowsSizeInTheBeginStep) {
  BeginStep();
  // View entries 2 and 3 and the port sizes take the window's 1000 x 600, while entries 5 and 6
  // take half of it.
  EXPECT_EQ(1000.0, kql::Num(s_.script(kql_Script___view_get, 2, 0)));
  EXPECT_EQ(600.0, kql::Num(s_.script(kql_Script___view_get, 3, 0)));
  EXPECT_EQ(1000.0, kql::Num(s_.call(fWport, 0)));
  EXPECT_EQ(600.0, kql::Num(s_.call(fHport, 0)));
  EXPECT_EQ(500.0, kql::Num(s_.script(kql_Script___view_get, 5, 0)));
  EXPECT_EQ(300.0, kql::Num(s_.script(kql_Script___view_get, 6, 0)));
}

TEST_F(ParallaxDemo, TheCameraMoverWrapsInsideTheBorderAndQEndsTheGame) {
  const int mover = kql::Int(s_.call(fFind, obj::follow, 0));
  // Guards that instance_find returned an instance id before the test uses it.
  ASSERT_GE(mover, 100000);
  // One pixel past the right border (room width minus 1000); the step wraps it back to 1000, the
  // left border.
  s_.set(mover, vX, kql::Real(kql::Num(s_.builtin(vRoomWidth)) - 1000 + 1));
  Run(mover, kql_Object_follow_Step_1);
  double x = 0;
  for (kql::With w(s_, mover); w.next();) x = kql::Num(s_.get(vX));
  EXPECT_EQ(1000.0, x);
  Run(mover, kql_Object_follow_KeyPress_81);
  EXPECT_EQ(ROOM_ENDGAME, New_Room);
  // Clears the end request, so the runner does not end the game after this test.
  New_Room = ROOM_NONE;
}

}  // namespace
