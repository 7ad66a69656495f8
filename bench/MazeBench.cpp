// The maze generator and the section builder on the game's own data file, in process in the play
// room: one qelGenerate of a 9 x 7 table with its retries (over 1,000 seeds), and one whole
// section, walls and population (makeQelGrid), each inside the one step that would run it.
#include <benchmark/benchmark.h>

#include "GameApi.h"
#include "GameWorld.h"
#include "core/MemoryManager.h"

namespace {

const kql::Builtin randomSetSeed("random_set_seed");
const kql::Var qelTableCols("qelTableCols");

bool Started(benchmark::State& state) {
  // The game's process arms the memory manager's pools first thing (ProcessMain): so does this.
  static const bool pools = (MemoryManager::Init(), true);
  (void)pools;
  const char* why = "";
  if (GameWorld_Start(QZ_GAME_DATAFILE, rm::roomLevel, &why)) return true;
  state.SkipWithError(why);
  return false;
}

// A new run: the run object's starting values, nothing else in the room but the game's services
// (the run object's Create reads the permanent record).
void NewRun() {
  GameWorld_Clear();
  GameWorld_MakeServices();
  kql::Self s(nullptr, nullptr);
  for (kql::With w(s, obj::oDataStore); w.next();) kql_Object_oDataStore_Create_0(s.self(), s.other());
}

static void BM_QelGenerate(benchmark::State& state) {
  if (!Started(state)) return;
  NewRun();
  kql::Self s(nullptr, nullptr);
  int seed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.call(randomSetSeed, seed++ % 1000);
    // The step that ran the previous call has ended: its garbage is collected.
    GameWorld_EndStep();
    state.ResumeTiming();
    s.script(kql_Script_qelGenerate);
  }
}
BENCHMARK(BM_QelGenerate)->Unit(benchmark::kMicrosecond)->Iterations(1000);

static void BM_MakeQelGrid(benchmark::State& state) {
  if (!Started(state)) return;
  kql::Self s(nullptr, nullptr);
  int seed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    NewRun();
    s.call(randomSetSeed, seed++ % 1000);
    state.ResumeTiming();
    s.script(kql_Script_makeQelGrid, 0, 0);
  }
}
BENCHMARK(BM_MakeQelGrid)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace
