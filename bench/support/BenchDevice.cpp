// The drawing benchmarks' device; see BenchDevice.h.
#include "support/BenchDevice.h"

#include <cstdlib>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "draw/GraphicsState.h"
#include "draw/Primitives.h"
#include "draw/TextureTable.h"
#include "platform/GLContext.h"
#include "platform/GLView.h"
#include "render/Graphics.h"
#include "render/RenderStateManager.h"
#include "render/ViewPresent.h"

bool Bench_OpenDrawDevice() {
  static bool opened = false;
  if (opened) return true;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  MemoryManager::Init();
  static DummyConsole quiet;
  dbg_csol = &quiet;
  if (!Platform_CreateGLWindow("bench", 640, 480, false)) return false;
  Platform_GetDrawableSize(&g_DeviceWidth, &g_DeviceHeight);
  if (!Graphics::OpenWindow(nullptr, 640, 480, 0)) return false;
  g_States.Reset();
  GR_Texture_Init();
  _CreateBlankTexture();
  INITIALIZE_Graphics_Draw();
  opened = true;
  return true;
}

bool Bench_BeginCPUDraws() {
  const bool saved = g_UsingGL2;
  g_UsingGL2 = false;
  GLView_BeginRender(false);
  GR_D3D_Set_View_Area(0, 0, 640, 480, 0);
  return saved;
}

void Bench_EndCPUDraws(bool saved) {
  GLView_EndRender(false);
  g_UsingGL2 = saved;
}
