// Run-time fonts: a font file (save area first, else bundle) opened with FreeType, glyph records
// built up front from the glyph metrics of every character of the face's Unicode charmap, and the
// glyph cache sized from the face; glyph images are rendered on first lookup (GlyphCache.cpp).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "data/LoadSave.h"
#include "draw/DrawFrame.h"
#include "sprite/Font.h"
#include "sprite/FontGlyphs.h"

namespace {

// 26.6 fixed point rounded up to whole pixels.
int Ceil26_6(FT_Pos v) { return static_cast<int>((v + 63) >> 6); }

// The face's Unicode characters up to U+FFFF, ascending, with their glyph indices.
struct CharEntry {
  uint32_t code;
  FT_UInt index;
};
std::vector<CharEntry> CharmapCharacters(FT_Face face) {
  std::vector<CharEntry> out;
  FT_UInt index = 0;
  for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index))
    if (c <= 0xFFFF) out.push_back({static_cast<uint32_t>(c), index});
  std::sort(out.begin(), out.end(), [](const CharEntry& a, const CharEntry& b) { return a.code < b.code; });
  return out;
}

}  // namespace

CFontKQ::CFontKQ(const char* file, float size, bool bold, bool italic, int first, int last) : CFontKQ() {
  Clear();
  m_pName = QZStrDup(file ? file : "");
  m_size = size;
  m_bold = bold;
  m_italic = italic;
  m_first = std::max(first, 0);
  m_last = std::min(last, 255);
  m_charset = 0;
  m_antialias = g_FontAntialias ? 3 : 0;
  CreateIt();
}

int FindFaceIndex(const uint8_t* data, int size, int style) {
  FT_Face face = nullptr;
  if (!g_FreeTypeLibrary || FT_New_Memory_Face(g_FreeTypeLibrary, data, size, 0, &face) != 0) return -1;
  if ((face->style_flags & 3) == style) {
    FT_Done_Face(face);
    return 0;
  }
  const FT_Long faces = face->num_faces;
  FT_Done_Face(face);
  for (FT_Long i = 1; i < faces; ++i) {
    if (FT_New_Memory_Face(g_FreeTypeLibrary, data, size, i, &face) != 0) return -1;
    const bool match = (face->style_flags & 3) == style;
    FT_Done_Face(face);
    if (match) return static_cast<int>(i);
  }
  return -1;
}

void CFontKQ::CreateIt() {
  int length = 0;
  unsigned char* bytes = nullptr;
  if (LoadSave::SaveFileExists(m_pName))
    bytes = LoadSave::ReadSaveFile(m_pName, &length);
  else if (LoadSave::BundleFileExists(m_pName))
    bytes = LoadSave::ReadBundleFile(m_pName, &length);
  if (!bytes) {
    dbg_csol->Output("FreeType :: unable to find font file %s\n", m_pName);
    m_valid = false;
    return;
  }
  m_pFontFile = bytes;
  m_fontFileSize = length;

  FT_Face face = nullptr;
  FT_Error e = g_FreeTypeLibrary ? FT_New_Memory_Face(g_FreeTypeLibrary, bytes, length, 0, &face) : FT_Err_Invalid_Library_Handle;
  if (e) {
    dbg_csol->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", e, e, m_pName);
    m_valid = false;
    return;
  }
  m_glyphCache.face = face;
  e = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(m_size * 64.0f), 96, 96);
  if (e) {
    dbg_csol->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", e, e);
    m_valid = false;
    return;
  }
  e = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  if (e) {
    dbg_csol->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", e, e);
    m_valid = false;
    return;
  }

  const std::vector<CharEntry> chars = CharmapCharacters(face);
  const FT_Size_Metrics& metrics = face->size->metrics;
  std::vector<FontGlyphDesc> glyphs;
  glyphs.reserve(chars.size() + 1);

  FontGlyphDesc space{};
  space.record.ch = 32;
  if (FT_Load_Glyph(face, FT_Get_Char_Index(face, 32), FT_LOAD_DEFAULT) == 0)
    space.record.shift = static_cast<int16_t>(Ceil26_6(face->glyph->metrics.horiAdvance));
  glyphs.push_back(space);

  // Kerning partners: the characters inside the font's range.
  std::vector<CharEntry> inRange;
  for (const CharEntry& c : chars)
    if (c.code >= static_cast<uint32_t>(m_first) && c.code <= static_cast<uint32_t>(m_last)) inRange.push_back(c);
  const bool kerning = FT_HAS_KERNING(face);

  for (const CharEntry& c : chars) {
    FontGlyphDesc g{};
    g.record.ch = static_cast<uint16_t>(c.code);
    g.record.x = g.record.y = -1;
    if (FT_Load_Glyph(face, c.index, FT_LOAD_DEFAULT) == 0) {
      const FT_Glyph_Metrics& m = face->glyph->metrics;
      g.record.w = static_cast<int16_t>(Ceil26_6(m.width));
      g.record.h = static_cast<int16_t>((m.height + metrics.ascender + 63 - m.horiBearingY) >> 6);
      g.record.shift = static_cast<int16_t>(Ceil26_6(m.horiAdvance));
      g.record.offset = static_cast<int16_t>(Ceil26_6(m.horiBearingX));
    }
    if (kerning && c.code >= static_cast<uint32_t>(m_first) && c.code <= static_cast<uint32_t>(m_last)) {
      // The pairs on glyph c are keyed by the preceding character m and hold the kerning of m
      // followed by c, which is what drawing looks up.
      for (const CharEntry& m : inRange) {
        FT_Vector k{};
        if (FT_Get_Kerning(face, m.index, c.index, FT_KERNING_DEFAULT, &k) == 0 && k.x != 0)
          g.pairs.push_back({static_cast<int16_t>(m.code), static_cast<int16_t>(Ceil26_6(k.x))});
      }
    }
    glyphs.push_back(std::move(g));
  }
  SetGlyphs(glyphs);  // sorts; the two spaces stand next to each other
  m_lineHeight = Ceil26_6(metrics.height);

  int textureSize = g_nFontTextureSize;
  const int area = (Ceil26_6(metrics.max_advance) + 4) * (m_lineHeight + 4);
  const int characters = static_cast<int>(chars.size()) + 1;
  while (area > 0 && textureSize > 1 && (textureSize * textureSize) / area > 4 * characters) textureSize /= 2;
  m_glyphCache.Init(textureSize, textureSize, 0, face, characters);
  m_ppCacheCells = static_cast<QZFTGlyphCache::Cell**>(
      MemoryManager::Alloc(static_cast<size_t>(m_numGlyphs) * sizeof(QZFTGlyphCache::Cell*) + 1, __FILE__, __LINE__,
                           true));
  m_ownTexture = m_glyphCache.textureIndex;
  m_textureWidth = m_glyphCache.textureWidth;
  m_textureHeight = m_glyphCache.textureHeight;
  m_inset = 0.0f;
}
