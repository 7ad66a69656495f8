// Render targets and the framebuffer binding stack; see RenderTarget.h.
#include "render/RenderTarget.h"

#include <cmath>

#include "core/Console.h"
#include "render/ViewPresent.h"
#include "render/GL.h"
#include "render/Graphics.h"
#include "render/RenderStateTranslation.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "render/Texture.h"
#include "render/TextureOpacity.h"

uint32_t g_CurrentFrameBuffer = 0;
int g_CurrFBOWidth = 0, g_CurrFBOHeight = 0;
int g_maxColAttachments = 1;
uint32_t g_defaultFramebuffer = 0xFFFFFFFFu;
int g_RenderTargetActive = 1;

// The last rectangle given to Graphics::SetViewPort (GraphicsDevice.cpp).
extern int g_ViewPortX, g_ViewPortY, g_ViewPortW, g_ViewPortH;

namespace {
RenderBufferStackEntry g_Stack[kRenderBufferStackSize];
int g_StackDepth = 0;
bool g_StackInitialised = false;
GLint g_DefaultDrawBuffer = GL_BACK;

void EnsureStack() {
  if (!g_StackInitialised) initRenderBufferStack();
}

// Opens the colour, depth and stencil write masks a clear obeys; puts them back when it ends.
class OpenWriteMasks {
 public:
  OpenWriteMasks() {
    glGetBooleanv(GL_COLOR_WRITEMASK, m_colour);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &m_depth);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &m_stencil);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
  }
  ~OpenWriteMasks() {
    glColorMask(m_colour[0], m_colour[1], m_colour[2], m_colour[3]);
    glDepthMask(m_depth);
    glStencilMask(static_cast<GLuint>(m_stencil));
  }
  OpenWriteMasks(const OpenWriteMasks&) = delete;
  OpenWriteMasks& operator=(const OpenWriteMasks&) = delete;

 private:
  GLboolean m_colour[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  GLboolean m_depth = GL_TRUE;
  GLint m_stencil = 0;
};

void DetachExtraAttachments(RenderBufferStackEntry& entry) {
  for (int i = 1; i < 4; ++i) {
    if (entry.m_Attachments[i] != 0) {
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
      entry.m_Attachments[i] = 0;
    }
  }
}

// The world-view-projection puts the corners of (0, 0)-(w, h) at depth z on the corners of a
// w x h viewport (y down) to within a thousandth of a pixel, inside the near and far planes.
bool MapsOntoViewport(float w, float h, float z) {
  const float* m = m_CurrentMatrix[eMatrix_WorldViewProjection];
  const float corners[4][2] = {{0.0f, 0.0f}, {w, 0.0f}, {w, h}, {0.0f, h}};
  const float ndc[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};
  const float toleranceX = 0.002f / w, toleranceY = 0.002f / h;
  for (int i = 0; i < 4; ++i) {
    const float x = corners[i][0], y = corners[i][1];
    const float cx = x * m[0] + y * m[4] + z * m[8] + m[12];
    const float cy = x * m[1] + y * m[5] + z * m[9] + m[13];
    const float cz = x * m[2] + y * m[6] + z * m[10] + m[14];
    const float cw = x * m[3] + y * m[7] + z * m[11] + m[15];
    if (!(cw > 0.0f) || !(std::fabs(cz) <= cw)) return false;
    if (!(std::fabs(cx / cw - ndc[i][0]) <= toleranceX) || !(std::fabs(cy / cw - ndc[i][1]) <= toleranceY)) return false;
  }
  return true;
}
}  // namespace

void DBG_BIND_FRAMEBUFFER_AT(uint32_t frameBuffer, const char* file, int line) {
  if (frameBuffer == 0xFFFFFFFFu) dbg_csol->Output("File: %s\n, Line: %d\n\n", file, line);
  glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
}

void initRenderBufferStack() {
  g_StackInitialised = true;
  g_StackDepth = 0;
  for (auto& entry : g_Stack) entry = {0, {0, 0, 0, 0}, -1, -1};
  g_Stack[0] = {0, {0, 0, 0, 0}, g_DeviceWidth, g_DeviceHeight};
  g_CurrFBOWidth = g_DeviceWidth;
  g_CurrFBOHeight = g_DeviceHeight;
  GLint count = 0;
  glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &count);
  g_maxColAttachments = glGetError() != GL_NO_ERROR || count < 1 ? 1 : (count > 4 ? 4 : count);
  glGetIntegerv(GL_DRAW_BUFFER, &g_DefaultDrawBuffer);
}

