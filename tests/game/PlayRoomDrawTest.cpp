// The play room drawn on OpenGL: the palette shader's uniforms as the palette scripts set them,
// wall pieces recoloured by their palette column, the palette strip, indexing palettes through
// real surfaces, and palette-swapped walls batched together.
#include <cstring>
#include <string>
#include <vector>

#include "GLPlayFixture.h"
#include "draw/TextureTable.h"
#include "render/GL.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "sprite/Sprite.h"

namespace {

using namespace play_test;

const kql::Var vPalNo("palNo");
const kql::Global gPalMap("Pal_Map");
const kql::Builtin fSurfaceCreate("surface_create");
const kql::Builtin fSurfaceFree("surface_free");
const kql::Builtin fMapFind("ds_map_find_value");
const kql::Builtin fListSize("ds_list_size");
const kql::Builtin fListValue("ds_list_find_value");

constexpr int kPalettes = 10, kColours = 4;  // the wall palette sheet: 10 columns of 4 colours

// The float values a uniform of the palette shader (shader 0) holds in GL.
std::vector<float> Uniform(const char* name, int count) {
  const GLSLShader* glsl = Shader_Get(GetShader(0)->m_GLSLIndex);
  std::vector<float> v(16, -1.0f);
  if (glsl == nullptr) return {};
  glGetUniformfv(glsl->m_Program, glGetUniformLocation(glsl->m_Program, name), v.data());
  v.resize(static_cast<size_t>(count));
  return v;
}

std::vector<std::string> g_lines;
void F_DebugMessage(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  g_lines.push_back(a[0].kind == VALUE_STRING ? QZGetString(a, 0) : "?");
  Result_Real(r, 0);
}

class PlayDraw : public GLPlay {
 protected:
  void SetUp() override {
    GLPlay::SetUp();
    KeepOnly({obj::oController});
  }
  // A wall piece on the playfield's cell (column, row) with a palette of its own.
  int Wall(int column, int row, int palette) {
    const int id = Make(obj::oWallSegment, 320 + 32 * column, 64 + 32 * row);
    Put(id, vPalNo, palette);
    return id;
  }
  Sheet WallSheet() { return ReadSheet(spr::sWallPal, kPalettes, kColours); }
};

TEST_F(PlayDraw, PaletteUniformsForASpriteFrameAndASurface) {
  // Frame 0 of the wall palettes moved onto a 256 x 256 page at (64, 128), 16 x 16 pixels: texture
  // coordinates (0.25, 0.5) to (0.3125, 0.5625).
  std::vector<uint32_t> page(256 * 256, 0xFF000000u);
  CSprite* sheet = Sprite_Data(spr::sWallPal);
  ASSERT_NE(nullptr, sheet);
  QZTPageEntry entry = *sheet->m_ppTPE[0];
  entry.x = 64, entry.y = 128, entry.w = entry.h = entry.CropWidth = entry.CropHeight = entry.OW = entry.OH = 16;
  entry.xoffset = entry.yoffset = 0;
  entry.tp = static_cast<int16_t>(
      GR_Texture_Create_And_Fill(256, 256, reinterpret_cast<const uint8_t*>(page.data()), 256 * 256 * 4));
  QZTPageEntry* const original = sheet->m_ppTPE[0];
  sheet->m_ppTPE[0] = &entry;
  GR_TexturePage_Register(&entry);
  GameGL_BeginFrame();
  Run(kql_Script_pal_swap_set, spr::sWallPal, 3);  // two arguments: a sprite
  GameGL_EndFrame();
  sheet->m_ppTPE[0] = original;
  GR_TexturePage_Unregister(&entry);
  const float h = 1.0f / 512;
  EXPECT_EQ((std::vector<float>{1.0f / 256, 1.0f / 256}), Uniform("texel_size", 2));
  EXPECT_EQ((std::vector<float>{0.25f + h, 0.5f + h, 0.3125f + h, 0.5625f + h}), Uniform("palette_UVs", 4));
  EXPECT_EQ(std::vector<float>{3}, Uniform("palette_index", 1));
  Run(kql_Script_pal_swap_reset);

  // A 16 x 8 surface fills its texture.
  const kql::Value surface = s_.call(fSurfaceCreate, 16, 8);
  GameGL_BeginFrame();
  Run(kql_Script_pal_swap_set, surface, 5, kql::Bool(true));
  Run(kql_Script_pal_swap_reset);
  GameGL_EndFrame();
  s_.call(fSurfaceFree, surface);
  EXPECT_EQ((std::vector<float>{1.0f / 16, 1.0f / 8}), Uniform("texel_size", 2));
  EXPECT_EQ((std::vector<float>{1.0f / 32, 1.0f / 16, 1 + 1.0f / 32, 1 + 1.0f / 16}), Uniform("palette_UVs", 4));
  EXPECT_EQ(std::vector<float>{5}, Uniform("palette_index", 1));

  // A missing palette sprite stops with the runtime error and leaves GL without an error.
  GameGL_BeginFrame();
  EXPECT_EQ("Trying to get texture from non-existing sprite.",
            maze_test::ErrorOf([&] { Run(kql_Script_pal_swap_set, 5000, 1, kql::Bool(false)); }));
  Run(kql_Script_pal_swap_reset);
  GameGL_EndFrame();
}

TEST_F(PlayDraw, WallPiecesShowTheirPaletteColumnAndPaletteZeroTheBase) {
  const Sheet sheet = WallSheet();
  const int palettes[] = {0, 3, 7};
  for (int i = 0; i < 3; ++i) Wall(2 + 2 * i, 2, palettes[i]);
  Frame();
  std::vector<uint32_t> drawn[3];
  for (int i = 0; i < 3; ++i) drawn[i] = GameGL_Pixels(320 + 32 * (2 + 2 * i), 64 + 64, 32, 32);
  // Palette 0 draws the piece in the base colours, which the other palettes replace; what is not a
  // base colour (the background around the piece) every palette leaves.
  EXPECT_GT(ExpectRecoloured(sheet, 3, drawn[0], drawn[1]), 32 * 32 / 2);
  EXPECT_GT(ExpectRecoloured(sheet, 7, drawn[0], drawn[2]), 32 * 32 / 2);
  for (size_t p = 0; p < drawn[0].size(); ++p)
    if (sheet.BaseRow(drawn[0][p]) < 0) {
      EXPECT_EQ(drawn[0][p], drawn[1][p]) << p;
      EXPECT_EQ(drawn[0][p], drawn[2][p]) << p;
    }
}

TEST_F(PlayDraw, ThePaletteStripDrawsOneColumnAtItsPlace) {
  const Sheet sheet = WallSheet();
  GameGL_BeginFrame();
  Run(kql_Script_pal_swap_draw_palette, spr::sWallPal, 3, 10, 20);
  GameGL_EndFrame();
  const std::vector<uint32_t> strip = GameGL_Pixels(9, 19, 3, kColours + 2);
  for (int y = 0; y < kColours + 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const bool inside = x == 1 && y >= 1 && y <= kColours;
      EXPECT_EQ(inside ? sheet.At(3, y - 1) : GameGL_RGBA(0, 0, 0), strip[static_cast<size_t>(y * 3 + x)])
          << "(" << 9 + x << ", " << 19 + y << ")";
    }
}

TEST_F(PlayDraw, IndexingAPaletteReadsEveryColumnThroughASurface) {
  constexpr int kHeroPalettes = 16, kHeroColours = 6;
  const std::vector<uint32_t> image = Drawn(spr::sTolvicPal, 0, kHeroPalettes, kHeroColours);
  Run(kql_Script_pal_swap_init_system, 0, kql::Bool(true));
  g_lines.clear();
  {
    SwapBuiltin message("show_debug_message", F_DebugMessage);
    GameGL_BeginFrame();
    Run(kql_Script_pal_swap_index_palette, spr::sTolvicPal);
    Run(kql_Script_pal_swap_index_palette, spr::sTolvicPal);
    GameGL_EndFrame();
  }
  EXPECT_EQ((std::vector<std::string>{"16 palettes indexed for sprite: sTolvicPal",
                                      "That palette has already been indexed."}),
            g_lines);
  const kql::Value palettes = s_.call(fMapFind, s_.global(gPalMap), spr::sTolvicPal);
  ASSERT_EQ(kHeroPalettes, kql::Int(s_.call(fListSize, palettes)));
  for (int k = 0; k < kHeroPalettes; ++k) {
    const kql::Value palette = s_.call(fListValue, palettes, k);
    ASSERT_EQ(kHeroColours, kql::Int(s_.call(fListSize, palette))) << k;
    for (int r = 0; r < kHeroColours; ++r) {
      // The index holds colours as numbers (blue, green, red from the high byte down).
      const uint32_t drawn = image[static_cast<size_t>(r * kHeroPalettes + k)] & 0xFFFFFFu;
      EXPECT_EQ(drawn, static_cast<uint32_t>(kql::Num(Run(kql_Script_pal_swap_get_pal_color, spr::sTolvicPal, k, r))))
          << "palette " << k << " colour " << r;
    }
  }
}

TEST_F(PlayDraw, WallsOfOnePaletteShareADrawCallAndAlternatingPalettesEachShowTheirOwn) {
  const Sheet sheet = WallSheet();
  const uint64_t bare = Frame();
  // 200 isolated pieces on the playfield's checkerboard cells (30 x 20 cells).
  std::vector<int> walls;
  for (int cell = 0; walls.size() < 200; ++cell) {
    const int column = cell % 30, row = cell / 30;
    if ((column + row) % 2 == 0) walls.push_back(Wall(column, row, 3));
  }
  Frame();  // the pieces take their joined frames
  EXPECT_LE(Frame(), bare + 2) << "200 walls of one palette";

  // Alternating palettes 1 and 2 break the batch, and each piece still shows its own column.
  for (size_t i = 0; i < walls.size(); ++i) Put(walls[i], vPalNo, 1 + static_cast<int>(i % 2));
  const int reference = Wall(29, 19, 0);
  Frame();
  const std::vector<uint32_t> base = GameGL_Pixels(320 + 32 * 29, 64 + 32 * 19, 32, 32);
  for (size_t i = 0; i < walls.size(); i += 37) {
    SCOPED_TRACE(testing::Message() << "wall " << i);
    const int x = static_cast<int>(Get(walls[i], vX)), y = static_cast<int>(Get(walls[i], vY));
    EXPECT_GT(ExpectRecoloured(sheet, 1 + static_cast<int>(i % 2), base, GameGL_Pixels(x, y, 32, 32)), 32 * 32 / 2);
  }
  s_.call(fInstanceDestroy, reference);
}

}  // namespace
