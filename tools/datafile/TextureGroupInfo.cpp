// Writer of the texture-group chunk; see TextureGroupInfo.h.
#include "datafile/TextureGroupInfo.h"

namespace datafile {

void WriteTextureGroupInfo(Writer& w, const std::vector<TextureGroup>& groups, int32_t version) {
  w.BeginChunk("TGIN");
  w.I32(version);
  std::vector<Label> records = w.RefList(groups.size());
  for (size_t i = 0; i < groups.size(); ++i) {
    const TextureGroup& g = groups[i];
    const std::vector<int32_t>* lists[] = {&g.pages, &g.sprites, &g.skeletonSprites, &g.fonts, &g.tilesets};
    w.Bind(records[i]);
    w.StringRef(g.name);
    Label listLabels[5];
    // The name and the five list references come first. The lists are then bound in the order
    // pages, sprites, skeleton sprites, fonts, tilesets, directly after the group's reference
    // block.
    for (Label& l : listLabels) {
      l = w.NewLabel();
      w.Ref(l);
    }
    for (int k = 0; k < 5; ++k) {
      w.Bind(listLabels[k]);
      // An empty list still writes its count word of 0.
      w.U32(static_cast<uint32_t>(lists[k]->size()));
      for (int32_t id : *lists[k]) w.I32(id);
    }
  }
  w.EndChunk();
}

}  // namespace datafile
