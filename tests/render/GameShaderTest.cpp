// The game's palette-swap shader (shader 0 of the game's data file) on the Mesa OpenGL 2.1 context:
// its GLSL 1.20 pair compiles and links, and the uniforms and the sampler the palette scripts look
// up are found.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "RenderFixture.h"
#include "datafile/DataFileWriter.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"

namespace {

class GameShader : public RenderTest {};

TEST_F(GameShader, PaletteShaderBuildsWithItsUniformsAndSampler) {
  std::ifstream in(QZ_GAME_DATAFILE, std::ios::binary);
  datafile::Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t shdr = datafile::FindChunk(file, "SHDR");
  ASSERT_NE(0u, shdr);
  ASSERT_GE(datafile::ReadU32(file, shdr), 1u);
  size_t record = datafile::ReadU32(file, shdr + 4);
  EXPECT_EQ("shdPaletteSwap", datafile::ReadCString(file, datafile::ReadU32(file, record)));
  // Pair 2 (words 4 and 5) is the GLSL 1.20 pair this runner compiles.
  std::string vertex = datafile::ReadCString(file, datafile::ReadU32(file, record + 16));
  std::string fragment = datafile::ReadCString(file, datafile::ReadU32(file, record + 20));

  Shader asset;
  asset.m_pName = "shdPaletteSwap";
  asset.m_Sources[2] = vertex.c_str();
  asset.m_Sources[3] = fragment.c_str();
  ASSERT_TRUE(Shader_Load(&asset)) << (asset.m_pError ? asset.m_pError : "");
  for (const char* uniform : {"texel_size", "palette_UVs", "palette_index"})
    EXPECT_GE(Shader_Get_Uniform_Handle(&asset, uniform), 0) << uniform;
  EXPECT_EQ(1, Shader_Get_Sampler_Index(&asset, "palette_texture")) << "the base texture takes stage 0";
}

}  // namespace
