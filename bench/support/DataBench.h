// Shared pieces of the data benchmarks: value makers and a save area in a temporary folder wired
// into the file areas.
#pragma once

#include <stdlib.h>

#include <string>

#include "core/RValue.h"
#include "data/LoadSave.h"

inline RValue BenchReal(double d) {
  RValue v;
  v.val = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}

inline RValue BenchText(const char* text) {
  RValue v = BenchReal(0);
  QZCreateString(&v, text);
  return v;
}

// A temporary folder ending in "/", made on first use.
inline const std::string& BenchArea() {
  static std::string dir = [] {
    char path[] = "/tmp/qzbench-XXXXXX";
    return std::string(mkdtemp(path) != nullptr ? path : "/tmp") + "/";
  }();
  return dir;
}

// The bundle, the working directory and the save area are all the temporary folder.
inline void BenchFileAreas() {
  LoadSave_SetAreaSource({[] { return BenchArea().c_str(); }, [] { return BenchArea().c_str(); },
                          [] { return BenchArea().c_str(); }, nullptr});
}
