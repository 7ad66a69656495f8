// Wall-clock time, the frame wait and the frame clock; see Timing.h.
#include "core/Timing.h"

#include <sys/time.h>
#include <time.h>
#include <unistd.h>

int64_t g_TimingStart = 0;
int32_t g_SleepMargin = 10;
CTimingSource g_GameTimer;

namespace {
// Wall time at Timing_Init; before Timing_Init it is 0, so Timing_Time returns microseconds since
// the Unix epoch.
int64_t g_timingOrigin = 0;

int64_t NowMicros() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

void SleepMicros(int64_t us) {
  // usleep takes at most a second on some systems; sleep in whole seconds first.
  while (us >= 1000000) {
    usleep(999999);
    us -= 999999;
  }
  if (us > 0) usleep(static_cast<useconds_t>(us));
}

int64_t ClockNow() { return Timing_Time(); }

// The default clock; Timing_Sleep reads now and sleep only through g_clock, so a test clock set by
// Timing_SetClock replaces both.
const TimingClock kSystemClock = {ClockNow, SleepMicros};
const TimingClock* g_clock = &kSystemClock;
}  // namespace

void Timing_SetClock(const TimingClock* clock) { g_clock = clock != nullptr ? clock : &kSystemClock; }

void Timing_Init() {
  g_timingOrigin = NowMicros();
  g_TimingStart = g_timingOrigin;
}

int64_t Timing_Time() { return NowMicros() - g_timingOrigin; }

int64_t Timing_ThreadCpuTime() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void Timing_Sleep(int64_t us, bool spin) {
  if (us <= 0) return;
  if (us > 3000000) us = 3000000;
  if (!spin) {
    g_clock->sleep(us);
    return;
  }
  int64_t start = g_clock->now();
  int64_t margin = static_cast<int64_t>(g_SleepMargin) * 1000;
  // Example: us = 16000 with the 10 ms margin: the system sleep takes 6000 microseconds and the
  // spin covers the rest, measured from start, so a late wake-up only shortens the spin.
  if (us - margin > 0) g_clock->sleep(us - margin);
  for (;;) {
    int64_t now = g_clock->now();
    // The now < start test ends the spin when the clock goes backwards instead of waiting for it
    // to catch up.
    if (now >= start + us || now < start) break;
  }
}

void Timing_Wait(int64_t us, bool spin) { Timing_Sleep(us, spin); }

void CTimingSource::Reset() {
  m_Total = 0;
  // Fixed-step Update adds one period to m_Last, so it must start at the current time; in
  // wall-clock mode m_Last = 0 makes the first delta the whole time since the origin.
  m_Last = m_FrameRate > 0 ? Timing_Time() : 0;
  m_Delta = 0;
  m_Paused = false;
}

void CTimingSource::SetFrameRate(double rate) {
  m_FrameRate = rate;
  Reset();
}

void CTimingSource::Update() {
  int64_t now;
  if (m_FrameRate > 0) {
    // Example: rate 60 gives a truncated period of 16666 microseconds, so 60 frames add 999960.
    now = m_Last + static_cast<int64_t>(1.0 / m_FrameRate * 1000000.0);
  } else {
    now = Timing_Time();
  }
  m_Delta = now - m_Last;
  if (!m_Paused) m_Total += m_Delta;
  m_Last = now;
}

double CTimingSource::GetFPS() const {
  if (m_FrameRate > 0) return m_FrameRate;
  if (m_Delta < 1) return 30.0;
  return 1000000.0 / static_cast<double>(m_Delta);
}
