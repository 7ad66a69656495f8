// Wall-clock time, the frame wait and the game timer.
#include "core/Timing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

// A clock that only moves when the wait sleeps or reads it (each read costs 1 us), so the frame
// wait's logic is checked without depending on how busy the machine is.
struct FakeClock {
  static inline int64_t now = 0;
  static inline int64_t slept = 0;
  static inline int sleeps = 0;
  static int64_t Now() { return ++now; }
  static void Sleep(int64_t us) {
    now += us;
    slept += us;
    ++sleeps;
  }
  static void Reset() { now = slept = sleeps = 0; }
};

class FakeClockScope {
 public:
  FakeClockScope() {
    FakeClock::Reset();
    Timing_SetClock(&kClock);
  }
  ~FakeClockScope() { Timing_SetClock(nullptr); }

 private:
  static constexpr TimingClock kClock = {FakeClock::Now, FakeClock::Sleep};
};


TEST(TimingTest, SleepWithSpinSleepsToTheMarginThenSpins) {
  g_SleepMargin = 10;
  struct Case {
    int64_t us;
    bool spin;
    int64_t slept;  // what the wait asked the system to sleep
  };
  const Case cases[] = {
      {25000, true, 15000},        // sleeps to the 10 ms margin, spins the rest
      {4000, true, 0},             // inside the margin: spins the whole time
      {0, true, 0},                // nothing
      {-5, true, 0},               // nothing
      {25000, false, 25000},       // no spin: one sleep
      {5000000, false, 3000000},   // capped at 3 s
      {5000000, true, 2990000},    // capped, then the margin
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.us);
    FakeClockScope clock;
    Timing_Sleep(c.us, c.spin);
    EXPECT_EQ(FakeClock::slept, c.slept);
    // Never early: the spin runs to the end of the (capped) wait.
    if (c.spin && c.us > 0) {
      EXPECT_GE(FakeClock::now, std::min<int64_t>(c.us, 3000000));
    }
  }
}

// On the real clock only what holds on a loaded machine is checked: the wait is never early.
TEST(TimingTest, SleepOnTheSystemClockIsNeverEarly) {
  Timing_Init();
  g_SleepMargin = 10;
  for (int64_t us : {25000, 4000}) {
    int64_t start = Timing_Time();
    Timing_Wait(us, true);
    EXPECT_GE(Timing_Time() - start, us);
  }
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
