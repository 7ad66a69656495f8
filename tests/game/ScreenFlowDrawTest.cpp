// The message pop-up drawn on OpenGL: the heading in white over its blue shadow 2 pixels right
// and below, at the room's centre less (350, 70), a long message wrapped onto lines 28 pixels
// apart, and two pop-ups made in one step drawn one over the other; the unlock pop-up's text inside
// its box; "GAME OVER" clear of the picture of the death.
#include <algorithm>
#include <tuple>
#include <vector>

#include "GLPlayFixture.h"

namespace {

using namespace play_test;

const kql::Var vRoomHeight("room_height");
const kql::Var vRoomWidth("room_width");
const kql::Var vYLoc("yLoc");
const kql::Var vWhichUnlock("whichUnlock");
constexpr uint32_t kWhite = GameGL_RGBA(255, 255, 255);
constexpr uint32_t kShadow = GameGL_RGBA(36, 159, 222);

// The extent of the pixels of one colour in a rectangle of the window.
struct Extent {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1, count = 0;
};
Extent ExtentOf(uint32_t colour, int x, int y, int w, int h) {
  const std::vector<uint32_t> pixels = GameGL_Pixels(x, y, w, h);
  Extent e;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      if (pixels[static_cast<size_t>(j * w + i)] == colour) {
        ++e.count;
        e.left = std::min(e.left, x + i), e.right = std::max(e.right, x + i);
        e.top = std::min(e.top, y + j), e.bottom = std::max(e.bottom, y + j);
      }
  return e;
}

class PopupDraw : public GLPlay {
 protected:
  void SetUp() override {
    GLPlay::SetUp();
    GameWorld_EnterRoom(rm::roomPrepare);  // the hub has the pop-ups' layer
    KeepOnly({});
    s_.call(fInstanceDestroy, obj::oPause);  // the run's pause object reads the play room's controller
    GameWorld_RemoveMarked();
    x_ = static_cast<int>(kql::Num(s_.builtin(vRoomWidth)) / 2);
    y_ = static_cast<int>(kql::Num(s_.builtin(vRoomHeight)) / 2);
  }
  int x_ = 0, y_ = 0;
};

TEST_F(PopupDraw, TheHeadingIsWhiteOverItsShadowAtTheCentreLess350And70) {
  Run(kql_Script_MessagePopup, "NOTICE:", "OK");
  Frame();
  // The heading's band, above the message's first line (y - 10).
  const Extent white = ExtentOf(kWhite, x_ - 360, y_ - 80, 400, 68);
  const Extent shadow = ExtentOf(kShadow, x_ - 360, y_ - 80, 400, 70);
  ASSERT_GT(white.count, 20);
  ASSERT_GT(shadow.count, 5);
  EXPECT_GE(white.left, x_ - 350);
  EXPECT_LE(white.left, x_ - 350 + 6) << "the heading begins at x - 350";
  EXPECT_GE(white.top, y_ - 70);
  EXPECT_LE(white.top, y_ - 70 + 12) << "the heading hangs from y - 70";
  EXPECT_EQ(white.right + 2, shadow.right);
  EXPECT_EQ(white.bottom + 2, shadow.bottom);
}

TEST_F(PopupDraw, AMessageWiderThan620PixelsWrapsOntoLines28PixelsApart) {
  Run(kql_Script_MessagePopup, "NOTICE:",
      "EVERY WORD OF THIS MESSAGE IS WRITTEN IN CAPITALS SO THAT EACH LINE HAS THE SAME TOP AND IT RUNS "
      "FAR PAST SIX HUNDRED AND TWENTY PIXELS");
  Frame();
  // The white rows of the message's band, from y - 10 down, grouped into lines; the band begins
  // right of the hub's menu, which every line reaches past.
  const int left = x_ - 240, top = y_ - 10, w = 560, h = 4 * 28 + 8;  // the message takes four lines
  const std::vector<uint32_t> pixels = GameGL_Pixels(left, top, w, h);
  std::vector<int> lineTops;
  int right = -1;
  bool inLine = false;
  for (int j = 0; j < h; ++j) {
    bool any = false;
    for (int i = 0; i < w; ++i)
      if (pixels[static_cast<size_t>(j * w + i)] == kWhite) any = true, right = std::max(right, left + i);
    if (any && !inLine) lineTops.push_back(top + j);
    inLine = any;
  }
  ASSERT_EQ(4u, lineTops.size()) << "the message wraps onto four lines";
  EXPECT_LE(lineTops[0], top + 12) << "the first line hangs from y - 10";
  for (size_t i = 1; i < lineTops.size(); ++i) EXPECT_EQ(28, lineTops[i] - lineTops[i - 1]) << "line " << i;
  EXPECT_LE(right, x_ - 330 + 620) << "no line is wider than 620 pixels";
}

TEST_F(PopupDraw, TwoPopupsMadeInOneStepLieOnTopOfEachOther) {
  // The area a frame changes against the room drawn without pop-ups, and where its headings begin.
  const int W = 1366, H = 768;
  Frame(3);
  const std::vector<uint32_t> room = GameGL_Pixels(0, 0, W, H);
  auto changed = [&] {
    const std::vector<uint32_t> now = GameGL_Pixels(0, 0, W, H);
    Extent e;
    for (int j = 0; j < H; ++j)
      for (int i = 0; i < W; ++i)
        if (now[static_cast<size_t>(j * W + i)] != room[static_cast<size_t>(j * W + i)]) {
          ++e.count;
          e.left = std::min(e.left, i), e.right = std::max(e.right, i);
          e.top = std::min(e.top, j), e.bottom = std::max(e.bottom, j);
        }
    return e;
  };
  Run(kql_Script_MessagePopup, "ONE ALONE:", "A SHORT MESSAGE");
  Frame(3);
  const Extent one = changed(), oneHeading = ExtentOf(kWhite, x_ - 360, y_ - 80, 400, 68);
  const std::vector<uint32_t> oneFrame = GameGL_Pixels(0, 0, W, H);
  s_.call(fInstanceDestroy, obj::oMessagePopup);
  GameWorld_RemoveMarked();
  // Two in one step.
  Run(kql_Script_MessagePopup, "ONE ALONE:", "A SHORT MESSAGE");
  Run(kql_Script_MessagePopup, "FIRST:", "ANOTHER MESSAGE, LONGER THAN THE SHORT ONE");
  ASSERT_EQ(2, GameWorld_Count(obj::oMessagePopup, false));
  Frame(3);
  const Extent two = changed(), twoHeading = ExtentOf(kWhite, x_ - 360, y_ - 80, 400, 68);
  ASSERT_GT(one.count, 1000) << "the pop-up drew nothing";
  EXPECT_EQ(std::make_tuple(one.left, one.top, one.right, one.bottom),
            std::make_tuple(two.left, two.top, two.right, two.bottom))
      << "one box lies exactly over the other";
  EXPECT_EQ(oneHeading.left, twoHeading.left);
  EXPECT_EQ(oneHeading.top, twoHeading.top);
  EXPECT_NE(oneFrame, GameGL_Pixels(0, 0, W, H)) << "the other pop-up is drawn too";
}

// The unlock pop-up's heading and its longest unlock name lie inside the box: every pixel the
// pop-up's white text adds to the hub lies on the box drawn alone at the same place.
TEST_F(PopupDraw, TheUnlockHeadingAndNameLieInsideTheirBox) {
  const int W = 1366, H = 768;
  Frame();
  const std::vector<uint32_t> hub = GameGL_Pixels(0, 0, W, H);
  const int popup = kql::Int(s_.call(fCreateLayer, x_, y_, "layerPopups", obj::oUnlockPopup));
  s_.set(popup, vWhichUnlock, kql::Real(15));  // "COLOR: THE EVILVERSE"
  Frame();
  const std::vector<uint32_t> withPopup = GameGL_Pixels(0, 0, W, H);
  GameGL_BeginFrame();
  s_.call(fDrawSprite, spr::sUnlockBox, 0, x_, y_);
  GameGL_EndFrame();
  const std::vector<uint32_t> box = GameGL_Pixels(0, 0, W, H);
  int text = 0, outside = 0, left = W;
  for (size_t p = 0; p < box.size(); ++p)
    if (withPopup[p] == kWhite && hub[p] != kWhite) {
      ++text;
      left = std::min(left, static_cast<int>(p % W));
      outside += (box[p] & 0xFFFFFFu) == 0 ? 1 : 0;
    }
  ASSERT_GT(text, 100) << "the pop-up drew no text";
  EXPECT_LE(left, x_ - 350 + 6) << "the heading begins at x - 350";
  EXPECT_EQ(0, outside) << "text pixels past the box";
  s_.call(fInstanceDestroy, popup);  // its clean-up reads the record, which goes with the test
  GameWorld_RemoveMarked();
}

// After a death by an enemy, "GAME OVER" is written at half the room height: the picture of the
// cause leaves every pixel of the words showing, as the words alone draw them.
TEST_F(GLPlay, GameOverAfterAnEnemyDeathShowsItsWords) {
  Run(kql_Script_KOTolvic, 1);
  GameWorld_EnterRoom(rm::roomGameOver);
  const int x = static_cast<int>(kql::Num(s_.builtin(vRoomWidth)) / 2);
  const int y = static_cast<int>(kql::Num(s_.builtin(vRoomHeight)) / 2);
  ASSERT_EQ(y, kql::Num(s_.get(obj::oGameOver, vYLoc)));
  auto band = [&] { return GameGL_Pixels(x - 100, y, 200, 30); };
  KeepOnly({obj::oGameOver, obj::oGameOverScene});  // the arrival transition over, the picture kept
  ASSERT_EQ(1, GameWorld_Count(obj::oGameOverScene, false));
  Frame();
  const std::vector<uint32_t> withPicture = band();
  KeepOnly({obj::oGameOver});
  Frame();
  const std::vector<uint32_t> wordsAlone = band();
  int white = 0, shown = 0;
  for (size_t p = 0; p < wordsAlone.size(); ++p)
    if (wordsAlone[p] == kWhite) ++white, shown += withPicture[p] == kWhite ? 1 : 0;
  ASSERT_GT(white, 50) << "the words drew nothing";
  EXPECT_EQ(white, shown) << "the picture covers the words";
}

}  // namespace
