// draw_tile and draw_tilemap called through the built-in table and read back by pixels on the GL
// window: where a tile and a whole map land, what is refused with a console line and what draws
// nothing.
#include <gtest/gtest.h>

#include "LayerFunctionCall.h"
#include "RoomDrawFixture.h"
#include "draw/GraphicsState.h"
#include "room/Layer.h"
#include "room/LayerManager.h"

namespace roomdraw {
namespace {

using roomtest::LayerCaller;

constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kBlue = 0xFFFF0000u, kGreen = 0xFF00FF00u;

class FunctionLayerDrawTest : public RoomDrawTest, public LayerCaller {
 protected:
  void SetUp() override {
    RoomDrawTest::SetUp();
    roomtest::LayerFunctionsFirstIndex();
    g_fSuppressErrors = true;
    m_savedMask = CLayerManager::m_TiledataMask;
    // Four 8 x 8 tiles: 0 and 1 green, 2 red, 3 blue.
    m_tileset = TileSet(8, 8, 4, [](int x, int) { return x >= 24 ? kBlue : (x >= 16 ? kRed : kGreen); });
    UpdateDefaultCamera(0, 0, GLFrame::kW, GLFrame::kH, 0);
    g_roomExtents[0] = 0;
    g_roomExtents[1] = 0;
    g_roomExtents[2] = GLFrame::kW;
    g_roomExtents[3] = GLFrame::kH;
    Graphics::Clear(kBlack, 1.0f, 0, eClear_Colour);
  }
  void TearDown() override {
    CLayerManager::m_TiledataMask = m_savedMask;
    g_fSuppressErrors = false;
    FREE_RValue(&m_result);
    RoomDrawTest::TearDown();
  }
  static uint32_t At(int x, int y) {
    Graphics::Flush();
    return RGB(GLFrame::Pixel(x, y));
  }

  int m_tileset = -1;
  uint32_t m_savedMask = 0;
};

TEST_F(FunctionLayerDrawTest, DrawTileDrawsOneWordOfTheTileSetAtThePoint) {
  EXPECT_EQ(Real("draw_tile", {m_tileset, 2, 0, 16, 24}), -1);
  EXPECT_EQ(At(17, 25), RGB(kRed));
  EXPECT_EQ(At(23, 31), RGB(kRed));
  EXPECT_EQ(At(15, 25), RGB(kBlack));
  EXPECT_EQ(At(24, 25), RGB(kBlack));

  struct Case {
    double tileset, word;
    const char* console;
  };
  const Case refused[] = {
      {0, 0, ""},  // the empty tile passes the test and draws nothing
      {99, 3, "draw_tile() - couldn't find specified tilemap\n"},
      {0, 4, "draw_tile() - tile index outside tile set count\n"},
      // The test takes the index unmasked: 0x10003 is beyond four tiles whatever the mask.
      {0, 0x10003, "draw_tile() - tile index outside tile set count\n"},
  };
  CLayerManager::m_TiledataMask = 0xFFFF;
  for (const Case& c : refused) {
    ConsoleCapture console;
    Call("draw_tile", {c.tileset == 0 ? m_tileset : c.tileset, c.word, 0, 40, 40});
    EXPECT_EQ(console.Text(), c.console) << c.word;
    EXPECT_EQ(At(44, 44), RGB(kBlack)) << c.word;
  }
}

TEST_F(FunctionLayerDrawTest, DrawTilemapPutsTheMapAtThePointWhateverItsPlaceAndLayer) {
  CLayer* layer = CLayerManager::AddLayer(Run_Room, 0, "maps");
  layer->m_xoffset = 50;
  layer->m_yoffset = 30;
  const double map = Real("layer_tilemap_create", {"maps", 100, 100, m_tileset, 3, 2});
  // Row 0: red, blue, a word beyond the tile set; row 1: empty, red, blue.
  Call("tilemap_clear", {map, 9});
  Call("tilemap_set", {map, 2, 0, 0});
  Call("tilemap_set", {map, 3, 1, 0});
  Call("tilemap_set", {map, 0, 0, 1});
  Call("tilemap_set", {map, 2, 1, 1});
  Call("tilemap_set", {map, 3, 2, 1});
  EXPECT_EQ(Real("draw_tilemap", {map, 8, 40}), -1);
  struct Case {
    int x, y;
    uint32_t colour;
  };
  for (const Case& c : {Case{12, 44, kRed}, Case{20, 44, kBlue}, Case{28, 44, kBlack}, Case{12, 52, kBlack},
                        Case{20, 52, kRed}, Case{28, 52, kBlue}, Case{154, 134, kBlack}})
    EXPECT_EQ(At(c.x, c.y), RGB(c.colour)) << c.x << "," << c.y;

  const double sprite = Real("layer_sprite_create", {"maps", 0, 0, 0});
  ConsoleCapture console;
  Call("draw_tilemap", {sprite, 8, 40});
  EXPECT_EQ(console.Text(), "draw_tilemap() - couldn't find specified tilemap\n");
}

}  // namespace
}  // namespace roomdraw
