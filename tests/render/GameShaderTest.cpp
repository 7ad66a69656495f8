// The game's palette-swap shader (shader 0 of the game's data file) on the Mesa OpenGL 2.1 context:
// its GLSL 1.20 pair compiles and links, the uniforms and the sampler the palette scripts look up
// are found, and drawing through it replaces a base colour by the chosen palette's colour, in every
// row of the tallest palette it reads, with colours at both ends of every channel.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "datafile/DataFileWriter.h"
#include "render/Graphics.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "render/Texture.h"

namespace {

class GameShader : public RenderTest {
 protected:
  // Builds shader 0 of the game's data file from its GLSL 1.20 pair.
  void Build() {
    std::ifstream in(QZ_GAME_DATAFILE, std::ios::binary);
    datafile::Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t shdr = datafile::FindChunk(file, "SHDR");
    ASSERT_NE(0u, shdr);
    ASSERT_GE(datafile::ReadU32(file, shdr), 1u);
    size_t record = datafile::ReadU32(file, shdr + 4);
    EXPECT_EQ("shdPaletteSwap", datafile::ReadCString(file, datafile::ReadU32(file, record)));
    // Pair 2 (words 4 and 5) is the GLSL 1.20 pair this runner compiles.
    vertex = datafile::ReadCString(file, datafile::ReadU32(file, record + 16));
    fragment = datafile::ReadCString(file, datafile::ReadU32(file, record + 20));
    asset.m_pName = "shdPaletteSwap";
    asset.m_Sources[2] = vertex.c_str();
    asset.m_Sources[3] = fragment.c_str();
    ASSERT_TRUE(Shader_Load(&asset)) << (asset.m_pError ? asset.m_pError : "");
  }

