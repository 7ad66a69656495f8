// The OpenGL device layer: opening the device and reading its capabilities, GL-side resources
// across context loss, scene begin and end, the viewport, the five current matrices, clearing and
// pixel transfers. See Graphics.h.
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "data/DS_Map.h"
#include "render/BuiltinShaders.h"
#include "render/GL.h"
#include "render/Graphics.h"
#include "render/ImageDecoders.h"
#include "render/Matrix.h"
#include "render/RenderStateManager.h"
#include "render/RenderStateTranslation.h"
#include "render/RenderTarget.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "render/TextureOpacity.h"
#include "render/VertexBatch.h"
#include "render/ViewPresent.h"

// Set by OpenWindow. Until then SceneBegin, SetMatrix, SetMatrices and Clear return at once, and
// TakeError reports no error.
bool g_GraphicsInitialised = false;
bool g_UsingGL2 = true;
// Kept at 2048 until GetOpenGLInfo reads a positive GL_MAX_TEXTURE_SIZE.
int MAX_TEXTURE_SIZE = 2048;
bool g_SupportsNPOT = true, g_Supports24BitDepth = true, g_SupportsPackedDepthStencil = true,
     g_SupportsDepthStencilAttachment = true, g_SupportsStencil8 = false, g_SupportsLODRange = true,
     g_SupportsLODBias = true, g_SupportsAnisotropy = false, g_SupportsVBOs = true;
int g_MaxAnisotropy = 1;
int32_t g_MatrixSetID = 0;
// All five matrices start as identity, so the two products already agree with their factors before
// any SetMatrix call: identity times identity is identity.
float m_CurrentMatrix[eMatrix_MAX][16] = {
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
bool g_fFlip = false;
int g_Sync = 1;
bool g_InterpolatePixels = false;
bool g_KeepAspectRatio = false;
bool g_bManualClear = false;
int g_ClearCount = 0;
uint64_t g_GLDrawCalls = 0;
// The viewport as last given to SetViewPort, in window coordinates before any flip. Clear compares
// it with the framebuffer size, and SurfaceCopy puts it back afterwards.
int g_ViewPortX = 0, g_ViewPortY = 0, g_ViewPortW = 0, g_ViewPortH = 0;

namespace {
// Stops scenes from nesting: a SceneBegin while a scene is open does nothing, and so does a
// SceneEnd while none is open.
bool g_InScene = false;
int g_SceneCount = 0;
int g_FrameParity = 0;
// Stays 1.0 unless the version string contains one of the three ES texts GetOpenGLInfo looks for.
int g_GLVersionMajor = 1, g_GLVersionMinor = 0;
// A copy of GL's shading-language text, cut to 63 characters by snprintf.
char g_GLSLVersion[64];
uint32_t g_LastClearColour = 0;

// Treats one row of m_CurrentMatrix as a qzMatrix, so the products are written in place into the
// shared array.
qzMatrix& M(int which) { return *reinterpret_cast<qzMatrix*>(m_CurrentMatrix[which]); }

// With row vectors, WorldView = World x View and WorldViewProjection = WorldView x Projection.
// WorldView must be updated first because the second product reads it. A projection-only change
// passes false, since WorldView does not depend on the projection.
void RecomputeProducts(bool worldView) {
  if (worldView) qzMatrix::Multiply(M(eMatrix_WorldView), M(eMatrix_World), M(eMatrix_View));
  qzMatrix::Multiply(M(eMatrix_WorldViewProjection), M(eMatrix_WorldView), M(eMatrix_Projection));
}

// Uploads all five matrices, 80 floats, as one array to the active user shader when shaders are in
// use. It then bumps g_MatrixSetID so that other shaders see they are out of date.
void MatricesChanged() {
  if (g_UsingGL2 && g_ActiveUserShader != nullptr)
    Shader_Set_Uniform_Matrix_N(g_ActiveUserShader->m_hMatrices, eMatrix_MAX, &m_CurrentMatrix[0][0]);
  ++g_MatrixSetID;
}

// Takes one pending GL error and prints it through a format holding one %X-style slot for the
// code. Returns true when an error was pending.
bool ReadError(const char* format) {
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) return false;
  dbg_csol->Output(format, error);
  return true;
}

// A new block of w x h RGBA pixels read from the bound framebuffer; rows as GL returns them.
uint32_t* ReadPixels(int x, int y, int w, int h) {
  // Sizes of zero or less are refused before allocating, so the byte count w * h * 4 is always
  // positive.
  if (w <= 0 || h <= 0) return nullptr;
  auto* pixels = static_cast<uint32_t*>(
      MemoryManager::Alloc(static_cast<size_t>(w) * h * 4, __FILE__, __LINE__, false));
  // Rows of RGBA bytes are 4w long, always a multiple of 4, so GL adds no row padding and the
  // block is exactly w * h * 4 bytes.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  return pixels;
}

// Swaps rows in pairs from the outside in. For h = 5 it swaps rows 0 and 4, then 1 and 3, and row
// 2 stays. For h of 0 or 1 it does nothing.
void FlipRows(uint32_t* pixels, int w, int h) {
  for (int top = 0, bottom = h - 1; top < bottom; ++top, --bottom)
    for (int x = 0; x < w; ++x) std::swap(pixels[top * w + x], pixels[bottom * w + x]);
}
}  // namespace

// Takes one pending GL error and prints it with the label. Returns whether there was one.
bool GLErrorCheck(const char* label) {
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) return false;
  dbg_csol->Output("OpenGL Error Check: %s: 0x%04X\n", label, error);
  return true;
}

void GLError(const char* label) {
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) dbg_csol->Output("OpenGL Error: %s  -  0x%04X\n", label, error);
}

// A plain substring search of the extension list. A null list or null name gives false.
bool HasExtension(const char* list, const char* name) {
  return list != nullptr && name != nullptr && std::strstr(list, name) != nullptr;
}

// Compares major first, then minor. With 2.0 stored, (1,1) and (2,0) give true and (2,1) gives
// false.
bool CheckGLVersion(int major, int minor) {
  return g_GLVersionMajor > major || (g_GLVersionMajor == major && g_GLVersionMinor >= minor);
}

// Logs the version and vendor texts, then reads the texture size limit, the GLSL version and the
// extension list. The capability flags are only ever set to true here, so a flag the context does
// not confirm keeps its start value.
void GetOpenGLInfo() {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
  dbg_csol->Output("OpenGL: version string %s\n", version != nullptr ? version : "");
  dbg_csol->Output("OpenGL: vendor string %s\n", vendor != nullptr ? vendor : "");
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  // A failed query leaves maxSize at 0, so the previous limit stands.
  if (maxSize > 0) MAX_TEXTURE_SIZE = maxSize;
  if (g_UsingGL2) {
    const char* glsl = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    if (glsl != nullptr) {
      std::snprintf(g_GLSLVersion, sizeof g_GLSLVersion, "%s", glsl);
      dbg_csol->Output("OpenGL GLSL: version string %s\n", g_GLSLVersion);
    } else {
      g_GLSLVersion[0] = '\0';
      dbg_csol->Output("Error finding GLSL version, using 0\n");
    }
  }
  if (version != nullptr) {
    // The texts are checked in turn, so when several match, the last one tested wins.
    if (std::strstr(version, "OpenGL ES-CM 1.1")) g_GLVersionMajor = 1, g_GLVersionMinor = 1;
    if (std::strstr(version, "OpenGL ES 2.0")) g_GLVersionMajor = 2, g_GLVersionMinor = 0;
    if (std::strstr(version, "OpenGL ES 3.2")) g_GLVersionMajor = 3, g_GLVersionMinor = 2;
  }
  if (CheckGLVersion(1, 1)) {
    g_SupportsVBOs = true;
    dbg_csol->Output("OpenGL: VBOs supported\n");
  }
  if (CheckGLVersion(2, 0)) {
    g_SupportsNPOT = true;
    dbg_csol->Output("OpenGL: Non-power-of-two textures supported\n");
  }
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (HasExtension(extensions, "GL_OES_depth24")) {
    g_Supports24BitDepth = true;
    dbg_csol->Output("OpenGL: 24bit depth supported\n");
  }
  if (HasExtension(extensions, "GL_OES_packed_depth_stencil")) {
    g_SupportsPackedDepthStencil = true;
    dbg_csol->Output("OpenGL: packed 24bit depth/8bit stencil supported\n");
  }
  if (HasExtension(extensions, "GL_OES_stencil8")) {
    g_SupportsStencil8 = true;
    dbg_csol->Output("OpenGL: seperate 8bit stencil supported\n");
  }
  if (HasExtension(extensions, "GL_EXT_texture_filter_anisotropic")) {
    // Clears any older error, so the check after glTexParameterf sees only the probe's result.
    glGetError();
    GLuint probe = 0;
    // Sets the maximum anisotropy on a throwaway texture. An error means the extension cannot be
    // used, and the support flag stays as it was.
    glGenTextures(1, &probe);
    glBindTexture(GL_TEXTURE_2D, probe);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
    if (glGetError() == GL_NO_ERROR) {
      g_SupportsAnisotropy = true;
      GLfloat maxAniso = 1.0f;
      glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAniso);
      // Truncated to int: 16.0 gives 16.
      g_MaxAnisotropy = static_cast<int>(maxAniso);
      dbg_csol->Output("Anisotropic filtering supported, max aniso %d\n", g_MaxAnisotropy);
    }
    // The binding was changed outside the texture code, so SetLastTextureDirty is called before
    // the probe is deleted, as Surface_SetRect also does after its own bind.
    glBindTexture(GL_TEXTURE_2D, 0);
    SetLastTextureDirty();
    glDeleteTextures(1, &probe);
  }
  if (HasExtension(extensions, "GL_OES_texture_npot")) {
    g_SupportsNPOT = true;
    dbg_csol->Output("OpenGL: Non-power-of-two textures supported (through extension)\n");
  }
}

