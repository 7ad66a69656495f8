// The font chunk ("FONT"): one record per font slot with its names, size, style, character range,
// texture-page entry, scales and glyph records. A glyph record is 16 bytes (character, image
// rectangle on the page entry, advance, offset, kerning pair count) followed by its kerning pairs
// {preceding character, amount}; the runner reads the records in place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datafile/DataFileWriter.h"

namespace datafile {

struct FontGlyph {
  uint16_t character = 0;
  int16_t x = 0, y = 0;   // image rectangle inside the page entry's source rectangle
  int16_t w = 0, h = 0;
  int16_t shift = 0;      // pen advance
  int16_t offset = 0;     // image offset from the pen
  // {preceding character, amount in pixels}; written sorted by preceding character.
  std::vector<std::pair<int16_t, int16_t>> kerning;
};

struct FontEntry {
  std::string name;          // the asset name
  std::string faceName;
  float size = 12.0f;        // written as i32 in the older record layout
  bool bold = false;
  bool italic = false;
  uint16_t first = 32;       // range word bits 0-15
  uint8_t charset = 0;       // bits 16-23; 0 leaves the runner's value alone
  int antialias = -1;        // bits 24-31 hold antialias + 1; -1 writes 0 (not given)
  int32_t last = 127;
  Label pageEntry;           // a page entry of the TPAG chunk (WriteTexturePageEntries); none writes 0
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  int32_t ascenderOffset = 0;  // newer layout only
  int32_t ascender = 0;        // newer layout only
  std::vector<FontGlyph> glyphs;  // written in ascending character order
};

// The range word of a record: first character, charset and antialias level as the runner reads them.
uint32_t FontRangeWord(const FontEntry& f);

// Writes "FONT": count, one reference per slot (a missing entry writes 0), the font records and
// their glyph records. Version above 16 writes the newer record (f32 size, ascender fields), else
// the older one (i32 size, glyph count at +40).
void WriteFonts(Writer& w, const std::vector<std::optional<FontEntry>>& fonts, int version = 17);

}  // namespace datafile