  std::string vertex, fragment;
  Shader asset;
};

TEST_F(GameShader, PaletteShaderBuildsWithItsUniformsAndSampler) {
  ASSERT_NO_FATAL_FAILURE(Build());
  for (const char* uniform : {"texel_size", "palette_UVs", "palette_index"})
    EXPECT_GE(Shader_Get_Uniform_Handle(&asset, uniform), 0) << uniform;
  EXPECT_EQ(1, Shader_Get_Sampler_Index(&asset, "palette_texture")) << "the base texture takes stage 0";
}

TEST_F(GameShader, DrawingReplacesABaseColourByThePalettesColour) {
  ASSERT_NO_FATAL_FAILURE(Build());
  // A palette image of four palettes (columns) by two colours (rows), filling its texture.
  const uint32_t base0 = RGBA(20, 16, 19, 255), base1 = RGBA(40, 92, 196, 255);
  const uint32_t palette[2][4] = {{base0, RGBA(1, 1, 1, 255), RGBA(2, 2, 2, 255), RGBA(3, 3, 3, 255)},
                                  {base1, RGBA(255, 0, 0, 255), RGBA(0, 255, 0, 255), RGBA(0, 0, 255, 255)}};
  Texture* paletteTexture =
      Graphics::CreateTextureFromData(reinterpret_cast<const uint8_t*>(palette), 4, 2, nullptr, eTexFormat_RGBA8);
  // Two plain images: one in base colour 1, one in a colour the palette does not hold.
  uint32_t inBase[16 * 16], other[16 * 16];
  for (int i = 0; i < 16 * 16; ++i) {
    inBase[i] = base1;
    other[i] = RGBA(200, 120, 40, 255);
  }
  Texture* baseTexture = Graphics::CreateTextureFromData(reinterpret_cast<const uint8_t*>(inBase), 16, 16, nullptr, eTexFormat_RGBA8);
  Texture* otherTexture = Graphics::CreateTextureFromData(reinterpret_cast<const uint8_t*>(other), 16, 16, nullptr, eTexFormat_RGBA8);

  Graphics::Flush();
  Shader_Set(&asset);
  FlushShader();
  int stage = Shader_Get_Sampler_Index(&asset, "palette_texture");
  Graphics::SetTexture(stage, paletteTexture);
  const double tx = 1.0 / 4, ty = 1.0 / 2;
  Shader_Set_Uniform_F(Shader_Get_Uniform_Handle(&asset, "texel_size"), 2, tx, ty, 0, 0);
  Shader_Set_Uniform_F(Shader_Get_Uniform_Handle(&asset, "palette_UVs"), 4, tx / 2, ty / 2, 1 + tx / 2, 1 + ty / 2);
  Shader_Set_Uniform_F(Shader_Get_Uniform_Handle(&asset, "palette_index"), 1, 2, 0, 0, 0);
  Graphics::DrawQuad(baseTexture, 0, 0, 10, 10, 0, 0, 1, 1, RGBA(255, 255, 255, 255));
  Graphics::DrawQuad(otherTexture, 20, 0, 30, 10, 0, 0, 1, 1, RGBA(255, 255, 255, 255));
  Shader_Set(nullptr);
  FlushShader();
  EXPECT_EQ(RGBA(0, 255, 0, 255), ScreenPixel(5, 5)) << "base colour 1 becomes palette 2's colour 1";
  EXPECT_EQ(RGBA(200, 120, 40, 255), ScreenPixel(25, 5)) << "a colour outside the palette stays";
}

TEST_F(GameShader, EveryRowOfTheTallestPaletteIsFoundAndTheFirstOfTwoEqualRowsWins) {
  ASSERT_NO_FATAL_FAILURE(Build());
  // Six rows (all the shader reads) by three palettes: row 4 repeats row 1's base colour; rows 0 and 5
  // and their palette colours sit at the ends of the channels, where a colour carried as one number
  // would first lose a bit.
  constexpr int kRows = 6, kColumns = 3;
  uint32_t palette[kRows][kColumns];
  for (int r = 0; r < kRows; ++r) {
    const uint8_t v = static_cast<uint8_t>(20 + 25 * r);
    palette[r][0] = RGBA(v, v, 100, 255);
    palette[r][1] = RGBA(200, v, 0, 255);
    palette[r][2] = RGBA(0, 30 + r, v, 255);
  }
  palette[0][0] = RGBA(255, 255, 254, 255);
  palette[0][2] = RGBA(255, 255, 255, 255);
  palette[5][0] = RGBA(0, 0, 1, 255);
  palette[5][2] = RGBA(1, 0, 255, 255);
  palette[4][0] = palette[1][0];
  Texture* paletteTexture = Graphics::CreateTextureFromData(reinterpret_cast<const uint8_t*>(palette), kColumns,
                                                            kRows, nullptr, eTexFormat_RGBA8);
  struct Case {
    uint32_t colour, expected;
    const char* what;
  };
  const Case cases[] = {
      {palette[0][0], palette[0][2], "the first row"},
      {palette[3][0], palette[3][2], "a middle row"},
      {palette[5][0], palette[5][2], "the last row"},
      {palette[1][0], palette[1][2], "a base colour held twice takes the first row's palette colour"},
      {RGBA(45, 46, 100, 255), RGBA(45, 46, 100, 255), "a colour one step off a base colour stays"},
      {RGBA(255, 255, 255, 255), RGBA(255, 255, 255, 255), "so does one a step off in the last bit"},
  };
  std::vector<Texture*> images;
  for (const Case& c : cases) {
    std::vector<uint32_t> pixels(16 * 16, c.colour);
    images.push_back(Graphics::CreateTextureFromData(reinterpret_cast<const uint8_t*>(pixels.data()), 16, 16,
                                                     nullptr, eTexFormat_RGBA8));
  }
  Graphics::Flush();
  Shader_Set(&asset);
  FlushShader();
  Graphics::SetTexture(Shader_Get_Sampler_Index(&asset, "palette_texture"), paletteTexture);
  const double tx = 1.0 / kColumns, ty = 1.0 / kRows;
  Shader_Set_Uniform_F(Shader_Get_Uniform_Handle(&asset, "texel_size"), 2, tx, ty, 0, 0);
  Shader_Set_Uniform_F(Shader_Get_Uniform_Handle(&asset, "palette_UVs"), 4, tx / 2, ty / 2, 1 + tx / 2, 1 + ty / 2);
  Shader_Set_Uniform_F(Shader_Get_Uniform_Handle(&asset, "palette_index"), 1, 2, 0, 0, 0);
  for (size_t i = 0; i < images.size(); ++i) {
    const float x = 20.0f * static_cast<float>(i);
    Graphics::DrawQuad(images[i], x, 0, x + 10, 10, 0, 0, 1, 1, RGBA(255, 255, 255, 255));
  }
  Shader_Set(nullptr);
  FlushShader();
  for (size_t i = 0; i < images.size(); ++i)
    EXPECT_EQ(cases[i].expected, ScreenPixel(20 * static_cast<int>(i) + 5, 5)) << cases[i].what;
}

}  // namespace
