// Shader assets from a shader chunk: reading the table (empty slots, references outside the file),
// building each record, and the shader built-ins that select a shader, look up its uniforms and
// samplers and set values, drawn on the Mesa OpenGL 2.1 context.
#include <gtest/gtest.h>

#include "RenderFixture.h"
#include "datafile/DataFileWriter.h"
#include "datafile/Shaders.h"
#include "draw/ScriptTextureResolver.h"
#include "draw/TextureTable.h"
#include "core/QZRValue.h"
#include "render/Function_Shader.h"
#include "render/Graphics.h"
#include "render/Shader.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/TestShaders.h"

namespace {

using namespace builtin_call;

constexpr const char* kVertex = testshaders::kPassVertex;

// Red from palette_index. Both samplers take part (in a term that is always 0) so that the
// compiler keeps them.
const char kFragment[] = R"(#version 120
varying vec2 v_vTexcoord;
uniform sampler2D kq_BaseTexture;
uniform sampler2D palette_texture;
uniform float palette_index;
void main() {
  vec4 base = texture2D(kq_BaseTexture, v_vTexcoord);
  float never = step(3.0, base.a + texture2D(palette_texture, v_vTexcoord).a);
  gl_FragColor = vec4(palette_index, 0.0, 0.0, 1.0) + never * base;
}
)";

// Only source slot 1 is filled, with the vertex and fragment text as a pair; the attribute names
// go into the record, and their count is a field the load checks.
datafile::ShaderEntry Entry(const char* name, const char* vertex, const char* fragment) {
  datafile::ShaderEntry e;
  e.name = name;
  e.sources[1] = {vertex, fragment};
  e.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
  return e;
}

class ShaderAssets : public RenderTest {
 protected:
  // Google Test calls SetUpTestSuite again on each repeat of the suite, so the static flag keeps
  // the resolver install and the shader function registration to the first run, while the base
  // setup runs every time.
  static void SetUpTestSuite() {
    RenderTest::SetUpTestSuite();
    static bool registered = false;
    if (!registered) {
      InstallScriptTextureResolver();
      InitShaderFunctions();
    }
    registered = true;
  }
  // The selection is reset through the built-in before the base teardown, and the loaded shaders
  // are cleared only after it.
  void TearDown() override {
    Call("shader_reset");
    RenderTest::TearDown();
    Shader_Clear();
  }

  // Writes a file with the shader chunk and loads the chunk; the file stays alive in `file`.
  bool Load(const std::vector<std::optional<datafile::ShaderEntry>>& shaders) {
    datafile::Writer w;
    datafile::WriteShaders(w, shaders);
    file = w.Finish();
    // FindChunk gives the offset of the chunk body, and the chunk's length is the 32-bit word just
    // before it; the whole file goes in too, since the offsets inside the chunk count from the
    // file's start.
    const size_t at = datafile::FindChunk(file, "SHDR");
    return Shader_Load(file.data() + at, datafile::ReadU32(file, at - 4), file.data(), file.size());
  }

  datafile::Bytes file;
};

TEST_F(ShaderAssets, ChunkBuildsRecordsAndEmptySlotsTakeNoIndex) {
  ASSERT_TRUE(Load({Entry("shdPalette", kVertex, kFragment), std::nullopt, Entry("shdBroken", kVertex, "nonsense")}));
  // Three slots give two records: the empty slot takes neither a count nor an index, so the broken
  // entry from slot 2 becomes index 1.
  ASSERT_EQ(2, g_ShaderTotal);
  EXPECT_EQ(1, Shader_Find("shdBroken")) << "the third record takes index 1";
  EXPECT_STREQ("shdBroken", Shader_Name(1));
  EXPECT_STREQ("<undefined>", Shader_Name(2));
  EXPECT_EQ(1, CallNum("shader_is_compiled", {Num(0)}));
  EXPECT_EQ(0, CallNum("shader_is_compiled", {Num(1)}));
  ASSERT_NE(nullptr, GetShader(1)->m_pError) << "a shader that does not compile keeps its log";
  EXPECT_NE(std::string(GetShader(1)->m_pError), "");
  // kq_BaseTexture takes stage 0, so palette_texture, the only other sampler, is at 1.
  EXPECT_EQ(1, CallNum("shader_get_sampler_index", {Num(0), Str("palette_texture")}));
  EXPECT_GE(CallNum("shader_get_uniform", {Num(0), Str("palette_index")}), 0);
  EXPECT_EQ(-1, CallNum("shader_get_uniform", {Num(0), Str("nothing")}));
  RValue name = Call("shader_get_name", {Num(0)});
  EXPECT_STREQ("shdPalette", RValue_GetText(&name));
  FREE_RValue(&name);
}

