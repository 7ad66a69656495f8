// The path chunk ("PATH"): one record per path slot with its name, kind (straight or smooth),
// closed flag, precision and control points {x, y, speed}.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFileWriter.h"

namespace datafile {

struct PathPoint {
  float x = 0, y = 0, speed = 100;
};

struct PathEntry {
  std::string name;
  int32_t kind = 0;  // 0 straight lines, 1 smooth curve
  bool closed = false;
  int32_t precision = 4;
  std::vector<PathPoint> points;
};

// Writes "PATH": count, one reference per slot (a missing entry writes 0), then the records.
void WritePaths(Writer& w, const std::vector<std::optional<PathEntry>>& paths);

}  // namespace datafile