bool pushRenderBufferStack() {
  EnsureStack();
  GLErrorCheck("pushRenderBufferStack #1");
  if (g_StackDepth >= kRenderBufferStackSize - 1) return false;
  g_Stack[g_StackDepth + 1] = g_Stack[g_StackDepth];
  ++g_StackDepth;
  return true;
}

void popRenderBufferStack() {
  EnsureStack();
  if (g_StackDepth > 0) --g_StackDepth;
}

RenderBufferStackEntry topRenderBufferStack() {
  if (!g_StackInitialised || g_StackDepth == 0) return {0, {0, 0, 0, 0}, -1, -1};
  return g_Stack[g_StackDepth - 1];
}

int countRenderBufferStack() { return g_StackDepth; }

void _UpdateActiveDrawBuffers() {
  const RenderBufferStackEntry& top = g_Stack[g_StackDepth];
  if (top.m_FrameBuffer == 0) {
    glDrawBuffer(static_cast<GLenum>(g_DefaultDrawBuffer));
    return;
  }
  GLenum buffers[4];
  int n = 0;
  buffers[n++] = GL_COLOR_ATTACHMENT0;
  for (int i = 1; i < g_maxColAttachments; ++i)
    if (top.m_Attachments[i] != 0) buffers[n++] = GL_COLOR_ATTACHMENT0 + i;
  glDrawBuffers(n, buffers);
}

void bindFBO(int frameBuffer, int width, int height) {
  EnsureStack();
  RenderBufferStackEntry& top = g_Stack[g_StackDepth];
  DetachExtraAttachments(top);
  DBG_BIND_FRAMEBUFFER(static_cast<uint32_t>(frameBuffer));
  top.m_FrameBuffer = static_cast<uint32_t>(frameBuffer);
  top.m_Width = width;
  top.m_Height = height;
  g_CurrentFrameBuffer = static_cast<uint32_t>(frameBuffer);
  g_CurrFBOWidth = width;
  g_CurrFBOHeight = height;
  _UpdateActiveDrawBuffers();
}

namespace {

// Records that the target's framebuffer, which is bound, owes its depth and stencil buffers and
// their clear (to depth 1.0, stencil 0); false (nothing recorded) when no more can be held.
bool DeferDepthStencil(Texture* t);

// Makes the target's depth and stencil buffers and attaches them to its framebuffer, which is bound.
void AttachDepthStencil(Texture* t, int w, int h) {
  glGenRenderbuffers(1, &t->m_DepthBuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, t->m_DepthBuffer);
  if (g_SupportsPackedDepthStencil) {
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    if (g_SupportsDepthStencilAttachment) {
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t->m_DepthBuffer);
    } else {
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t->m_DepthBuffer);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t->m_DepthBuffer);
    }
  } else {
    glRenderbufferStorage(GL_RENDERBUFFER, g_Supports24BitDepth ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t->m_DepthBuffer);
    if (g_SupportsStencil8) {
      glGenRenderbuffers(1, &t->m_StencilBuffer);
      dbg_csol->Output("StencilID: %d\n", t->m_StencilBuffer);
      glBindRenderbuffer(GL_RENDERBUFFER, t->m_StencilBuffer);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, w, h);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t->m_StencilBuffer);
    }
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

}  // namespace

void _SetupRenderTargetFBO(Texture* t, int w, int h) {
  if (t == nullptr || !t->HasGPUCopy()) return;
  glBindTexture(GL_TEXTURE_2D, t->m_GLTexture);
  SetLastTextureDirty();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenFramebuffers(1, &t->m_FrameBuffer);
  GLErrorCheck("glGenFramebuffersOES");
  DBG_BIND_FRAMEBUFFER(t->m_FrameBuffer);
  GLErrorCheck("glBindFramebufferOES(1)");
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->m_GLTexture, 0);
  GLErrorCheck("glFramebufferTexture2DOES");
  // The depth and stencil buffers are made when a draw first needs them (AttachDepthStencil):
  // until then they would hold only what the clear below leaves, and a software renderer pays for
  // a framebuffer's depth buffer on every pixel drawn into it, tested or not.
  if ((t->m_Flags & (kTexFlag_WantsDepth | kTexFlag_WantsDepth2)) != 0 && !DeferDepthStencil(t))
    AttachDepthStencil(t, w, h);
  {
    // A new target starts transparent black with its depth at the far plane.
    const OpenWriteMasks masks;
    glViewport(0, 0, w, h);
    glScissor(0, 0, w, h);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
  }
  glViewport(g_ViewPortX, g_ViewPortY, g_ViewPortW, g_ViewPortH);
  glScissor(g_ViewPortX, g_ViewPortY, g_ViewPortW, g_ViewPortH);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE)
    dbg_csol->Output("CreateTexture(): Ooops frame buffer Kaput(1) 0x%04x (%d)\n", status, status);
  DBG_BIND_FRAMEBUFFER(g_CurrentFrameBuffer);
  GLErrorCheck("glBindFramebufferOES(2)");
}