void AddGraphicsInfo(CDS_Map* map) {
  if (map == nullptr) return;
  // The texts as GL gives them: a missing one (no context, or an unknown name) is an empty text
  // rather than a number, so that readers of the map always find a string under these keys.
  static const struct {
    const char* key;
    GLenum name;
  } kStrings[] = {{"GL_VERSION", GL_VERSION},
                  {"GL_VENDOR", GL_VENDOR},
                  {"GL_RENDERER", GL_RENDERER},
                  {"GL_EXTENSIONS", GL_EXTENSIONS},
                  {"GL_SHADING_LANGUAGE_VERSION", GL_SHADING_LANGUAGE_VERSION}};
  for (const auto& entry : kStrings) {
    const char* text = reinterpret_cast<const char*>(glGetString(entry.name));
    map->Add(entry.key, 0.0, text != nullptr ? text : "");
  }
  // A failed query writes nothing, leaving the 0 it starts from; pending GL errors are left for
  // whoever checks them.
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  // For example, a context that gives no value leaves 0, and 1024 is reported.
  if (maxSize <= 0) maxSize = 1024;
  map->Add("GL_MAX_TEXTURE_SIZE", static_cast<double>(maxSize), nullptr);
}

// Textures, the shader manager and the vertex builder get their resources first. Shaders still
// pending are built last, once those exist.
void InitOGLResources() {
  InitTextureResources();
  InitShaderManagerResources();
  InitVertexBuilderResources();
  Shader_BuildPending();
}

// Frees the GL-side resources in the reverse of InitOGLResources' order, then drops every
// texture's GPU copy. The force flag also drops resident ones, and g_bForceSurfaceFlush is raised
// only around the flush so that render targets go too; later ordinary flushes keep them.
void InvalidateOGLResources() {
  FreeVertexBuilderResources();
  FreeShaderManagerResources();
  FreeTextureResources();
  g_bForceSurfaceFlush = true;
  Graphics::TextureFlush(true);
  g_bForceSurfaceFlush = false;
}

// Deletes the vertex-builder and shader-manager resources only. FINALIZE_Graphics_Display runs
// InvalidateOGLResources first, so textures are dealt with there.
void DeleteOGLResources() {
  DeleteVertexBuilderResources();
  DeleteShaderManagerResources();
}

