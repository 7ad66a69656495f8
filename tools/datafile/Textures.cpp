// Writer of the texture chunk; see Textures.h.
#include "datafile/Textures.h"

namespace datafile {

void WriteTextures(Writer& w, const std::vector<TexturePage>& pages, bool newerLayout) {
  w.BeginChunk("TXTR");
  std::vector<Label> records = w.RefList(pages.size());
  std::vector<Label> images;
  for (size_t i = 0; i < pages.size(); ++i) {
    w.Bind(records[i]);
    w.U32(pages[i].flags);
    // The mip-count word exists only in the newer layout, which makes a record 12 bytes instead of
    // 8.
    if (newerLayout) w.U32(pages[i].mipCount);
    // A label is made even for an empty image, so images[i] stays lined up with pages[i] in the
    // second loop.
    images.push_back(w.NewLabel());
    if (pages[i].image.empty())
      w.NullRef();
    else
      w.Ref(images.back());
  }
  for (size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].image.empty()) continue;
    // The image is aligned before it is bound, so its offset is a multiple of 4.
    w.Align(4);
    w.Bind(images[i]);
    w.Raw(pages[i].image);
  }
  w.EndChunk();
}

}  // namespace datafile
