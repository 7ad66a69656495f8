// The byte-code tables of a data file: "CODE" (code records), "VARI" (variable names with the
// chains of their uses in the byte code) and "FUNC" (function names with their chains, and the
// local-variable names of each function). The layout depends on the header's version: above 14
// the newer layouts are written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/DataFileWriter.h"

namespace datafile {

struct CodeRecord {
  std::string name;
  std::vector<uint32_t> words;  // the byte code, as little-endian words
  uint16_t locals = 0;          // newer layout only
  uint16_t arguments = 0;       // newer layout only
};

// Writes "CODE" and returns the file offset of each record's first code word, so that the VARI
// and FUNC chains can point at instructions.
std::vector<uint32_t> WriteCode(Writer& w, const std::vector<CodeRecord>& records, int version);

struct VariRecord {
  std::string name;
  int32_t instanceType = -1;       // newer layout only
  int32_t variableId = 0;          // newer layout only
  uint32_t occurrences = 0;
  uint32_t firstOccurrence = 0;    // file offset of the first using instruction
};

struct VariHeader {
  uint32_t globals = 0;
  uint32_t instances = 0;
  uint32_t locals = 0;
};

void WriteVariables(Writer& w, const VariHeader& h, const std::vector<VariRecord>& records, int version);

struct FuncRecord {
  std::string name;
  uint32_t occurrences = 0;
  uint32_t firstOccurrence = 0;
};

struct LocalNames {
  std::string function;
  std::vector<std::string> names;  // the local at position i has index i
};

void WriteFunctions(Writer& w, const std::vector<FuncRecord>& records, const std::vector<LocalNames>& locals,
               int version);

}  // namespace datafile