TEST_F(ShaderAssets, ReferencesOutsideTheFileFailTheLoad) {
  ASSERT_TRUE(Load({Entry("a", kVertex, kFragment)}));
  const size_t at = datafile::FindChunk(file, "SHDR");
  datafile::Bytes bad = file;
  // Setting three of the offset's four bytes to 0xFF places the first record far beyond the end of
  // a file this small.
  bad[at + 4] = 0xFF, bad[at + 5] = 0xFF, bad[at + 6] = 0xFF;  // the record's offset
  EXPECT_FALSE(Shader_Load(bad.data() + at, datafile::ReadU32(bad, at - 4), bad.data(), bad.size()));
  EXPECT_EQ(0, g_ShaderTotal);
  bad = file;
  // Record offsets count from the file's start, so they index the copy directly.
  const size_t record = datafile::ReadU32(file, at + 4);
  // Changes two bytes of the field at record + 8 so the vertex text no longer lies within the
  // file.
  bad[record + 8] = 0xF0, bad[record + 11] = 0x7F;  // the first vertex text
  EXPECT_FALSE(Shader_Load(bad.data() + at, datafile::ReadU32(bad, at - 4), bad.data(), bad.size()));
  bad = file;
  // A huge attribute count must fail the load rather than read names past the file.
  bad[record + 40] = 0xFF, bad[record + 41] = 0xFF, bad[record + 42] = 0xFF;  // the attribute count
  EXPECT_FALSE(Shader_Load(bad.data() + at, datafile::ReadU32(bad, at - 4), bad.data(), bad.size()));
}

TEST_F(ShaderAssets, HandlesAndArraysAreChecked) {
  ASSERT_TRUE(Load({Entry("a", kVertex, kFragment)}));
  Errors errors;
  // Only index 0 exists, so 1 is an illegal handle, and the refused selection leaves
  // shader_current at -1.
  Call("shader_set", {Num(1)});
  EXPECT_TRUE(errors.Reported("Illegal shader handle"));
  EXPECT_EQ(-1, CallNum("shader_current"));
  errors.Clear();
  Call("shader_get_name", {Num(3)});
  EXPECT_TRUE(errors.Reported("Illegal shader index 3"));
  errors.Clear();
  // Fifteen values are refused as a matrix array count; one 4 x 4 matrix takes sixteen.
  Call("shader_set_uniform_matrix_array", {Num(0), Array(std::vector<double>(15, 1.0))});
  EXPECT_TRUE(errors.Reported("Illegal array count"));
  errors.Clear();
  // A number where the array belongs is a type error, and an empty array is a count error.
  Call("shader_set_uniform_f_array", {Num(0), Num(2)});
  EXPECT_TRUE(errors.Reported("Illegal argument type"));
  errors.Clear();
  Call("shader_set_uniform_f_array", {Num(0), Array({})});
  EXPECT_TRUE(errors.Reported("Illegal array count"));
}

TEST_F(ShaderAssets, QuadsBatchedBeforeTheSelectionDrawWithTheOldProgram) {
  ASSERT_TRUE(Load({Entry("a", kVertex, kFragment)}));
  const int index = static_cast<int>(CallNum("shader_get_uniform", {Num(0), Str("palette_index")}));
  // This blue quad is batched with the built-in program still in force, and it is expected to stay
  // blue although the selection comes before any flush.
  Graphics::DrawQuad(nullptr, 0, 0, 10, 10, 0, 0, 1, 1, RGBA(0, 0, 255, 255));
  Call("shader_set", {Num(0)});
  EXPECT_EQ(0, CallNum("shader_current")) << "selected before anything is drawn";
  // palette_index 1 makes the fragment output (1, 0, 0, 1): both alphas are at most 1, their sum
  // at most 2, so step(3.0, sum) is 0 and the base term drops out, giving pure red.
  Call("shader_set_uniform_f", {Num(index), Num(1)});
  Graphics::DrawQuad(nullptr, 20, 0, 30, 10, 0, 0, 1, 1, RGBA(0, 0, 255, 255));
  Call("shader_reset");
  Graphics::DrawQuad(nullptr, 40, 0, 50, 10, 0, 0, 1, 1, RGBA(0, 0, 255, 255));
  // The checks below expect each quad drawn with the program in force when it was added, even
  // though one flush draws all three.
  Graphics::Flush();
  EXPECT_EQ(RGBA(0, 0, 255, 255), ScreenPixel(5, 5));
  EXPECT_EQ(RGBA(255, 0, 0, 255), ScreenPixel(25, 5));
  EXPECT_EQ(RGBA(0, 0, 255, 255), ScreenPixel(45, 5));
}

