// The options screen, in process: the options room entered and stepped by the runner's step with
// keys answered by stand-ins; the volumes with their group gains and bars, the menu ring, the
// window-size choice and its applying, the exit prompt and the really-prompt with their layers,
// erasing the save, and the level bars' segments.
#include <string>
#include <vector>

#include "MenuFixture.h"

namespace {

using namespace menu_test;

const kql::Var vMenu("menuPosition");
const kql::Var vExitUp("exitPromptUp");
const kql::Var vReallyUp("reallyPromptUp");
const kql::Var vMusic("musicVolume");
const kql::Var vSfx("sfxVolume");
const kql::Var vCurrentLevel("currentLevel");
const kql::Var vCurrentChoice("currentChoice");
const kql::Var vResolution("resolutionNumber");
const kql::Var vCoins("coins");
const kql::Var vPosition("position");
const kql::Var vAttackLevels("attackLevels");
const kql::Var vNumLevels("numLevels");
const kql::Var vSpriteWidth("sprite_width");
const kql::Global gRoomFrom("room_from");
const kql::Global gSteamApi("steam_api");
const kql::Builtin fLayerVisible("layer_get_visible");

// Sounds and group gains in the order they came: "s<sound>" and "g<group>=<gain>".
std::vector<std::string> g_audio;
std::vector<std::pair<double, double>> g_windowSizes;
void F_Sound(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  g_audio.push_back("s" + std::to_string(static_cast<int>(a[0].val)));
  Result_Real(r, -1);
}
void F_Gain(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  char text[32];
  std::snprintf(text, sizeof text, "g%d=%g", static_cast<int>(a[0].val), a[1].val);
  g_audio.push_back(text);
  Result_Real(r, 0);
}
void F_WindowSize(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  g_windowSizes.emplace_back(a[0].val, a[1].val);
  Result_Real(r, 0);
}

class Options : public MenuFixture {
 protected:
  void SetUp() override {
    MenuFixture::SetUp();
    g_audio.clear();
    g_windowSizes.clear();
  }
  void TearDown() override {
    s_.call(fInstanceDestroy, obj::oResolutionManager);
    MenuFixture::TearDown();
  }
  void Open() {
    Enter(rm::roomOptions);
    g_audio.clear();
  }
  void Hear(std::initializer_list<int> keys) {
    g_audio.clear();
    Press(keys);
  }
  double Ctl(const kql::Var& v) { return Get(obj::oOptionsController, v); }
  bool CtlFlag(const kql::Var& v) { return kql::Truth(s_.get(obj::oOptionsController, v)); }
  bool Visible(const char* layer) { return kql::Truth(s_.call(fLayerVisible, layer)); }
  double CursorY() {
    Step();
    return Get(First(obj::oOptionsCursor), vY);
  }
  std::string ChoiceShown() {
    return DrawnBy(kql_Object_oOptionsResolutionText_Draw_0, obj::oOptionsResolutionText).at(1).text;
  }

