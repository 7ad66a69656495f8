// The drawing benchmarks' device; see BenchDevice.h.
#include "support/BenchDevice.h"

#include <cstdlib>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "draw/GraphicsState.h"
#include "draw/Primitives.h"
#include "draw/TextureTable.h"
#include "platform/GLContext.h"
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
