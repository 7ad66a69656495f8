// The texture chunk ("TXTR"): one record per texture page with its flags and the offset of its
// image (PNG, "fioq", "2zoq", "RAW " or "PVR!" bytes), which follow the records in the chunk.
#pragma once

#include <cstdint>
#include <vector>

#include "datafile/DataFileWriter.h"

namespace datafile {

struct TexturePage {
  uint32_t flags = 0;     // bit 0: the page may be reduced by the global texture scale
  uint32_t mipCount = 0;  // newer layout only; non-zero asks for that many mip levels
  Bytes image;            // empty writes a null image offset
};

// Writes "TXTR": i32 count, count record references, the records (flags, [mip count,] image
// offset; the mip count only in the newer layout of newer-runtime files), then the images, each
// starting at a multiple of 4.
void WriteTextures(Writer& w, const std::vector<TexturePage>& pages, bool newerLayout = true);

}  // namespace datafile
