// The extension chunk ("EXTN"): packages of library files of script-callable functions. Every
// package, file and function is written as a record reached through an offset; an absent package or
// file entry is written as offset 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFileWriter.h"

namespace datafile {

struct ExtnFunction {
  std::string name;
  int32_t id = 0;
  int32_t kind = 12;
  int32_t returnType = 2;  // 1 text, 2 real
  std::string externalName;
  std::vector<int32_t> argTypes;
  // For broken files: when set, the written argument count instead of argTypes.size().
  std::optional<int32_t> argCountOverride;
};

struct ExtnFile {
  std::string fileName;
  std::string finalFunction;
  std::string initFunction;
  int32_t kind = 1;
  std::vector<std::optional<ExtnFunction>> functions;  // nullopt: a 0 entry
};

struct ExtnPackage {
  std::string folder;
  std::string name;
  std::string className;
  std::vector<std::optional<ExtnFile>> files;  // nullopt: a 0 entry
};

struct ExtnChunk {
  std::vector<std::optional<ExtnPackage>> packages;  // nullopt: an empty table slot
};

// Writes "EXTN".
void WriteExtensions(Writer& w, const ExtnChunk& chunk);

}  // namespace datafile
