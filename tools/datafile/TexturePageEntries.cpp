// Writer of the texture-page entry chunk; see TexturePageEntries.h.
#include "datafile/TexturePageEntries.h"

namespace datafile {

// Source, target and frame sizes are all w x h and the target offset stays 0, so the frame is
// untrimmed.
TPageEntry WholeFrame(int16_t page, int16_t x, int16_t y, int16_t w, int16_t h) {
  TPageEntry e;
  e.sourceX = x;
  e.sourceY = y;
  e.sourceW = e.targetW = e.frameW = w;
  e.sourceH = e.targetH = e.frameH = h;
  e.texture = page;
  return e;
}

std::vector<Label> WriteTexturePageEntries(Writer& w, const std::vector<TPageEntry>& entries) {
  w.BeginChunk("TPAG");
  std::vector<Label> labels = w.RefList(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const TPageEntry& e = entries[i];
    w.Bind(labels[i]);
    // Eleven 16-bit words, 22 bytes, in struct order; a negative value is written as its unsigned
    // bit pattern.
    for (int16_t v : {e.sourceX, e.sourceY, e.sourceW, e.sourceH, e.targetX, e.targetY, e.targetW, e.targetH,
                      e.frameW, e.frameH, e.texture})
      w.U16(static_cast<uint16_t>(v));
  }
  w.EndChunk();
  // The labels are handed back so that sprite and other writers can refer to the entries through
  // PageEntryRef.
  return labels;
}

void PageEntryRef(Writer& w, Label entry) {
  // Any negative id counts as unset, not just -1.
  if (entry.id < 0)
    w.NullRef();
  else
    w.Ref(entry);
}

}  // namespace datafile
