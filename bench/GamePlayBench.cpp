// The play room at work on the game's own data file, in process: the room entered as a run starts
// (two sections built), the hero's climb stood in for by a world shift of 16 pixels every second
// step, and the runner's whole step timed (CPU). Steps that build a section are counted apart, since
// a build is a one-step cost of its own; the instance counts are reported beside the times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "GameApi.h"
#include "GameWorld.h"
#include "core/MemoryManager.h"

namespace {

const kql::Var generations("generations");
const kql::Builtin instanceNumber("instance_number");
const kql::Builtin instanceDestroy("instance_destroy");

bool Started(benchmark::State& state) {
  static const bool pools = (MemoryManager::Init(), true);
  (void)pools;
  const char* why = "";
  if (GameWorld_Start(QZ_GAME_DATAFILE, rm::roomLevel, &why)) return true;
  state.SkipWithError(why);
  return false;
}

// A fresh play room with its two sections; the hero, its controller and the opening transition go,
// so that nothing but the stand-in moves the world.
void EnterPlayRoom() {
  kql::Self s(nullptr, nullptr);
  GameWorld_Clear();
  for (int o : {obj::oDataStore, obj::oPause}) s.call(instanceDestroy, o);
  GameWorld_RemoveMarked();
  GameWorld_EnterRoom(rm::roomLevel);
  for (int o : {obj::oTolvic, obj::oTransLoadingPlay}) s.call(instanceDestroy, o);
  GameWorld_RemoveMarked();
}

static void BM_PlayRoomStep(benchmark::State& state) {
  if (!Started(state)) return;
  EnterPlayRoom();
  kql::Self s(nullptr, nullptr);
  std::vector<double> plain, building;
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (step++ % 2 == 1) s.script(kql_Script_MoveWorld, 0, 16);
    const double before = kql::Num(s.get(obj::oDataStore, generations));
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    GameWorld_Step();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.PauseTiming();
    (kql::Num(s.get(obj::oDataStore, generations)) != before ? building : plain).push_back(ms);
    state.ResumeTiming();
  }
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  state.counters["step_median_ms"] = median(plain);
  state.counters["step_max_ms"] = plain.empty() ? 0 : *std::max_element(plain.begin(), plain.end());
  state.counters["build_step_median_ms"] = median(building);
  state.counters["walls"] = kql::Num(s.call(instanceNumber, obj::oWall));
  state.counters["pickups"] = kql::Num(s.call(instanceNumber, obj::oPowerUp));
  state.counters["instances"] = GameWorld_AllInstances();
}
BENCHMARK(BM_PlayRoomStep)->Unit(benchmark::kMillisecond)->Iterations(2000);

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// The skill slots' share of a play-room step: the room with its hero standing still, stepped with
// the three activators and three bars gone (argument 0), or with them and all three emergency
// skills alive (argument 1): a shot in flight, a shield kept from draining out and a teleport's
// effect, each made again (untimed) when it has gone.
static void BM_PlaySkillsStep(benchmark::State& state) {
  if (!Started(state)) return;
  const bool skills = state.range(0) != 0;
  kql::Self s(nullptr, nullptr);
  const kql::Var x("x"), y("y"), energyDefense("energyDefense");
  const kql::Builtin createLayer("instance_create_layer");
  GameWorld_Clear();
  for (int o : {obj::oDataStore, obj::oPause}) s.call(instanceDestroy, o);
  GameWorld_RemoveMarked();
  GameWorld_EnterRoom(rm::roomLevel);
  s.call(instanceDestroy, obj::oTransLoadingPlay);
  if (!skills)
    for (int o : {obj::oSkill, obj::oEnergyBar}) s.call(instanceDestroy, o);
  GameWorld_RemoveMarked();
  const auto keep = [&](int object, const char* layer) {
    if (kql::Num(s.call(instanceNumber, object)) == 0)
      s.call(createLayer, s.get(obj::oTolvic, x), s.get(obj::oTolvic, y), layer, object);
  };
  std::vector<double> times;
  for (auto _ : state) {
    state.PauseTiming();
    if (skills) {
      keep(obj::oEmergencyAttackShot, "layerEnemies");
      keep(obj::oEmergencyDefenseShield, "layerTolvic");
      keep(obj::oEmergencySupportTeleport, "layerEnemies");
      s.set(obj::oDataStore, energyDefense, 100.0);
    }
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    GameWorld_Step();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["step_median_ms"] = Median(times);
  state.counters["instances"] = GameWorld_AllInstances();
}
BENCHMARK(BM_PlaySkillsStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2000);

}  // namespace
