// The process's resident memory, for tests and benchmarks that bound how much memory some work
// takes (the growth between two readings).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>

// Resident bytes of the process; 0 when they cannot be read.
inline int64_t ResidentBytes() {
  long total = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  if (std::fscanf(f, "%ld %ld", &total, &resident) != 2) resident = 0;
  std::fclose(f);
  return static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE);
}
