// The GLSL shader manager: sampler stages, the uniform table and its setters, build failures.
#include <gtest/gtest.h>

#include <string>

#include "RenderFixture.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "render/BuiltinShaders.h"
#include "render/GL.h"
#include "render/Graphics.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"

namespace {

// Positions are multiplied by element 4 of kq_Matrices, and the texture coordinate is passed on as
// v_uv.
const char* const kVertex =
    "#version 120\n"
    "attribute vec3 in_Position;\n"
    "attribute vec2 in_TextureCoord;\n"
    "uniform mat4 kq_Matrices[5];\n"
    "varying vec2 v_uv;\n"
    "void main() { v_uv = in_TextureCoord; gl_Position = kq_Matrices[4] * vec4(in_Position, 1.0); }\n";

// kq_BaseTexture is declared before noise and palette, and every sampler and both uniform arrays
// feed the output so none is dropped; the tests expect three samplers.
const char* const kThreeSamplers =
    "#version 120\n"
    "varying vec2 v_uv;\n"
    "uniform sampler2D kq_BaseTexture;\n"
    "uniform sampler2D noise;\n"
    "uniform sampler2D palette;\n"
    "uniform float weights[8];\n"
    "uniform vec3 tint[2];\n"
    "void main() {\n"
    "  float w = 0.0; for (int i = 0; i < 8; i++) w += weights[i];\n"
    "  gl_FragColor = texture2D(kq_BaseTexture, v_uv) * texture2D(noise, v_uv) * texture2D(palette, v_uv)\n"
    "               * vec4(tint[0] + tint[1], w);\n"
    "}\n";

// A single sampler and no kq_BaseTexture: noise takes stage 0 and the base texture stage stays -1.
const char* const kNoBase =
    "#version 120\n"
    "varying vec2 v_uv;\n"
    "uniform sampler2D noise;\n"
    "void main() { gl_FragColor = texture2D(noise, v_uv); }\n";

struct UserShader {
  Shader asset;
  // The sources go in slots 2 and 3 of the asset before Shader_Load builds it; on failure
  // m_GLSLIndex stays -1 and m_pError is set.
  UserShader(const char* vertex, const char* fragment) {
    asset.m_pName = "test";
    asset.m_Sources[2] = vertex;
    asset.m_Sources[3] = fragment;
    Shader_Load(&asset);
  }
};

// Linear search of the program's sampler table by name; -1 when no sampler has that name.
int Stage(const GLSLShader* s, const char* name) {
  for (int i = 0; i < s->m_NumSamplers; ++i)
    if (std::string(s->m_pSamplers[i].m_Name) == name) return s->m_pSamplers[i].m_Stage;
  return -1;
}

}  // namespace

class ShaderManager : public RenderTest {};

TEST_F(ShaderManager, SamplersGetStagesWithTheBaseTextureFirst) {
  UserShader three(kVertex, kThreeSamplers);
  ASSERT_GE(three.asset.m_GLSLIndex, 0);
  const GLSLShader* s = Shader_Get(three.asset.m_GLSLIndex);
  ASSERT_EQ(s->m_NumSamplers, 3);
  EXPECT_EQ(Stage(s, "kq_BaseTexture"), 0);
  EXPECT_EQ(Stage(s, "noise"), 1);
  EXPECT_EQ(Stage(s, "palette"), 2);
  EXPECT_EQ(three.asset.m_BaseTextureStage, 0);
  EXPECT_EQ(Shader_Get_Sampler_Index(&three.asset, "palette"), 2);

  UserShader noBase(kVertex, kNoBase);
  ASSERT_GE(noBase.asset.m_GLSLIndex, 0);
  EXPECT_EQ(Stage(Shader_Get(noBase.asset.m_GLSLIndex), "noise"), 0);
  EXPECT_EQ(noBase.asset.m_BaseTextureStage, -1);
}

