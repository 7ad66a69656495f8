// The game's own data file run in process for the game's benchmarks (tests/game/GameWorld.h), on
// the drawn game world (tests/game/GameGLWorld.h) when an OpenGL context can be made: the window
// opens before the game loads, the game's services are made, no key or button is ever down, and the
// store's flag and the room-from global are as the poster and the first room leave them. Steps are not drawn until a benchmark
// turns Draw_Automatic on.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

// Starts the world once (in the play room) and answers whether it runs; skips the benchmark with
// the reason when it does not.
bool GameBench_Start(benchmark::State& state);
// Whether frames can be drawn (the window and its device opened).
bool GameBench_Drawing();
// The main thread's CPU time in milliseconds: on a shared, loaded machine the wall clock also counts
// the time the thread waits for a core.
double GameBench_CpuMs();
// The whole process's CPU time in milliseconds, every thread counted.
double GameBench_ProcessCpuMs();
double GameBench_Median(std::vector<double> v);

// Whole frames timed: each one step drawn on the window (GameGL_StepFrame), with its wall time
// (the drawing waited for), the main thread's CPU time, the CPU time of the process's other threads
// and its GL draw calls; reported as medians (frame_median_ms, frame_cpu_median_ms,
// other_threads_cpu_median_ms, draw_calls). On Mesa's software renderer the other threads are its
// rasterizer's: their figure is the cost of the frame's pixels, which the main thread only waits for.
class GameBenchFrames {
 public:
  void Draw();
  void Report(benchmark::State& state) const;

 private:
  std::vector<double> wall_, cpu_, others_, calls_;
};
