// The options chunk ("OPTN") in its two layouts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "datafile/DataFileWriter.h"

namespace datafile {

using OptionConstants = std::vector<std::pair<std::string, std::string>>;  // name, value

// The newer layout, marked by a negative first word.
struct OptnNew {
  int32_t marker = -1;
  int32_t layoutVersion = 2;  // the runner reads only version 2
  uint64_t flags = 0;         // bit 0 full screen, 1 interpolate, ... 29 array copy-on-write
  int32_t scale = 100;
  uint32_t windowColour = 0xFFFFFF;
  int32_t syncVertex = 0;
  int32_t priority = 0;
  uint32_t loadImage = 0;     // file offset of the loading image
  int32_t loadAlpha = 0;
  OptionConstants constants;
};

// The older layout: 36 words (word 35, the constant count, is written from `constants`).
struct OptnOld {
  std::array<int32_t, 35> words{};
  OptionConstants constants;
};

void WriteOptions(Writer& w, const OptnNew& o);
void WriteOptions(Writer& w, const OptnOld& o);

}  // namespace datafile