TEST_F(ShaderManager, UniformArraysAreSizedAndCheckedAgainstTheirCapacity) {
  UserShader three(kVertex, kThreeSamplers);
  ASSERT_GE(three.asset.m_GLSLIndex, 0);
  // Array uniforms are looked up by the name of element 0; the handle indexes m_pUniforms.
  const int weights = Shader_Get_Uniform_Handle(&three.asset, "weights[0]");
  const int tint = Shader_Get_Uniform_Handle(&three.asset, "tint[0]");
  ASSERT_GE(weights, 0);
  ASSERT_GE(tint, 0);
  const ShaderUniform& w = Shader_Get(three.asset.m_GLSLIndex)->m_pUniforms[weights];
  EXPECT_EQ(w.m_Columns, 1);
  EXPECT_EQ(w.m_Rows, 1);
  EXPECT_EQ(w.m_ArraySize, 8);

  // No user shader in force: the setters refuse.
  const float values[14] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0};
  EXPECT_FALSE(Shader_Set_Uniform_FA(weights, 8, values));

  // Shader_Set followed by FlushShader puts the shader in force; the same upload then succeeds and
  // element 0 reads back 1.
  Shader_Set(&three.asset);
  FlushShader();
  EXPECT_TRUE(Shader_Set_Uniform_FA(weights, 8, values));
  GLfloat read[8] = {};
  const GLSLShader* s = Shader_Get(three.asset.m_GLSLIndex);
  glGetUniformfv(s->m_Program, w.m_Location, read);
  EXPECT_EQ(read[0], 1.0f);

  g_fSuppressErrors = true;
  // Ten values for an eight-element array still return true, but with errors suppressed the report
  // is kept as the last message.
  EXPECT_TRUE(Shader_Set_Uniform_FA(weights, 10, values));
  g_fSuppressErrors = false;
  EXPECT_STREQ(Error_LastMessage(), "shader_set_uniform_f_array: Array too large for shader");

  // Four values into vec3[2] upload two vectors; the second reads past the four given.
  EXPECT_TRUE(Shader_Set_Uniform_FA(tint, 4, values + 6));
  // From values + 6 the upload takes 7, 8, 9, 10, 0, 0: tint[0] is (7, 8, 9) and tint[1] is (10,
  // 0, 0).
  GLfloat second[3] = {};
  glGetUniformfv(s->m_Program, glGetUniformLocation(s->m_Program, "tint[1]"), second);
  EXPECT_EQ(second[0], 10.0f);
  EXPECT_EQ(second[1], 0.0f);

  // Handles below 0 or at m_NumUniforms, one past the last, are refused.
  EXPECT_FALSE(Shader_Set_Uniform_F(-1, 1, 1, 0, 0, 0));
  EXPECT_FALSE(Shader_Set_Uniform_F(s->m_NumUniforms, 1, 1, 0, 0, 0));
  // The selection is undone and flushed so the shader is not left in force.
  Shader_Set(nullptr);
  FlushShader();
}

TEST_F(ShaderManager, BuildFailuresReportTheLogAndAddNothing) {
  const int before = g_NumShaders;
  {
    ConsoleCapture console;
    char* error = nullptr;
    bool fragmentFailed = false;
    // Shader_Add returns -1 for the bad fragment text, sets fragmentFailed and hands back an
    // allocated log in error.
    EXPECT_EQ(Shader_Add(kVertex, "#version 120\nvoid main() { gl_FragColor = oops; }\n", &error, &fragmentFailed, 0,
                         nullptr),
              -1);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(fragmentFailed);
    // rfind at position 0 only matches a prefix: the console text must begin with the heading and
    // the log.
    EXPECT_EQ(console.Text().rfind(std::string("Error compiling shader:\n") + error + "\n", 0), 0u) << console.Text();
    MemoryManager::Free(error);
  }
  // An empty vertex text also fails, and the log and flag pointers may be null.
  EXPECT_EQ(Shader_Add("", kNoBase, nullptr, nullptr, 0, nullptr), -1);
  EXPECT_EQ(g_NumShaders, before);

  UserShader broken(kVertex, "#version 120\nvoid main() { gl_FragColor = oops; }\n");
  EXPECT_EQ(broken.asset.m_GLSLIndex, -1);
  EXPECT_NE(broken.asset.m_pError, nullptr);
}

