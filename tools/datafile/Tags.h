// The asset tag chunk ("TAGS"): a version, the list of every tag text, then one record per tagged
// asset with its key ((asset type << 24) | index) and the references of its tag texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/DataFileWriter.h"

namespace datafile {

struct TaggedAsset {
  int32_t type = 1;  // asset type number (1 sprite, 3 room, ...)
  int32_t index = 0;
  std::vector<std::string> tags;
};

struct TagsChunk {
  int32_t version = 1;
  std::vector<std::string> tags;     // every tag text, written in this order
  std::vector<TaggedAsset> assets;
  // For broken files: when set, the written tag and asset counts instead of the real ones.
  int32_t tagCountOverride = -1;
  int32_t assetCountOverride = -1;
};

// Writes "TAGS". An asset's tags refer to the same pooled texts as the tag list.
void WriteTags(Writer& w, const TagsChunk& chunk);

}  // namespace datafile
