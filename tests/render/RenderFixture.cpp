// Shared fixture of the rendering tests; see RenderFixture.h.
#include "RenderFixture.h"


#include "core/MemoryManager.h"
#include "platform/GLContext.h"
#include "render/Graphics.h"
#include "render/Matrix.h"
#include "render/RenderStateManager.h"
#include "render/RenderTarget.h"
#include "render/Shader.h"
#include "render/ViewPresent.h"

void RenderTest::SetUpTestSuite() {
  // Like the runner, a test program has one window and context for its whole run, whichever test
  // makes it first, and the device is opened over it once. Tests of the view and of the window may
  // have left the window at another size since.
  static void* opened = nullptr;  // the context the device was opened over
  MemoryManager::Init();
  // The runner's own start-up chatter is not what these tests look at.
  static DummyConsole quiet;
  tagIConsole* previous = dbg_csol;
  dbg_csol = &quiet;
  const bool made = Platform_CreateGLWindow("render tests", kWidth, kHeight, false);
  Platform_GetDrawableSize(&g_DeviceWidth, &g_DeviceHeight);
  g_ClientWidth = g_DeviceWidth;
  g_ClientHeight = g_DeviceHeight;
  if (made && opened == nullptr && Graphics::OpenWindow(nullptr, kWidth, kHeight, 0)) {
    // Grow the vertex buffer past its first few power-of-two steps, as any running game does in
    // its first frame, so batch counts below are not split by buffer growth.
    Graphics::AllocVerts(ePrim_TriangleList, nullptr, kVertexFormat_PosColourTex, 1024);
    Graphics::FreeVerts(1024);
    Graphics::ResetVBuffers();
    opened = Platform_GLContextHandle();
  }
  dbg_csol = previous;
  ASSERT_TRUE(made);
  ASSERT_NE(nullptr, opened) << "the device did not open";
  ASSERT_EQ(opened, Platform_GLContextHandle()) << "an earlier test destroyed the program's GL context";
}

void RenderTest::SetUp() {
  ASSERT_TRUE(Platform_HasGLContext());
  Platform_MakeGLContextCurrent();
  ViewPresent_BeginFrame(false, nullptr, 0.0f, 0.0f);
  g_States.Reset();
  Shader_Set(nullptr);
  FlushShader();
  g_RenderTargetActive = 1;
  Set2DView(kWidth, kHeight);
  Graphics::Clear(RGBA(0, 0, 0, 255), 1.0f, 0, eClear_Colour);
}

void RenderTest::TearDown() {
  Graphics::Flush();
  while (countRenderBufferStack() > 1) Graphics::RestoreRenderTarget();
  ViewPresent_EndFrame(false, g_DeviceWidth, g_DeviceHeight);
}

void RenderTest::Set2DView(int w, int h) {
  qzMatrix world, view, projection;
  world.SetIdentity();
  view.SetIdentity();
  view.m[12] = -w * 0.5f;
  view.m[13] = -h * 0.5f;
  view.m[14] = 16000.0f;
  qzMatrix::OrthoLH(projection, static_cast<float>(w), static_cast<float>(h) * -g_RenderTargetActive, 1.0f, 32000.0f);
  Graphics::SetMatrices(world.m, view.m, projection.m);
  Graphics::SetViewPort(0, 0, w, h);
}

uint32_t RenderTest::ScreenPixel(int x, int y) {
  int w = 1, h = 1;
  uint32_t* pixels = Graphics::GrabScreenRect(0, 0, x, y, &w, &h);
  const uint32_t value = pixels != nullptr ? pixels[0] : 0xDEADBEEFu;
  MemoryManager::Free(pixels);
  return value;
}
