// The timeline chunk ("TMLN"): one record per timeline slot with its name and its moments, each a
// step number and an event record whose action's word at +32 is the code index of the moment's code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFileWriter.h"

namespace datafile {

struct TimelineMoment {
  int32_t step = 0;
  int32_t codeIndex = 0;
};

struct TimelineEntry {
  std::string name;
  std::vector<TimelineMoment> moments;  // written in the given order (the runner expects ascending steps)
};

// Writes "TMLN": count, one reference per slot (a missing entry writes 0), then the records.
void WriteTimeLines(Writer& w, const std::vector<std::optional<TimelineEntry>>& timelines);

}  // namespace datafile
