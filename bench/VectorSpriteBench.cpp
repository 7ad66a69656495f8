// Vector sprite drawing, CPU side (the batch's submissions skip the GL draw call): 1,000 draws of
// a 100-triangle vector sprite with anti-aliasing fringes on and off, beside 1,000 draw_sprite
// calls of a bitmap sprite through the built-in call path. Runs on SDL's offscreen driver.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/VariableNames.h"
#include "datafile/VectorSprites.h"
#include "draw/Function_Display.h"
#include "draw/TextureTable.h"
#include "render/Graphics.h"
#include "render/VertexBatch.h"
#include "sprite/Function_Graphics.h"
#include "sprite/Sprite.h"
#include "sprite/VectorSprite.h"
#include "support/BenchDevice.h"

namespace {

// Per-program state of the two sprites: the texture slot, the one page entry both the texture and
// the bitmap sprite use, and the two sprite indices; -1 until OpenScene fills them.
struct Scene {
  int slot = -1;
  QZTPageEntry entry{};
  int bitmap = -1;
  int vector = -1;
};

// A 10 x 5 grid of squares, each two triangles (100 in all), its outline as 30 fringe edges.
datafile::Bytes GridSprite() {
  datafile::VectorMesh m;
  m.fillStyle = 0;
  constexpr int kColumns = 10, kRows = 5;
  // Vertices are numbered row by row, 11 to a row, so at(3, 2) is 2 * 11 + 3 = 25 and the last
  // corner at(10, 5) is 65.
  auto at = [](int c, int r) { return static_cast<uint16_t>(r * (kColumns + 1) + c); };
  for (int r = 0; r <= kRows; ++r)
    for (int c = 0; c <= kColumns; ++c) {
      // 11 x 6 = 66 vertices, 80 units apart.
      m.vertices.insert(m.vertices.end(), {c * 80.0f, r * 80.0f});
      // Each vertex's fringe vector points outward on the border and is zero inside; a corner gets
      // both, e.g. (-1, -1) at at(0, 0).
      m.fringeVectors.insert(m.fringeVectors.end(), {c == 0 ? -1.0f : c == kColumns ? 1.0f : 0.0f,
                                                     r == 0 ? -1.0f : r == kRows ? 1.0f : 0.0f});
    }
  // 50 squares, 6 indices each, make the 300 triangle indices.
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c)
      m.triangles.insert(m.triangles.end(),
                         {at(c, r), at(c + 1, r), at(c + 1, r + 1), at(c, r), at(c + 1, r + 1), at(c, r + 1)});
  // Each column adds two edges, its top and its bottom, as index pairs: 20 edges.
  for (int c = 0; c < kColumns; ++c)
    m.fringeEdges.insert(m.fringeEdges.end(), {at(c, 0), at(c + 1, 0), at(c + 1, kRows), at(c, kRows)});
  // Each row adds its right and its left edge: 10 more, 30 in all.
  for (int r = 0; r < kRows; ++r)
    m.fringeEdges.insert(m.fringeEdges.end(), {at(kColumns, r), at(kColumns, r + 1), at(0, r + 1), at(0, r)});
  datafile::VectorItem shape;
  shape.id = 1;
  shape.subShapes.resize(1);
  shape.subShapes[0].fills.resize(1);
  shape.subShapes[0].fills[0].colour = 0xFF3080FF;
  shape.subShapes[0].meshes = {m};
  datafile::VectorData d;
  d.items = {shape};
  // The grid's extent: 10 x 80 = 800 wide and 5 x 80 = 400 high.
  d.bounds = {0, 800, 0, 400};
  d.frames.push_back({{datafile::VectorObject{}}, d.bounds});
  return datafile::WriteVectorData(d);
}

// Builds the scene once; a failure returns null with opened still false, so the next benchmark
// tries again.
Scene* OpenScene() {
  static Scene scene;
  static bool opened = false;
  if (opened) return &scene;
  if (!Bench_OpenDrawDevice()) return nullptr;
  Code_Variable_Init(0, 0, 0);
  InitGraphicFunctions();
  Sprite_Init();
  static uint8_t pixels[64 * 64 * 4];
  std::memset(pixels, 0xFF, sizeof pixels);
  // A 64 x 64 texture of four-byte pixels, all 0xFF.
  scene.slot = GR_Texture_Create_And_Fill(64, 64, pixels, sizeof pixels);
  scene.entry = QZTPageEntry{0, 0, 40, 20, 0, 0, 40, 20, 40, 20, static_cast<int16_t>(scene.slot)};
  GR_TexturePage_Register(&scene.entry);
  scene.bitmap = Sprite_AddEmpty();
  CSprite* b = Sprite_Data(scene.bitmap);
  b->m_numb = 1;
  b->m_width = 40;
  b->m_height = 20;
  // One frame pointing at the static entry, which outlives every draw; the count matches m_numb.
  b->m_ppTPE = new QZTPageEntry*[1]{&scene.entry};
  b->ComputeBoundingBox();
  scene.vector = Sprite_AddEmpty();
  CSprite* v = Sprite_Data(scene.vector);
  // Static, so the sprite data is built once and stays alive for the program.
  static const datafile::Bytes grid = GridSprite();
  if (!BuildSWFData(v, grid.data(), grid.size(), 0, 0)) return nullptr;
  v->m_spriteType = 1;
  opened = true;
  return &scene;
}

void BM_VectorSpriteDraw(benchmark::State& state) {
  Scene* scene = OpenScene();
  if (scene == nullptr) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  CSprite* s = Sprite_Data(scene->vector);
  // The setting is restored at the end, so each Args run and later benchmarks start from the
  // program's value.
  const bool aa = g_SWF_AA;
  // The second argument: 1 draws with fringes, 0 without.
  g_SWF_AA = state.range(1) != 0;
  Bench_MeasureCPUDraws(state, [s](int i) {
    // The 1,000 draws sit on a grid: i / 600 is 0 or 1, so draw 650 lands at (50, 20).
    s->Draw(0, static_cast<float>(i % 600), static_cast<float>((i / 600) * 20 % 460), 1, 1, 0, 0xFFFFFF, 1);
  });
  // The vertices one draw writes: 300 for the triangles, 6 for each fringe edge.
  Graphics::Flush();
  // This draw runs after the timed loop, so the vertex count costs no measured time.
  const int before = g_CurrentVertexCount;
  s->Draw(0, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
  state.counters["vertices"] = g_CurrentVertexCount - before;
  // Clears the buffers that the single counting draw filled.
  Graphics::ResetVBuffers();
  g_SWF_AA = aa;
}
// Fringes on, then off.
BENCHMARK(BM_VectorSpriteDraw)->Args({1000, 1})->Args({1000, 0})->Unit(benchmark::kMicrosecond);

void BM_BitmapDrawSprite(benchmark::State& state) {
  Scene* scene = OpenScene();
  if (scene == nullptr) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  Bench_MeasureDrawSprite(state, scene->bitmap);
}
// The same 1,000 draws per iteration as the vector benchmark, for comparison.
BENCHMARK(BM_BitmapDrawSprite)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
