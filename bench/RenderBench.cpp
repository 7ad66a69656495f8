// Rendering back end: the CPU cost of submitting textured quads through the vertex batch (vertex
// writes, batching and the draw calls). The software rasteriser's work is waited for outside the
// timed region, so the figure is the runner's own cost. Runs on SDL's offscreen driver.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "platform/GLContext.h"
#include "render/GL.h"
#include "render/Graphics.h"
#include "render/RenderStateManager.h"
#include "render/VertexBatch.h"
#include "render/ViewPresent.h"
#include "support/BenchDevice.h"

namespace {

struct V24 {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

void BM_SubmitTexturedQuads(benchmark::State& state) {
  if (!Bench_OpenDrawDevice()) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  const int quads = static_cast<int>(state.range(0));
  uint32_t pixels[16 * 16];
  std::memset(pixels, 0xFF, sizeof pixels);
  Texture* texture =
      Graphics::CreateTextureFromData(reinterpret_cast<const uint8_t*>(pixels), 16, 16, nullptr, eTexFormat_RGBA8);
  ViewPresent_BeginFrame(false, nullptr, 0.0f, 0.0f);
  uint64_t draws = 0;
  for (auto _ : state) {
    const uint64_t before = g_GLDrawCalls;
    for (int i = 0; i < quads; ++i) {
      auto* v = static_cast<V24*>(Graphics::AllocVerts(ePrim_TriangleList, texture, kVertexFormat_PosColourTex, 6));
      const float x = static_cast<float>(i % 600), y = static_cast<float>((i / 600) % 400);
      v[0] = {x, y, 0, 0xFFFFFFFFu, 0, 0};
      v[1] = {x + 1, y, 0, 0xFFFFFFFFu, 1, 0};
      v[2] = {x + 1, y + 1, 0, 0xFFFFFFFFu, 1, 1};
      v[3] = {x + 1, y + 1, 0, 0xFFFFFFFFu, 1, 1};
      v[4] = {x, y + 1, 0, 0xFFFFFFFFu, 0, 1};
      v[5] = {x, y, 0, 0xFFFFFFFFu, 0, 0};
    }
    Graphics::Flush();
    draws = g_GLDrawCalls - before;
    state.PauseTiming();
    glFinish();
    state.ResumeTiming();
  }
  ViewPresent_EndFrame(false, g_DeviceWidth, g_DeviceHeight);
  state.counters["draw_calls"] = static_cast<double>(draws);
  state.counters["buffer_bytes"] = static_cast<double>(g_sizeSrcVerts);
  Graphics::FreeTexture(texture);
}
BENCHMARK(BM_SubmitTexturedQuads)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
