// The play room at work on the game's own data file, in process: the room entered as a run starts
// (two sections built), the hero's climb stood in for by a world shift of 16 pixels every second
// step, and the runner's whole step timed (CPU). Steps that build a section are counted apart, since
// a build is a one-step cost of its own; the instance counts are reported beside the times. A second
// benchmark fills the still room with 60 enemies of the seven kinds and 20 shots (topped up between
// steps) and reports the step with them and the enemies' share, the same room's step without them
// subtracted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "GameApi.h"
#include "GameWorld.h"
#include "core/BuiltinResult.h"
#include "core/Function.h"
#include "core/MemoryManager.h"

namespace {

const kql::Var generations("generations");
const kql::Builtin instanceNumber("instance_number");
const kql::Builtin instanceDestroy("instance_destroy");
const kql::Builtin instancePosition("instance_position");
const kql::Builtin instanceCreateLayer("instance_create_layer");
const kql::Var dirFacing("dirFacing");
const kql::Var vX("x");

// No key or button is ever down: the benchmark runs without the platform's input built-ins.
void F_Up(RValue& r, CInstance*, CInstance*, int, RValue*) { Result_Real(r, 0); }

bool Started(benchmark::State& state) {
  static const bool pools = (MemoryManager::Init(), true);
  (void)pools;
  const char* why = "";
  if (GameWorld_Start(QZ_GAME_DATAFILE, rm::roomLevel, &why)) {
    GameWorld_MakeServices();  // the run objects read the permanent record
    for (const char* f : {"keyboard_check", "keyboard_check_pressed", "gamepad_button_check",
                          "gamepad_button_check_pressed"})
      Function_Replace(f, F_Up);
    return true;
  }
  state.SkipWithError(why);
  return false;
}

// A fresh play room with its two sections; the opening transition goes, and the hero stands far left
// of the maze, out of every enemy's reach (the enemies read where it is), so that nothing but the
// stand-in moves the world.
void EnterPlayRoom() {
  kql::Self s(nullptr, nullptr);
  GameWorld_Clear();
  for (int o : {obj::oDataStore, obj::oPause}) s.call(instanceDestroy, o);
  GameWorld_RemoveMarked();
  GameWorld_EnterRoom(rm::roomLevel);
  s.call(instanceDestroy, obj::oTransLoadingPlay);
  GameWorld_RemoveMarked();
  s.set(obj::oTolvic, vX, kql::Real(-4000));
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

double TimedStep() {
  const auto t0 = std::chrono::steady_clock::now();
  GameWorld_Step();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The free 32-pixel cells of the two sections (no wall piece or side block on the cell's centre),
// row by row.
std::vector<std::pair<double, double>> FreeCells() {
  kql::Self s(nullptr, nullptr);
  std::vector<std::pair<double, double>> cells;
  for (double y = 96; y < 64 + 32 * 34; y += 32)
    for (double x = 352; x < 1280; x += 32) {
      bool free = true;
      for (int o : {obj::oWall, obj::oWallBigSide})
        free = free && kql::Num(s.call(instancePosition, x + 16, y + 16, o)) == kql::kNoone;
      if (free) cells.emplace_back(x, y);
    }
  return cells;
}

// Tops the room up to 60 enemies, the seven kinds in turn, and 20 shots flying the four ways, on
// free cells spread over the sections.
void TopUp(const std::vector<std::pair<double, double>>& cells) {
  static constexpr int kKinds[7] = {obj::oEnemyWander, obj::oEnemyChaser, obj::oEnemyBashful, obj::oEnemyAmbusher,
                                    obj::oEnemyPokey,  obj::oEnemyConga,  obj::oEnemySleepy};
  kql::Self s(nullptr, nullptr);
  const size_t stride = std::max<size_t>(1, cells.size() / 80);
  size_t next = 0;
  auto cell = [&] { return cells[(next++ * stride) % cells.size()]; };
  for (int n = kql::Int(s.call(instanceNumber, obj::oEnemy)) - kql::Int(s.call(instanceNumber, obj::oEnemyAttack));
       n < 60; ++n) {
    const auto [x, y] = cell();
    s.call(instanceCreateLayer, x, y, "layerEnemies", kKinds[n % 7]);
  }
  for (int n = kql::Int(s.call(instanceNumber, obj::oEnemyAttackShot)); n < 20; ++n) {
    const auto [x, y] = cell();
    const kql::Value shot = s.call(instanceCreateLayer, x, y, "layerEnemies", obj::oEnemyAttackShot);
    s.set(kql::Int(shot), dirFacing, kql::Real(n % 4));
  }
}

static void BM_PlayRoomEnemies(benchmark::State& state) {
  if (!Started(state)) return;
  EnterPlayRoom();
  kql::Self s(nullptr, nullptr);
  s.call(instanceDestroy, obj::oEnemy);
  GameWorld_RemoveMarked();
  const std::vector<std::pair<double, double>> cells = FreeCells();
  std::vector<double> with, without;
  for (auto _ : state) {
    state.PauseTiming();
    TopUp(cells);
    state.ResumeTiming();
    const double ms = TimedStep();
    state.PauseTiming();
    with.push_back(ms);
    state.ResumeTiming();
  }
  s.call(instanceDestroy, obj::oEnemy);
  s.call(instanceDestroy, obj::oEnemyExplode);
  GameWorld_RemoveMarked();
  for (size_t i = 0; i < with.size(); ++i) without.push_back(TimedStep());
  state.counters["step_median_ms"] = Median(with);
  state.counters["step_without_enemies_ms"] = Median(without);
  state.counters["enemies_share_ms"] = Median(with) - Median(without);
  state.counters["free_cells"] = static_cast<double>(cells.size());
}
BENCHMARK(BM_PlayRoomEnemies)->Unit(benchmark::kMillisecond)->Iterations(1200);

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
    const double ms = TimedStep();
    state.PauseTiming();
    (kql::Num(s.get(obj::oDataStore, generations)) != before ? building : plain).push_back(ms);
    state.ResumeTiming();
  }
  state.counters["step_median_ms"] = Median(plain);
  state.counters["step_max_ms"] = plain.empty() ? 0 : *std::max_element(plain.begin(), plain.end());
  state.counters["build_step_median_ms"] = Median(building);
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
