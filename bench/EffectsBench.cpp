// Layer effects: the CPU cost of a full-screen filter pass over a 1366 x 768 surface (the shader
// pass into a pooled scratch surface and the copy back) beside a plain surface-to-surface copy of
// the same size, and of stepping the effects of 100 effect layers. The software rasteriser's work
// is waited for outside the timed region. Runs on SDL's offscreen driver.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/Error.h"
#include "core/RValue.h"
#include "core/WorldConstants.h"
#include "draw/Surface.h"
#include "effects/EffectInstance.h"
#include "effects/EffectsManager.h"
#include "effects/FilterHost.h"
#include "render/GL.h"
#include "render/Graphics.h"
#include "render/Shader.h"
#include "render/ViewPresent.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "run/DrawWorldHooks.h"
#include "support/BenchDevice.h"
#include "support/TestShaders.h"

namespace {

constexpr int kW = 1366, kH = 768;

const char kInvert[] = R"(#version 120
varying vec2 v_vTexcoord;
uniform sampler2D kq_BaseTexture;
uniform vec2 kq_pSurfaceDimensions;
void main() {
  vec4 c = texture2D(kq_BaseTexture, v_vTexcoord);
  gl_FragColor = vec4(vec3(1.0) - c.rgb, c.a) + step(1.0e9, kq_pSurfaceDimensions.x) * c;
}
)";

Shader* InvertShader() {
  static Shader* shader = testshaders::AddPassThroughShader("bench_invert_shader", kInvert);
  return shader;
}

void BM_FullScreenFilterPass(benchmark::State& state) {
  if (!Bench_OpenDrawDevice() || InvertShader() == nullptr || InvertShader()->m_pError != nullptr) {
    state.SkipWithError("no GL context or shader");
    return;
  }
  DrawWorld_Install();
  ViewPresent_BeginFrame(false, nullptr, 0.0f, 0.0f);
  const int target = GR_Surface_Create(kW, kH, -1);
  auto* host = new FilterHost(InvertShader(), nullptr);
  Current_Event_Type = ev_draw;
  Current_Event_Number = ev_draw_normal;
  QZKQL_surface_set_target(target);
  for (auto _ : state) {
    host->LayerEnd(0);
    state.PauseTiming();
    glFinish();
    state.ResumeTiming();
  }
  QZKQL_surface_reset_target();
  Current_Event_Type = -1;
  g_EffectsManager.Clean();
  GR_Surface_Free(target, false);
  ViewPresent_EndFrame(false, g_DeviceWidth, g_DeviceHeight);
}
BENCHMARK(BM_FullScreenFilterPass);

void BM_SurfaceCopy(benchmark::State& state) {
  if (!Bench_OpenDrawDevice()) {
    state.SkipWithError("no GL context");
    return;
  }
  ViewPresent_BeginFrame(false, nullptr, 0.0f, 0.0f);
  const int source = GR_Surface_Create(kW, kH, -1);
  const int target = GR_Surface_Create(kW, kH, -1);
  for (auto _ : state) {
    QZKQL_surface_set_target(target);
    GR_Surface_Draw(source, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    Graphics::Flush();
    QZKQL_surface_reset_target();
    state.PauseTiming();
    glFinish();
    state.ResumeTiming();
  }
  GR_Surface_Free(source, false);
  GR_Surface_Free(target, false);
  ViewPresent_EndFrame(false, g_DeviceWidth, g_DeviceHeight);
}
BENCHMARK(BM_SurfaceCopy);

// A room of 100 enabled, visible effect layers, each with its own filter host.
void BM_Step100EffectLayers(benchmark::State& state) {
  CLayerManager::Init();
  auto* room = new CRoom();
  std::vector<EffectInstance*> effects;
  for (int i = 0; i < 100; ++i) {
    effects.push_back(new EffectInstance(new FilterHost(nullptr, nullptr), nullptr));
    CLayer* layer = CLayerManager::AddLayer(room, i, nullptr);
    layer->m_effect.pObj = effects.back();
    layer->m_effect.flags = 0;
    layer->m_effect.kind = VALUE_OBJECT;
    layer->m_effectToBeEnabled = 1;
    room->AddEffectLayerID(layer->m_id);
  }
  EffectsManager manager;
  for (auto _ : state) manager.StepEffectsForRoom(room);
  for (int i = 0; i < room->m_EffectLayerIDs.m_count; ++i)
    RValue_SetUndefined(&CLayerManager::GetLayerFromID(room, room->m_EffectLayerIDs.m_pItems[i])->m_effect);
  delete room;
}
BENCHMARK(BM_Step100EffectLayers);

}  // namespace
