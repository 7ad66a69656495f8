// Drawing core: the CPU cost of 10,000 rotated, scaled texture-page quads and of 10,000 filled
// rectangles, from the drawer call to the batch's draw calls. The software rasteriser's work is
// waited for outside the timed region. Runs on SDL's offscreen driver.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "draw/Colour.h"
#include "draw/GraphicsState.h"
#include "draw/Primitives.h"
#include "draw/TextureDraw.h"
#include "draw/TextureTable.h"
#include "platform/GLContext.h"
#include "render/GL.h"
#include "render/Graphics.h"
#include "render/RenderStateManager.h"
#include "render/VertexBatch.h"
#include "render/ViewPresent.h"
#include "support/BenchDevice.h"

namespace {

// With range(1) set, the batch's submissions skip the GL draw call itself (the device reports no
// GL2 path), so the figure is the drawers' and the batch's own work.
template <typename Draw>
void Run(benchmark::State& state, Draw draw) {
  const int count = static_cast<int>(state.range(0));
  const bool gl = g_UsingGL2;
  g_UsingGL2 = gl && state.range(1) == 0;
  ViewPresent_BeginFrame(false, nullptr, 0.0f, 0.0f);
  uint64_t draws = 0;
  for (auto _ : state) {
    const uint64_t before = g_GLDrawCalls;
    g_numVertexBatches = 0;
    for (int i = 0; i < count; ++i) draw(i);
    Graphics::Flush();
    draws = g_GLDrawCalls - before;
    state.PauseTiming();
    glFinish();
    state.ResumeTiming();
  }
  g_UsingGL2 = gl;
  ViewPresent_EndFrame(false, g_DeviceWidth, g_DeviceHeight);
  state.counters["draw_calls"] = static_cast<double>(draws);
  state.counters["batches"] = static_cast<double>(g_numVertexBatches);
}

void BM_TextureDrawRotatedScaled(benchmark::State& state) {
  if (!Bench_OpenDrawDevice()) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  static uint8_t pixels[256 * 256 * 4];
  std::memset(pixels, 0xFF, sizeof pixels);
  const int slot = GR_Texture_Create_And_Fill(256, 256, pixels, sizeof pixels);
  QZTPageEntry entry{16, 16, 40, 48, 8, 8, 40, 48, 64, 64, static_cast<int16_t>(slot)};
  Run(state, [&entry](int i) {
    GR_Texture_Draw(&entry, 32, 32, static_cast<float>(i % 600), static_cast<float>((i / 600) * 20 % 460), 0.5f,
                    0.75f, static_cast<float>(i) * 0.01f, 0xFFFFFF, 1.0f);
  });
  GR_Texture_Free(slot);
}
BENCHMARK(BM_TextureDrawRotatedScaled)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMicrosecond);

void BM_FilledRectangles(benchmark::State& state) {
  if (!Bench_OpenDrawDevice()) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  QZKQL_draw_set_colour(0x40C0FF);
  Run(state, [](int i) {
    const auto x = static_cast<float>(i % 600), y = static_cast<float>((i / 600) * 20 % 460);
    QZKQL_draw_rectangle(x, y, x + 3, y + 3, false);
  });
}
BENCHMARK(BM_FilledRectangles)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMicrosecond);

}  // namespace
