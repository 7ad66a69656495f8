// The rooms around a run, on the game's own data file in process (bench/support/GameBenchWorld.h):
// the CPU time of entering the play room (the room change with the creation code that builds two
// sections, then the first step, with the arrival transition), and whole frames of the title (its
// 3,000 stars), the game-over room and the hub showing a message pop-up: step and drawing at
// 1366 x 768 on Mesa's software renderer, waited for (frame_median_ms), with the main thread's CPU
// time and the GL draw calls of a frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "GameApi.h"
#include "GameWorld.h"
#include "run/RunGlobals.h"
#include "support/GameBenchWorld.h"

namespace {

const kql::Builtin instanceDestroy("instance_destroy");

// The room before a run: no run objects left.
void EndRun() {
  kql::Self s(nullptr, nullptr);
  GameWorld_Clear();
  for (int o : {obj::oDataStore, obj::oPause, obj::oGameOver}) s.call(instanceDestroy, o);
  GameWorld_RemoveMarked();
}

static void BM_EnterPlayRoom(benchmark::State& state) {
  if (!GameBench_Start(state)) return;
  std::vector<double> times;
  for (auto _ : state) {
    state.PauseTiming();
    EndRun();
    state.ResumeTiming();
    const double t0 = GameBench_CpuMs();
    GameWorld_EnterRoom(rm::roomLevel);
    GameWorld_Step();
    times.push_back(GameBench_CpuMs() - t0);
  }
  state.counters["enter_median_ms"] = GameBench_Median(times);
  state.counters["instances"] = GameWorld_AllInstances();
}
BENCHMARK(BM_EnterPlayRoom)->Unit(benchmark::kMillisecond)->Iterations(40);

// Frames of argument 0 the title, 1 the game-over room after a run, 2 the hub with a pop-up.
static void BM_ScreenFrame(benchmark::State& state) {
  if (!GameBench_Start(state)) return;
  if (!GameBench_Drawing()) return state.SkipWithError("no OpenGL context");
  const int screen = static_cast<int>(state.range(0));
  EndRun();
  kql::Self s(nullptr, nullptr);
  if (screen == 0) {
    GameWorld_EnterRoom(rm::roomTitleScreen);
  } else if (screen == 1) {
    GameWorld_EnterRoom(rm::roomLevel);
    s.set(obj::oDataStore, kql::Var("isTolvicDead"), kql::Bool(true));  // as a run ends
    GameWorld_EnterRoom(rm::roomGameOver);
  } else {
    GameWorld_EnterRoom(rm::roomPrepare);
    s.script(kql_Script_MessagePopup, "NOTICE:", "More characters unlock as you play: keep climbing.");
  }
  Draw_Automatic = true;
  GameBenchFrames frames;
  for (auto _ : state) frames.Draw();
  Draw_Automatic = false;
  frames.Report(state);
}
BENCHMARK(BM_ScreenFrame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace
