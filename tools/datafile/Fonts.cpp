// Writer of the font chunk; see Fonts.h.
#include "datafile/Fonts.h"

#include <algorithm>
#include <cmath>

#include "datafile/SlotRecords.h"
#include "datafile/TexturePageEntries.h"

namespace datafile {

namespace {

// The fixed part is eight u16 fields, 16 bytes in all. Signed values are cast bit for bit, so -1
// is written as 0xFFFF.
void WriteGlyph(Writer& w, const FontGlyph& g) {
  w.U16(g.character);
  w.U16(static_cast<uint16_t>(g.x));
  w.U16(static_cast<uint16_t>(g.y));
  w.U16(static_cast<uint16_t>(g.w));
  w.U16(static_cast<uint16_t>(g.h));
  w.U16(static_cast<uint16_t>(g.shift));
  w.U16(static_cast<uint16_t>(g.offset));
  // Sorting works on a copy, so the caller's glyph is left unchanged. stable_sort keeps the given
  // order of pairs that share a preceding character.
  std::vector<std::pair<int16_t, int16_t>> pairs = g.kerning;
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  w.U16(static_cast<uint16_t>(pairs.size()));
  for (const auto& [other, amount] : pairs) {
    w.U16(static_cast<uint16_t>(other));
    w.U16(static_cast<uint16_t>(amount));
  }
}

void WriteRecord(Writer& w, const FontEntry& f, int version) {
  w.StringRef(f.name);
  w.StringRef(f.faceName);
  if (version > 16)
    w.F32(f.size);
  else
    w.I32(static_cast<int32_t>(std::lround(f.size)));
  w.I32(f.bold ? 1 : 0);
  w.I32(f.italic ? 1 : 0);
  w.U32(FontRangeWord(f));
  w.I32(f.last);
  PageEntryRef(w, f.pageEntry);
  w.F32(f.scaleX);
  w.F32(f.scaleY);
  if (version > 16) {
    w.I32(f.ascenderOffset);
    w.I32(f.ascender);
  }
  std::vector<const FontGlyph*> glyphs;
  for (const FontGlyph& g : f.glyphs) glyphs.push_back(&g);
  // Sorting pointers orders the output by character without copying the glyphs. Equal characters
  // keep their input order.
  std::stable_sort(glyphs.begin(), glyphs.end(),
                   [](const FontGlyph* a, const FontGlyph* b) { return a->character < b->character; });
  // RefList writes the count and one reference per glyph, and each glyph record is bound just
  // before it is written.
  std::vector<Label> records = w.RefList(glyphs.size());
  for (size_t i = 0; i < glyphs.size(); ++i) {
    w.Bind(records[i]);
    WriteGlyph(w, *glyphs[i]);
  }
}

}  // namespace

uint32_t FontRangeWord(const FontEntry& f) {
  // antialias -1 gives 0, and 0 to 254 give 1 to 255. The +1 is masked to 8 bits, so values above
  // 254 wrap around.
  uint32_t aa = f.antialias >= 0 ? static_cast<uint32_t>(f.antialias + 1) & 0xFF : 0;
  // Example: first 32, charset 1 and antialias 0 give 0x01010020.
  return static_cast<uint32_t>(f.first) | static_cast<uint32_t>(f.charset) << 16 | aa << 24;
}

void WriteFonts(Writer& w, const std::vector<std::optional<FontEntry>>& fonts, int version) {
  w.BeginChunk("FONT");
  WriteSlotRecords(w, fonts, [&](const FontEntry& f) { WriteRecord(w, f, version); });
  w.EndChunk();
}

}  // namespace datafile
