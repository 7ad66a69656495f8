// The replay harness's state hash (tests/replay/harness/ReplayState.h) over a play-room state, in
// process on the game's own data file: the room entered as a run starts (two sections built, about
// 1,310 instances), topped up with enemies to about 1,500 instances, and one whole hash timed (CPU),
// as the harness takes it after every frame. The instance count is reported beside the time.
#include <benchmark/benchmark.h>

#include "GameApi.h"
#include "GameWorld.h"
#include "ReplayState.h"
#include "support/GameBenchWorld.h"

namespace {

const kql::Builtin instanceDestroy("instance_destroy");
const kql::Builtin instanceCreateLayer("instance_create_layer");
const kql::Var vX("x");

static void BM_HashPlayRoomState(benchmark::State& state) {
  if (!GameBench_Start(state)) return;
  kql::Self s(nullptr, nullptr);
  GameWorld_Clear();
  for (int o : {obj::oDataStore, obj::oPause}) s.call(instanceDestroy, o);
  GameWorld_RemoveMarked();
  GameWorld_EnterRoom(rm::roomLevel);
  // Enemies of two kinds on a grid left of the maze, where nothing else stands.
  for (int n = 0; GameWorld_AllInstances() < 1500 && n < 1000; ++n)
    s.call(instanceCreateLayer, 32 + 32 * (n % 8), 96 + 32 * (n / 8), "layerEnemies",
           n % 2 == 0 ? obj::oEnemyWander : obj::oEnemyChaser);
  GameWorld_Step();
  std::vector<double> times;
  replay::StateHash last{};
  for (auto _ : state) {
    const double t0 = GameBench_CpuMs();
    last = replay::HashState();
    times.push_back(GameBench_CpuMs() - t0);
    benchmark::DoNotOptimize(last);
  }
  state.counters["instances"] = last.instances;
  state.counters["hash_cpu_median_ms"] = GameBench_Median(times);
}
BENCHMARK(BM_HashPlayRoomState)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
