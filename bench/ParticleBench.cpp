// Particles: the per-step update of a system holding 10,000 particles (gravity, speed and
// direction wiggles, three colours over life, a stream replacing the dying), and the drawing of
// 10,000 shape particles into the batch (CPU only: the batch's submissions skip the GL draw call;
// draw_calls counts the submissions). The peer, LÖVE 11.4's ParticleSystem, runs as its own
// process in the same benchmark doing the same work (10,000 particles, the same life, emission,
// gravity and colours): its mean ParticleSystem:update time and its mean draw time (the call
// only, which builds and uploads its vertices; no glFinish) are reported as love_ms, with ratio =
// ours / its.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/Random.h"
#include "draw/GraphicsState.h"
#include "draw/Primitives.h"
#include "draw/TextureTable.h"
#include "particles/ParticleSystem.h"
#include "platform/GLContext.h"
#include "render/GL.h"
#include "render/Graphics.h"
#include "render/RenderStateManager.h"
#include "render/VertexBatch.h"
#include "support/LovePeer.h"

namespace {

constexpr int kParticles = 10000, kLife = 100;

// Emission of 100 a step at 1/60 s a step and a life of 100 steps keeps 10,000 alive.
constexpr const char* kLoveMain = R"(function love.run()
  local data = love.image.newImageData(64, 64)
  data:mapPixel(function() return 1, 1, 1, 1 end)
  local ps = love.graphics.newParticleSystem(love.graphics.newImage(data), 10000)
  local dt = 1 / 60
  ps:setParticleLifetime(100 * dt)
  ps:setEmissionRate(100 / dt)
  ps:setEmissionArea("uniform", 200, 200)
  ps:setSpeed(60, 180)
  ps:setDirection(0)
  ps:setSpread(2 * math.pi)
  ps:setLinearAcceleration(0, 0.1 * 3600, 0, 0.1 * 3600)
  ps:setColors(1, 0, 0, 1, 0, 1, 0, 0.5, 0, 0, 1, 0)
  ps:setSizes(0.2, 0.3)
  ps:setSizeVariation(1)
  ps:setSpin(0, 1)
  ps:setPosition(400, 300)
  ps:start()
  for _ = 1, 200 do ps:update(dt) end
  local t0 = love.timer.getTime()
  for _ = 1, 300 do ps:update(dt) end
  print(string.format("update_ms %.4f count %d", (love.timer.getTime() - t0) * 1000 / 300, ps:getCount()))
  local draw = 0
  for _ = 1, 100 do
    love.graphics.clear()
    local d0 = love.timer.getTime()
    love.graphics.draw(ps)
    draw = draw + love.timer.getTime() - d0
    love.graphics.present()
  end
  print(string.format("draw_ms %.4f", draw * 1000 / 100))
  io.stdout:flush()
  return function() return 0 end
end
)";

struct LoveFigures {
  double updateMs = -1, drawMs = -1;
};

LoveFigures RunLove() {
  LoveFigures f;
  if (std::system("command -v love >/dev/null 2>&1") != 0) return f;
  const std::string dir = "/tmp/qz-bench-love-particles";
  mkdir(dir.c_str(), 0755);
  WriteLoveConf(dir, 800, 600);
  std::ofstream(dir + "/main.lua") << kLoveMain;
  const std::string command =
      "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LOVE_GRAPHICS_USE_GL2=1 love " + dir + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return f;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::sscanf(line, "update_ms %lf", &f.updateMs);
    std::sscanf(line, "draw_ms %lf", &f.drawMs);
  }
  pclose(pipe);
  return f;
}

const LoveFigures& Love() {
  static const LoveFigures figures = RunLove();
  return figures;
}

// A system streaming 100 particles a step of a 100-step type: 10,000 alive once grown.
int StreamingSystem() {
  INITIALIZE_Particle_Main();
  InitRandom(7);
  const int t = ParticleType_Create();
  ParticleType_Shape(t, 1);
  ParticleType_Life(t, kLife, kLife);
  ParticleType_Speed(t, 1, 3, 0, 0.5f);
  ParticleType_Direction(t, 0, 360, 0, 10);
  ParticleType_Gravity(t, 0.1f, 270);
  ParticleType_Size(t, 0.2f, 0.3f, 0.001f, 0.05f);
  ParticleType_Color3(t, 0x0000FF, 0x00FF00, 0xFF0000);
  ParticleType_Alpha3(t, 1, 0.5f, 0);
  const int ps = ParticleSystem_Create(-1, true);
  const int em = ParticleSystem_Emitter_Create(ps);
  ParticleSystem_Emitter_Region(ps, em, 300, 500, 200, 400, eEmitter_Ellipse, eEmitter_Linear);
  ParticleSystem_Emitter_Stream(ps, em, t, kParticles / kLife);
  for (int i = 0; i < 2 * kLife; ++i) ParticleSystem_Update(ps);
  return ps;
}

void BM_ParticleUpdate(benchmark::State& state) {
  MemoryManager::Init();
  const int ps = StreamingSystem();
  const RParticle* before = ParticleSystem_Get(ps)->particles.data();
  double ms = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    ParticleSystem_Update(ps);
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  ms /= static_cast<double>(state.iterations());
  state.counters["particles"] = ParticleSystem_Particles_Count(ps);
  // The array stays where it grew: a steady system does not allocate.
  state.counters["array_moved"] = ParticleSystem_Get(ps)->particles.data() != before ? 1 : 0;
  const LoveFigures& love = Love();
  if (love.updateMs > 0) {
    state.counters["love_ms"] = love.updateMs;
    state.counters["ratio"] = ms / love.updateMs;
  }
}

bool OpenDevice() {
  static bool opened = false;
  if (opened) return true;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  MemoryManager::Init();
  static DummyConsole quiet;
  dbg_csol = &quiet;
  if (!Platform_CreateGLWindow("bench", 800, 600, false) || !Graphics::OpenWindow(nullptr, 800, 600, 0)) return false;
  g_States.Reset();
  GR_Texture_Init();
  _CreateBlankTexture();
  INITIALIZE_Graphics_Draw();
  opened = true;
  return true;
}

void BM_ParticleDraw(benchmark::State& state) {
  if (!OpenDevice()) {
    state.SkipWithError("no GL context");
    return;
  }
  const int ps = StreamingSystem();
  const bool gl = g_UsingGL2;
  g_UsingGL2 = false;
  Graphics::Flush();
  int draws = 0;
  double ms = 0;
  for (auto _ : state) {
    const int first = g_numVertexBatches;
    const auto t0 = std::chrono::steady_clock::now();
    ParticleSystem_Draw(ps);
    Graphics::Flush();
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    draws = g_numVertexBatches - first;
  }
  ms /= static_cast<double>(state.iterations());
  g_UsingGL2 = gl;
  state.counters["particles"] = ParticleSystem_Particles_Count(ps);
  state.counters["draw_calls"] = draws;
  const LoveFigures& love = Love();
  if (love.drawMs > 0) {
    state.counters["love_ms"] = love.drawMs;
    state.counters["ratio"] = ms / love.drawMs;
  }
}

}  // namespace

BENCHMARK(BM_ParticleUpdate)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ParticleDraw)->Unit(benchmark::kMillisecond)->MinTime(1.0);
