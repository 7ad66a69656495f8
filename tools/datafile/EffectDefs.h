// The effect definitions chunk ("FEDS"): a word the runner does not read, the count, one reference
// per definition, then each definition's pair of text references (type name, JSON text).
#pragma once

#include <string>
#include <vector>

#include "datafile/DataFileWriter.h"

namespace datafile {

struct EffectDefEntry {
  std::string name;
  std::string json;
};

void WriteEffectDefs(Writer& w, const std::vector<EffectDefEntry>& defs);

}  // namespace datafile