GraphicsFrameHooks g_GraphicsFrameHooks;
int g_DisplayWidth = 0, g_DisplayHeight = 0;
int Graphics_DisplayWidth() { return g_DisplayWidth; }
int Graphics_DisplayHeight() { return g_DisplayHeight; }

void FINALIZE_Graphics_Display() {
  InvalidateOGLResources();
  DeleteOGLResources();
}

namespace Graphics {

// The view, width and height are not read. Fixed GL state is set first, then capabilities are
// read, then options are taken. GL-side resources are created only on the GL2 path. Always returns
// true.
bool OpenWindow(void*, int, int, int options) {
  // The platform view made the context and measured the drawable (g_DeviceWidth, g_DeviceHeight)
  // before the device opens.
  g_GraphicsInitialised = true;
  glDepthRange(0.0, 1.0);
  GLErrorCheck("GLError  #1");
  // Scissor stays on for the device's life; SetViewPort keeps the scissor box equal to the
  // viewport, so drawing is clipped to it.
  glEnable(GL_SCISSOR_TEST);
  GLErrorCheck("GLError  #2");
  glDisable(GL_BLEND);
  GLErrorCheck("GLError  #3");
  glDisable(GL_CULL_FACE);
  GLErrorCheck("GLError  #4");
  glDisable(GL_STENCIL_TEST);
  GLErrorCheck("GLError  #5");
  glDisable(GL_DITHER);
  GLErrorCheck("GLError  #6");
  // LEQUAL lets a second draw at the same depth pass.
  glDepthFunc(GL_LEQUAL);
  GLErrorCheck("GLError  #7");
  GetOpenGLInfo();
  GLErrorCheck("GLError  #13");
  // For example, options 0x18 turn both on, and 0x8 only interpolation.
  g_InterpolatePixels = (options & 0x8) != 0;
  g_KeepAspectRatio = (options & 0x10) != 0;
  if (g_UsingGL2) InitOGLResources();
  GLErrorCheck("GLError  #14");
  return true;
}

// Starts the current framebuffer size at the drawable's, so Clear's whole-target test has a size
// to compare against before any render target is set.
void Init() {
  if (g_GraphicsFrameHooks.init != nullptr) g_GraphicsFrameHooks.init();
  g_CurrFBOWidth = g_DeviceWidth;
  g_CurrFBOHeight = g_DeviceHeight;
}

// Calls the shell's reset hook when one is set; always reports success.
bool GraphicsReset() {
  if (g_pShellGraphicsReset != nullptr) g_pShellGraphicsReset();
  return true;
}
bool ShadersSupported() { return g_UsingGL2; }

// Ignored before the device opens or while a scene is already open. The beginFrame hook runs after
// the scene is marked open. The texture state is invalidated so that bindings are not trusted
// across frames. Flip sets g_fFlip again.
void SceneBegin() {
  if (g_InScene || !g_GraphicsInitialised) return;
  ++g_SceneCount;
  g_FrameParity ^= 1;
  g_InScene = true;
  if (g_GraphicsFrameHooks.beginFrame != nullptr) g_GraphicsFrameHooks.beginFrame();
  g_fFlip = false;
  _InvalidateTextureState();
}

// The endFrame hook runs before the final Flush. ResetVBuffers then drops the emptied batch, and
// texture unit 0 is made active on both the GL side and the texture side. Before initialisation,
// only the scene flag is cleared.
void SceneEnd() {
  if (!g_InScene) return;
  if (g_GraphicsFrameHooks.endFrame != nullptr) g_GraphicsFrameHooks.endFrame();
  if (g_GraphicsInitialised) {
    Flush();
    ResetVBuffers();
    if (g_UsingGL2) glActiveTexture(GL_TEXTURE0);
    // Keep the texture code's idea of the active unit in step with GL's.
    UpdateCurrentTextureSettings(0);
  }
  g_InScene = false;
}

bool Flip() {
  g_fFlip = true;
  return true;
}

bool CheckDoFrameFirst() { return false; }

// glGetError gives and clears one error flag per call.
uint32_t TakeError() { return g_GraphicsInitialised ? glGetError() : GL_NO_ERROR; }

// The flush happens before the stored values change.
void SetViewPort(int x, int y, int w, int h) {
  // Vertices already batched belong to the old viewport.
  Flush();
  g_ViewPortX = x;
  g_ViewPortY = y;
  g_ViewPortW = w;
  g_ViewPortH = h;
  // Only g_RenderTargetActive == 1 flips y. For example, device height 600 with y 100 and h 200
  // gives GL y = 600 - 100 - 200 = 300. SurfaceCopy sets -1 to avoid the flip.
  if (g_RenderTargetActive == 1) y = g_DeviceHeight - y - h;
  glEnable(GL_SCISSOR_TEST);
  glViewport(x, y, w, h);
  glScissor(x, y, w, h);
}

void GetMatrix(eMatrix which, float* out) {
  // The unsigned cast also rejects negative values. An out-of-range which leaves out untouched.
  if (static_cast<unsigned>(which) < eMatrix_MAX) std::memcpy(out, m_CurrentMatrix[which], sizeof(float) * 16);
}

// Flushes first so that batched vertices are drawn with the old matrices.
void SetMatrix(eMatrix which, const float* m) {
  if (!g_GraphicsInitialised || static_cast<unsigned>(which) >= eMatrix_MAX) return;
  Flush();
  std::memcpy(m_CurrentMatrix[which], m, sizeof(float) * 16);
  // A projection change keeps WorldView and recomputes only WorldViewProjection. The cull mode is
  // reapplied on projection changes only.
  if (which == eMatrix_Projection) {
    RecomputeProducts(false);
    ReapplyCullMode();
  } else {
    RecomputeProducts(true);
  }
  MatricesChanged();
}

// A null pointer keeps that matrix. For example, passing only a projection recomputes just
// WorldViewProjection and reapplies the cull mode, like SetMatrix(eMatrix_Projection).
void SetMatrices(const float* world, const float* view, const float* projection) {
  if (!g_GraphicsInitialised) return;
  Flush();
  if (view != nullptr) std::memcpy(m_CurrentMatrix[eMatrix_View], view, sizeof(float) * 16);
  if (projection != nullptr) std::memcpy(m_CurrentMatrix[eMatrix_Projection], projection, sizeof(float) * 16);
  if (world != nullptr) std::memcpy(m_CurrentMatrix[eMatrix_World], world, sizeof(float) * 16);
  RecomputeProducts(world != nullptr || view != nullptr);
  if (projection != nullptr) ReapplyCullMode();
  MatricesChanged();
}

void Clear(uint32_t colour, float depth, int stencil, eClearFlags flags) {
  // Empty flags, or a call before the device opens, return before g_ClearCount is counted.
  if (flags == 0 || !g_GraphicsInitialised) return;
  Flush();
  // Manual path: a quad covering clip space from -1 to 1 is drawn with identity matrices and no
  // user shader, so it fills the viewport with the vertex colour at the given depth. Matrices,
  // render states and the pending shader are saved first and restored afterwards.
  if (g_bManualClear) {
    float saved[3][16];
    GetMatrix(eMatrix_World, saved[0]);
    GetMatrix(eMatrix_View, saved[1]);
    GetMatrix(eMatrix_Projection, saved[2]);
    g_States.SaveStates();
    // The pending shader is saved rather than the active one, so a choice not yet applied survives
    // the clear.
    Shader* userShader = g_NextActiveUserShader;
    Shader_Set(nullptr);
    FlushShader();
    g_States.SetRenderState(eRS_ZEnable, 0);
    g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
    g_States.SetRenderState(eRS_AlphaTestEnable, 0);
    g_States.SetRenderState(eRS_Lighting, 0);
    g_States.SetRenderState(eRS_CullMode, 0);
    // 15 writes all four colour channels, and 0 writes none, so a depth-only manual clear leaves
    // colour alone.
    g_States.SetRenderState(eRS_ColourWriteEnable, (flags & eClear_Colour) ? 15 : 0);
    g_States.SetRenderState(eRS_ZWriteEnable, (flags & eClear_DepthStencil) ? 1 : 0);
    qzMatrix identity;
    identity.SetIdentity();
    SetMatrices(identity.m, identity.m, identity.m);
    struct V16 {
      float x, y, z;
      uint32_t colour;
    };
    // Strip order (-1,-1), (-1,1), (1,-1), (1,1) gives two triangles covering the whole square.
    auto* v = static_cast<V16*>(AllocVerts(ePrim_TriangleStrip, nullptr, kVertexFormat_PosColour, 4));
    v[0] = {-1.0f, -1.0f, depth, colour};
    v[1] = {-1.0f, 1.0f, depth, colour};
    v[2] = {1.0f, -1.0f, depth, colour};
    v[3] = {1.0f, 1.0f, depth, colour};
    // The quad is drawn while the overriding states are still in force, before RestoreStates.
    Flush();
    g_States.RestoreStates();
    SetMatrices(saved[0], saved[1], saved[2]);
    Shader_Set(userShader);
    FlushShader();
  } else {
    // glClear obeys the colour, depth and stencil write masks, so they are fully opened for the
    // clear. g_States.Flush applies them to GL before glClear runs.
    g_States.SaveStates();
    g_States.SetRenderState(eRS_ColourWriteEnable, 15);
    g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
    g_States.SetRenderState(eRS_StencilWriteMask, 0xFFFFFFFFu);
    g_States.SetRenderState(eRS_ZWriteEnable, 1);
    g_States.Flush();
    GLbitfield mask = 0;
    if (flags & eClear_Colour) {
      g_LastClearColour = colour;
      // Red is in the low byte and alpha in the top byte. For example, 0xFF0000FF clears to red 1,
      // green 0, blue 0, alpha 1.
      glClearColor(static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                   static_cast<float>((colour >> 16) & 0xFF) / 255.0f, static_cast<float>(colour >> 24) / 255.0f);
      mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & eClear_DepthStencil) {
      // An owed clear to stencil 0 must not land after this one.
      if (stencil != 0) PayBoundDepthStencilClear();
      glClearDepth(1.0);
      glClearStencil(stencil);
      mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    }
    // The viewport is at the origin and matches the framebuffer either way round; for example, a
    // 720x1280 viewport on a 1280x720 target counts as whole.
    const bool whole = g_ViewPortX == 0 && g_ViewPortY == 0 &&
                       ((g_ViewPortW == g_CurrFBOWidth && g_ViewPortH == g_CurrFBOHeight) ||
                        (g_ViewPortW == g_CurrFBOHeight && g_ViewPortH == g_CurrFBOWidth));
    if (whole) {
      // When OweDepthStencilClear reports true for a stencil-0 clear, the depth and stencil bits
      // are dropped. A mask left at 0 skips glClear.
      if ((flags & eClear_DepthStencil) && stencil == 0 && OweDepthStencilClear())
        mask &= ~static_cast<GLbitfield>(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      // A whole-target clear turns scissor off so that nothing clips it. A partial clear keeps the
      // scissor box that SetViewPort set, so glClear only touches the viewport.
      glDisable(GL_SCISSOR_TEST);
      if (mask != 0) glClear(mask);
      glEnable(GL_SCISSOR_TEST);
    } else {
      glClear(mask);
    }
    g_States.RestoreStates();
  }
  ++g_ClearCount;
}

// false gives an interval of 0.
void SetVSync(bool sync) { g_Sync = sync ? 1 : 0; }
int FogType() { return 1; }

// The first two arguments are not read, and *w and *h are read but not changed. y is converted
// from top-down to GL's bottom-up: with height 600, y 0 and h 100, GL row 500 is read. The rows
// are then flipped so the first row is the top one.
uint32_t* GrabScreenRect(int, int, int x, int y, int* w, int* h) {
  Flush();
  uint32_t* pixels = ReadPixels(x, g_DeviceHeight - y - *h, *w, *h);
  if (pixels != nullptr) FlipRows(pixels, *w, *h);
  return pixels;
}

// Without a framebuffer, the pixels come from CPU-side data when the texture is scaled or has no
// GPU copy. Pixels outside the texture are skipped. When no CPU data is available, the GPU copy is
// read through a temporary framebuffer, in GL's row order.
uint32_t* Texture_GrabRect(Texture* t, int x, int y, int w, int h) {
  if (t == nullptr || w <= 0 || h <= 0) return nullptr;
  if (!t->HasFrameBuffer() && (g_TextureScale != 1 || !t->HasGPUCopy())) {
    bool fromPng = false, fromQoif = false;
    const uint8_t* source = _GetCPUSideTextureData(t, fromPng, fromQoif);
    if (source != nullptr) {
      auto* pixels = static_cast<uint32_t*>(
          MemoryManager::Alloc(static_cast<size_t>(w) * h * 4, __FILE__, __LINE__, true));
      for (int row = 0; row < h; ++row) {
        if (y + row < 0 || y + row >= t->m_Height) continue;
        for (int col = 0; col < w; ++col) {
          if (x + col < 0 || x + col >= t->m_Width) continue;
          // For example, width 64, x 2, y 3 gives the first pixel at byte (3 * 64 + 2) * 4 = 776.
          std::memcpy(&pixels[row * w + col], source + (static_cast<size_t>(y + row) * t->m_Width + x + col) * 4, 4);
        }
      }
      // The decoded source is released according to where _GetCPUSideTextureData reported it came
      // from.
      if (fromPng) FreePNGFile();
      if (fromQoif) FreeQOIFFile(const_cast<uint8_t*>(source));
      return pixels;
    }
  }
  if (!t->HasGPUCopy()) return nullptr;
  Flush();
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  DBG_BIND_FRAMEBUFFER(fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->m_GLTexture, 0);
  uint32_t* pixels = nullptr;
  if (!ReadError("OpenGL Error: glFramebufferTexture2DOES(2): 0x%04X\n")) {
    pixels = ReadPixels(x, y, w, h);
    if (ReadError("OpenGL Error: glReadPixels(2): 0x%04X\n")) {
      MemoryManager::Free(pixels);
      pixels = nullptr;
    }
  }
  glDeleteFramebuffers(1, &fbo);
  // Rebinds the current framebuffer so that drawing goes on to the active target.
  DBG_BIND_FRAMEBUFFER(g_CurrentFrameBuffer);
  GLErrorCheck("glBindFramebufferOES(1)");
  return pixels;
}

uint32_t* Surface_GrabRect(Texture* t, int x, int y, int w, int h) {
  if (t == nullptr || !t->HasFrameBuffer()) return nullptr;
  Flush();
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  DBG_BIND_FRAMEBUFFER(t->m_FrameBuffer);
  if (ReadError("OpenGL Error: glBindFramebufferOES(1): 0x%04X\n")) return nullptr;
  uint32_t* pixels = ReadPixels(x, y, w, h);
  DBG_BIND_FRAMEBUFFER(g_CurrentFrameBuffer);
  // The || stops at the first error found. In either case the block is freed and null is returned.
  if (ReadError("OpenGL Error: glReadPixels: 0x%04X\n") || ReadError("OpenGL Error: glBindFramebufferOES(2): 0x%04X\n")) {
    MemoryManager::Free(pixels);
    return nullptr;
  }
  return pixels;
}

void Surface_SetRect(const void* pixels, Texture* t, int x, int y, int w, int h) {
  if (t == nullptr || pixels == nullptr || !t->HasGPUCopy()) return;
  Flush();
  const int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
  // Clips the rectangle to the texture. For example, x = -3 with w = 10 on a 64-wide texture gives
  // columns 0 to 7.
  const int x1 = x + w > t->m_Width ? t->m_Width : x + w, y1 = y + h > t->m_Height ? t->m_Height : y + h;
  if (x1 <= x0 || y1 <= y0) return;
  TextureOpacity_Forget(t);  // the pixels written may be less than opaque
  glBindTexture(GL_TEXTURE_2D, t->m_GLTexture);
  SetLastTextureDirty();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  const auto* source = static_cast<const uint8_t*>(pixels);
  // A rectangle wholly inside the texture goes up in one call.
  if (x0 == x && y0 == y && x1 == x + w && y1 == y + h) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, source);
    return;
  }
  // A clipped rectangle goes up row by row. Each source row is w pixels wide and starts (x0 - x)
  // pixels in; with x = -3 that is 3 pixels.
  for (int row = y0; row < y1; ++row)
    glTexSubImage2D(GL_TEXTURE_2D, 0, x0, row, x1 - x0, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                    source + (static_cast<size_t>(row - y) * w + (x0 - x)) * 4);
}

