// The script chunk ("SCPT") and the two lists of code indices ("GLOB" global scripts run at
// start-up, "KQEN" code run when the game ends).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFileWriter.h"

namespace datafile {

struct ScriptEntry {
  std::string name;
  int32_t codeIndex = 0;  // index into the compiled code's table (or the CODE chunk)
};

// Writes "SCPT": count, one reference per script (a missing entry writes 0), then the
// 8-byte records {name reference, code index}.
void WriteScripts(Writer& w, const std::vector<std::optional<ScriptEntry>>& scripts);

// Writes a chunk holding a u32 count and that many i32 code indices ("GLOB" or "KQEN").
void WriteCodeIndexList(Writer& w, std::string_view id, const std::vector<int32_t>& codeIndices);

}  // namespace datafile