int g_OwedDepthStencilClears = 0;

namespace {

// The framebuffers (GL names, 0 the window) owed a depth and stencil clear, and for each the target
// whose depth and stencil buffers are still to be made, or null.
constexpr int kOwedLimit = 8;
GLuint g_owedDepthStencil[kOwedLimit];
Texture* g_owedBuffers[kOwedLimit];

GLuint BoundDrawFramebuffer() {
  GLint name = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &name);
  return static_cast<GLuint>(name);
}

int OwedIndex(GLuint frameBuffer) {
  for (int i = 0; i < g_OwedDepthStencilClears; ++i)
    if (g_owedDepthStencil[i] == frameBuffer) return i;
  return -1;
}

void DropOwed(int index) {
  --g_OwedDepthStencilClears;
  g_owedDepthStencil[index] = g_owedDepthStencil[g_OwedDepthStencilClears];
  g_owedBuffers[index] = g_owedBuffers[g_OwedDepthStencilClears];
}

// Records a debt of the framebuffer; false (nothing recorded) when no more can be held.
bool AddOwed(GLuint frameBuffer, Texture* buffersOf) {
  if (g_OwedDepthStencilClears == kOwedLimit) return false;
  g_owedDepthStencil[g_OwedDepthStencilClears] = frameBuffer;
  g_owedBuffers[g_OwedDepthStencilClears++] = buffersOf;
  return true;
}

bool DeferDepthStencil(Texture* t) { return AddOwed(t->m_FrameBuffer, t); }

}  // namespace

bool OweDepthStencilClear() {
  const GLuint frameBuffer = BoundDrawFramebuffer();
  return OwedIndex(frameBuffer) >= 0 || AddOwed(frameBuffer, nullptr);
}

void PayOwedDepthStencilClear() {
  if (glIsEnabled(GL_DEPTH_TEST) || glIsEnabled(GL_STENCIL_TEST)) PayBoundDepthStencilClear();
}

void PayBoundDepthStencilClear() {
  const int index = OwedIndex(BoundDrawFramebuffer());
  if (index < 0) return;
  if (Texture* t = g_owedBuffers[index]) AttachDepthStencil(t, t->m_Width, t->m_Height);
  DropOwed(index);
  // The whole target, whatever the masks and scissor box; the clear values are the caller's again after.
  const OpenWriteMasks masks;
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  GLdouble depth = 1.0;
  GLint stencil = 0;
  glGetDoublev(GL_DEPTH_CLEAR_VALUE, &depth);
  glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &stencil);
  glDisable(GL_SCISSOR_TEST);
  glClearDepth(1.0);
  glClearStencil(0);
  glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glClearDepth(depth);
  glClearStencil(stencil);
  if (scissor) glEnable(GL_SCISSOR_TEST);
}

void ForgetDepthStencilClear(uint32_t frameBuffer) {
  const int index = OwedIndex(frameBuffer);
  if (index >= 0) DropOwed(index);
}

void ForgetDepthStencilTarget(const Texture* t) {
  for (int i = g_OwedDepthStencilClears - 1; i >= 0; --i)
    if (g_owedBuffers[i] == t) DropOwed(i);
}

