// The header chunk ("GEN8"): what the runner reads first about a game.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "datafile/DataFileWriter.h"

namespace datafile {

struct Gen8Header {
  uint8_t debug = 1;               // 0 marks a debugging build
  uint8_t version = 17;            // above 14: newer VARI, FUNC and CODE layouts
  std::string configName;          // empty writes a null reference ("Default")
  int32_t lastInstanceId = 100000; // largest instance id placed by the rooms
  int32_t lastTileId = 10000000;   // largest tile id placed by the rooms
  int32_t gameId = 0;
  std::array<uint8_t, 16> guid{};
  std::string projectName = "Game";
  int32_t runtimeGeneration = 2;   // above 1: the file carries a frame rate
  int32_t windowWidth = 1024;
  int32_t windowHeight = 768;
  uint32_t screenFlags = 0;
  uint32_t crc = 0;
  std::array<uint8_t, 16> md5{};
  int64_t writeTime = 0;           // seconds since 1970 UTC
  std::string displayName;         // empty writes a null reference
  uint32_t steamAppId = 0;
  uint32_t debuggerPort = 6502;
  std::vector<int32_t> roomOrder;
  float frameRate = 60.0f;
};

// Writes a whole "GEN8" chunk. The layout depends on the version as the runner reads it:
// the frame rate is written only for version 14 and later with a runtime generation above 1.
void WriteHeader(Writer& w, const Gen8Header& h);

}  // namespace datafile
