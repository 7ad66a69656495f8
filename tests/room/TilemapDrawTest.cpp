// Tile-map drawing on the GL window: mirror, flip and rotate by the word's bits and the global
// mask, whole-cell culling from a truncated position with quads at the exact one, batching in
// reservations that give back what they did not fill, the general path of a trimmed tile set,
// words whose index lies outside the tile set, and blending left out for an opaque tile set.
#include <gtest/gtest.h>

#include "RoomDrawFixture.h"
#include "draw/DrawVertex.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "room/TilemapDraw.h"
#include "render/RenderStateManager.h"
#include "render/Texture.h"
#include "render/TextureOpacity.h"
#include "render/VertexBatch.h"

namespace roomdraw {
namespace {

constexpr uint32_t kRed = 0xFF0000FFu, kBlue = 0xFFFF0000u, kGreen = 0xFF00FF00u, kWhite = 0xFFFFFFFFu;

class TilemapDrawTest : public RoomDrawTest {
 protected:
  void SetUp() override {
    RoomDrawTest::SetUp();
    // Four 8 x 8 tiles: tile 3 is red on its left half and blue on its right half; tile 2 red on
    // its top half and blue below; the others green.
    m_tileset = TileSet(8, 8, 4, [](int x, int y) {
      if (x >= 24) return x < 28 ? kRed : kBlue;
      if (x >= 16) return y < 4 ? kRed : kBlue;
      return kGreen;
    });
    UpdateDefaultCamera(0, 0, GLFrame::kW, GLFrame::kH, 0);
    Graphics::Clear(0xFF000000u, 1.0f, 0, eClear_Colour);
    m_savedMask = CLayerManager::m_TiledataMask;
  }
  void TearDown() override {
    CLayerManager::m_TiledataMask = m_savedMask;
    RoomDrawTest::TearDown();
  }

  // Draws one word at (x, y) scaled up 8 times through the world transform, and reads the pixel
  // at tile-relative (u, v) in tile pixels.
  uint32_t DrawnAt(uint32_t word, float u, float v) {
    tagQZRECT rect = Screen();
    DrawTile(&rect, Background_Data(m_tileset), word, 0, 0, 0, 0);
    Graphics::Flush();
    return GLFrame::Pixel(static_cast<int>(u), static_cast<int>(v));
  }

  CLayerTilemapElement Map(int w, int h, std::vector<uint32_t>& cells) {
    CLayerTilemapElement map;
    map.m_tilesetIndex = m_tileset;
    map.m_mapWidth = w;
    map.m_mapHeight = h;
    map.m_pTiledata = cells.data();
    return map;
  }

