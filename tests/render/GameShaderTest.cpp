// The game's palette-swap shader (shader 0 of the game's data file) on the Mesa OpenGL 2.1 context:
// its GLSL 1.20 pair compiles and links, the uniforms and the sampler the palette scripts look up
// are found, and drawing through it replaces a base colour by the chosen palette's colour.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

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

}  // namespace
