// The level bars drawn on the GL game world (GameGLWorld.h): the segments a bar lights, where each
// one stands, and an upgrade bar following a purchase on the hub in the room's own drawing.
#include <cstdint>
#include <vector>

#include "GameGLWorld.h"
#include "MenuFixture.h"

namespace {

using namespace menu_test;

const kql::Var vCurrentLevel("currentLevel");
const kql::Var vNumLevels("numLevels");
const kql::Var vBase("baseMenuPosition");
const kql::Var vStars("stars");
const kql::Var vEquippedAttack("equippedAttackNo");
const kql::Var vAttackLevels("attackLevels");
const kql::Builtin fDrawSprite("draw_sprite");

class LevelBarDraw : public MenuFixture {
 protected:
  static void SetUpTestSuite() {
    glOk_ = GameGL_Open(&glWhy_);
    MazeFixture::SetUpTestSuite();
  }
  void SetUp() override {
    ASSERT_TRUE(glOk_) << glWhy_;
    MenuFixture::SetUp();
    GameGL_Error();
  }
  void TearDown() override {
    GameGL_EndFrame();
    EXPECT_EQ(0u, GameGL_Error()) << "a GL error is pending";
    MenuFixture::TearDown();
  }
  // One step drawn as a frame, with these keys pressed in it.
  void Frame(std::initializer_list<int> keys = {}) {
    g_devices.pressed = keys;
    GameGL_StepFrame();
    g_devices.pressed.clear();
  }
  // The centre pixel of a segment frame drawn alone at the window's origin.
  uint32_t SegmentColour(int sprite, int frame) {
    GameGL_BeginFrame();
    s_.call(fDrawSprite, sprite, frame, 0, 0);
    GameGL_EndFrame();
    return GameGL_Pixel(kSegmentW / 2, kSegmentH / 2);
  }
  // Which of the first n segment places right of (x, y) show the lit colour, the unlit one, or
  // neither ('.').
  std::string Segments(double x, double y, int n, uint32_t lit, uint32_t unlit) {
    std::string out;
    for (int i = 0; i < n; ++i) {
      const uint32_t p = GameGL_Pixel(static_cast<int>(x) + i * (kSegmentW + 4) + kSegmentW / 2,
                                      static_cast<int>(y) + kSegmentH / 2);
      out += p == lit ? 'L' : p == unlit ? 'u' : '.';
    }
    return out;
  }
  // The bar's Draw alone in a frame of its own.
  void DrawBar(int bar) {
    GameGL_BeginFrame();
    kql_Object_oOptionsVolumeLevel_Draw_0(Inst(bar), nullptr);
    GameGL_EndFrame();
  }

  static constexpr int kSegmentW = 16, kSegmentH = 24;  // the segment sprites' size
  static inline bool glOk_ = false;
  static inline const char* glWhy_ = "";
};

TEST_F(LevelBarDraw, SegmentsLightFromTheLeftAndNeverPastTheBarsLength) {
  Enter(rm::roomOptions);
  const uint32_t lit = SegmentColour(spr::sVolumeSegment, 1), unlit = SegmentColour(spr::sVolumeSegment, 0);
  ASSERT_NE(lit, unlit);
  const int bar = First(obj::oOptionsVolumeMusic);
  const double x = Get(bar, vX), y = Get(bar, vY);
  DrawBar(bar);
  EXPECT_EQ("LLLLLLLLLL..", Segments(x, y, 12, lit, unlit)) << "a volume of 10 lights all ten";
  Put(bar, vNumLevels, 8);
  Put(bar, vCurrentLevel, 3);
  DrawBar(bar);
  EXPECT_EQ("LLLuuuuu....", Segments(x, y, 12, lit, unlit));
  Put(bar, vCurrentLevel, 12);
  DrawBar(bar);
  EXPECT_EQ("LLLLLLLL....", Segments(x, y, 12, lit, unlit)) << "no segment past numLevels";
}

TEST_F(LevelBarDraw, AnUpgradeBarLightsItsNextSegmentByTheStepAfterAPurchase) {
  PutRec(vStars, 1000);
  PutRec(vEquippedAttack, 1);
  s_.setAt(obj::oPermanentRecord, vAttackLevels, 1, kql::Real(3));
  Enter(rm::roomPrepare);
  s_.call(fInstanceDestroy, obj::oTransLoadingPrepare);  // the arrival transition covers the room
  GameWorld_RemoveMarked();
  const uint32_t lit = SegmentColour(spr::sUpgradeSegment, 1), unlit = SegmentColour(spr::sUpgradeSegment, 0);
  const int bar = First(obj::oPrepareUpgradeLevelAttack);
  const double x = Get(bar, vX), y = Get(bar, vY);
  Put(obj::oPrepareController, vBase, 1);
  Frame({kEnter});
  Frame();
  EXPECT_EQ("LLLuuuuu", Segments(x, y, 8, lit, unlit));
  Frame({kEnter});
  EXPECT_EQ(4, RecAt(vAttackLevels, 1));
  Frame();
  EXPECT_EQ("LLLLuuuu", Segments(x, y, 8, lit, unlit));
}

}  // namespace
