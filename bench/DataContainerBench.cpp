// Grids and priority queues:
//   - ds_grid_get and ds_grid_set through the compiled-code entries, in debug mode (handle and
//     cell tested, reports on failure) and in release mode (one cheap test);
//   - a priority queue of 100,000 entries taking one add and one delete_min per iteration, beside
//     std::priority_queue doing the same. The container's layout is a flat array searched from
//     end to end, so its delete_min is linear where the heap's is logarithmic: the ratio is the
//     price of that layout, not of the code.
#include <benchmark/benchmark.h>

#include <functional>
#include <queue>
#include <random>
#include <vector>

#include "core/MemoryManager.h"
#include "core/QZRValue.h"
#include "core/VariableNames.h"
#include "data/DS_Helpers.h"
#include "data/DS_Priority.h"
#include "data/DS_Tables.h"
#include "data/Function_DataStructures.h"
#include "support/DataBench.h"

namespace {

void Init() {
  static bool done = false;
  if (done) return;
  done = true;
  MemoryManager::Init();
  Code_Variable_Init(0, 0, 0);
}

void BM_GridGet(benchmark::State& state) {
  Init();
  g_DebugMode = state.range(0) != 0;
  int g = QZKQL_ds_grid_create(64, 64);
  for (int i = 0; i < 64 * 64; i++) QZKQL_ds_grid_set(g, i % 64, i / 64, QZRValue(static_cast<double>(i)));
  QZRValue result;
  int i = 0;
  double sum = 0;
  for (auto _ : state) {
    sum += QZKQL_ds_grid_get(result, g, i & 63, (i >> 6) & 63).val;
    i++;
  }
  benchmark::DoNotOptimize(sum);
  FreeAllDataStructures();
  g_DebugMode = true;
}
BENCHMARK(BM_GridGet)->Arg(1)->Arg(0)->ArgName("debug");

void BM_GridSet(benchmark::State& state) {
  Init();
  g_DebugMode = state.range(0) != 0;
  int g = QZKQL_ds_grid_create(64, 64);
  QZRValue value(1.0);
  int i = 0;
  for (auto _ : state) {
    value.val = i;
    QZKQL_ds_grid_set(g, i & 63, (i >> 6) & 63, value);
    i++;
  }
  FreeAllDataStructures();
  g_DebugMode = true;
}
BENCHMARK(BM_GridSet)->Arg(1)->Arg(0)->ArgName("debug");

const int kEntries = 100000;

void BM_PriorityAddDeleteMin(benchmark::State& state) {
  Init();
  std::mt19937 random(7);
  CDS_Priority queue;
  for (int i = 0; i < kEntries; i++) {
    RValue v = BenchReal(i), p = BenchReal(random() % 1000000);
    queue.Add(&v, &p);
  }
  RValue out = BenchReal(0);
  for (auto _ : state) {
    RValue v = BenchReal(1), p = BenchReal(random() % 1000000);
    queue.Add(&v, &p);
    queue.DeleteMin(out);
  }
  benchmark::DoNotOptimize(out.val);
}
BENCHMARK(BM_PriorityAddDeleteMin)->Unit(benchmark::kMicrosecond);

void BM_StdPriorityQueueAddPop(benchmark::State& state) {
  std::mt19937 random(7);
  std::priority_queue<std::pair<double, double>, std::vector<std::pair<double, double>>,
                      std::greater<std::pair<double, double>>>
      queue;
  for (int i = 0; i < kEntries; i++) queue.emplace(static_cast<double>(random() % 1000000), i);
  double sum = 0;
  for (auto _ : state) {
    queue.emplace(static_cast<double>(random() % 1000000), 1.0);
    sum += queue.top().second;
    queue.pop();
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_StdPriorityQueueAddPop)->Unit(benchmark::kMicrosecond);

}  // namespace
