// Surfaces and cameras: the CPU cost of a surface round trip (set a 256 x 256 target, draw one
// quad into it, reset) and of building and applying a 2D camera (view, projection and room
// extents). The software rasteriser's work is waited for outside the timed region. Runs on SDL's
// offscreen driver.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "draw/Camera.h"
#include "draw/GraphicsState.h"
#include "draw/Primitives.h"
#include "draw/Surface.h"
#include "draw/TextureTable.h"
#include "platform/GLContext.h"
#include "render/GL.h"
#include "render/Graphics.h"
#include "render/RenderStateManager.h"
#include "render/ViewPresent.h"
#include "support/BenchDevice.h"

namespace {

void BM_SurfaceRoundTrip(benchmark::State& state) {
  if (!Bench_OpenDrawDevice()) {
    state.SkipWithError("no GL context");
    return;
  }
  ViewPresent_BeginFrame(false, nullptr, 0.0f, 0.0f);
  const int surface = GR_Surface_Create(256, 256, -1);
  for (auto _ : state) {
    QZKQL_surface_set_target(surface);
    GR_Draw_Rectangle_Ext(10.0f, 10.0f, 100.0f, 100.0f, 0xFFFFFFu, 0xFFFFFFu, 0xFFFFFFu, 0xFFFFFFu, false);
    QZKQL_surface_reset_target();
    state.PauseTiming();
    glFinish();
    state.ResumeTiming();
  }
  GR_Surface_Free(surface, false);
  ViewPresent_EndFrame(false, g_DeviceWidth, g_DeviceHeight);
}
BENCHMARK(BM_SurfaceRoundTrip);

void BM_Camera2DBuildAndApply(benchmark::State& state) {
  if (!Bench_OpenDrawDevice()) {
    state.SkipWithError("no GL context");
    return;
  }
  CCamera camera;
  camera.SetViewWidth(640.0f);
  camera.SetViewHeight(480.0f);
  float x = 0.0f;
  for (auto _ : state) {
    camera.SetViewX(x);
    x = x > 1000.0f ? 0.0f : x + 1.0f;
    camera.SetViewDirty(true);
    camera.ApplyMatrices();
    UpdateTransRoomExtents();
    benchmark::DoNotOptimize(g_transRoomExtents[0]);
  }
}
BENCHMARK(BM_Camera2DBuildAndApply);

}  // namespace
