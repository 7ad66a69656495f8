// Packing a font's own glyph records; see FontGlyphs.h.
#include "sprite/FontGlyphs.h"

#include <algorithm>
#include <cstring>

#include "core/MemoryManager.h"

// Lays the records out back to back in one block: each QZGlyph2 is followed by its pairs as two
// int16 values, 4 bytes per pair. For example, two glyphs with 3 and 0 pairs need 2 *
// sizeof(QZGlyph2) + 12 bytes.
QZGlyph2** PackFontGlyphs(const std::vector<FontGlyphDesc>& glyphs, uint8_t** block) {
  size_t bytes = 0;
  for (const FontGlyphDesc& g : glyphs) bytes += sizeof(QZGlyph2) + 4 * g.pairs.size();
  *block = static_cast<uint8_t*>(MemoryManager::Alloc(bytes ? bytes : 1, __FILE__, __LINE__, true));
  QZGlyph2** pointers = static_cast<QZGlyph2**>(
      MemoryManager::Alloc((glyphs.empty() ? 1 : glyphs.size()) * sizeof(QZGlyph2*), __FILE__, __LINE__, true));
  uint8_t* p = *block;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    QZGlyph2* record = reinterpret_cast<QZGlyph2*>(p);
    *record = glyphs[i].record;
    // The stored count always comes from the pairs vector, so whatever kerning value the input
    // record held is overwritten.
    record->kerning = static_cast<int16_t>(glyphs[i].pairs.size());
    int16_t* pairs = reinterpret_cast<int16_t*>(record + 1);
    for (const auto& [other, amount] : glyphs[i].pairs) {
      *pairs++ = other;
      *pairs++ = amount;
    }
    pointers[i] = record;
    p += sizeof(QZGlyph2) + 4 * glyphs[i].pairs.size();
  }
  // Sorting is stable, so records with the same character keep their input order.
  std::stable_sort(pointers, pointers + glyphs.size(), [](const QZGlyph2* a, const QZGlyph2* b) { return a->ch < b->ch; });
  return pointers;
}

// Reverses the packing. The output follows the order of the pointer array, which is sorted when it
// came from PackFontGlyphs.
std::vector<FontGlyphDesc> UnpackFontGlyphs(QZGlyph2* const* glyphs, int count) {
  std::vector<FontGlyphDesc> out;
  for (int i = 0; i < count; ++i) {
    FontGlyphDesc g{};
    g.record = *glyphs[i];
    const int16_t* pairs = glyphs[i]->Pairs();
    for (int k = 0; k < glyphs[i]->kerning; ++k) g.pairs.push_back({pairs[2 * k], pairs[2 * k + 1]});
    out.push_back(std::move(g));
  }
  return out;
}
