// The shader chunk ("SHDR"): one record per shader with its name, type, four pairs of source texts
// (vertex, fragment) and its attribute names. This runner compiles pair 2 (GLSL 1.20).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datafile/DataFileWriter.h"

namespace datafile {

struct ShaderEntry {
  std::string name;
  int32_t type = 1;
  // Source pairs 1 to 4 as {vertex, fragment}; a missing text writes a null reference.
  std::array<std::pair<std::optional<std::string>, std::optional<std::string>>, 4> sources;
  std::vector<std::string> attributes;
};

// Writes "SHDR": count, one reference per slot (a missing entry writes 0), then the records
// without the extension block (bit 31 of the type clear).
void WriteShaders(Writer& w, const std::vector<std::optional<ShaderEntry>>& shaders);

}  // namespace datafile