  int m_tileset = -1;
  uint32_t m_savedMask = 0;
};

TEST_F(TilemapDrawTest, MirrorFlipAndRotateTurnTheTileImage) {
  struct Case {
    uint32_t word;
    uint32_t left, right, top, bottom;  // pixels at (1, 4), (6, 4), (4, 1), (4, 6)
  };
  const Case cases[] = {
      {3, kRed, kBlue, 0, 0},
      {0x10000003, kBlue, kRed, 0, 0},  // mirrored: colours swapped left-right
      {0x20000002, 0, 0, kBlue, kRed},  // flipped: swapped top-bottom
      {0x40000003, 0, 0, kRed, kBlue},  // rotated clockwise: left half on top
  };
  for (const Case& c : cases) {
    if (c.left != 0) {
      EXPECT_EQ(DrawnAt(c.word, 1, 4), c.left) << std::hex << c.word;
      EXPECT_EQ(DrawnAt(c.word, 6, 4), c.right) << std::hex << c.word;
    } else {
      EXPECT_EQ(DrawnAt(c.word, 4, 1), c.top) << std::hex << c.word;
      EXPECT_EQ(DrawnAt(c.word, 4, 6), c.bottom) << std::hex << c.word;
    }
  }
  CLayerManager::m_TiledataMask = 0x0007FFFF;
  EXPECT_EQ(DrawnAt(0x70000003, 1, 4), kRed) << "the global mask drops mirror, flip and rotate";
  EXPECT_EQ(DrawnAt(0x70000003, 6, 4), kBlue);
}

TEST_F(TilemapDrawTest, CullingUsesWholePixelsWhileQuadsKeepTheExactPosition) {
  std::vector<uint32_t> cells(4, 1);
  CLayerTilemapElement map = Map(4, 1, cells);
  // (18.5 - 10) / 8 starts at column 1; (18.5 - 10.7) / 8 would start at column 0.
  tagQZRECT rect{18.5f, 0, 100, 8};
  Graphics::Flush();
  DrawLayerTilemapElement(&rect, nullptr, &map, 10.7f, 0, 0.5f);
  ASSERT_EQ(g_CurrentVertexCount, 3 * 6);
  const auto* v = reinterpret_cast<const SVertex*>(SrcVerts);
  EXPECT_FLOAT_EQ(v[0].x, 18.7f);
  EXPECT_FLOAT_EQ(v[0].z, 0.5f);
  EXPECT_EQ(v[0].colour, kWhite);
  Graphics::Flush();

  tagQZRECT left{-100, 0, 5, 8};
  DrawLayerTilemapElement(&left, nullptr, &map, 10.7f, 0, 0);
  EXPECT_EQ(g_CurrentVertexCount, 0) << "a rectangle left of the map draws nothing";
}

TEST_F(TilemapDrawTest, LargeMapsDrawInReservationsThatGiveBackTheirRest) {
  const int batch = Graphics::GetMaxDynamicVertexCount() / 6;
  const int columns = 100, rows = batch / columns + 2;
  std::vector<uint32_t> cells(static_cast<size_t>(columns * rows), 1);
  for (int i = 1; i <= 10; ++i) cells[cells.size() - static_cast<size_t>(i)] = 0;
  cells[5] = 4;  // outside the four-tile set: never drawn
  CLayerTilemapElement map = Map(columns, rows, cells);
  tagQZRECT rect{0, 0, columns * 8.0f, rows * 8.0f};
  ASSERT_GT(columns * rows, batch) << "more cells than one reservation holds";
  Graphics::Flush();
  const int drawn = g_TrianglesDrawn;
  DrawLayerTilemapElement(&rect, nullptr, &map, 0, 0, 0);
  Graphics::Flush();
  // Exactly the drawn cells reach the GL: the room the last reservation did not fill was given back.
  EXPECT_EQ(g_TrianglesDrawn - drawn, (columns * rows - 11) * 6);
}

TEST_F(TilemapDrawTest, ATrimmedTileSetDrawsThroughTheGeneralPathAtTheSamePlaces) {
  std::vector<uint32_t> cells = {3, 0x10000003, 2, 1};
  CLayerTilemapElement map = Map(2, 2, cells);
  tagQZRECT rect = Screen();
  DrawLayerTilemapElement(&rect, nullptr, &map, 40, 40, 0);
  Graphics::Flush();
  std::vector<uint32_t> fast;
  for (auto [x, y] : {std::pair{41, 44}, {46, 44}, {49, 44}, {54, 44}, {44, 49}, {44, 54}, {52, 52}})
    fast.push_back(GLFrame::Pixel(x, y));

  // The same image as a page entry whose frame is one pixel wider than its crop: trimmed.
  CBackground* tileset = Background_Data(m_tileset);
  QZTPageEntry entry{0, 0, 32, 8, 0, 0, 32, 8, 33, 8, static_cast<int16_t>(tileset->m_texture)};
  GR_TexturePage_Register(&entry);
  tileset->m_pTPE = &entry;
  Graphics::Clear(0xFF000000u, 1.0f, 0, eClear_Colour);
  Graphics::Flush();
  DrawLayerTilemapElement(&rect, nullptr, &map, 40, 40, 0);
  Graphics::Flush();
  std::vector<uint32_t> general;
  for (auto [x, y] : {std::pair{41, 44}, {46, 44}, {49, 44}, {54, 44}, {44, 49}, {44, 54}, {52, 52}})
    general.push_back(GLFrame::Pixel(x, y));
  tileset->m_pTPE = nullptr;
  GR_TexturePage_Unregister(&entry);
  EXPECT_EQ(general, fast);
  EXPECT_EQ(fast[0], kRed);
  EXPECT_EQ(fast[2], kBlue);
}

// A tile set opaque throughout draws its tiles without blending, at a fractional position over a
// target of mixed alphas, with the pixels of the blended draw; one clear texel keeps blending on.
TEST_F(TilemapDrawTest, AnOpaqueTileSetDrawsWithoutBlendingToTheSamePixels) {
  const int withClear = TileSet(8, 8, 4, [](int x, int y) { return x == 30 && y == 3 ? 0x00FFFFFFu : kGreen; });
  struct Case {
    const char* name;
    int tileset;
    bool skips;
  };
  for (const Case& c : {Case{"opaque", m_tileset, true}, Case{"one clear texel", withClear, false}}) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> cells = {1, 3, 2, 0x10000003};
    CLayerTilemapElement map = Map(2, 2, cells);
    map.m_tilesetIndex = c.tileset;
    tagQZRECT rect = Screen();
    std::vector<uint32_t> shown[2];
    for (int pass = 0; pass < 2; ++pass) {
      // The second pass is the blended draw: the texture no longer counts as opaque.
      if (pass == 1) TextureOpacity_Forget(GR_Texture_Get(Background_Data(c.tileset)->m_texture)->m_pTexture);
      Graphics::Clear(0x40806020u, 1.0f, 0, eClear_Colour);
      g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
      DrawLayerTilemapElement(&rect, nullptr, &map, 40.5f, 40.25f, 0);
      // Blending set back after an unblended draw is still waiting to reach the device.
      EXPECT_EQ((g_States.RenderDirtyMask() & (1ull << eRS_AlphaBlendEnable)) != 0, c.skips && pass == 0);
      Graphics::Flush();
      for (int y = 38; y < 60; ++y)
        for (int x = 38; x < 60; ++x) shown[pass].push_back(GLFrame::Pixel(x, y));
    }
    EXPECT_EQ(shown[0], shown[1]);
  }
}

}  // namespace
}  // namespace roomdraw