// Compiled code's entries select, set values and reset like the built-ins.
TEST_F(ShaderAssets, CompiledCodeEntries) {
  ASSERT_TRUE(Load({Entry("a", kVertex, kFragment)}));
  const double index = CallNum("shader_get_uniform", {Num(0), Str("palette_index")});
  Errors errors;
  QZKQL_shader_set(1);
  EXPECT_TRUE(errors.Reported("Illegal shader handle"));
  QZKQL_shader_set(0);
  // shader_set_uniform_f takes an argument count and an array of value pointers: the uniform
  // handle first, then the value.
  QZRValue handle(index), value(1.0);
  QZRValue* args[] = {&handle, &value};
  QZKQL_shader_set_uniform_f(2, args);
  Graphics::DrawQuad(nullptr, 0, 0, 10, 10, 0, 0, 1, 1, RGBA(0, 0, 255, 255));
  // The reset entry ends the selection, so the second quad draws blue and shader_current reads -1
  // afterwards.
  QZKQL_shader_reset();
  Graphics::DrawQuad(nullptr, 20, 0, 30, 10, 0, 0, 1, 1, RGBA(0, 0, 255, 255));
  Graphics::Flush();
  EXPECT_EQ(RGBA(255, 0, 0, 255), ScreenPixel(5, 5));
  EXPECT_EQ(RGBA(0, 0, 255, 255), ScreenPixel(25, 5));
  EXPECT_EQ(-1, CallNum("shader_current"));
}

// A world matrix set while the user shader is in force reaches its "kq_Matrices".
TEST_F(ShaderAssets, MatrixChangesReachTheShaderInForce) {
  ASSERT_TRUE(Load({Entry("a", kVertex, kFragment)}));
  Call("shader_set", {Num(0)});
  Call("shader_set_uniform_f", {Num(CallNum("shader_get_uniform", {Num(0), Str("palette_index")})), Num(1)});
  float saved[16];
  Graphics::GetMatrix(eMatrix_World, saved);
  // Column-major as in GL: the 20 in element 12 moves x by 20, so the quad spanning 0 to 10 covers
  // 20 to 30.
  float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 20, 0, 0, 1};
  Graphics::SetMatrix(eMatrix_World, moved);
  Graphics::DrawQuad(nullptr, 0, 0, 10, 10, 0, 0, 1, 1, RGBA(0, 0, 255, 255));
  Graphics::Flush();
  Graphics::SetMatrix(eMatrix_World, saved);
  EXPECT_EQ(RGBA(255, 0, 0, 255), ScreenPixel(25, 5));
  EXPECT_EQ(RGBA(0, 0, 0, 255), ScreenPixel(5, 5));
}

TEST_F(ShaderAssets, BrokenShaderDrawsWithTheBuiltInShaders) {
  ASSERT_TRUE(Load({Entry("broken", kVertex, "nonsense")}));
  Call("shader_set", {Num(0)});
  Graphics::DrawQuad(nullptr, 0, 0, 10, 10, 0, 0, 1, 1, RGBA(0, 255, 0, 255));
  Graphics::Flush();
  EXPECT_EQ(RGBA(0, 255, 0, 255), ScreenPixel(5, 5));
}

TEST_F(ShaderAssets, TexelSizeIsThatOfTheWholeTexture) {
  // A 256 x 128 texture: texel width is 1 / 256 = 0.00390625 and texel height is 1 / 128.
  const int slot = GR_Texture_Create_Empty(256, 128, false, false, 0);
  ASSERT_GE(slot, 0);
  EXPECT_DOUBLE_EQ(0.00390625, CallNum("texture_get_texel_width", {Num(slot)}));
  EXPECT_DOUBLE_EQ(1.0 / 128, CallNum("texture_get_texel_height", {Num(slot)}));
  EXPECT_DOUBLE_EQ(1.0, CallNum("texture_get_texel_width", {Num(-1)}));
  // A page entry on that texture gives the whole texture's texel size, not the entry's.
  QZTPageEntry entry{16, 16, 32, 8, 0, 0, 32, 8, 32, 8, static_cast<int16_t>(slot)};
  GR_TexturePage_Register(&entry);
  RValue ref{};
  ref.kind = VALUE_PTR;
  ref.v64 = GR_TexturePage_ToHandle(&entry);
  EXPECT_DOUBLE_EQ(0.00390625, CallNum("texture_get_texel_width", {ref}));
  GR_TexturePage_Unregister(&entry);
  GR_Texture_Free(slot);
}

}  // namespace
