// The play room at work on the game's own data file, in process: the room entered as a run starts
// (two sections built), the hero's climb stood in for by a world shift of 16 pixels every second
// step, and the runner's whole step timed (CPU). Steps that build a section are counted apart, since
// a build is a one-step cost of its own; the instance counts are reported beside the times. A second
// benchmark fills the still room with 60 enemies of the seven kinds and 20 shots (topped up between
// steps) and reports the step with them and the enemies' share, the same room's step without them
// subtracted. The frame benchmark draws the same room on OpenGL at 1366 x 768 (Mesa on SDL's
// offscreen driver) and reports the whole frame (step and drawing, waited for) with its draw calls:
// plain, with the enemies, without the heads-up display, and with two level-8 lasers and five
// tornadoes. The step benchmarks leave the drawing out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "GameApi.h"
#include "GameWorld.h"
#include "core/WorldConstants.h"
#include "run/Event.h"
#include "run/RunGlobals.h"
#include "support/GameBenchWorld.h"

namespace {

const kql::Var generations("generations");
const kql::Builtin instanceNumber("instance_number");
const kql::Builtin instanceDestroy("instance_destroy");
const kql::Builtin instancePosition("instance_position");
const kql::Builtin instanceCreateLayer("instance_create_layer");
const kql::Var dirFacing("dirFacing");
const kql::Var vX("x");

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

// The CPU time of one step.
double TimedStep() {
  const double t0 = GameBench_CpuMs();
  GameWorld_Step();
  return GameBench_CpuMs() - t0;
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
  if (!GameBench_Start(state)) return;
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
  state.counters["step_median_ms"] = GameBench_Median(with);
  state.counters["step_without_enemies_ms"] = GameBench_Median(without);
  state.counters["enemies_share_ms"] = GameBench_Median(with) - GameBench_Median(without);
  state.counters["free_cells"] = static_cast<double>(cells.size());
}
BENCHMARK(BM_PlayRoomEnemies)->Unit(benchmark::kMillisecond)->Iterations(1200);

static void BM_PlayRoomStep(benchmark::State& state) {
  if (!GameBench_Start(state)) return;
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
  state.counters["step_median_ms"] = GameBench_Median(plain);
  state.counters["step_max_ms"] = plain.empty() ? 0 : *std::max_element(plain.begin(), plain.end());
  state.counters["build_step_median_ms"] = GameBench_Median(building);
  state.counters["walls"] = kql::Num(s.call(instanceNumber, obj::oWall));
  state.counters["pickups"] = kql::Num(s.call(instanceNumber, obj::oPowerUp));
  state.counters["instances"] = GameWorld_AllInstances();
}
BENCHMARK(BM_PlayRoomStep)->Unit(benchmark::kMillisecond)->Iterations(2000);

// The share of a still play-room step taken by the input controller (with its collision-map
// refresh), the hero, the pause object and the heads-up display: after each whole step (untimed),
// their begin-step, step and end-step events are run once more and timed. The hero stands without
// input, so running them again changes nothing a later step depends on.
static void BM_PlayRoomHeroShare(benchmark::State& state) {
  if (!GameBench_Start(state)) return;
  EnterPlayRoom();
  std::vector<CInstance*> theirs;
  for (int o : {obj::oController, obj::oTolvic, obj::oPause, obj::oGUI, obj::oLevelInfo}) {
    kql::Self s(nullptr, nullptr);
    for (kql::With w(s, o); w.next();) theirs.push_back(static_cast<CInstance*>(s.self()));
  }
  std::vector<double> step, share;
  std::vector<std::vector<double>> each(theirs.size());
  for (auto _ : state) {
    step.push_back(TimedStep());
    double total = 0;
    for (size_t k = 0; k < theirs.size(); ++k) {
      const double t0 = GameBench_CpuMs();
      for (int subtype : {ev_step_begin, ev_step_normal, ev_step_end}) Perform_Event(theirs[k], theirs[k], ev_step, subtype);
      each[k].push_back(GameBench_CpuMs() - t0);
      total += each[k].back();
    }
    share.push_back(total);
  }
  for (size_t k = 0; k < theirs.size(); ++k)
    state.counters["share_" + std::to_string(k) + "_ms"] = GameBench_Median(each[k]);
  state.counters["step_median_ms"] = GameBench_Median(step);
  state.counters["their_share_ms"] = GameBench_Median(share);
  state.counters["instances_timed"] = static_cast<double>(theirs.size());
}
BENCHMARK(BM_PlayRoomHeroShare)->Unit(benchmark::kMillisecond)->Iterations(2000);

// Two lasers and a tornado maker at level 8 (five
// tornadoes), each made again (untimed) when it has gone.
void KeepSkills() {
  kql::Self s(nullptr, nullptr);
  const kql::Var attackLevels("attackLevels"), x("x"), y("y");
  const kql::Builtin createLayer("instance_create_layer");
  for (int skill : {1, 2}) s.setAt(obj::oPermanentRecord, attackLevels, skill, kql::Real(8));
  auto keep = [&](int object, int count) {
    for (int n = kql::Int(s.call(instanceNumber, object)); n < count; ++n)
      s.call(createLayer, s.get(obj::oTolvic, x), s.get(obj::oTolvic, y), "layerTolvicEffects", object);
  };
  keep(obj::oLaserBeam, 2);
  keep(obj::oTornadoMaker, 1);
}

// The skill slots' share of a play-room step: the room with its hero standing still, stepped with
// the three activators and three bars gone (argument 0), or with them and all three emergency
// skills alive (argument 1): a shot in flight, a shield kept from draining out and a teleport's
// effect, each made again (untimed) when it has gone; or with two level-8 lasers and five
// tornadoes (argument 2).
static void BM_PlaySkillsStep(benchmark::State& state) {
  if (!GameBench_Start(state)) return;
  const int variant = static_cast<int>(state.range(0));
  const bool skills = variant != 0;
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
    if (variant == 2) KeepSkills();
    if (variant == 1) {
      keep(obj::oEmergencyAttackShot, "layerEnemies");
      keep(obj::oEmergencyDefenseShield, "layerTolvic");
      keep(obj::oEmergencySupportTeleport, "layerEnemies");
      s.set(obj::oDataStore, energyDefense, 100.0);
    }
    state.ResumeTiming();
    times.push_back(TimedStep());
  }
  state.counters["step_median_ms"] = GameBench_Median(times);
  state.counters["instances"] = GameWorld_AllInstances();
}
BENCHMARK(BM_PlaySkillsStep)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2000);

