// The calling thread's CPU time, for benchmarks that time the runner and its peer in turn inside
// one iteration (both on this thread, so the machine's other work does not count).
#pragma once

#include <ctime>

inline double ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}