namespace {

bool g_windowClearHeld = false;
uint32_t g_heldClearColour = 0;

// Clears the held clear's buffers of the whole window in plain GL, the masks and scissor test it
// opens put back after: the runner's cached render states neither change nor go stale, as they
// would through Graphics::Clear in the middle of the presentation's states.
void ClearHeld(GLbitfield buffers) {
  g_windowClearHeld = false;
  const OpenWriteMasks masks;
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  glDisable(GL_SCISSOR_TEST);
  const uint32_t c = g_heldClearColour;
  glClearColor(static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
               static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>(c >> 24) / 255.0f);
  glClearDepth(1.0);
  glClearStencil(0);
  if ((buffers & GL_DEPTH_BUFFER_BIT) != 0 && OweDepthStencilClear())
    buffers &= ~static_cast<GLbitfield>(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  if (buffers != 0) glClear(buffers);
  if (scissor) glEnable(GL_SCISSOR_TEST);
}

}  // namespace

void HoldWindowClear(uint32_t colour) {
  Graphics::Flush();
  g_windowClearHeld = true;
  g_heldClearColour = colour;
}

void RunHeldWindowClear() {
  if (g_windowClearHeld) ClearHeld(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

bool CopyTargetToWindow(Texture* source, int w, int h, float z) {
  if (!g_GraphicsInitialised || source == nullptr || !source->HasFrameBuffer()) return false;
  if (w <= 0 || h <= 0 || w > source->m_Width || h > source->m_Height) return false;
  // The window is bound and its viewport, which the scissor box follows, covers all of it.
  if (g_RenderTargetActive != 1 || g_CurrentFrameBuffer != 0 || w != g_DeviceWidth || h != g_DeviceHeight) return false;
  if (g_ViewPortX != 0 || g_ViewPortY != 0 || g_ViewPortW != w || g_ViewPortH != h) return false;
  // A frame whose last draws went through a user shader, reset after them, would still have that
  // shader in force here and be drawn by a full-window shader pass; the copy needs no draw, so the
  // pending return is made now.
  if (!ApplyPendingShaderReset()) return false;
  // The quad would be drawn with the device's states once the pending ones are flushed.
  Graphics::Flush();
  if (DeviceRenderState(eRS_AlphaBlendEnable) != 0 || DeviceRenderState(eRS_AlphaTestEnable) != 0 ||
      DeviceRenderState(eRS_FogEnable) != 0 || DeviceRenderState(eRS_ZEnable) != 0 ||
      DeviceRenderState(eRS_StencilEnable) != 0 || DeviceRenderState(eRS_CullMode) != eCull_None ||
      (DeviceRenderState(eRS_ColourWriteEnable) & 0xFu) != 0xFu)
    return false;
  if (!MapsOntoViewport(static_cast<float>(w), static_cast<float>(h), z)) return false;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, source->m_FrameBuffer);
  // A blit obeys the scissor test (kept on while drawing); its box is the whole window here.
  glDisable(GL_SCISSOR_TEST);
  // A target holds its top row first, the window its bottom row.
  glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glEnable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // The copy wrote every colour channel of every pixel: only depth and stencil are left to clear.
  // Cleared after it, they start the drawing that follows instead of a pass of their own before it.
  if (g_windowClearHeld) ClearHeld(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  return true;
}

bool isTextureBoundAsRenderTarget(const Texture* t) {
  if (t == nullptr || !t->HasFrameBuffer() || !g_StackInitialised) return false;
  const RenderBufferStackEntry& top = g_Stack[g_StackDepth];
  if (t->m_FrameBuffer == top.m_FrameBuffer) return true;
  for (int i = 1; i < 4; ++i)
    if (top.m_Attachments[i] != 0 && top.m_Attachments[i] == t->m_GLTexture) return true;
  return false;
}

bool isSurfaceBoundAsTexture(int frameBuffer) {
  for (int s = 0; s < kMaxTextureStages; ++s) {
    const Texture* t = GetStageTexture(s);
    if (t != nullptr && t->m_FrameBuffer == static_cast<uint32_t>(frameBuffer)) return true;
  }
  return false;
}

namespace Graphics {

bool SaveRenderTarget() { return pushRenderBufferStack(); }

bool SetRenderTarget(int index, Texture* texture) {
  EnsureStack();
  Flush();
  if (index < 0 || index >= g_maxColAttachments || texture == nullptr) return false;
  if (!texture->HasGPUCopy()) _CreateTexture(texture, true, eMip_Never);
  // Drawing into the texture may lower its alpha.
  TextureOpacity_Forget(texture);
  if (index == 0) {
    if (texture->HasFrameBuffer()) {
      bindFBO(static_cast<int>(texture->m_FrameBuffer), texture->m_Width, texture->m_Height);
      g_RenderTargetActive = -1;
    }
    return true;
  }
  RenderBufferStackEntry& top = g_Stack[g_StackDepth];
  if (top.m_FrameBuffer != 0 && top.m_FrameBuffer != g_defaultFramebuffer) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + index, GL_TEXTURE_2D, texture->m_GLTexture, 0);
    top.m_Attachments[index] = texture->m_GLTexture;
    _UpdateActiveDrawBuffers();
  }
  return true;
}

bool RestoreRenderTarget() {
  EnsureStack();
  GLErrorCheck("RestoreRenderTarget #1");
  Flush();
  if (g_StackDepth == 0) return false;
  DetachExtraAttachments(g_Stack[g_StackDepth]);
  const RenderBufferStackEntry& below = g_Stack[g_StackDepth - 1];
  DBG_BIND_FRAMEBUFFER(below.m_FrameBuffer);
  g_CurrentFrameBuffer = below.m_FrameBuffer;
  g_CurrFBOWidth = below.m_Width;
  g_CurrFBOHeight = below.m_Height;
  --g_StackDepth;
  _UpdateActiveDrawBuffers();
  GLErrorCheck("RestoreRenderTarget #2");
  if (g_StackDepth <= 1) g_RenderTargetActive = 1;
  return true;
}

}  // namespace Graphics
