// The hero's play drawn on OpenGL: the pause overlay dims the playfield by half and writes "PAUSE"
// in white, centred below the room's centre, in the step the pause key is pressed; the dead hero's
// figure in the player's colours.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "GLPlayFixture.h"

namespace {

using namespace play_test;

const kql::Var vPause("pause");
constexpr int kEnter = 13;
constexpr uint32_t kWhite = GameGL_RGBA(255, 255, 255);

int Channel(uint32_t colour, int c) { return static_cast<int>((colour >> (8 * c)) & 0xFF); }

class HeroDraw : public GLPlay {
 protected:
  void SetUp() override {
    GLPlay::SetUp();
    KeepOnly({obj::oController, obj::oTolvic});
  }
};

TEST_F(HeroDraw, ThePauseDimsThePlayfieldByHalfAndWritesPauseBelowTheCentre) {
  // A wall piece on the walls' own layer, well away from the text.
  const int wx = 320 + 32 * 3, wy = 64 + 32 * 3;
  s_.call(fCreateLayer, wx, wy, "tilesObstacles", obj::oWallSegment);
  Frame(2);
  // The piece's brightest pixel and a bare playfield pixel, unpaused.
  const std::vector<uint32_t> piece = GameGL_Pixels(wx, wy, 32, 32);
  size_t brightest = 0;
  auto sum = [](uint32_t c) { return Channel(c, 0) + Channel(c, 1) + Channel(c, 2); };
  for (size_t p = 0; p < piece.size(); ++p)
    if (sum(piece[p]) > sum(piece[brightest])) brightest = p;
  ASSERT_GE(sum(piece[brightest]), 96) << "the piece shows something to dim";
  const int px = wx + static_cast<int>(brightest % 32), py = wy + static_cast<int>(brightest / 32);
  const uint32_t playfield = GameGL_Pixel(600, 250);
  EXPECT_EQ(GameGL_RGBA(0x12, 0x10, 0x1A), playfield) << "the playfield shows the room's dark colour";
  const std::vector<uint32_t> unpausedText = GameGL_Pixels(483, 300, 400, 200);

  g_devices.pressed = {kEnter};
  Frame();  // the step the key is pressed in
  ASSERT_TRUE(kql::Truth(s_.get(obj::oPause, vPause)));
  const uint32_t dimmedPiece = GameGL_Pixel(px, py), dimmedPlayfield = GameGL_Pixel(600, 250);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(Channel(piece[brightest], c) / 2.0, Channel(dimmedPiece, c), 1.0) << "wall, channel " << c;
    EXPECT_NEAR(Channel(playfield, c) / 2.0, Channel(dimmedPlayfield, c), 1.0) << "playfield, channel " << c;
  }

  // "PAUSE": white pixels only from y 384 down, their extent centred on x 683.
  EXPECT_EQ(0, std::count(unpausedText.begin(), unpausedText.end(), kWhite));
  const std::vector<uint32_t> text = GameGL_Pixels(483, 300, 400, 200);
  int left = 10000, right = -1, top = 10000, whites = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 400; ++x)
      if (text[static_cast<size_t>(y * 400 + x)] == kWhite) {
        ++whites;
        left = std::min(left, 483 + x), right = std::max(right, 483 + x), top = std::min(top, 300 + y);
      }
  ASSERT_GT(whites, 50);
  EXPECT_GE(top, 384);
  EXPECT_LE(top, 384 + 12) << "the text starts just below the centre";
  EXPECT_NEAR(683.0, (left + right) / 2.0, 2.0);
}

TEST_F(HeroDraw, TheDeadHerosFigureShowsThePlayersColours) {
  const Sheet sheet = ReadSheet(spr::sTolvicPal, 16, 6);
  Put(obj::oPermanentRecord, kql::Var("tolvicPalNo"), 5);
  const int figure = Make(obj::oTolvicDead, 400, 200);
  Frame();
  const std::vector<uint32_t> drawn = GameGL_Pixels(400, 200, 32, 32);
  const std::vector<uint32_t> plain = Drawn(static_cast<int>(Get(figure, vSpriteIndex)), 0, 32, 32);
  EXPECT_GT(ExpectRecoloured(sheet, 5, plain, drawn), 32);
}

}  // namespace
