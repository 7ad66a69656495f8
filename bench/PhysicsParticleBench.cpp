// Liquid particles: one physics step of 10,000 particles settled in a box of static walls (after
// 300 settling steps), and physics_particle_draw of the same particles with a sprite frame, CPU
// side only (the batch's submissions skip the GL draw call, as in ParticleBench.cpp), with the
// number of submissions (one per full vertex batch).
#include <benchmark/benchmark.h>

#include <box2d/b2_body.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <chrono>
#include <memory>

#include "draw/TextureTable.h"
#include "physics/PhysicsWorld.h"
#include "render/GL.h"
#include "render/Graphics.h"
#include "render/VertexBatch.h"
#include "sprite/Sprite.h"
#include "support/BenchDevice.h"

namespace {

constexpr int kParticles = 10000;

// A world of scale 0.1 with particles of radius 0.1 m filling the bottom of a 30 x 30 m box.
std::unique_ptr<CPhysicsWorld> SettledBox() {
  auto world = std::make_unique<CPhysicsWorld>(0.1f, 60);
  const float walls[4][4] = {{-0.5f, 15, 0.5f, 16}, {30.5f, 15, 0.5f, 16}, {15, 30.5f, 16, 0.5f}, {15, -0.5f, 16, 0.5f}};
  for (const auto& w : walls) {
    b2BodyDef bd;
    bd.position.Set(w[0], w[1]);
    b2PolygonShape box;
    box.SetAsBox(w[2], w[3]);
    world->World()->CreateBody(&bd)->CreateFixture(&box, 0);
  }
  world->Particles().SetRadius(0.1f);
  for (int i = 0; i < kParticles; ++i)
    world->CreateParticle(0, 5 + static_cast<float>(i % 200) * 1.5f, 300 - 5 - static_cast<float>(i / 200) * 1.5f, 0, 0,
                          0xFF8000, 1, 0);
  for (int i = 0; i < 300; ++i) world->Update(60, false);
  return world;
}

void BM_PhysicsParticleStep(benchmark::State& state) {
  std::unique_ptr<CPhysicsWorld> world = SettledBox();
  for (auto _ : state) world->Update(60, false);
  state.counters["particles"] = world->Particles().Count();
}
BENCHMARK(BM_PhysicsParticleStep)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PhysicsParticleDraw(benchmark::State& state) {
  if (!Bench_OpenDrawDevice()) {
    state.SkipWithError("no GL context");
    return;
  }
  std::unique_ptr<CPhysicsWorld> world = SettledBox();
  const int texture = GR_Texture_Create_Empty(64, 64, false, false, 0);
  QZTPageEntry entry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(texture)};
  GR_TexturePage_Register(&entry);
  Sprite_Init();
  const int sprite = Sprite_AddEmpty();
  CSprite* s = Sprite_Data(sprite);
  s->m_numb = 1;
  s->m_width = s->m_height = 4;
  s->m_ppTPE = new QZTPageEntry*[1]{&entry};
  const bool gl = g_UsingGL2;
  g_UsingGL2 = false;
  Graphics::Flush();
  int draws = 0;
  for (auto _ : state) {
    const int first = g_numVertexBatches;
    world->DrawParticles(1, 0, sprite, 0);
    Graphics::Flush();
    draws = g_numVertexBatches - first;
  }
  g_UsingGL2 = gl;
  state.counters["particles"] = world->Particles().Count();
  state.counters["draw_calls"] = draws;
  state.counters["vertices_per_batch"] = Graphics::GetMaxDynamicVertexCount();
  Sprite_Free();
  GR_TexturePage_Unregister(&entry);
  GR_Texture_Free(texture);
}
BENCHMARK(BM_PhysicsParticleDraw)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
