// The rooms around a run, in process: game over banks the run and shows its cause, the clean-up
// room removes the run's objects on the way to the hub so that the next run starts fresh, the
// credits and how-to-play screens, the arrival and departure transitions, the message pop-up, the
// widgets (mouse answered by stand-ins) and the room advance object.
#include <string>
#include <tuple>
#include <vector>

#include "PlayFixture.h"
#include "core/Error.h"
#include "run/MainLoop.h"

namespace {

using namespace play_test;

// Handles for instance variables read and written by name; room_height and room_width are read as
// builtins and room_from as a global.
const kql::Var vCoins("coins");
const kql::Var vStars("stars");
const kql::Var vMaxPower("maxPowerCollected");
const kql::Var vMaxLevel("maxLevelAt");
const kql::Var vLastDeathType("lastDeathType");
const kql::Var vCoinsCollected("coinsCollected");
const kql::Var vPowerCollected("powerCollected");
const kql::Var vGenerations("generations");
const kql::Var vTolvicHP("tolvicHP");
const kql::Var vPause("pause");
const kql::Var vYLoc("yLoc");
const kql::Var vRoomHeight("room_height");
const kql::Var vRoomWidth("room_width");
const kql::Var vText("text");
const kql::Var vLocked("locked");
const kql::Global gRoomFrom("room_from");
const kql::Builtin fMessagePopupCount("instance_number");

// Key codes that the tests put in g_devices.pressed to stand for Enter and Escape presses.
constexpr int kEnter = 13, kEsc = 27;

// Adds two helpers to PlayFixture: the instance at index 0 of an object, and a way to seed the
// permanent record's best values that game over compares a run against.
class ScreenFlow : public PlayFixture {
 protected:
  // Returns the id that fFind gives for index 0, so with several instances of the object it picks
  // only one of them.
  int First(int object) { return kql::Int(s_.call(fFind, object, 0)); }
  // The game-over cases seed 5, 3, 2 and 4, so each expected value shows whether a field was added
  // to, raised or kept.
  void Record(double coins, double stars, double power, double level) {
    Put(obj::oPermanentRecord, vCoins, coins);
    Put(obj::oPermanentRecord, vStars, stars);
    Put(obj::oPermanentRecord, vMaxPower, power);
    Put(obj::oPermanentRecord, vMaxLevel, level);
  }
};

// The expected values follow from the record 5, 3, 2, 4. Coins add the run's coins (5 + 4 = 9).
// Stars add the power collected (3 + 10 = 13). Best power takes the larger value (10). Best level
// takes generations less one (6 - 1 = 5 beats 4). In case 2, 2.000001 and 4.000001 stay 2 and 4
// because they fall within the tolerance.
TEST_F(ScreenFlow, GameOverBanksTheRunAndShowsItsCause) {
  struct Case {
    int cause;
    double coins, power, generations;
    double wantCoins, wantStars, wantPower, wantLevel;
    int picture;
    double yDivisor;
  };
  const Case cases[] = {
      {0, 4, 10, 6, 9, 13, 10, 5, spr::sGameOverBarrier, 8},
      {1, 0, 0, 1, 5, 3, 2, 4, spr::sGameOverEnemy, 2},  // nothing collected, no record beaten
      {2, 1, 2.000001, 5.000001, 6, 5.000001, 2, 4, spr::sGameOverVoid, 2},  // within the tolerance
  };
  for (const Case& c : cases) {
    // SetUp runs again for each case, so every case starts from a fresh world before the same
    // record is seeded.
    SetUp();
    Record(5, 3, 2, 4);
    Put(obj::oPermanentRecord, vLastDeathType, c.cause);
    SetStore(vCoinsCollected, c.coins);
    SetStore(vPowerCollected, c.power);
    SetStore(vGenerations, c.generations);
    // The banking and the scene choice happen on entering the room, so no Step is needed before
    // the checks.
    GameWorld_EnterRoom(rm::roomGameOver);
    EXPECT_EQ(c.wantCoins, Get(obj::oPermanentRecord, vCoins)) << c.cause;
    EXPECT_NEAR(c.wantStars, Get(obj::oPermanentRecord, vStars), 1e-9) << c.cause;
    EXPECT_EQ(c.wantPower, Get(obj::oPermanentRecord, vMaxPower)) << c.cause;
    EXPECT_EQ(c.wantLevel, Get(obj::oPermanentRecord, vMaxLevel)) << c.cause;
    // The words sit at one eighth of the room height for cause 0 and at half of it for the other
    // causes.
    EXPECT_EQ(kql::Num(s_.builtin(vRoomHeight)) / c.yDivisor, Get(First(obj::oGameOver), vYLoc)) << c.cause;
    EXPECT_EQ(c.picture, Get(First(obj::oGameOverScene), vSpriteIndex)) << c.cause;
  }
}

TEST_F(ScreenFlow, ConfirmLeavesThroughTheCleanUpRoomAndTheNextRunStartsFresh) {
  // The pause flag and the 7 coins are run state; the end of the test checks that neither reaches
  // the next run.
  Put(obj::oPause, vPause, 1);
  SetStore(vCoinsCollected, 7);
  Run(kql_Script_KOTolvic, 1);
  GameWorld_EnterRoom(rm::roomGameOver);
  // Enter leaves at once, also while the arrival transition plays.
  ASSERT_EQ(1, GameWorld_Count(obj::oTransOnGameOver, false));
  g_devices.pressed = {kEnter};
  Step();
  // Room requests are recorded in g_roomsAsked instead of taking effect, so the test enters each
  // asked room itself to follow the chain.
  EXPECT_EQ(std::vector<int>{rm::roomCleanUp}, g_roomsAsked);
  g_roomsAsked.clear();
  GameWorld_EnterRoom(rm::roomCleanUp);
  EXPECT_EQ(std::vector<int>{rm::roomPrepare}, g_roomsAsked);
  GameWorld_EnterRoom(rm::roomPrepare);
  // No data store, pause object or game-over object is left once the hub is reached.
  for (int o : {obj::oDataStore, obj::oPause, obj::oGameOver}) EXPECT_EQ(0, GameWorld_Count(o, true)) << o;
  GameWorld_EnterRoom(rm::roomLevel);
  // A fresh run starts unpaused with 3 hit points and no coins, so nothing from the earlier run
  // was carried over.
  EXPECT_FALSE(kql::Truth(s_.get(obj::oPause, vPause)));
  EXPECT_EQ(3, Store(vTolvicHP));
  EXPECT_EQ(0, Store(vCoinsCollected));
}

TEST_F(ScreenFlow, CreditsAndHowToPlayReturnToTheTitleOnASkipKey) {
  // Outside a run: no run objects.
  for (int o : {obj::oDataStore, obj::oPause}) s_.call(fInstanceDestroy, o);
  // Each entry holds the screen's object, its room and the room_from value that entering that room
  // must leave.
  const std::tuple<int, int, int> screens[] = {{obj::oCredits, rm::roomCredits, 2}, {obj::oHowToPlay, rm::roomHowToPlay, 3}};
  for (auto [object, room, from] : screens) {
    GameWorld_EnterRoom(room);
    EXPECT_EQ(from, kql::Num(s_.global(gRoomFrom)));
    g_roomsAsked.clear();
    // Holding key 68 must not leave the screen; only the Escape press that follows does.
    g_devices.held = {68};
    Step();
    EXPECT_TRUE(g_roomsAsked.empty()) << object;
    g_devices.pressed = {kEsc};
    Step();
    EXPECT_EQ(std::vector<int>{rm::roomTitleScreen}, g_roomsAsked) << object;
  }
}

TEST_F(ScreenFlow, TransitionsChangeRoomOrRemoveThemselvesAtTheirAnimationEnd) {
  const std::pair<int, int> departures[] = {{obj::oTransToPrepare, rm::roomPrepare},
                                            {obj::oTransToPlay, rm::roomLevelStart},
                                            {obj::oTransToGameOver, rm::roomGameOver}};
  // Each departure transition must ask for exactly its own room and must still exist right after
  // asking.
  for (auto [object, room] : departures) {
    const int t = Make(object, 0, 0);
    g_roomsAsked.clear();
    // Wraps the transition so its Other_7 handler can be called directly, with the transition as
    // both self and other.
    kql::Self s(CInstance::ms_ID2Instance.Find(t), nullptr);
    (object == obj::oTransToPrepare ? kql_Object_oTransToPrepare_Other_7
     : object == obj::oTransToPlay  ? kql_Object_oTransToPlay_Other_7
                                    : kql_Object_oTransToGameOver_Other_7)(s.self(), s.self());
    EXPECT_EQ(std::vector<int>{room}, g_roomsAsked) << object;
    EXPECT_TRUE(Exists(t));
  }
  // The run's opening transition goes by itself, and the controller then reads keys.
  ASSERT_EQ(1, GameWorld_Count(obj::oTransLoadingPlay, false));
  // The bound of 600 steps keeps a transition that never ends from hanging the test; the check
  // after the loop then fails instead.
  for (int i = 0; i < 600 && GameWorld_Count(obj::oTransLoadingPlay, false) > 0; ++i) Step();
  EXPECT_EQ(0, GameWorld_Count(obj::oTransLoadingPlay, false));
}

// What the text stand-ins saw: text, x, y and the colour in force.
std::vector<std::tuple<std::string, double, double, int>> g_texts;
// The colour set last, which F_Text stamps on each text so the test sees whether shadow or white
// was in force.
int g_colour = 0;
void F_Colour(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  g_colour = static_cast<int>(a[0].val);
  Result_Real(r, 0);
}
void F_Text(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // Both draw_text and draw_text_ext come here; only x, y and the text are read, and a text that
  // is not a string is recorded as "<undefined>".
  g_texts.emplace_back(a[2].kind == VALUE_STRING ? QZGetString(a, 2) : "<undefined>", a[0].val, a[1].val, g_colour);
  Result_Real(r, 0);
}
void F_Nothing(RValue& r, CInstance*, CInstance*, int, RValue*) { Result_Real(r, 0); }

TEST_F(ScreenFlow, MessagePopupDrawsItsTextsOverShadowsAtTheRoomsCentre) {
  SwapBuiltin colour("draw_set_colour", F_Colour), text("draw_text", F_Text), ext("draw_text_ext", F_Text);
  // draw_self is silenced so the pop-up's own sprite adds nothing to the recorded calls.
  SwapBuiltin self("draw_self", F_Nothing);
  GameWorld_EnterRoom(rm::roomPrepare);  // the hub has the pop-ups' layer
  Run(kql_Script_MessagePopup, "NOTICE:", "Characters unlock later.");
  // Made with no message, so the second pop-up shows whether a missing argument stays undefined.
  Run(kql_Script_MessagePopup, "ONE");
  ASSERT_EQ(2, GameWorld_Count(obj::oMessagePopup, false));
  const double x = kql::Num(s_.builtin(vRoomWidth)) / 2, y = kql::Num(s_.builtin(vRoomHeight)) / 2;
  g_texts.clear();
  const int first = First(obj::oMessagePopup);
  EXPECT_EQ(x, Get(first, vX));
  EXPECT_EQ(y, Get(first, vY));
  kql_Object_oMessagePopup_Draw_0(CInstance::ms_ID2Instance.Find(first), nullptr);
  // The colour value has red in the low byte: 36 + 159·256 + 222·65536 = 14589732.
  const int shadow = 36 | 159 << 8 | 222 << 16;
  using T = std::tuple<std::string, double, double, int>;
  // Each text is drawn twice: first the shadow 2 pixels right and below, then the white text. The
  // heading sits at x - 350, y - 70 and the message at x - 330, y - 10.
  EXPECT_EQ((std::vector<T>{{"NOTICE:", x - 348, y - 68, shadow},
                            {"NOTICE:", x - 350, y - 70, 0xFFFFFF},
                            {"Characters unlock later.", x - 328, y - 8, shadow},
                            {"Characters unlock later.", x - 330, y - 10, 0xFFFFFF}}),
            g_texts);
  // A text not passed is undefined, never the initial one.
  g_texts.clear();
  // kql::With sets s_.self() to each pop-up in turn, and the first pop-up is skipped, so only the
  // second one draws.
  for (kql::With w(s_, obj::oMessagePopup); w.next();)
    if (s_.self() != CInstance::ms_ID2Instance.Find(first)) kql_Object_oMessagePopup_Draw_0(s_.self(), nullptr);
  ASSERT_EQ(4u, g_texts.size());
  EXPECT_EQ("ONE", std::get<0>(g_texts[0]));
  // Index 2 is the shadow of the second pop-up's message, the first drawing of its undefined text.
  EXPECT_EQ("<undefined>", std::get<0>(g_texts[2]));
}

bool g_mouseDown = false;
double g_mouseX = 0, g_mouseY = 0;
// Reports button 1 as down only while g_mouseDown is set.
void F_MouseButton(RValue& r, CInstance*, CInstance*, int, RValue* a) { Result_Real(r, g_mouseDown && a[0].val == 1); }
void F_PointInRect(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // Ignores the point arguments and tests the mouse against the rectangle given in arguments 2 to
  // 5, edges included.
  Result_Real(r, g_mouseX >= a[2].val && g_mouseY >= a[3].val && g_mouseX <= a[4].val && g_mouseY <= a[5].val);
}

TEST_F(ScreenFlow, WidgetsShowButtonStatesAndLayOutTheirTexts) {
  SwapBuiltin button("mouse_check_button", F_MouseButton), rect("point_in_rectangle", F_PointInRect);
  KeepOnly({});
  const int b = Make(obj::Obj_Zuva_button, 600, 300);
  const double left = Get(b, kql::Var("bbox_left")), top = Get(b, kql::Var("bbox_top"));
  struct Case {
    bool down, locked;
    double mx, my;
    int frame;
  };
  // The expected frames are 0 only when the button is pressed over the button, 1 for a press
  // outside it or no press, and 2 whenever it is locked.
  const Case cases[] = {{true, false, left - 5, top + 2, 1}, {true, false, left + 2, top + 2, 0},
                        {false, false, left + 2, top + 2, 1}, {true, true, left + 2, top + 2, 2},
                        {false, true, -100, -100, 2}};
  for (const Case& c : cases) {
    g_mouseDown = c.down;
    g_mouseX = c.mx;
    g_mouseY = c.my;
    Put(b, vLocked, c.locked);
    kql_Object_Obj_Zuva_button_Step_0(CInstance::ms_ID2Instance.Find(b), nullptr);
    EXPECT_EQ(c.frame, Get(b, vImageIndex)) << c.down << c.locked << c.mx;
  }
  // An image speed of 0 keeps the chosen frame from being advanced by animation.
  EXPECT_EQ(0, Get(b, kql::Var("image_speed")));
  SwapBuiltin colour("draw_set_colour", F_Colour), text("draw_text", F_Text), ext("draw_text_ext", F_Text);
  SwapBuiltin self("draw_self", F_Nothing);
  g_texts.clear();
  const int label = Make(obj::Obj_Zuva_text, 100, 50);
  kql_Object_Obj_Zuva_text_Draw_0(CInstance::ms_ID2Instance.Find(label), nullptr);
  using T = std::tuple<std::string, double, double, int>;
  // A label with no text set draws an empty string at its own position in white.
  EXPECT_EQ((std::vector<T>{{"", 100, 50, 0xFFFFFF}}), g_texts);
  g_texts.clear();
  const int box = Make(obj::Obj_Zuva_textbox, 400, 400);
  s_.set(box, vText, kql::Text("words"));
  kql_Object_Obj_Zuva_textbox_Draw_0(CInstance::ms_ID2Instance.Find(box), nullptr);
  // The textbox draws its text 10 pixels in from its bounding box's top-left corner.
  EXPECT_EQ((std::vector<T>{{"words", Get(box, kql::Var("bbox_left")) + 10, Get(box, kql::Var("bbox_top")) + 10,
                             0xFFFFFF}}),
            g_texts);
}

TEST_F(ScreenFlow, RoomAdvanceObjectGoesToTheNextRoomOrReportsTheLast) {
  Make(obj::objInit, 0, 0);
  // Making objInit asks for the next room through New_Room; the value is reset afterwards so no
  // room change stays pending.
  EXPECT_EQ(rm::roomSplashScreen, New_Room);
  New_Room = ROOM_NONE;
  GameWorld_EnterRoom(rm::roomIntroCutscene);
  // The runner's report of this error ends a game; here it is only recorded.
  g_fSuppressErrors = true;
  // Entering the intro cutscene first means that objInit's request has no room after it to go to.
  EXPECT_EQ("Moving to next room after the last room.", maze_test::ErrorOf([&] { Make(obj::objInit, 0, 0); }));
  // Error suppression is turned off again so that later tests see errors reported normally.
  g_fSuppressErrors = false;
  New_Room = ROOM_NONE;
}

}  // namespace
