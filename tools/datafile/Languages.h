// The language chunk ("LANG"): string identifiers and, per language, a name, a region and one
// text per identifier.
#pragma once

#include <string>
#include <vector>

#include "datafile/DataFileWriter.h"

namespace datafile {

struct LanguageEntry {
  std::string name;
  std::string region;              // empty writes a reference to an empty text
  std::vector<std::string> texts;  // one per identifier; missing ones write 0
};

void WriteLanguages(Writer& w, const std::vector<std::string>& ids, const std::vector<LanguageEntry>& languages);

}  // namespace datafile