void DrawQuad(Texture* t, float left, float top, float right, float bottom, float uMin, float vMin, float uMax,
              float vMax, uint32_t colour) {
  struct V24 {
    float x, y, z;
    uint32_t colour;
    float u, v;
  };
  // Two triangles: top-left, top-right, bottom-right, then bottom-right, bottom-left, top-left,
  // all at z 0.
  auto* v = static_cast<V24*>(AllocVerts(ePrim_TriangleList, t, kVertexFormat_PosColourTex, 6));
  v[0] = {left, top, 0.0f, colour, uMin, vMin};
  v[1] = {right, top, 0.0f, colour, uMax, vMin};
  v[2] = {right, bottom, 0.0f, colour, uMax, vMax};
  v[3] = {right, bottom, 0.0f, colour, uMax, vMax};
  v[4] = {left, bottom, 0.0f, colour, uMin, vMax};
  v[5] = {left, top, 0.0f, colour, uMin, vMin};
}

// Draws a rectangle of src into dest's framebuffer as a textured quad. The ortho projection spans
// dest's size, and the view shifts by half of it, so quad coordinates are dest pixels.
// g_RenderTargetActive is -1 during the draw and is restored afterwards.
void SurfaceCopy(Texture* dest, int dx, int dy, Texture* src, int sx, int sy, int w, int h) {
  if (dest == nullptr || src == nullptr || !dest->HasFrameBuffer() || src->m_Width <= 0 || src->m_Height <= 0) return;
  Flush();
  float saved[3][16];
  GetMatrix(eMatrix_World, saved[0]);
  GetMatrix(eMatrix_View, saved[1]);
  GetMatrix(eMatrix_Projection, saved[2]);
  DBG_BIND_FRAMEBUFFER(dest->m_FrameBuffer);
  const int orientation = g_RenderTargetActive;
  g_RenderTargetActive = -1;
  qzMatrix world, view, projection;
  world.SetIdentity();
  view.SetIdentity();
  view.m[12] = -static_cast<float>(dest->m_Width) * 0.5f;
  view.m[13] = -static_cast<float>(dest->m_Height) * 0.5f;
  // z 16000 places the quad inside the 1 to 32000 depth range of the projection.
  view.m[14] = 16000.0f;
  qzMatrix::OrthoLH(projection, static_cast<float>(dest->m_Width), static_cast<float>(dest->m_Height), 1.0f, 32000.0f);
  SetMatrices(world.m, view.m, projection.m);
  glViewport(0, 0, dest->m_Width, dest->m_Height);
  glScissor(0, 0, dest->m_Width, dest->m_Height);
  const float fw = static_cast<float>(src->m_Width), fh = static_cast<float>(src->m_Height);
  // UVs are the source rectangle over the source size. For example, a 256-wide source with sx 64
  // and w 128 gives u from 0.25 to 0.75.
  DrawQuad(src, static_cast<float>(dx), static_cast<float>(dy), static_cast<float>(dx + w), static_cast<float>(dy + h),
           sx / fw, sy / fh, (sx + w) / fw, (sy + h) / fh, 0xFFFFFFFFu);
  Flush();
  g_RenderTargetActive = orientation;
  SetMatrices(saved[0], saved[1], saved[2]);
  // SetViewPort puts back the viewport and scissor, with the flip of the restored orientation.
  SetViewPort(g_ViewPortX, g_ViewPortY, g_ViewPortW, g_ViewPortH);
  DBG_BIND_FRAMEBUFFER(g_CurrentFrameBuffer);
}

}  // namespace Graphics
