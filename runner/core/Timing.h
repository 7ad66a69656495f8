// Timing: wall-clock microseconds counted from an origin taken at start-up, the frame wait (sleep to
// a margin, then spin), and the frame clock CTimingSource of which g_GameTimer is the game's.
// The time functions keep no mutable state after Timing_Init and may be called from any thread.
// g_GameTimer is written on the main thread only.
#pragma once

#include <cstdint>

// Origin of Timing_Time in microseconds since the Unix epoch (0 until Timing_Init).
extern int64_t g_TimingStart;
// Milliseconds of every Timing_Sleep with spin that are left to the spin (10 at start).
extern int32_t g_SleepMargin;

void Timing_Init();
// Microseconds since the origin.
int64_t Timing_Time();
// Processor time the calling thread has used, in microseconds (a system call: slower than
// Timing_Time). Unlike wall time it does not count the time the thread waited for a processor.
int64_t Timing_ThreadCpuTime();
// Waits about us microseconds (at most 3 s; nothing for us <= 0). With spin, sleeps all but
// g_SleepMargin ms and spins the rest, so a late wake-up of the system sleep does not make it late.
void Timing_Sleep(int64_t us, bool spin);
void Timing_Wait(int64_t us, bool spin);

// The clock and the system sleep the frame wait uses: the system's unless a test sets its own
// (null restores the system's). Main thread only.
struct TimingClock {
  int64_t (*now)();          // microseconds, as Timing_Time
  void (*sleep)(int64_t us);
};
void Timing_SetClock(const TimingClock* clock);

class CTimingSource {
 public:
  CTimingSource() { Reset(); }

  // m_Total = 0, m_Delta = 0, not paused; m_Last = now in fixed-step mode, else 0.
  void Reset();
  // rate > 0: fixed-step mode at that many frames per second; else wall-clock mode. Then Reset.
  void SetFrameRate(double rate);
  // Advances one frame: by exactly one period in fixed-step mode, else to the current time.
  void Update();
  // The fixed rate; else 30 before a frame was measured; else 1,000,000 / m_Delta.
  double GetFPS() const;

  int64_t m_Total = 0;      // accumulated microseconds (not while paused)
  int64_t m_Last = 0;       // clock time of the end of the last frame
  bool m_Paused = false;
  double m_FrameRate = 0;   // frames per second, or 0 or less for wall-clock mode
  int64_t m_Delta = 0;      // length of the last frame in microseconds
};

extern CTimingSource g_GameTimer;
