// The profiler's hot path and the per-step network poll: a Push/Pop pair while a frame is
// profiled (the clock is the runner's own), and ProcessNetworking over an empty pool. The step
// with profiling off is RunStepBench's BM_Step.
#include <benchmark/benchmark.h>

#include "core/Profiler.h"
#include "core/Timing.h"
#include "net/NetworkManager.h"

namespace {

void BM_ProfilerPushPop(benchmark::State& state) {
  if (g_TimingStart == 0) Timing_Init();
  g_ProfilerHooks.codeCount = [] { return 64; };
  g_Profiler.Init(nullptr, 0);
  g_Profiler.Enable(true);
  g_Profiler.BeginFrame();
  g_Profiler.Push(TYPE_ENGINE, ePRF_HandleStep);  // a parent with a few children to walk
  for (int i = 0; i < 4; ++i) {
    g_Profiler.Push(TYPE_SCRIPT, i);
    g_Profiler.Pop();
  }
  for (auto _ : state) {
    g_Profiler.Push(TYPE_SCRIPT, 3);
    g_Profiler.Pop();
  }
  g_Profiler.Pop();
  g_Profiler.EndFrame();
  g_Profiler.Clean();
}
BENCHMARK(BM_ProfilerPushPop);

void BM_ProcessNetworkingEmptyPool(benchmark::State& state) {
  InitNetworking();
  for (auto _ : state) ProcessNetworking();
}
BENCHMARK(BM_ProcessNetworkingEmptyPool);

}  // namespace
