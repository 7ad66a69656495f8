// Built-in shader programs and the per-submission shader block; see BuiltinShaders.h.
#include "render/BuiltinShaders.h"

#include <cstdio>
#include <cstring>

#include "core/MemoryManager.h"
#include "render/GL.h"
#include "render/Graphics.h"
#include "render/ShaderManager.h"
#include "render/VertexFormat.h"

// Each index is a variation: bit 0 fog, bit 1 alpha test. The lit table adds bits 2-3, giving
// MAX_VS_LIGHTS of 1, 2, 4 or 8. -1 means the program has not been entered yet.
int g_SVS_Shaders[4] = {-1, -1, -1, -1};
int g_SV_Shaders[4] = {-1, -1, -1, -1};
int g_SVN_Shaders[4] = {-1, -1, -1, -1};
int g_SVNLit_Shaders[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

bool g_FogState = false;
float g_FogStart = 0.0f, g_FogEnd = 1.0f;
float g_FogColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
bool g_AlphaTestEnable = false;
uint32_t g_AlphaRef = 0;
bool g_LightingEnable = false;
int g_MaxUsedLights = 0;

// GLSL 1.20 has no precision qualifiers, so LOWPREC and HIGHPREC are defined empty for shared text
// that uses them.
const char* const g_VertexPreamble = "#version 120\n#define LOWPREC \n";
const char* const g_PixelPreamble = "#version 120\n#define HIGHPREC \n#define LOWPREC \n";

// Fog is linear: (view z - start) * reciprocal range, clamped later in the pixel stage. Lighting
// sums directional and in-range point lights with the negated world normal, scales them by the
// vertex colour, adds ambient, clamps to 1 and keeps the vertex alpha. MAX_VS_LIGHTS falls back to
// 8 when no variation defines it.
const char* const g_CommonVertexText = R"(
#define MATRIX_VIEW 0
#define MATRIX_PROJECTION 1
#define MATRIX_WORLD 2
#define MATRIX_WORLD_VIEW 3
#define MATRIX_WORLD_VIEW_PROJECTION 4
#define MATRICES_MAX 5
#ifndef MAX_VS_LIGHTS
#define MAX_VS_LIGHTS 8
#endif
uniform mat4 kq_Matrices[MATRICES_MAX];
uniform bool kq_LightingEnabled;
uniform bool kq_VS_FogEnabled;
uniform float kq_FogStart;
uniform float kq_RcpFogRange;
struct LightEnv {
  vec4 ambientcol;
  vec4 m_dirLights_dir[MAX_VS_LIGHTS];
  vec4 m_dirLights_diffusecol[MAX_VS_LIGHTS];
  vec4 m_pointLights_posrange[MAX_VS_LIGHTS];
  vec4 m_pointLights_diffusecol[MAX_VS_LIGHTS];
};
uniform LightEnv u_LightEnv;
float CalcFogFactor(vec4 pos) {
#ifdef USE_FOG
  vec4 viewpos = kq_Matrices[MATRIX_WORLD_VIEW] * pos;
  return (viewpos.z - kq_FogStart) * kq_RcpFogRange;
#else
  return 0.0;
#endif
}
vec4 DoDirLight(vec3 normal, vec4 dir, vec4 colour) {
  return max(0.0, dot(normal, dir.xyz)) * colour;
}
vec4 DoPointLight(vec3 pos, vec3 normal, vec4 posrange, vec4 colour) {
  vec3 d = pos - posrange.xyz;
  float dist = length(d);
  vec3 dir = d / max(dist, 0.000001);
  float inside = dist < posrange.w ? 1.0 : 0.0;
  return max(0.0, dot(normal, dir)) * inside * colour;
}
vec4 DoLighting(vec4 vertexcolour, vec4 objectspacepos, vec3 objectspacenormal) {
  vec3 wsnormal = -normalize((kq_Matrices[MATRIX_WORLD] * vec4(objectspacenormal, 0.0)).xyz);
  vec3 wspos = (kq_Matrices[MATRIX_WORLD] * objectspacepos).xyz;
  vec4 accum = vec4(0.0);
  for (int i = 0; i < MAX_VS_LIGHTS; i++)
    accum += DoDirLight(wsnormal, u_LightEnv.m_dirLights_dir[i], u_LightEnv.m_dirLights_diffusecol[i]);
  for (int i = 0; i < MAX_VS_LIGHTS; i++)
    accum += DoPointLight(wspos, wsnormal, u_LightEnv.m_pointLights_posrange[i], u_LightEnv.m_pointLights_diffusecol[i]);
  accum *= vertexcolour;
  accum += u_LightEnv.ambientcol;
  accum = min(vec4(1.0), accum);
  accum.a = vertexcolour.a;
  return accum;
}
)";

// The alpha test discards a pixel whose alpha is at or below the reference. Fog blends toward the
// fog colour and keeps the alpha.
const char* const g_CommonPixelText = R"(
uniform sampler2D kq_BaseTexture;
uniform bool kq_PS_FogEnabled;
uniform vec4 kq_FogColour;
uniform bool kq_AlphaTestEnabled;
uniform float kq_AlphaRefValue;
void DoAlphaTest(vec4 colour) {
#ifdef USE_ALPHATEST
  if (colour.a <= kq_AlphaRefValue) discard;
#endif
}
vec4 DoFog(vec4 colour, float fogval) {
#ifdef USE_FOG
  return vec4(mix(colour.rgb, kq_FogColour.rgb, clamp(fogval, 0.0, 1.0)), colour.a);
#else
  return colour;
#endif
}
)";

namespace {

// Position and colour (format 16).
const char* const kSVS_Vertex = R"(
attribute vec3 in_Position;
attribute vec4 in_Colour;
varying vec4 v_vColour;
varying float v_fFog;
void main() {
  vec4 pos = vec4(in_Position, 1.0);
  gl_Position = kq_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;
  gl_PointSize = 1.0;
  v_vColour = in_Colour;
  v_fFog = CalcFogFactor(pos);
}
)";
const char* const kSVS_Pixel = R"(
varying vec4 v_vColour;
varying float v_fFog;
void main() {
  vec4 colour = v_vColour;
  DoAlphaTest(colour);
  gl_FragColor = DoFog(colour, v_fFog);
}
)";

// Position, colour and texture coordinate (format 24; also format 36 with lighting off).
const char* const kSV_Vertex = R"(
attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
varying float v_fFog;
void main() {
  vec4 pos = vec4(in_Position, 1.0);
  gl_Position = kq_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;
  gl_PointSize = 1.0;
  v_vColour = in_Colour;
  v_vTexcoord = in_TextureCoord;
  v_fFog = CalcFogFactor(pos);
}
)";
// The vertex colour is multiplied by the texture sample before the alpha test, so texture alpha
// counts toward the test.
const char* const kSV_Pixel = R"(
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
varying float v_fFog;
void main() {
  vec4 colour = v_vColour * texture2D(kq_BaseTexture, v_vTexcoord);
  DoAlphaTest(colour);
  gl_FragColor = DoFog(colour, v_fFog);
}
)";

// Format 36 with lighting on.
const char* const kSVNLit_Vertex = R"(
attribute vec3 in_Position;
attribute vec3 in_Normal;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
varying float v_fFog;
void main() {
  vec4 pos = vec4(in_Position, 1.0);
  gl_Position = kq_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;
  gl_PointSize = 1.0;
  v_vColour = DoLighting(in_Colour, pos, in_Normal);
  v_vTexcoord = in_TextureCoord;
  v_fFog = CalcFogFactor(pos);
}
)";

// Fixed lights.
constexpr int kMaxLights = 8;
// Per-light state for indices 0-7. Position w is 0 for a direction and 1 for a point; type 0 is
// directional and 1 is point.
float g_LightColour[kMaxLights][4];
float g_LightPosDir[kMaxLights][4];
float g_LightRange[kMaxLights];
int g_LightType[kMaxLights];
// Bit i set means light i is enabled.
uint32_t g_LightEnabledMask = 0;
float g_Ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
int g_NumDirLights = 0, g_NumPointLights = 0, g_HighestLight = -1;

// Light count m (0-8) -> variation bits v and lights uploaded.
constexpr int kLightVariation[9] = {0, 0, 1, 2, 2, 3, 3, 3, 3};
// Lights uploaded per kind for m enabled lights: the lit variation's MAX_VS_LIGHTS, rounded up to
// 1, 2, 4 or 8. Example: m = 3 gives variation bits 2, so 1 << 2 = 4 lights.
constexpr int kLightsUploaded[9] = {1, 1, 2, 4, 4, 8, 8, 8, 8};

// Attribute arrays the current shader block enabled.
GLint g_EnabledAttribs[32];
// Filled by EnableAttrib and emptied by EndShaderBlock, so each block disables exactly what it
// enabled.
int g_NumEnabledAttribs = 0;

// A location of -1 (an attribute the program lacks) is skipped, and so is any entry past 32.
void EnableAttrib(GLint location) {
  if (location < 0 || g_NumEnabledAttribs >= 32) return;
  glEnableVertexAttribArray(static_cast<GLuint>(location));
  g_EnabledAttribs[g_NumEnabledAttribs++] = location;
}

// Colours are 0xBBGGRR, so red is the low byte: 0x0000FF gives (1, 0, 0, 1).
void ColourFromBGR(uint32_t colour, float out[4]) {
  out[0] = static_cast<float>(colour & 0xFF) / 255.0f;
  out[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
  out[3] = 1.0f;
}

}  // namespace

// Source is preamble, then defines, then common text, then body. Lit programs take their light
// count from bits 2-3: variation 13 (binary 1101) defines USE_FOG and MAX_VS_LIGHTS 8. The text
// comes from the memory manager, and the caller frees it.
char* GenerateShaderVariation(int variation, const char* preamble, const char* common, const char* body, bool lit) {
  char defines[96];
  int n = 0;
  defines[0] = '\0';
  if (variation & 1) n += std::snprintf(defines + n, sizeof defines - n, "#define USE_FOG\n");
  if (variation & 2) n += std::snprintf(defines + n, sizeof defines - n, "#define USE_ALPHATEST\n");
  if (lit) std::snprintf(defines + n, sizeof defines - n, "#define MAX_VS_LIGHTS %d\n", 1 << ((variation >> 2) & 3));
  const size_t lp = std::strlen(preamble), ld = std::strlen(defines), lc = std::strlen(common), lb = std::strlen(body);
  auto* text = static_cast<char*>(MemoryManager::Alloc(lp + ld + lc + lb + 1, __FILE__, __LINE__, false));
  std::memcpy(text, preamble, lp);
  std::memcpy(text + lp, defines, ld);
  std::memcpy(text + lp + ld, common, lc);
  std::memcpy(text + lp + ld + lc, body, lb + 1);
  return text;
}

// A table whose first id is already set is left alone, so calling again after a window reopen
// enters nothing twice. Both sources are freed as soon as Shader_AddUnbuilt returns.
void InitShaderVariations(int* table, const char* vertexBody, const char* pixelBody, bool lit) {
  if (table[0] != -1) return;
  const int count = lit ? 16 : 4;
  for (int v = 0; v < count; ++v) {
    char* vs = GenerateShaderVariation(v, g_VertexPreamble, g_CommonVertexText, vertexBody, lit);
    char* ps = GenerateShaderVariation(v, g_PixelPreamble, g_CommonPixelText, pixelBody, lit);
    table[v] = Shader_AddUnbuilt(vs, ps);
    MemoryManager::Free(vs);
    MemoryManager::Free(ps);
  }
}

void InitVertexBuilderResources() {
  InitShaderVariations(g_SVS_Shaders, kSVS_Vertex, kSVS_Pixel, false);
  InitShaderVariations(g_SV_Shaders, kSV_Vertex, kSV_Pixel, false);
  // The unlit normal family uses the same bodies as the position-colour-texture family.
  InitShaderVariations(g_SVN_Shaders, kSV_Vertex, kSV_Pixel, false);
  InitShaderVariations(g_SVNLit_Shaders, kSVNLit_Vertex, kSV_Pixel, true);
}

// Only the ids are reset; the programs themselves are not deleted here.
void DeleteVertexBuilderResources() {
  for (int& id : g_SVS_Shaders) id = -1;
  for (int& id : g_SV_Shaders) id = -1;
  for (int& id : g_SVN_Shaders) id = -1;
  for (int& id : g_SVNLit_Shaders) id = -1;
}

