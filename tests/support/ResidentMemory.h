// The process's resident memory, for tests and benchmarks that bound how much memory some work
// takes (the growth between two readings, or the peak over a stretch of work).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

// Resident bytes of the process; 0 when they cannot be read.
inline int64_t ResidentBytes() {
  long total = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  if (std::fscanf(f, "%ld %ld", &total, &resident) != 2) resident = 0;
  std::fclose(f);
  return static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE);
}

// Starts a new peak: the kernel's high-water mark drops to what is resident now. False when the
// kernel does not allow it (the peak then reaches back to the process's start).
inline bool ResetPeakResident() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return false;
  const bool written = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && written;
}

// The most bytes resident at once since the process started or the last ResetPeakResident; 0 when
// it cannot be read.
inline int64_t PeakResidentBytes() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  long kilobytes = 0;
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, "VmHWM:", 6) == 0) std::sscanf(line + 6, "%ld", &kilobytes);
  std::fclose(f);
  return static_cast<int64_t>(kilobytes) * 1024;
}
