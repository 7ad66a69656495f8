// The profiler's default clock; see ProfilerClock.h.
#include "core/ProfilerClock.h"

#include "core/Timing.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>

namespace {

constexpr int64_t kCalibrationMicros = 1000;

struct CounterClock {
  bool ready = false;
  uint64_t baseTicks = 0;  // calibration start
  int64_t baseMicros = 0;
  uint64_t anchorTicks = 0;
  int64_t anchorMicros = 0;
  // Microseconds per tick as a 32.32 fixed-point factor.
  uint64_t microsPerTick = 0;
};
CounterClock g_counter;

constexpr int64_t kPairGapMicros = 2;
constexpr int kPairTries = 100;

// Timing_Time and the counter read together: the counter between two readings of Timing_Time,
// taken again while those are apart (the thread lost the processor between them), so that a
// pair never joins two moments.
void ReadPair(int64_t* micros, uint64_t* ticks) {
  for (int i = 0;; ++i) {
    const int64_t before = Timing_Time();
    *ticks = __rdtsc();
    const int64_t after = Timing_Time();
    *micros = before + (after - before) / 2;
    if (after - before <= kPairGapMicros || i == kPairTries) return;
  }
}

void SetRate(uint64_t ticks, int64_t micros) {
  if (ticks == 0 || micros <= 0) return;
  g_counter.microsPerTick = static_cast<uint64_t>((static_cast<unsigned __int128>(micros) << 32) / ticks);
}

}  // namespace

int64_t ProfilerClock_Now() {
  if (!g_counter.ready) return Timing_Time();
  const uint64_t now = __rdtsc();
  // A counter behind the anchor (another core's, not quite in step) reads as the anchor.
  if (now <= g_counter.anchorTicks) return g_counter.anchorMicros;
  const uint64_t ticks = now - g_counter.anchorTicks;
  return g_counter.anchorMicros +
         static_cast<int64_t>((static_cast<unsigned __int128>(ticks) * g_counter.microsPerTick) >> 32);
}

void ProfilerClock_Calibrate() {
  if (g_counter.ready) return;
  ReadPair(&g_counter.baseMicros, &g_counter.baseTicks);
  int64_t micros = 0;
  uint64_t ticks = 0;
  do {
    ReadPair(&micros, &ticks);
  } while (micros - g_counter.baseMicros < kCalibrationMicros && micros >= g_counter.baseMicros);
  // A counter that stands still or runs backwards cannot be used.
  if (ticks <= g_counter.baseTicks || micros <= g_counter.baseMicros) return;
  SetRate(ticks - g_counter.baseTicks, micros - g_counter.baseMicros);
  g_counter.anchorMicros = micros;
  g_counter.anchorTicks = ticks;
  g_counter.ready = g_counter.microsPerTick != 0;
}

void ProfilerClock_Anchor() {
  if (!g_counter.ready) return;
  int64_t micros = 0;
  uint64_t ticks = 0;
  ReadPair(&micros, &ticks);
  if (ticks > g_counter.baseTicks && micros > g_counter.baseMicros)
    SetRate(ticks - g_counter.baseTicks, micros - g_counter.baseMicros);
  g_counter.anchorMicros = micros;
  g_counter.anchorTicks = ticks;
}

#else

int64_t ProfilerClock_Now() { return Timing_Time(); }
void ProfilerClock_Calibrate() {}
void ProfilerClock_Anchor() {}

#endif
