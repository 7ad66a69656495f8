// The OpenGL view's frame bracket; see GLView.h.
#include "platform/GLView.h"

#include "platform/GLContext.h"
#include "render/GL.h"
#include "render/RenderTarget.h"

int g_DeviceWidth = 0;
int g_DeviceHeight = 0;
int g_ClientWidth = 0;
int g_ClientHeight = 0;

namespace {
bool g_RequiresClear = true;
}

void GLView_BeginRender() {
  if (!Platform_HasGLContext()) return;
  Platform_MakeGLContextCurrent();
  Platform_GetDrawableSize(&g_DeviceWidth, &g_DeviceHeight);
  g_ClientWidth = g_DeviceWidth;
  g_ClientHeight = g_DeviceHeight;
  GLErrorCheck("beginRender 1");
  pushRenderBufferStack();
  bindFBO(static_cast<int>(Platform_DefaultFramebuffer()), g_DeviceWidth, g_DeviceHeight);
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
  if (g_RequiresClear) {
    g_RequiresClear = false;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  glColorMask(mask[0], mask[1], mask[2], mask[3]);
  // Blending and depth testing stay as the render-state manager last applied them, so the
  // manager's record of the device remains true.
  glEnable(GL_SCISSOR_TEST);
}

void GLView_EndRender(bool flip) {
  if (!Platform_HasGLContext()) return;
  popRenderBufferStack();
  GLErrorCheck("endRender 1");
  bindFBO(static_cast<int>(Platform_DefaultFramebuffer()), -1, -1);
  GLErrorCheck("endRender 2");
  if (flip) {
    int w = 0, h = 0;
    Platform_GetDrawableSize(&w, &h);
    glViewport(0, 0, w, h);
    glScissor(0, 0, w, h);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
  }
  Platform_SwapGLWindow();
}

void GLUploadPVRTTexture(int, int, const void*) {}
