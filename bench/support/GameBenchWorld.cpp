// The game's data file in process for the game's benchmarks (see GameBenchWorld.h).
#include "support/GameBenchWorld.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "GameApi.h"
#include "GameGLWorld.h"
#include "GameWorld.h"
#include "core/BuiltinResult.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "run/RunGlobals.h"

namespace {

// Set from the GL result at each start and read by GameBench_Drawing.
bool g_drawing = false;

// No key or button is ever down: the benchmarks run without the platform's input built-ins.
void F_Up(RValue& r, CInstance*, CInstance*, int, RValue*) { Result_Real(r, 0); }

// Seconds and nanoseconds become milliseconds: 2 s and 500,000 ns give 2000.5.
double ClockMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

}  // namespace

bool GameBench_Start(benchmark::State& state) {
  // A static's initialiser, so the pools are set up once per program, before the first start.
  static const bool pools = (MemoryManager::Init(), true);
  (void)pools;
  const char* why = "";
  // The window is opened once, before any game loads; the world still starts without it, and
  // g_drawing then reports false.
  static const bool gl = GameGL_Open(&why);
  g_drawing = gl;
  static bool prepared = false;
  // Called for every benchmark that starts, so each gets its own answer and its own skip.
  if (GameWorld_Start(QZ_GAME_DATAFILE, rm::roomLevel, &why)) {
    // After the start: the runner's start-up turns automatic drawing on.
    Draw_Automatic = false;
    // Services, globals and input replacements are set up only after the first successful start.
    if (!prepared) {
      prepared = true;
      GameWorld_MakeServices();  // the run objects read the permanent record
      kql::Self s(nullptr, nullptr);
      s.setGlobal(kql::Global("steam_api"), kql::Bool(false));
      s.setGlobal(kql::Global("room_from"), kql::Real(11));  // as the first room leaves it
      // Each input check is replaced by F_Up, so it always answers 0.
      for (const char* f : {"keyboard_check", "keyboard_check_pressed", "keyboard_check_released",
                            "gamepad_button_check", "gamepad_button_check_pressed", "mouse_check_button",
                            "mouse_check_button_pressed"})
        Function_Replace(f, F_Up);
    }
    return true;
  }
  state.SkipWithError(why);
  return false;
}

bool GameBench_Drawing() { return g_drawing; }

double GameBench_CpuMs() { return ClockMs(CLOCK_THREAD_CPUTIME_ID); }
double GameBench_ProcessCpuMs() { return ClockMs(CLOCK_PROCESS_CPUTIME_ID); }

// A copy, so nth_element may reorder it; an even count takes the upper middle: {4, 1, 3, 2} gives
// 3.
double GameBench_Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

void GameBenchFrames::Draw() {
  const auto t0 = std::chrono::steady_clock::now();
  const double c0 = GameBench_CpuMs(), p0 = GameBench_ProcessCpuMs();
  calls_.push_back(static_cast<double>(GameGL_StepFrame()));
  cpu_.push_back(GameBench_CpuMs() - c0);
  // The process's time minus this thread's: 12 ms for the process and 5 ms here give 7 ms for the
  // others.
  others_.push_back(GameBench_ProcessCpuMs() - p0 - cpu_.back());
  wall_.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
}

void GameBenchFrames::Report(benchmark::State& state) const {
  state.counters["frame_median_ms"] = GameBench_Median(wall_);
  state.counters["frame_cpu_median_ms"] = GameBench_Median(cpu_);
  state.counters["other_threads_cpu_median_ms"] = GameBench_Median(others_);
  state.counters["draw_calls"] = GameBench_Median(calls_);
}