void FreeVertexBuilderResources() {}

// All eMatrix_MAX matrices go up in one array upload, in the uniform's MATRIX_* order.
void SetTransformUniforms(GLSLShader* shader) {
  const GLint location = shader->m_Uniforms[eEU_Matrices];
  if (location != -1) glUniformMatrix4fv(location, eMatrix_MAX, GL_FALSE, &m_CurrentMatrix[0][0]);
}

void SetFogUniforms(GLSLShader* shader) {
  const GLint* u = shader->m_Uniforms;
  if (u[eEU_VSFogEnabled] != -1) glUniform1i(u[eEU_VSFogEnabled], g_FogState ? 1 : 0);
  if (u[eEU_PSFogEnabled] != -1) glUniform1i(u[eEU_PSFogEnabled], g_FogState ? 1 : 0);
  if (u[eEU_FogStart] != -1) glUniform1f(u[eEU_FogStart], g_FogStart);
  // Example: start 10 and end 110 give 0.01. An end at or before the start gives 1, which avoids a
  // division by zero.
  if (u[eEU_RcpFogRange] != -1)
    glUniform1f(u[eEU_RcpFogRange], g_FogEnd > g_FogStart ? 1.0f / (g_FogEnd - g_FogStart) : 1.0f);
  if (u[eEU_FogColour] != -1) glUniform4fv(u[eEU_FogColour], 1, g_FogColour);
}

void SetAlphaTestUniforms(GLSLShader* shader) {
  const GLint* u = shader->m_Uniforms;
  if (u[eEU_AlphaTestEnabled] != -1) glUniform1i(u[eEU_AlphaTestEnabled], g_AlphaTestEnable ? 1 : 0);
  // The 0-255 reference becomes 0-1, so 128 becomes about 0.502.
  if (u[eEU_AlphaRefValue] != -1) glUniform1f(u[eEU_AlphaRefValue], static_cast<float>(g_AlphaRef) / 255.0f);
}

// Enabled lights are packed in index order into a directional list and a point list. Up to n slots
// of each are uploaded, and empty ones are padded with a (0,1,0) vector and a zero colour so they
// add nothing. Example: three directional lights and one point light with n = 4 pad directional
// slot 3 and point slots 1-3.
void SetLightingUniforms(GLSLShader* shader, int n) {
  float dirDir[kMaxLights][4], dirColour[kMaxLights][4], pointPos[kMaxLights][4], pointColour[kMaxLights][4];
  int dirs = 0, points = 0;
  for (int i = 0; i < kMaxLights; ++i) {
    if ((g_LightEnabledMask & (1u << i)) == 0) continue;
    if (g_LightType[i] == 0 && dirs < kMaxLights) {
      std::memcpy(dirDir[dirs], g_LightPosDir[i], sizeof dirDir[0]);
      // A directional light's w carries its 1e6 range; DoDirLight reads only xyz.
      dirDir[dirs][3] = g_LightRange[i];
      std::memcpy(dirColour[dirs++], g_LightColour[i], sizeof dirColour[0]);
    } else if (g_LightType[i] == 1 && points < kMaxLights) {
      std::memcpy(pointPos[points], g_LightPosDir[i], sizeof pointPos[0]);
      pointPos[points][3] = g_LightRange[i];
      std::memcpy(pointColour[points++], g_LightColour[i], sizeof pointColour[0]);
    }
  }
  if (n > kMaxLights) n = kMaxLights;
  static const float kPadVector[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  static const float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int i = dirs; i < n; ++i) {
    std::memcpy(dirDir[i], kPadVector, sizeof kPadVector);
    std::memcpy(dirColour[i], kZero, sizeof kZero);
  }
  for (int i = points; i < n; ++i) {
    std::memcpy(pointPos[i], kPadVector, sizeof kPadVector);
    std::memcpy(pointColour[i], kZero, sizeof kZero);
  }
  const GLint* u = shader->m_Uniforms;
  if (u[eEU_LightAmbient] != -1) glUniform4fv(u[eEU_LightAmbient], 1, g_Ambient);
  if (u[eEU_LightDirDir] != -1) glUniform4fv(u[eEU_LightDirDir], n, &dirDir[0][0]);
  if (u[eEU_LightDirColour] != -1) glUniform4fv(u[eEU_LightDirColour], n, &dirColour[0][0]);
  if (u[eEU_LightPointPosRange] != -1) glUniform4fv(u[eEU_LightPointPosRange], n, &pointPos[0][0]);
  if (u[eEU_LightPointColour] != -1) glUniform4fv(u[eEU_LightPointColour], n, &pointColour[0][0]);
}

