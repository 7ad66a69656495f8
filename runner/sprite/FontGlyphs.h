// Glyph records a font builds for itself (every font but a data-file one): a record with its
// kerning pairs, and the packing of a list of them into one block of records, each followed by its
// pairs, with the sorted pointer array the lookups search.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "sprite/Font.h"

struct FontGlyphDesc {
  QZGlyph2 record;                                 // record.kerning is taken from pairs
  std::vector<std::pair<int16_t, int16_t>> pairs;  // {preceding character, amount}, sorted
};

// One memory-manager block of the records (in *block) and a pointer array sorted by character
// (the caller frees both). The array has at least one entry.
QZGlyph2** PackFontGlyphs(const std::vector<FontGlyphDesc>& glyphs, uint8_t** block);
std::vector<FontGlyphDesc> UnpackFontGlyphs(QZGlyph2* const* glyphs, int count);