  SwapBuiltin audio_{"audio_play_sound", F_Sound};
  SwapBuiltin gain_{"audio_group_set_gain", F_Gain};
  SwapBuiltin window_{"window_set_size", F_WindowSize};
};

TEST_F(Options, VolumesCycleThroughElevenLevelsWithTheirGainsAndBars) {
  Open();
  EXPECT_EQ(10, Get(First(obj::oOptionsVolumeMusic), vCurrentLevel));
  Hear({kRight});
  EXPECT_EQ((std::vector<std::string>{"s32", "g1=0"}), g_audio) << "the accept sound first on the music entry";
  EXPECT_EQ(0, Get(obj::oSoundControl, vMusic));
  EXPECT_EQ(0, Get(First(obj::oOptionsVolumeMusic), vCurrentLevel));
  Hear({kLeft});
  EXPECT_EQ((std::vector<std::string>{"s32", "g1=1"}), g_audio);
  EXPECT_EQ(10, Get(obj::oSoundControl, vMusic));
  Hear({kLeft});
  EXPECT_EQ((std::vector<std::string>{"s32", "g1=0.9"}), g_audio);
  Hear({kDown});
  Hear({kRight});
  EXPECT_EQ((std::vector<std::string>{"g2=0", "s32"}), g_audio) << "the accept sound after the effects gain";
  EXPECT_EQ(0, Get(obj::oSoundControl, vSfx));
  EXPECT_EQ(0, Get(First(obj::oOptionsVolumeSFX), vCurrentLevel));
  Hear({kLeft});
  EXPECT_EQ((std::vector<std::string>{"g2=1", "s32"}), g_audio);
  EXPECT_EQ(10, Get(obj::oSoundControl, vSfx));
  EXPECT_EQ(0, g_saves) << "volumes are saved with the next save made";
}

TEST_F(Options, TheMenuIsARingAndOnePressCountsPerStep) {
  Open();
  EXPECT_EQ(9, kql::Num(s_.global(gRoomFrom)));
  Hear({kUp});
  EXPECT_EQ(5, Ctl(vMenu));
  EXPECT_EQ(688, CursorY());
  EXPECT_EQ((std::vector<std::string>{"s16"}), g_audio);
  Hear({kDown});
  EXPECT_EQ(208, CursorY());
  const double rows[] = {208, 272, 384, 496, 560, 688};
  for (int entry = 1; entry < 6; ++entry) {
    Press(kDown);
    EXPECT_EQ(rows[entry], CursorY()) << entry;
  }
  Hear({kUp, kDown});
  EXPECT_EQ(4, Ctl(vMenu));
  // Enter and Escape together count as confirm only: nothing on entry 0, the really-prompt on 3.
  Put(obj::oOptionsController, vMenu, 0);
  Hear({kEnter, kEsc});
  EXPECT_FALSE(CtlFlag(vExitUp));
  Put(obj::oOptionsController, vMenu, 3);
  Hear({kEsc, kEnter});
  EXPECT_TRUE(CtlFlag(vReallyUp));
  EXPECT_FALSE(CtlFlag(vExitUp));
}

TEST_F(Options, AWindowSizeIsOnlyAppliedThroughTheReallyPrompt) {
  Open();
  Put(obj::oOptionsController, vMenu, 2);
  Hear({kLeft});
  EXPECT_EQ("1092 x 614", ChoiceShown());
  EXPECT_TRUE(g_audio.empty()) << "no sound on this entry";
  Hear({kRight});
  EXPECT_EQ("1366 x 768 (NATIVE)", ChoiceShown());
  const std::vector<Drawn> drawn = DrawnBy(kql_Object_oOptionsResolutionText_Draw_0, obj::oOptionsResolutionText);
  int text = First(obj::oOptionsResolutionText);
  EXPECT_EQ((Drawn{"1366 x 768 (NATIVE)", Get(text, vX) + 3, Get(text, vY) + 3, kShadow, 0}), drawn.at(0));
  for (int i = 0; i < 7; ++i) Press(kLeft);
  EXPECT_EQ(3, Get(text, vCurrentChoice));
  // Left without applying: nothing changes, and the next visit shows the applied size.
  Press(kEsc);
  Press(kLeft);
  Press(kEnter);
  EXPECT_EQ(std::vector<int>{rm::roomTitleScreen}, g_roomsAsked);
  EXPECT_EQ(0, Rec(vResolution));
  EXPECT_TRUE(g_windowSizes.empty());
  EXPECT_EQ(0, g_saves);
  Open();
  EXPECT_EQ("1366 x 768 (NATIVE)", ChoiceShown());
  text = First(obj::oOptionsResolutionText);
  Make(obj::oResolutionManager, 0, 0);  // what applying a size scales
  g_roomsAsked.clear();
  // Yes on apply: the choice recorded, the window sized, a save asked for; also for the same size.
  for (int choice : {7, 7}) {
    Put(text, vCurrentChoice, choice);
    Put(obj::oOptionsController, vMenu, 3);
    g_windowSizes.clear();
    Press(kEnter);
    EXPECT_TRUE(CtlFlag(vReallyUp));
    EXPECT_TRUE(Visible("instReallyPrompt"));
    Press(kLeft);
    Hear({kEnter});
    EXPECT_FALSE(CtlFlag(vReallyUp));
    EXPECT_FALSE(Visible("instReallyPrompt"));
    EXPECT_EQ(7, Rec(vResolution));
    EXPECT_EQ((std::vector<std::pair<double, double>>{{683, 384}}), g_windowSizes);
    EXPECT_EQ(1, g_saves);
    EXPECT_EQ((std::vector<std::string>{"s32"}), g_audio);
  }
}

TEST_F(Options, PromptsOpenOnTheirSafeChoiceAndShowTheirLayersOnlyWhileOpen) {
  Open();
  EXPECT_FALSE(Visible("instExitPrompt"));
  EXPECT_FALSE(Visible("instReallyPrompt"));
  Hear({kEsc});
  EXPECT_TRUE(CtlFlag(vExitUp));
  EXPECT_TRUE(Visible("instExitPrompt"));
  EXPECT_EQ((std::vector<std::string>{"s0"}), g_audio);
  Step();
  EXPECT_EQ(736, Get(First(obj::oOptionsExitPromptCursor), vX));
  Hear({kEnter});
  EXPECT_FALSE(CtlFlag(vExitUp));
  EXPECT_FALSE(Visible("instExitPrompt"));
  EXPECT_EQ((std::vector<std::string>{"s0"}), g_audio);
  // No on the really-prompt does nothing; back closes it too.
  Put(obj::oOptionsController, vMenu, 5);
  PutRec(vCoins, 9);
  for (int key : {kEnter, kEsc}) {
    Press(kEnter);
    Step();
    EXPECT_EQ(736, Get(First(obj::oOptionsReallyPromptCursor), vX));
    Hear({key});
    EXPECT_FALSE(CtlFlag(vReallyUp)) << key;
    EXPECT_EQ((std::vector<std::string>{"s0"}), g_audio) << key;
    EXPECT_EQ(9, Rec(vCoins)) << key;
  }
  // Yes on erase: the record and the volumes of a new player, the bars at 10, a save.
  s_.setGlobal(gSteamApi, kql::Real(0));  // no store: the start-up room would say so
  Put(obj::oSoundControl, vMusic, 3);
  Put(First(obj::oOptionsVolumeMusic), vCurrentLevel, 3);
  Press(kEnter);
  Press(kRight);
  Step();
  EXPECT_EQ(576, Get(First(obj::oOptionsReallyPromptCursor), vX));
  Press(kEnter);
  EXPECT_EQ(0, Rec(vCoins));
  EXPECT_EQ(10, Get(obj::oSoundControl, vMusic));
  EXPECT_EQ(10, Get(First(obj::oOptionsVolumeMusic), vCurrentLevel));
  EXPECT_EQ(1, g_saves);
  // Leaving brings the title's cursor back to its options entry.
  Press(kEsc);
  Press(kRight);
  Hear({kEnter});
  EXPECT_EQ((std::vector<std::string>{"s32"}), g_audio);
  EXPECT_EQ(std::vector<int>{rm::roomTitleScreen}, g_roomsAsked);
  EXPECT_FALSE(Visible("instExitPrompt"));
  EXPECT_EQ(0, g_saves);
  Enter(rm::roomTitleScreen);
  Step();
  const int cursor = First(obj::oTitleScreenSelector);
  EXPECT_EQ(1, Get(cursor, vPosition));
  EXPECT_EQ(192, Get(cursor, vX));
  EXPECT_EQ(640, Get(cursor, vY));
}

}  // namespace
