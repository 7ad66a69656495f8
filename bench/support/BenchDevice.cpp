// The drawing benchmarks' device; see BenchDevice.h.
#include "support/BenchDevice.h"

#include <cstdlib>

#include "core/CallBridge.h"
#include "core/Console.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/QZRValue.h"
#include "draw/GraphicsState.h"
#include "draw/Primitives.h"
#include "draw/TextureTable.h"
#include "platform/GLContext.h"
#include "platform/GLView.h"
#include "render/Graphics.h"
#include "render/RenderStateManager.h"
#include "render/ViewPresent.h"

// The device is made at most once; a failure leaves opened false, so a later call tries again.
bool Bench_OpenDrawDevice() {
  static bool opened = false;
  if (opened) return true;
  // An overwrite flag of 0 keeps a driver already chosen in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  MemoryManager::Init();
  static DummyConsole quiet;
  // Static, so the console the runner writes to lives for the program.
  dbg_csol = &quiet;
  if (!Platform_CreateGLWindow("bench", 640, 480, false)) return false;
  // The drawable's size is read into the device size before the graphics window is opened.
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
  // The previous value is returned so that Bench_EndCPUDraws can put it back after the frame.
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

void Bench_MeasureDrawSprite(benchmark::State& state, int sprite) {
  int id = -1;
  Code_Function_Find("draw_sprite", &id);
  // The sprite, frame 0 and x, y; only x and y change per draw, e.g. draw 650 at (50, 20).
  QZRValue args[4] = {QZRValue(static_cast<double>(sprite)), QZRValue(0.0), QZRValue(0.0), QZRValue(0.0)};
  // The legacy call takes an array of pointers to the arguments.
  QZRValue* argp[4] = {&args[0], &args[1], &args[2], &args[3]};
  QZRValue result;
  Bench_MeasureCPUDraws(state, [&](int i) {
    args[2].val = i % 600;
    args[3].val = (i / 600) * 20 % 460;
    QZKQL_CallLegacyFunction(nullptr, nullptr, result, 4, id, argp);
  });
}
