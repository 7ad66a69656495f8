// Nine-slice sprite drawing, CPU side (the batch's submissions skip the GL draw call): 10,000
// all-stretch sliced draws (54 vertices each, written straight into the batch), the same with the
// centre and edges in repeat mode drawn from the object's cache, and beside them 10,000 plain
// draw_sprite calls of the same sprite through the built-in call path. Runs on SDL's offscreen
// driver.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/VariableNames.h"
#include "draw/TextureTable.h"
#include "render/Graphics.h"
#include "sprite/Function_Graphics.h"
#include "sprite/NineSlice.h"
#include "sprite/Sprite.h"
#include "support/BenchDevice.h"

namespace {

struct Scene {
  int slot = -1;
  QZTPageEntry entry{};
  int sprite = -1;
  CNineSliceData* settings = nullptr;
};

// A 64 x 64 sprite with guides of 16, drawn 96 x 80 at varying places.
Scene* OpenScene() {
  static Scene scene;
  static bool opened = false;
  if (opened) return &scene;
  if (!Bench_OpenDrawDevice()) return nullptr;
  Code_Variable_Init(0, 0, 0);
  InitGraphicFunctions();
  Sprite_Init();
  static uint8_t pixels[256 * 256 * 4];
  std::memset(pixels, 0xFF, sizeof pixels);
  scene.slot = GR_Texture_Create_And_Fill(256, 256, pixels, sizeof pixels);
  scene.entry = QZTPageEntry{16, 16, 64, 64, 0, 0, 64, 64, 64, 64, static_cast<int16_t>(scene.slot)};
  GR_TexturePage_Register(&scene.entry);
  scene.sprite = Sprite_AddEmpty();
  CSprite* s = Sprite_Data(scene.sprite);
  s->m_numb = 1;
  s->m_width = s->m_height = 64;
  s->m_ppTPE = new QZTPageEntry*[1]{&scene.entry};
  s->ComputeBoundingBox();
  scene.settings = new CNineSliceData();
  scene.settings->m_left = scene.settings->m_top = scene.settings->m_right = scene.settings->m_bottom = 16;
  opened = true;
  return &scene;
}

void BM_NineSliceDraw(benchmark::State& state) {
  Scene* scene = OpenScene();
  if (scene == nullptr) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  CSprite* s = Sprite_Data(scene->sprite);
  for (int32_t& m : scene->settings->m_tileMode) m = static_cast<int32_t>(state.range(1));
  scene->settings->m_cache.m_dirty = true;
  s->Set_NineSliceData(scene->settings);
  scene->settings->m_enabled = true;
  Bench_MeasureCPUDraws(state, [s](int i) {
    s->DrawStretched(0, static_cast<float>(i % 600), static_cast<float>((i / 600) * 20 % 460), 96, 80, 0xFFFFFF, 1);
  });
  scene->settings->m_enabled = false;
  state.counters["cached_vertices"] = scene->settings->m_cache.m_count;
}
// Mode 0: all stretch (the direct path); mode 1: repeat everywhere (the cache).
BENCHMARK(BM_NineSliceDraw)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMicrosecond);

void BM_PlainDrawSprite(benchmark::State& state) {
  Scene* scene = OpenScene();
  if (scene == nullptr) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  Bench_MeasureDrawSprite(state, scene->sprite);
}
BENCHMARK(BM_PlainDrawSprite)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
