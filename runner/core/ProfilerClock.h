// The profiler's default clock: microseconds of Timing_Time, read cheaply. A Push and Pop pair
// reads the clock three times, so the clock's own cost is most of a profiled node's; on x86-64
// Timing_Time (gettimeofday) costs two to three times the processor's time-stamp counter.
//
// Once calibrated (the first time the profiler is enabled: about a millisecond's spin), each
// reading is the last anchor's Timing_Time plus the counter's ticks since the anchor at the
// measured rate. The profiler anchors at every frame start, so frame boundaries are Timing_Time
// readings and only the times inside a frame are interpolated; each anchor also refines the rate
// over everything since calibration. Where there is no usable counter the clock is Timing_Time.
// Main thread only.
#pragma once

#include <cstdint>

int64_t ProfilerClock_Now();
// Measures the counter's rate, once per process.
void ProfilerClock_Calibrate();
// Takes a fresh Timing_Time reading as the base of the readings that follow.
void ProfilerClock_Anchor();
