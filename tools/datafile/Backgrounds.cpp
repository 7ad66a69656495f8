// Writer of the background chunk; see Backgrounds.h.
#include "datafile/Backgrounds.h"

#include "datafile/SlotRecords.h"
#include "datafile/TexturePageEntries.h"

namespace datafile {

namespace {

// The trailing comments are byte offsets within the record. The name reference and three switches
// take 16 bytes and the page-entry reference ends at 20, where the older layout stops.
void WriteRecord(Writer& w, const BackgroundEntry& b, bool newerRuntime) {
  w.StringRef(b.name);
  w.I32(b.transparent ? 1 : 0);
  w.I32(b.smooth ? 1 : 0);
  w.I32(b.preload ? 1 : 0);
  PageEntryRef(w, b.pageEntry);  // 16
  if (!newerRuntime) return;
  w.I32(b.version);              // 20
  w.I32(b.tileWidth);
  w.I32(b.tileHeight);
  w.I32(b.tileXBorder);
  w.I32(b.tileYBorder);
  w.I32(b.tileColumns);          // 40
  w.I32(b.framesPerTile);
  w.I32(b.tileCount);
  // A zero fills offset 52 so that frameTime lands at 56.
  w.I32(0);                      // 52: not read
  w.I64(b.frameTime);            // 56
  // The ids follow with no count of their own. Nothing here checks them against tileCount or
  // framesPerTile.
  for (int32_t id : b.tileIds) w.I32(id);  // 64
}

}  // namespace

void WriteBackgrounds(Writer& w, const std::vector<std::optional<BackgroundEntry>>& backgrounds, bool newerRuntime) {
  w.BeginChunk("BGND");
  // WriteSlotRecords writes the count and the references, nulls included; this lambda writes only
  // each record's body.
  WriteSlotRecords(w, backgrounds, [&](const auto& b) { WriteRecord(w, b, newerRuntime); });
  w.EndChunk();
}

}  // namespace datafile
