// The in-process game world with drawing (see GameGLWorld.h).
#include "GameGLWorld.h"

#include <cstdio>

#include "core/MemoryManager.h"
#include "platform/GLContext.h"
#include "render/GL.h"
#include "render/Graphics.h"
#include "render/Matrix.h"
#include "render/RenderStateManager.h"
#include "render/RenderTarget.h"
#include "render/Shader.h"
#include "render/ViewPresent.h"
#include "run/Step.h"
#include "core/Console.h"

namespace {

// Whether a frame is open: Begin closes an open one before starting another, and GameGL_EndFrame
// does nothing without one, so frames never nest.
bool g_inFrame = false;
// The draw-call counter as it stood when the frame began; GameGL_EndFrame subtracts it so only
// this frame's calls are returned.
uint64_t g_callsAtBegin = 0;

// The context is made current before ViewPresent_BeginFrame issues GL calls, and the counter is
// read only after it, so the calls the begin makes itself are not counted.
void Begin(bool clear) {
  if (g_inFrame) GameGL_EndFrame();
  Platform_MakeGLContextCurrent();
  ViewPresent_BeginFrame(clear, nullptr, 0.0f, 0.0f);
  g_inFrame = true;
  g_callsAtBegin = g_GLDrawCalls;
}

}  // namespace

// The statics make only the first call do any work; every later call returns the same result and
// reason, and on success the reason stays "".
bool GameGL_Open(const char** why) {
  static bool tried = false, ok = false;
  static const char* reason = "";
  if (!tried) {
    tried = true;
    MemoryManager::Init();
    // The device's start-up lines are not what the tests look at.
    static DummyConsole quiet;
    // The previous console is put back at the end whether or not the window opened.
    tagIConsole* previous = dbg_csol;
    dbg_csol = &quiet;
    if (!Platform_CreateGLWindow("game tests", kGameGLWidth, kGameGLHeight, false)) {
      reason = "no OpenGL context could be made";
    } else {
      // The device and client sizes come from the drawable, which may differ from the size the
      // window was asked for.
      Platform_GetDrawableSize(&g_DeviceWidth, &g_DeviceHeight);
      g_ClientWidth = g_DeviceWidth;
      g_ClientHeight = g_DeviceHeight;
      g_ViewHasContext = true;
      // The result is true only when both the window and the device open.
      ok = Graphics::OpenWindow(nullptr, kGameGLWidth, kGameGLHeight, 0);
      if (!ok) reason = "the graphics device did not open";
      // The vertex buffer grows past its first power-of-two steps, as in any running game's first
      // frame, so draw-call counts are not split by its growth.
      Graphics::AllocVerts(ePrim_TriangleList, nullptr, kVertexFormat_PosColourTex, 1024);
      Graphics::FreeVerts(1024);
      Graphics::ResetVBuffers();
    }
    dbg_csol = previous;
  }
  // `why` may be null.
  if (why) *why = reason;
  return ok;
}

uint64_t GameGL_StepFrame() {
  // As the runner's view does, the window is cleared before the first frame only: each frame's copy
  // of the application surface covers all of it.
  static bool cleared = false;
  Begin(!cleared);
  cleared = true;
  DoAStep();
  return GameGL_EndFrame();
}

void GameGL_BeginFrame() {
  Begin(true);
  // States, shader and render target are reset so a test's draws do not inherit whatever the last
  // runner step left set.
  g_States.Reset();
  Shader_Set(nullptr);
  FlushShader();
  g_RenderTargetActive = 1;
  qzMatrix world, view, projection;
  world.SetIdentity();
  view.SetIdentity();
  // The view moves the origin to the top-left corner: x 0 becomes -683 and x 1366 becomes +683,
  // half the window either side; the negative height given to OrthoLH turns y downward.
  view.m[12] = -kGameGLWidth * 0.5f;
  view.m[13] = -kGameGLHeight * 0.5f;
  view.m[14] = 16000.0f;
  qzMatrix::OrthoLH(projection, static_cast<float>(kGameGLWidth), -static_cast<float>(kGameGLHeight), 1.0f, 32000.0f);
  Graphics::SetMatrices(world.m, view.m, projection.m);
  Graphics::SetViewPort(0, 0, kGameGLWidth, kGameGLHeight);
  // Only the colour is cleared, to opaque black.
  Graphics::Clear(GameGL_RGBA(0, 0, 0), 1.0f, 0, eClear_Colour);
}

uint64_t GameGL_EndFrame() {
  if (!g_inFrame) return 0;
  // The batch is flushed before counting, so batched draws are included in the count.
  Graphics::Flush();
  const uint64_t calls = g_GLDrawCalls - g_callsAtBegin;
  while (countRenderBufferStack() > 1) Graphics::RestoreRenderTarget();
  ViewPresent_EndFrame(false, g_DeviceWidth, g_DeviceHeight);
  g_inFrame = false;
  return calls;
}

std::vector<uint32_t> GameGL_Pixels(int x, int y, int w, int h) {
  // Every word keeps the fill value unless the grab succeeds at exactly the size asked.
  std::vector<uint32_t> out(static_cast<size_t>(w) * static_cast<size_t>(h), 0xDEADBEEFu);
  int rw = w, rh = h;
  // rw and rh go in as the size asked and come back as the size grabbed.
  uint32_t* pixels = Graphics::GrabScreenRect(0, 0, x, y, &rw, &rh);
  if (pixels != nullptr && rw == w && rh == h) out.assign(pixels, pixels + out.size());
  MemoryManager::Free(pixels);
  return out;
}

uint32_t GameGL_Pixel(int x, int y) { return GameGL_Pixels(x, y, 1, 1)[0]; }

bool GameGL_SaveImage(const char* path) {
  const std::vector<uint32_t> pixels = GameGL_Pixels(0, 0, kGameGLWidth, kGameGLHeight);
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", kGameGLWidth, kGameGLHeight);
  for (uint32_t c : pixels) {
    // The colour word is 0xAABBGGRR, so the low byte is red: GameGL_RGBA(255, 0, 0) = 0xFF0000FF
    // is written as the bytes 255, 0, 0, and alpha is dropped.
    const unsigned char rgb[3] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                                  static_cast<unsigned char>(c >> 16)};
    std::fwrite(rgb, 1, 3, f);
  }
  return std::fclose(f) == 0;
}

unsigned GameGL_Error() { return glGetError(); }
