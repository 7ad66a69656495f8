// The debug-info file (".qzdebug" beside the data file): "DBGI" maps each code entry to its
// record of debug pairs {code offset, source position}, "INST" lists instance names and "SCPT" the
// source texts of the code entries. Records and texts are referred to by offsets into this file.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "datafile/DataFileWriter.h"

namespace datafile {

struct DebugInfo {
  // Per code entry: its pairs (code offset, source position); an empty list gives the entry no
  // record (index -1).
  std::vector<std::vector<std::pair<int32_t, int32_t>>> pairs;
  std::vector<std::string> instanceNames;
  std::vector<std::string> sources;  // per code entry
};

// Writes the three chunks into w (a writer of its own: the offsets are into this file).
void WriteDebugInfo(Writer& w, const DebugInfo& info);

}  // namespace datafile
