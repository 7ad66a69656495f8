// draw_highscore on a real OpenGL context: ten lines (y2 - y1) / 10 pixels apart, each name from
// x1 and its score right-aligned to end at x2, in the current font and colour.
#include <string>
#include <vector>

#include "../render/RenderFixture.h"
#include "core/MemoryManager.h"
#include "draw/Colour.h"
#include "draw/GraphicsText.h"
#include "platform/Function_Interaction.h"
#include "render/Graphics.h"
#include "render/RomDisk.h"
#include "run/HighScore.h"
#include "sprite/Font.h"
#include "support/BuiltinCall.h"

namespace {

using builtin_call::Num;

class HighScoreDraw : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    RomDisk::Init(g_RomDisk);
    Font_Init();  // the default font
    int id;
    if (!Code_Function_Find("draw_highscore", &id)) InitInteractionFunctions();
    INITIALIZE_Score();
    GR_Text_Set_Font(-1);
    GR_Text_Set_HAlign(0);
    QZKQL_draw_set_colour(0xFFFFFF);
  }
  void TearDown() override {
    INITIALIZE_Score();
    RenderTest::TearDown();
  }
};

std::vector<uint32_t> Grab(int x, int y, int w, int h) {
  uint32_t* p = Graphics::GrabScreenRect(0, 0, x, y, &w, &h);
  std::vector<uint32_t> pixels(p, p + static_cast<size_t>(w) * h);
  MemoryManager::Free(p);
  return pixels;
}

void DrawText(float x, float y, std::string text) { GR_Text_Draw(x, y, text.data(), -1, -1); }

TEST_F(HighScoreDraw, TenPlacesTenPixelsApartWithScoresEndingAtX2) {
  for (int s = 1; s <= 10; ++s) HighScore_Add(("W" + std::to_string(s)).c_str(), s * 1111);
  GR_Text_Set_HAlign(1);
  builtin_call::Call("draw_highscore", {Num(20), Num(0), Num(300), Num(105)});
  EXPECT_EQ(GR_Text_Get_HAlign(), 1) << "the alignment is restored";

  // The same texts drawn one by one 200 pixels lower, where the layout puts them: y steps by
  // (105 - 0) / 10 = 10, names from x 20, each score its own width left of x 300.
  GR_Text_Set_HAlign(0);
  for (int place = 1; place <= 10; ++place) {
    const char* name = nullptr;
    const float y = 200.0f + 10.0f * (place - 1);
    DrawText(20, y, HighScore_Name(name, place));
    std::string score = std::to_string(HighScore_Value(place));
    DrawText(300.0f - GR_Text_Width(score.data(), -1, -1), y, score);
  }
  const std::vector<uint32_t> drawn = Grab(0, 0, 400, 190), expected = Grab(0, 200, 400, 190);
  int lit = 0;
  for (uint32_t p : drawn) lit += (p & 0xFF) > 0x80;
  EXPECT_GT(lit, 200) << "the table is drawn";
  EXPECT_TRUE(drawn == expected) << "the table matches the texts drawn at their places";
  // Place 10 starts 90 pixels below place 1: nothing is drawn far below it.
  for (size_t i = 400 * 120; i < drawn.size(); ++i) ASSERT_EQ(drawn[i] & 0xFF, 0u) << i / 400;
}

}  // namespace
