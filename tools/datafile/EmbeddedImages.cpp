// Writer of the embedded-image chunk; see EmbeddedImages.h.
#include "datafile/EmbeddedImages.h"

#include "datafile/TexturePageEntries.h"

namespace datafile {

void WriteEmbeddedImages(Writer& w, const std::vector<EmbeddedImage>& images, int32_t version) {
  w.BeginChunk("EMBI");
  w.I32(version);
  w.U32(static_cast<uint32_t>(images.size()));
  for (const EmbeddedImage& image : images) {
    w.StringRef(image.name);
    PageEntryRef(w, image.pageEntry);
  }
  w.EndChunk();
}

}  // namespace datafile
