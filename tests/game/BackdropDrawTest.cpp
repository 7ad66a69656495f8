// The backdrops drawn on OpenGL: title stars re-placed at depth 0 (drawn at infinite or undefined
// places and scales) leave the window untouched and raise no GL error; the title's 3,000 stars make
// one batch, with the pixels they make drawn one batch each; the parallax demo's debug texts are
// yellow and start at the view's (100, 120).
#include <algorithm>
#include <string>
#include <vector>

#include "GLPlayFixture.h"
#include "core/BuiltinResult.h"

namespace {

using namespace play_test;
using maze_test::SwapBuiltin;

const kql::Var vArrayOfStars("arrayOfStars");
const kql::Var vZ("z");
const kql::Var vBgdebug("bgdebug");
const kql::Builtin fFindB("instance_find");
const kql::Builtin fRandomSetSeed("random_set_seed");
const kql::Builtin fDrawFlush("draw_flush");

int g_placed = 0;
void F_Zero(RValue& r, CInstance*, CInstance*, int, RValue*) { Result_Real(r, 0); }
// Offsets of -100, 0 and 100 in turn: a star at depth 0 is then drawn at -inf, NaN and +inf.
void F_Offsets(RValue& r, CInstance*, CInstance*, int, RValue*) { Result_Real(r, 100.0 * (g_placed++ % 3 - 1)); }

int Lit(const std::vector<uint32_t>& pixels) {
  return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [](uint32_t c) { return (c & 0xFFFFFFu) != 0; }));
}

using StarsDraw = GLPlay;

TEST_F(StarsDraw, StarsReplacedAtDepthZeroDrawNothingAndRaiseNoError) {
  KeepOnly({});
  const int field = kql::Int(s_.call(fCreateDepth, 0, 0, 0, obj::oStarfield));
  const int n = kql::Int(s_.call(kql::Builtin("array_length"), s_.get(field, vArrayOfStars)));
  ASSERT_EQ(3000, n);
  auto drawField = [&] {
    GameGL_BeginFrame();
    for (kql::With w(s_, field); w.next();) kql_Object_oStarfield_Draw_0(s_.self(), s_.other());
    GameGL_EndFrame();
    return GameGL_Pixels(0, 0, kGameGLWidth, kGameGLHeight);
  };
  for (int i = 0; i < n; ++i) kql::SetMember(s_.getAt(field, vArrayOfStars, i), vZ, kql::Real(10));
  {
    SwapBuiltin zero("irandom", F_Zero), offsets("irandom_range", F_Offsets);
    EXPECT_EQ(0, Lit(drawField())) << "every star re-placed at depth 0";
  }
  EXPECT_EQ(0u, GameGL_Error());
  EXPECT_GT(Lit(drawField()), 100) << "placed again, the stars show";
}

// A star drawn, then its batch submitted: the stand-in for the sprite entry that draws every star
// in a batch of its own.
void (*g_drawSprite)(CInstance*, int, int, float, float, float, float, float, int, float) = nullptr;
void DrawAndFlush(CInstance* self, int sprite, int subimg, float x, float y, float xs, float ys, float rot, int colour,
                  float alpha) {
  g_drawSprite(self, sprite, subimg, x, y, xs, ys, rot, colour, alpha);
  kql::Self(nullptr, nullptr).call(fDrawFlush);
}

// The two star sprites, mixed at random, draw as one batch (the buffer grown by a first frame); the
// same frame drawn again from the same stars and random draws with each star submitted alone gives
// the same pixels, so the batch changes nothing drawn.
TEST_F(StarsDraw, TheStarsMakeOneBatchWithThePixelsOfOneBatchEach) {
  KeepOnly({});
  const int field = kql::Int(s_.call(fCreateDepth, 0, 0, 0, obj::oStarfield));
  auto drawField = [&](uint64_t* calls) {
    GameGL_BeginFrame();
    for (kql::With w(s_, field); w.next();) kql_Object_oStarfield_Draw_0(s_.self(), s_.other());
    *calls = GameGL_EndFrame();
    return GameGL_Pixels(0, 0, kGameGLWidth, kGameGLHeight);
  };
  uint64_t calls = 0;
  drawField(&calls);
  std::vector<kql::Value> depths;
  for (int i = 0; i < 3000; ++i) depths.push_back(kql::Member(s_.getAt(field, vArrayOfStars, i), vZ));
  s_.call(fRandomSetSeed, 7);
  const std::vector<uint32_t> batched = drawField(&calls);
  EXPECT_LE(calls, 2u);
  EXPECT_GT(Lit(batched), 100);
  for (int i = 0; i < 3000; ++i) kql::SetMember(s_.getAt(field, vArrayOfStars, i), vZ, depths[static_cast<size_t>(i)]);
  s_.call(fRandomSetSeed, 7);
  g_drawSprite = g_QZDrawEntries.drawSpriteExt;
  g_QZDrawEntries.drawSpriteExt = DrawAndFlush;
  const std::vector<uint32_t> alone = drawField(&calls);
  g_QZDrawEntries.drawSpriteExt = g_drawSprite;
  EXPECT_GT(calls, 100u) << "each star on the window its own batch";
  EXPECT_TRUE(batched == alone) << "pixels differ";
}

// The parallax demo's data file, started afresh for the suite.
class ParallaxDraw : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    glOk_ = GameGL_Open(&why_);
    if (glOk_) {
      GameWorld_End();
      ok_ = GameWorld_Start((std::string(QZ_GAME_DIR) + "/parallaxdemo.ios").c_str(), 0, &why_);
    }
  }
  void SetUp() override { ASSERT_TRUE(ok_) << why_; }
  static inline bool glOk_ = false, ok_ = false;
  static inline const char* why_ = "";
  kql::Self s_{nullptr, nullptr};
  // No key is down (the in-process world has no input family).
  SwapBuiltin held_{"keyboard_check", F_Zero}, pressed_{"keyboard_check_pressed", F_Zero};
};

TEST_F(ParallaxDraw, DebugTextsAreYellowAndStartAtTheViews100And120) {
  const int bg = kql::Int(s_.call(fFindB, obj::DBobject, 0));
  constexpr uint32_t kYellow = GameGL_RGBA(255, 255, 0);
  // The first line's band: the view's port fills the window one to one, so the view's (100, 120)
  // is the window's.
  auto yellow = [&](double debug, int* left, int* top) {
    s_.set(bg, vBgdebug, kql::Real(debug));
    GameGL_StepFrame();
    const std::vector<uint32_t> band = GameGL_Pixels(80, 100, 700, 60);
    int count = 0;
    *left = *top = 1 << 20;
    for (int j = 0; j < 60; ++j)
      for (int i = 0; i < 700; ++i)
        if (band[static_cast<size_t>(j * 700 + i)] == kYellow) {
          ++count;
          *left = std::min(*left, 80 + i), *top = std::min(*top, 100 + j);
        }
    return count;
  };
  int left = 0, top = 0;
  GameGL_StepFrame();
  EXPECT_LT(yellow(0, &left, &top), 10);
  EXPECT_GT(yellow(1, &left, &top), 100);
  EXPECT_GE(left, 100);
  EXPECT_LE(left, 106);
  EXPECT_GE(top, 120);
  EXPECT_LE(top, 132);
  s_.set(bg, vBgdebug, kql::Real(0));
  EXPECT_EQ(0u, GameGL_Error());
}

}  // namespace
