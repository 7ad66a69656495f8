// The vertical-blank count and wait; see FrameTimer.h.
#include "platform/FrameTimer.h"

#include <cmath>

#include <chrono>

#include "core/Timing.h"
#include "draw/GraphicsState.h"
#include "platform/GLView.h"
#include "platform/InputCapture.h"
#include "platform/Shell.h"
#include "run/MainLoop.h"

namespace {

// A monotonic clock of its own: the runner's Timing_Time changes its origin when the runner
// initialises, and the blank count must not jump then.
int64_t SteadyMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SleepMicroseconds(int64_t us) { Timing_Sleep(us, false); }

}  // namespace

int32_t g_LastVSync = 0;
int64_t (*g_pShellClock)() = SteadyMicroseconds;
void (*g_pShellSleep)(int64_t us) = SleepMicroseconds;
int64_t (*g_pVBlankSpinClock)() = nullptr;
int64_t g_VBlankSpinMicroseconds = 0;

namespace {

constexpr int64_t kSpinLimit = 100000000;  // a wait never spins longer than this (microseconds)
constexpr int64_t kWakeMargin = 2000;       // the sleep ends this long before the last blank

// Blanks fall at g_baseTime + k / refresh seconds; g_baseCount is the count at g_baseTime.
int64_t g_baseTime = 0;
int64_t g_baseCount = 0;
double g_baseRefresh = 0.0;
bool g_started = false;

double Refresh() { return g_DisplayRefresh > 0.0 ? g_DisplayRefresh : 60.0; }

// The count as a real number (whole part: blanks passed) at time `now`.
double Phase(int64_t now) {
  if (!g_started) {
    g_started = true;
    g_baseTime = now;
    g_baseRefresh = Refresh();
  }
  const double refresh = Refresh();
  if (refresh != g_baseRefresh) {
    // A new rate counts on from the blanks already passed.
    g_baseCount += static_cast<int64_t>(std::floor(static_cast<double>(now - g_baseTime) * g_baseRefresh / 1e6));
    g_baseTime = now;
    g_baseRefresh = refresh;
  }
  return static_cast<double>(g_baseCount) + static_cast<double>(now - g_baseTime) * refresh / 1e6;
}

}  // namespace

int32_t CurrVSync() { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(std::floor(Phase(g_pShellClock()))))); }

void VSync_SwapWaited() {
  const int64_t now = g_pShellClock();
  // The nearest whole count, never below the one already passed, becomes the blank at `now`.
  g_baseCount = static_cast<int64_t>(std::llround(Phase(now)));
  g_baseTime = now;
}

void VSync_Reset() {
  g_started = false;
  g_baseCount = 0;
  g_LastVSync = 0;
}

int WaitForVBlank(int count) {
  const int32_t target = static_cast<int32_t>(static_cast<uint32_t>(g_LastVSync) + static_cast<uint32_t>(count));
  const int64_t start = g_pShellClock();
  const int64_t period = g_DisplayRefresh > 0.0 ? static_cast<int64_t>(1000000.0 / g_DisplayRefresh) : 0;
  const int32_t ahead = static_cast<int32_t>(static_cast<uint32_t>(target) - static_cast<uint32_t>(CurrVSync()));
  if (ahead >= 2) {
    int64_t budget = period * (ahead - 1) - kWakeMargin;
    if (budget > 0) budget = CleanUpStructs(budget);
    g_pShellSleep(budget);
  }
  const int64_t spinFrom = g_pVBlankSpinClock != nullptr ? g_pVBlankSpinClock() : 0;
  while (static_cast<int32_t>(static_cast<uint32_t>(CurrVSync()) - static_cast<uint32_t>(target)) < 0 &&
         g_pShellClock() - start < kSpinLimit) {
  }
  if (g_pVBlankSpinClock != nullptr) g_VBlankSpinMicroseconds += g_pVBlankSpinClock() - spinFrom;
  g_LastVSync = CurrVSync();
  return g_LastVSync;
}

void beginFrame() {
  GLView_BeginRender(false);
  updateEvents();
  GR_D3D_Start_Frame();
}

void endFrame() {
  GR_D3D_Finish_Frame(true);
  GLView_EndRender(true);
}
