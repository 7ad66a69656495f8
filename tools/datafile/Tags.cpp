// Writer of the asset tag chunk; see Tags.h.
#include "datafile/Tags.h"

namespace datafile {

void WriteTags(Writer& w, const TagsChunk& c) {
  w.BeginChunk("TAGS");
  w.I32(c.version);
  // An override of 0 or more replaces the written count only; the tag references that follow
  // always number the real list size.
  w.I32(c.tagCountOverride >= 0 ? c.tagCountOverride : static_cast<int32_t>(c.tags.size()));
  for (const std::string& t : c.tags) w.StringRef(t);
  w.I32(c.assetCountOverride >= 0 ? c.assetCountOverride : static_cast<int32_t>(c.assets.size()));
  std::vector<Label> records;
  for (size_t i = 0; i < c.assets.size(); ++i) {
    records.push_back(w.NewLabel());
    // Every asset gets a record, so unlike slot tables this list never holds a null reference.
    w.Ref(records.back());
  }
  for (size_t i = 0; i < c.assets.size(); ++i) {
    const TaggedAsset& a = c.assets[i];
    w.Bind(records[i]);
    // The type fills the top 8 bits and the index keeps its low 24 bits; type 3 and index 5 give
    // 0x03000005.
    w.I32(static_cast<int32_t>((static_cast<uint32_t>(a.type) << 24) | (static_cast<uint32_t>(a.index) & 0xFFFFFFu)));
    w.I32(static_cast<int32_t>(a.tags.size()));
    for (const std::string& t : a.tags) w.StringRef(t);
  }
  w.EndChunk();
}

}  // namespace datafile
