// The GL half of the platform view's frame bracket; see ViewPresent.h.
#include "render/ViewPresent.h"

#include <cstring>
#include <vector>

#include "render/GL.h"
#include "render/OpenGLUtility.h"
#include "render/RenderTarget.h"
#include "render/TextureDecoders.h"

int g_DeviceWidth = 0;
int g_DeviceHeight = 0;
int g_ClientWidth = 0;
int g_ClientHeight = 0;
bool g_ViewHasContext = false;
double g_DisplayRefresh = 60.0;
int g_SyncInterval = 0;
bool g_Visible = true;
void (*g_pShellGraphicsReset)() = nullptr;

namespace {
void ClearColourAndDepth() {
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

const char* GLText(GLenum name) {
  const GLubyte* text = glGetString(name);
  return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}
}  // namespace

void ViewPresent_BeginFrame(bool clear, const _tTexture* splash, float viewWidth, float viewHeight) {
  GLErrorCheck("beginRender 1");
  pushRenderBufferStack();
  // The view's primary render target binds nothing: the frame is drawn into the window's buffer.
  GLErrorCheck("beginRender 2");
  glViewport(0, 0, g_DeviceWidth, g_DeviceHeight);
  glScissor(0, 0, g_DeviceWidth, g_DeviceHeight);
  glDepthMask(GL_TRUE);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClearDepth(1.0);
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (clear) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (splash != nullptr) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    QZOpenGLUtility::RenderFullScreenProportional(splash, viewWidth, viewHeight);
  }
  glColorMask(mask[0], mask[1], mask[2], mask[3]);
  glEnable(GL_SCISSOR_TEST);
}

void ViewPresent_EndFrame(bool flip, int backingWidth, int backingHeight) {
  popRenderBufferStack();
  GLErrorCheck("endRender 1");
  // Back to the window's framebuffer (and its back buffer) with no extra attachments.
  bindFBO(0, -1, -1);
  GLErrorCheck("endRender 2");
  if (flip) {
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glViewport(0, 0, backingWidth, backingHeight);
    glScissor(0, 0, backingWidth, backingHeight);
    glDisable(GL_SCISSOR_TEST);
    // Only the clear values are set; nothing is cleared here.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
  }
  glFinish();
}

void ViewPresent_ClearWindow() { ClearColourAndDepth(); }

void ViewPresent_Finish() { glFinish(); }

const char* ViewPresent_GLVendor() { return GLText(GL_VENDOR); }
const char* ViewPresent_GLRenderer() { return GLText(GL_RENDERER); }
const char* ViewPresent_GLVersion() { return GLText(GL_VERSION); }

void GLUploadPVRTTexture(int, int, const void* bytes) {
  const uint8_t* s = static_cast<const uint8_t*>(bytes);
  auto word = [s](int at) {
    uint32_t v;
    memcpy(&v, s + at, 4);
    return v;
  };
  constexpr uint32_t kTagPVR = 0x21525650;  // "PVR!"
  if (word(44) != kTagPVR) return;
  // The texture loader has checked that the size is sane and the data lies inside the page.
  const int width = static_cast<int>(word(8)), height = static_cast<int>(word(4));
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  PVRTDecompressPVRTC(s + word(0), word(24) == 2, width, height, rgba.data());
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}
