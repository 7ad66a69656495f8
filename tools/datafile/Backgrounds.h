// The background chunk ("BGND"): one record per background slot with its switches, its texture-page
// entry and, in the newer runtime's layout, its tile-set description.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFileWriter.h"

namespace datafile {

struct BackgroundEntry {
  std::string name;
  bool transparent = false;
  bool smooth = false;
  bool preload = false;
  Label pageEntry;  // from WriteTexturePageEntries; unset writes a null reference
  // Newer runtime only; the tile fields are read from version 2 on but always written.
  int32_t version = 2;
  int32_t tileWidth = 0;
  int32_t tileHeight = 0;
  int32_t tileXBorder = 0;
  int32_t tileYBorder = 0;
  int32_t tileColumns = 0;
  int32_t framesPerTile = 0;
  int32_t tileCount = 0;
  int64_t frameTime = 0;          // microseconds per animation frame
  std::vector<int32_t> tileIds;   // tile count x frames per tile entries
};

// Writes "BGND": u32 count, count record references (null for a missing entry), the records. The
// older runtime's record stops after the page-entry reference (20 bytes).
void WriteBackgrounds(Writer& w, const std::vector<std::optional<BackgroundEntry>>& backgrounds, bool newerRuntime = true);

}  // namespace datafile
