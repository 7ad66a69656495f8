// The glyph cache of run-time fonts; see GlyphCache.h.
#include "sprite/GlyphCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

#include "core/MemoryManager.h"
#include "draw/TextureTable.h"
#include "render/Graphics.h"
#include "sprite/Font.h"

namespace {

constexpr uint32_t kClearPixel = 0x00FFFFFFu;  // white, fully transparent

// Rounds a 26.6 fixed-point value up to whole pixels: 640 (10.0) gives 10, and 641 gives 11.
int Ceil26_6(FT_Pos v) { return static_cast<int>((v + 63) >> 6); }

// The alpha of pixel x of a bitmap row, by pixel mode; -1 for modes that are not copied.
int RowAlpha(const FT_Bitmap& bitmap, const uint8_t* row, unsigned x) {
  switch (bitmap.pixel_mode) {
    // Monochrome rows pack eight pixels per byte, most significant bit first; x = 10 reads byte 1
    // with mask 0x20.
    case FT_PIXEL_MODE_MONO: return (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    case FT_PIXEL_MODE_GRAY:
    case FT_PIXEL_MODE_LCD:
    case FT_PIXEL_MODE_LCD_V: return row[x];
    case FT_PIXEL_MODE_GRAY2: return ((row[x >> 2] >> (6 - 2 * (x & 3))) & 3) * 63;
    case FT_PIXEL_MODE_GRAY4: return ((row[x >> 1] >> (4 - 4 * (x & 1))) & 15) * 7;
    default: return -1;
  }
}

}  // namespace

void QZFTGlyphCache::Init(int width, int height, int, FT_FaceRec_* ftFace, int glyphCount) {
  Release();
  face = ftFace;
  spacingX = spacingY = 2;
  const FT_Size_Metrics& metrics = face->size->metrics;
  // Cells are sized for the widest advance and for 9/8 of the line height, each at least one
  // pixel; a 16-pixel line (1024 in 26.6) gives cells 18 pixels tall.
  cellWidth = std::max(Ceil26_6(metrics.max_advance), 1);
  cellHeight = std::max(Ceil26_6(metrics.height * 9 / 8), 1);
  // A 2-pixel border and 2-pixel gaps, so a 256-wide texture with 10-pixel cells fits (256 - 4) /
  // 12 = 21 columns.
  int columns = (width - 4) / (cellWidth + spacingX);
  int rows = (height - 4) / (cellHeight + spacingY);
  // No more cells than glyphs, but never fewer than one, even when the texture cannot hold a whole
  // cell, so head and tail are set after Init.
  cellCount = std::max(std::min(std::max(columns, 0) * std::max(rows, 0), glyphCount), 1);
  textureWidth = width;
  textureHeight = height;

  textureIndex = GR_Texture_Create_Empty(width, height, false, false, 0);
  texture = GR_Texture_Get_Surface(textureIndex);
  // Pixels are cleared only when the texture has CPU pixels; GetLRUSlot checks the same before
  // writing.
  if (texture && texture->m_pPixels) {
    uint32_t* pixels = reinterpret_cast<uint32_t*>(texture->m_pPixels);
    std::fill(pixels, pixels + static_cast<size_t>(texture->m_Width) * texture->m_Height, kClearPixel);
  }

  cells_ = static_cast<Cell*>(MemoryManager::Alloc(cellCount * sizeof(Cell), __FILE__, __LINE__, true));
  int x = 2, y = 2;
  // Cells are linked in array order with the tail last, so the first lookups take cells from the
  // end of the array backwards.
  for (int i = 0; i < cellCount; ++i) {
    Cell& c = cells_[i];
    c.x = x;
    c.y = y;
    c.glyph = nullptr;
    c.frame = -1;
    c.prev = i > 0 ? &cells_[i - 1] : nullptr;
    c.next = i + 1 < cellCount ? &cells_[i + 1] : nullptr;
    x += cellWidth + spacingX;
    // Starts a new row once the next cell would not fit across the width.
    if (x > width - cellWidth) {
      x = 2;
      y += cellHeight + spacingY;
    }
  }
  head = &cells_[0];
  tail = &cells_[cellCount - 1];
}

void QZFTGlyphCache::Release() {
  MemoryManager::Free(cells_);
  cells_ = nullptr;
  head = tail = nullptr;
  cellCount = 0;
  // The texture is the font's own texture and is freed with it.
  texture = nullptr;
  textureIndex = -1;
}

QZFTGlyphCache::Cell* QZFTGlyphCache::GetLRUSlot(QZGlyph2* glyph, int frame, bool antialias) {
  // The tail cell moves to the head, so a cell returns to the tail only after every other cell has
  // been taken.
  Cell* cell = tail;
  if (!cell) return nullptr;
  if (cell != head) {
    tail = cell->prev;
    tail->next = nullptr;
    cell->prev = nullptr;
    cell->next = head;
    head->prev = cell;
    head = cell;
  }
  if (cell->glyph) {
    // Quads batched earlier this frame still sample the old image.
    if (cell->frame == frame) Graphics::Flush();
    // The glyph losing the cell gets position -1, -1, so it no longer refers to the cell being
    // overwritten.
    cell->glyph->x = cell->glyph->y = -1;
  }
  cell->glyph = glyph;
  glyph->x = static_cast<int16_t>(cell->x);
  glyph->y = static_cast<int16_t>(cell->y);

  // The part of the cell inside the texture's pixels (a page too small for one cell clips it).
  uint8_t* pixels = texture ? texture->m_pPixels : nullptr;
  const int stride = texture ? texture->m_Width : 0;
  const int cw = texture ? std::max(std::min(cellWidth, texture->m_Width - cell->x), 0) : 0;
  const int ch = texture ? std::max(std::min(cellHeight, texture->m_Height - cell->y), 0) : 0;
  uint32_t* origin = pixels ? reinterpret_cast<uint32_t*>(pixels) + static_cast<size_t>(cell->y) * stride + cell->x : nullptr;
  for (int r = 0; origin && r < ch; ++r) std::fill(origin + r * stride, origin + r * stride + cw, kClearPixel);

  FT_UInt index = FT_Get_Char_Index(face, glyph->ch);
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0 &&
      FT_Render_Glyph(face->glyph, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0) {
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // Blank rows above the bitmap: the ascender less the bearing, rounded up, so every glyph of
    // the face sits on the same baseline row in its cell.
    const int top = std::max(Ceil26_6(face->size->metrics.ascender - slot->metrics.horiBearingY), 0);
    // A bitmap larger than its cell is clipped to the cell, and so are the metrics drawing uses.
    const int w = std::min(static_cast<int>(bitmap.width), cellWidth);
    const int rows = std::max(std::min(static_cast<int>(bitmap.rows), cellHeight - top), 0);
    glyph->w = static_cast<int16_t>(w);
    // The height includes the blank rows above the bitmap, because the glyph's position is the
    // cell's top.
    glyph->h = static_cast<int16_t>(std::min(top + static_cast<int>(bitmap.rows), cellHeight));
    glyph->shift = static_cast<int16_t>(Ceil26_6(slot->metrics.horiAdvance));
    glyph->offset = static_cast<int16_t>(Ceil26_6(slot->metrics.horiBearingX));
    // Copying stops at the rendered rows and at the clipped cell height; a pixel mode RowAlpha
    // does not copy ends each row at its first pixel.
    for (int r = 0; origin && r < rows && top + r < ch; ++r) {
      const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(r) * bitmap.pitch;
      uint32_t* out = origin + static_cast<size_t>(top + r) * stride;
      for (int x = 0; x < std::min(w, cw); ++x) {
        int alpha = RowAlpha(bitmap, row, static_cast<unsigned>(x));
        if (alpha < 0) break;
        // The colour stays white and the coverage goes into the top byte as alpha.
        out[x] = kClearPixel | static_cast<uint32_t>(alpha) << 24;
      }
    }
  }
  // Uploads the cleared rectangle even when rendering failed, so the cell shows blank rather than
  // its previous glyph.
  if (texture && cw > 0 && ch > 0) Graphics::UpdateRegion(texture, cell->x, cell->y, cw, ch);
  return cell;
}