// Works out which attributes the layout has. Custom formats use their usage mask, the two small
// built-in formats are fixed, and any other id counts as position, normal, colour and texture.
GLSLShader* StartShaderBlock(int format) {
  g_NumEnabledAttribs = 0;
  bool hasPos = false, hasColour = false, hasTex = false, hasNormal = false;
  const VertexFormat* custom = nullptr;
  if (format & kCustomVertexFormatBit) {
    custom = GetVertexFormat(format);
    if (custom != nullptr) {
      hasPos = (custom->m_UsageMask & (1u << eVU_Position)) != 0;
      hasColour = (custom->m_UsageMask & (1u << eVU_Colour)) != 0;
      hasNormal = (custom->m_UsageMask & (1u << eVU_Normal)) != 0;
      hasTex = (custom->m_UsageMask & (1u << eVU_TexCoord)) != 0;
    }
  } else if (format == kVertexFormat_PosColour) {
    hasPos = hasColour = true;
  } else if (format == kVertexFormat_PosColourTex) {
    hasPos = hasColour = hasTex = true;
  } else {
    hasPos = hasColour = hasTex = hasNormal = true;
  }

  // A game shader takes priority. It is bound as is, with no built-in program choice and no matrix
  // upload here, though fog and alpha uniforms are still set if it declares them.
  GLSLShader* shader = g_ActiveUserShaderM != -1 ? Shader_Get(g_ActiveUserShaderM) : nullptr;
  bool lit = false;
  int lightsUploaded = 0;
  if (shader != nullptr) {
    BindShader(shader->m_Program);
  } else {
    const int variation = (g_FogState ? 1 : 0) + (g_AlphaTestEnable ? 2 : 0);
    int id;
    if (hasPos && hasColour && hasTex && hasNormal) {
      if (g_LightingEnable) {
        // Clamped to 0-8. Example: 5 lights map to variation bits 3, so the program is
        // g_SVNLit_Shaders[variation + 12] and 8 lights are uploaded.
        const int m = g_MaxUsedLights < 0 ? 0 : (g_MaxUsedLights > 8 ? 8 : g_MaxUsedLights);
        id = g_SVNLit_Shaders[variation + 4 * kLightVariation[m]];
        lightsUploaded = kLightsUploaded[m];
        lit = true;
      } else {
        id = g_SVN_Shaders[variation];
      }
    } else if (hasPos && hasColour && hasTex) {
      id = g_SV_Shaders[variation];
    } else if (hasPos && hasColour) {
      id = g_SVS_Shaders[variation];
    } else {
      // A layout without both position and colour has no built-in program, so nothing is drawn.
      return nullptr;
    }
    // A program that cannot be built gives null, and the submission draws nothing.
    shader = Shader_GetBuilt(id);
    if (shader == nullptr) return nullptr;
    BindShader(shader->m_Program);
    // Matrices are uploaded only when the matrix set has changed since this program last received
    // them.
    if (shader->m_MatrixSetID != g_MatrixSetID) {
      SetTransformUniforms(shader);
      shader->m_MatrixSetID = g_MatrixSetID;
    }
  }
  // Fog and alpha uniforms are sent only while the feature is on. The variation without the define
  // never reads them.
  if (g_FogState) SetFogUniforms(shader);
  if (g_AlphaTestEnable) SetAlphaTestUniforms(shader);
  if (lit) SetLightingUniforms(shader, lightsUploaded);

  // For custom formats, each shader attribute is enabled when some element has the same usage and
  // usage index. Without that usage information, the first min(attributes, elements) locations are
  // enabled in order. Either way the block returns before the fixed attributes are enabled.
  if (custom != nullptr && shader->m_NumAttribs > 0) {
    if (shader->m_pAttribUsage != nullptr && shader->m_pAttribUsageIndex != nullptr && custom->m_pNative != nullptr) {
      for (int a = 0; a < shader->m_NumAttribs; ++a) {
        if (shader->m_pAttribLocations[a] < 0) continue;
        for (int i = 0; i < custom->m_NumElements; ++i) {
          if (static_cast<uint32_t>(custom->m_pElements[i].m_Usage) == shader->m_pAttribUsage[a] &&
              custom->m_pNative[i].m_UsageIndex == shader->m_pAttribUsageIndex[a]) {
            EnableAttrib(shader->m_pAttribLocations[a]);
            break;
          }
        }
      }
    } else {
      const int n = shader->m_NumAttribs < custom->m_NumElements ? shader->m_NumAttribs : custom->m_NumElements;
      for (int i = 0; i < n; ++i) EnableAttrib(shader->m_pAttribLocations[i]);
    }
    return shader;
  }
  if (hasPos) EnableAttrib(shader->m_PositionAttrib);
  if (hasNormal) EnableAttrib(shader->m_NormalAttrib);
  if (hasColour) EnableAttrib(shader->m_ColourAttrib);
  if (hasTex) EnableAttrib(shader->m_TexCoordAttrib);
  return shader;
}

