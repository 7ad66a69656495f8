// The rooms around a run, on the game's own data file in process (bench/support/GameBenchWorld.h):
// the CPU time of entering the play room (the room change with the creation code that builds two
// sections, then the first step, with the arrival transition), and whole frames of the title (its
// 3,000 stars), the game-over room and the hub showing a message pop-up: step and drawing at
// 1366 x 768 on Mesa's software renderer, waited for (frame_median_ms), with the main thread's CPU
// time and the GL draw calls of a frame. The hub's and the options screen's steps with no key down
// (CPU), and their frames with each of the hub's screens, its exit prompt and each options prompt open.
#include <benchmark/benchmark.h>

#include <vector>

#include "GameApi.h"
#include "GameWorld.h"
#include "run/RunGlobals.h"
#include "support/GameBenchWorld.h"

namespace {

const kql::Builtin instanceDestroy("instance_destroy");
const kql::Builtin layerSetVisible("layer_set_visible");
const kql::Var coins("coins");
const kql::Var lastUnlock("lastUnlock");
const kql::Var inBaseMenu("inBaseMenu");
const kql::Var inLoadout("inLoadout");
const kql::Var inUpgrade("inUpgrade");
const kql::Var inStats("inStats");
const kql::Var inCosmetics("inCosmetics");
const kql::Var inCharacter("inCharacter");
const kql::Var exitPromptUp("exitPromptUp");
const kql::Var reallyPromptUp("reallyPromptUp");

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

// The step of argument 0 the hub, 1 the options screen, with every screen and prompt closed.
static void BM_MenuStep(benchmark::State& state) {
  if (!GameBench_Start(state)) return;
  EndRun();
  GameWorld_EnterRoom(state.range(0) == 0 ? rm::roomPrepare : rm::roomOptions);
  std::vector<double> times;
  for (auto _ : state) {
    const double t0 = GameBench_CpuMs();
    GameWorld_Step();
    times.push_back(GameBench_CpuMs() - t0);
  }
  state.counters["step_cpu_median_ms"] = GameBench_Median(times);
}
BENCHMARK(BM_MenuStep)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(2000);

// Frames of the hub with a screen open, as its controller opens them (argument 0 loadout, 1
// upgrades, 2 statistics, 3 cosmetics, 4 character), 5 its exit prompt, 6 an unlock pop-up; and of
// the options screen, 7 with its exit prompt and 8 its really-prompt open.
static void BM_MenuFrame(benchmark::State& state) {
  if (!GameBench_Start(state)) return;
  if (!GameBench_Drawing()) return state.SkipWithError("no OpenGL context");
  struct Open {
    const kql::Var* flag;
    const char* layers[2];
  };
  static const Open kOpen[] = {
      {&inLoadout, {"layerLoadoutInstances", "layerLoadoutAssets"}},
      {&inUpgrade, {"layerUpgradeInstances", "layerUpgradeAssets"}},
      {&inStats, {"layerStatsInstances", "layerStatsAssets"}},
      {&inCosmetics, {"layerCosmeticsInstances", "layerCosmeticsAssets"}},
      {&inCharacter, {"layerCharacterInstances", "layerCharacterAssets"}},
      {&exitPromptUp, {"instExitPrompt", nullptr}},
      {nullptr, {nullptr, nullptr}},
      {&exitPromptUp, {"instExitPrompt", nullptr}},
      {&reallyPromptUp, {"instReallyPrompt", nullptr}},
  };
  const int n = static_cast<int>(state.range(0));
  EndRun();
  kql::Self s(nullptr, nullptr);
  s.set(obj::oPermanentRecord, coins, kql::Real(n == 6 ? 1 : 0));
  s.set(obj::oPermanentRecord, lastUnlock, kql::Real(-1));
  GameWorld_EnterRoom(n < 7 ? rm::roomPrepare : rm::roomOptions);
  const int controller = n < 7 ? obj::oPrepareController : obj::oOptionsController;
  if (kOpen[n].flag != nullptr) {
    s.set(controller, *kOpen[n].flag, kql::Bool(true));
    if (n < 5) s.set(controller, inBaseMenu, kql::Bool(false));
  }
  for (const char* layer : kOpen[n].layers)
    if (layer != nullptr) s.call(layerSetVisible, layer, kql::Bool(true));
  Draw_Automatic = true;
  GameBenchFrames frames;
  for (auto _ : state) frames.Draw();
  Draw_Automatic = false;
  frames.Report(state);
  s.set(obj::oPermanentRecord, coins, kql::Real(0));
}
BENCHMARK(BM_MenuFrame)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
