// The embedded-image chunk ("EMBI"): named texture-page entries the runner itself draws (the
// particle shapes, for example).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/DataFileWriter.h"

namespace datafile {

struct EmbeddedImage {
  std::string name;
  Label pageEntry;  // from WriteTexturePageEntries; unset writes a null reference
};

// Writes "EMBI": i32 version, u32 count, then per image the name and page-entry references.
void WriteEmbeddedImages(Writer& w, const std::vector<EmbeddedImage>& images, int32_t version = 1);

}  // namespace datafile