void EndShaderBlock() {
  // Must follow the StartShaderBlock of the same submission, since only the recorded locations are
  // disabled.
  for (int i = 0; i < g_NumEnabledAttribs; ++i) glDisableVertexAttribArray(static_cast<GLuint>(g_EnabledAttribs[i]));
  g_NumEnabledAttribs = 0;
}

void GR_3D_Set_Ambient(uint32_t colour) { ColourFromBGR(colour, g_Ambient); }

void GR_3D_Light_Define_Direction(int index, float dx, float dy, float dz, uint32_t colour) {
  // Only the low three bits are used, so index 9 sets light 1.
  const int i = index & 7;
  ColourFromBGR(colour, g_LightColour[i]);
  g_LightPosDir[i][0] = dx;
  g_LightPosDir[i][1] = dy;
  g_LightPosDir[i][2] = dz;
  g_LightPosDir[i][3] = 0.0f;
  g_LightRange[i] = 1000000.0f;
  g_LightType[i] = 0;
}

void GR_3D_Light_Define_Point(int index, float x, float y, float z, float range, uint32_t colour) {
  const int i = index & 7;
  ColourFromBGR(colour, g_LightColour[i]);
  g_LightPosDir[i][0] = x;
  g_LightPosDir[i][1] = y;
  g_LightPosDir[i][2] = z;
  g_LightPosDir[i][3] = 1.0f;
  // A range of zero or less becomes 0.001, so the point light reaches almost nothing.
  g_LightRange[i] = range > 0.0f ? range : 0.001f;
  g_LightType[i] = 1;
}

void GR_3D_Light_Enable(int index, bool enable) {
  const uint32_t bit = 1u << (index & 7);
  if (enable)
    g_LightEnabledMask |= bit;
  else
    g_LightEnabledMask &= ~bit;
  // Counts are rebuilt from the whole mask using each light's type at this call. Redefining an
  // enabled light's type is not counted until the next enable call.
  g_NumDirLights = g_NumPointLights = 0;
  g_HighestLight = -1;
  for (int i = 0; i < kMaxLights; ++i) {
    if ((g_LightEnabledMask & (1u << i)) == 0) continue;
    if (g_LightType[i] == 0)
      ++g_NumDirLights;
    else
      ++g_NumPointLights;
    g_HighestLight = i;
  }
  // Each lit program holds MAX_VS_LIGHTS of each kind, so the larger count decides which program
  // is used.
  g_MaxUsedLights = g_NumDirLights > g_NumPointLights ? g_NumDirLights : g_NumPointLights;
}

// These entries do nothing, because lights are read when each shader block starts.
void GR_3D_Light_Set_Ambient() {}
void GR_3D_Light_Update() {}
void GR_3D_Light_Process() {}
void GR_D3D_Lights_Resume() {}
