// Wall-clock time, the frame wait and the game timer.
#include "core/Timing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

// How late a plain busy wait of us microseconds ends at best: the scheduler's share of any wait on
// this machine right now (near 0 on an idle machine, more under a parallel build).
int64_t SchedulingSlack(int64_t us) {
  int64_t best = INT64_MAX;
  for (int attempt = 0; attempt < 10; ++attempt) {
    int64_t start = Timing_Time();
    while (Timing_Time() < start + us) {
    }
    best = std::min(best, Timing_Time() - start - us);
  }
  return best;
}

// How late a plain sleep of us microseconds wakes at best: the scheduler's wake-up latency right
// now. The frame wait sleeps first, so its end can be late by this much on a loaded machine.
int64_t WakeUpSlack(int64_t us) {
  if (us <= 0) return 0;
  int64_t best = INT64_MAX;
  for (int attempt = 0; attempt < 10; ++attempt) {
    int64_t start = Timing_Time();
    Timing_Sleep(us, false);
    best = std::min(best, Timing_Time() - start - us);
  }
  return std::max<int64_t>(best, 0);
}

TEST(TimingTest, SleepWithSpinEndsOnTime) {
  Timing_Init();
  g_SleepMargin = 10;
  struct Case {
    int64_t us;
    int64_t atLeast, below;
  };
  const Case cases[] = {
      {25000, 25000, 27000},  // sleeps 15 ms, spins the rest
      {4000, 4000, 6000},     // inside the margin: spins the whole time
      {0, 0, 1000},           // nothing
      {-5, 0, 1000},          // nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.us);
    // Never early; on time at least once in ten tries, allowing what a plain busy wait loses to
    // the scheduler on a loaded machine.
    int64_t best = INT64_MAX;
    for (int attempt = 0; attempt < 10; ++attempt) {
      int64_t start = Timing_Time();
      Timing_Wait(c.us, true);
      int64_t took = Timing_Time() - start;
      EXPECT_GE(took, c.atLeast);
      best = std::min(best, took);
    }
    int64_t sleepPart = c.us - int64_t{g_SleepMargin} * 1000;
    EXPECT_LT(best, c.below + SchedulingSlack(std::max<int64_t>(c.us, 0)) + WakeUpSlack(sleepPart));
  }
}

TEST(TimingTest, SleepIsCappedAtThreeSeconds) {
  Timing_Init();
  int64_t start = Timing_Time();
  Timing_Sleep(5000000, false);
  int64_t took = Timing_Time() - start;
  EXPECT_GE(took, 3000000);
  EXPECT_LT(took, 3500000);
}

TEST(TimingTest, TimeCountsFromTheOrigin) {
  Timing_Init();
  EXPECT_GT(g_TimingStart, 1600000000LL * 1000000);
  int64_t t = Timing_Time();
  EXPECT_GE(t, 0);
  EXPECT_LT(t, 1000000);
}

TEST(TimingTest, FixedStepTimerAdvancesByWholePeriods) {
  Timing_Init();
  CTimingSource timer;
  timer.SetFrameRate(60);
  int64_t last = timer.m_Last;
  for (int i = 0; i < 3; ++i) timer.Update();
  EXPECT_EQ(timer.m_Last - last, 3 * 16666);
  EXPECT_EQ(timer.m_Total, 3 * 16666);
  EXPECT_EQ(timer.m_Delta, 16666);
  EXPECT_DOUBLE_EQ(timer.GetFPS(), 60.0);

  timer.m_Paused = true;
  timer.Update();
  EXPECT_EQ(timer.m_Total, 3 * 16666);
  EXPECT_EQ(timer.m_Last - last, 4 * 16666);

  // Back to wall-clock mode: the accumulated time restarts and the first frame measures from 0.
  timer.SetFrameRate(0);
  EXPECT_EQ(timer.m_Total, 0);
  EXPECT_EQ(timer.m_Last, 0);
  EXPECT_FALSE(timer.m_Paused);
  EXPECT_DOUBLE_EQ(timer.GetFPS(), 30.0);
  Timing_Sleep(2000, false);
  timer.Update();
  EXPECT_GE(timer.m_Delta, 2000);
  EXPECT_EQ(timer.m_Total, timer.m_Delta);
  EXPECT_NEAR(timer.GetFPS(), 1000000.0 / static_cast<double>(timer.m_Delta), 1e-9);
}

}  // namespace