TEST_F(ShaderManager, AUserShaderDrawsOnlyTheBatchesAfterItsSelection) {
  const char* const kYellow = "#version 120\nvoid main() { gl_FragColor = vec4(1.0, 1.0, 0.0, 1.0); }\n";
  UserShader yellow(kVertex, kYellow);
  ASSERT_GE(yellow.asset.m_GLSLIndex, 0);
  Graphics::Flush();
  // The red quad is batched before the selection and stays red; only the quad added after the
  // selection turns yellow.
  Graphics::DrawQuad(nullptr, 0, 0, 10, 10, 0, 0, 1, 1, RGBA(255, 0, 0, 255));
  Shader_Set(&yellow.asset);
  FlushShader();
  Graphics::DrawQuad(nullptr, 20, 0, 30, 10, 0, 0, 1, 1, RGBA(255, 0, 0, 255));
  Shader_Set(nullptr);
  FlushShader();
  EXPECT_EQ(ScreenPixel(5, 5), RGBA(255, 0, 0, 255));
  EXPECT_EQ(ScreenPixel(25, 5), RGBA(255, 255, 0, 255));
}

TEST_F(ShaderManager, ProgramsAreRebuiltAfterAContextLoss) {
  UserShader three(kVertex, kThreeSamplers);
  ASSERT_GE(three.asset.m_GLSLIndex, 0);
  InvalidateOGLResources();
  // After invalidation the program handle reads all ones until the resources are made again.
  EXPECT_EQ(Shader_Get(three.asset.m_GLSLIndex)->m_Program, 0xFFFFFFFFu);
  InitOGLResources();
  const GLSLShader* s = Shader_Get(three.asset.m_GLSLIndex);
  EXPECT_NE(s->m_Program, 0xFFFFFFFFu);
  EXPECT_EQ(s->m_NumSamplers, 3);
  // The built-in programs came back too: plain drawing still works.
  Graphics::DrawQuad(nullptr, 0, 0, 10, 10, 0, 0, 1, 1, RGBA(0, 255, 0, 255));
  Graphics::Flush();
  EXPECT_EQ(ScreenPixel(5, 5), RGBA(0, 255, 0, 255));
}

// The built-in programs are entered at window opening but compiled when a batch first draws with
// one: after a context loss none is built again until drawn with, and a draw builds only its own.
TEST_F(ShaderManager, BuiltInProgramsAreBuiltWhenFirstDrawnWith) {
  InvalidateOGLResources();
  InitOGLResources();
  const int families[] = {g_SVS_Shaders[0], g_SV_Shaders[0], g_SV_Shaders[1], g_SVN_Shaders[0], g_SVNLit_Shaders[0]};
  // Counts the families whose program is neither 0 nor all ones, which the test takes to mean
  // built.
  auto built = [&families] {
    int n = 0;
    for (int id : families) {
      const GLSLShader* s = Shader_Get(id);
      EXPECT_NE(s, nullptr);
      if (s != nullptr && s->m_Program != 0 && s->m_Program != 0xFFFFFFFFu) ++n;
    }
    return n;
  };
  EXPECT_EQ(built(), 0);
  Graphics::DrawQuad(nullptr, 0, 0, 10, 10, 0, 0, 1, 1, RGBA(0, 0, 255, 255));
  Graphics::Flush();
  EXPECT_EQ(ScreenPixel(5, 5), RGBA(0, 0, 255, 255));
  // One plain quad builds exactly one of the families, and the program of g_SV_Shaders[0] is no
  // longer all ones.
  EXPECT_EQ(built(), 1);
  EXPECT_NE(Shader_Get(g_SV_Shaders[0])->m_Program, 0xFFFFFFFFu);
}