// Whole frames of the play room: argument 0 the room with its sections under the climbing
// stand-in, 1 with 60 enemies and 20 shots, 2 as 0 with the heads-up display's objects hidden, 3 with
// two level-8 lasers and five tornadoes.
static void BM_PlayRoomFrame(benchmark::State& state) {
  if (!GameBench_Start(state)) return;
  if (!GameBench_Drawing()) return state.SkipWithError("no OpenGL context");
  const int variant = static_cast<int>(state.range(0));
  EnterPlayRoom();
  kql::Self s(nullptr, nullptr);
  // Without the heads-up display: its objects stay (the bars read them) but draw nothing.
  if (variant == 2)
    for (int o : {obj::oGUI, obj::oLevelInfo}) s.set(o, kql::Var("visible"), kql::Bool(false));
  const std::vector<std::pair<double, double>> cells = variant == 1 ? FreeCells() : std::vector<std::pair<double, double>>{};
  Draw_Automatic = true;
  GameBenchFrames frames;
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (variant == 1) TopUp(cells);
    else if (step % 2 == 1) s.script(kql_Script_MoveWorld, 0, 16);
    if (variant == 3) KeepSkills();
    ++step;
    state.ResumeTiming();
    frames.Draw();
  }
  Draw_Automatic = false;
  frames.Report(state);
  state.counters["instances"] = GameWorld_AllInstances();
}
BENCHMARK(BM_PlayRoomFrame)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace
