// Fonts built from a sprite: one glyph per frame, mapped in order to the characters of a UTF-8
// string, with a space appended when the string has none; proportional fonts take each glyph's
// advance from the frame's horizontal extent.
#include <algorithm>
#include <vector>

#include "core/RValue.h"
#include "core/UTF8.h"
#include "draw/TextureTable.h"
#include "sprite/Font.h"
#include "sprite/FontGlyphs.h"
#include "sprite/Sprite.h"

namespace {

// The horizontal extent of a frame: the trimmed rectangle of its page entry, or the bounding box
// for a vector sprite or a sprite without page entries.
void FrameExtent(const CSprite* sprite, int frame, float* left, float* right) {
  const QZTPageEntry* entry = sprite->m_isVector ? nullptr : sprite->GetFrameEntry(frame);
  if (entry) {
    *left = entry->xoffset;
    *right = static_cast<float>(entry->xoffset + entry->CropWidth);
  } else {
    *left = sprite->m_bbox.left;
    *right = sprite->m_bbox.right;
  }
}

}  // namespace

CFontKQ::CFontKQ(int spriteIndex, const char* characters, bool proportional, int separation) : CFontKQ() {
  Clear();
  const CSprite* sprite = Sprite_Data(spriteIndex);
  if (!sprite) {
    m_valid = false;
    return;
  }
  if (sprite->m_pName) m_pName = QZStrDup(sprite->m_pName);
  if (sprite->m_numb <= 0) {
    m_valid = false;
    return;
  }
  m_spriteIndex = spriteIndex;

  std::vector<uint32_t> codes;
  for (const char* p = characters ? characters : ""; *p != 0;) codes.push_back(utf8_extract_char(&p));
  const bool hasSpace = std::find(codes.begin(), codes.end(), 32u) != codes.end();
  const int frames = sprite->m_numb;
  int count = std::min(static_cast<int>(codes.size()), frames);
  std::vector<FontGlyphDesc> glyphs(static_cast<size_t>(count) + (hasSpace ? 0 : 1));
  if (!hasSpace) codes.insert(codes.begin() + count, 32u);

  for (size_t i = 0; i < glyphs.size(); ++i) {
    QZGlyph2& g = glyphs[i].record;
    g.ch = static_cast<uint16_t>(codes[i]);
    g.w = static_cast<int16_t>(i);
    g.h = static_cast<int16_t>(sprite->m_height);
    if (proportional) {
      float left = 0.0f, right = static_cast<float>(sprite->m_width);
      if (static_cast<int>(i) < frames) FrameExtent(sprite, static_cast<int>(i), &left, &right);
      g.shift = static_cast<int16_t>(static_cast<int>(right - left + separation));
      g.offset = static_cast<int16_t>(static_cast<int>(-left));
    } else {
      g.shift = static_cast<int16_t>(sprite->m_width + separation);
    }
  }
  if (!hasSpace) {
    int16_t widest = -999;
    bool any = false;
    for (int i = 0; i < count; ++i) {
      widest = any ? std::max(widest, glyphs[i].record.shift) : glyphs[i].record.shift;
      any = true;
    }
    glyphs[count].record.shift = widest;
  }
  SetGlyphs(glyphs);
  m_lineHeight = sprite->m_height;
  m_first = m_numGlyphs > 0 ? m_ppGlyphs[0]->ch : 0;
  m_last = m_first + m_numGlyphs;
}
