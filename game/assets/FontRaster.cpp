// FreeType rasterising; see FontRaster.h.
#include "FontRaster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdexcept>

namespace game_assets {

// The file name is simply joined to the fixed folder. A missing file surfaces as Rasterise's
// exception.
std::string FacePath(const char* file) { return std::string("/usr/share/fonts/truetype/dejavu/") + file; }

RasterisedFont Rasterise(const std::string& facePath, int pixelSize, uint16_t first, uint16_t last) {
  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("FreeType does not start");
  FT_Face face;
  // If the face can't be opened, the library is released before throwing.
  if (FT_New_Face(library, facePath.c_str(), 0, &face) != 0) {
    FT_Done_FreeType(library);
    throw std::runtime_error("cannot open the face " + facePath);
  }
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
  RasterisedFont font;
  // FreeType metrics are 26.6 fixed point, and +63 >> 6 rounds up to whole pixels. For example,
  // 1000 (15.625 px) becomes 16.
  font.ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  font.lineHeight = static_cast<int>((face->size->metrics.height + 63) >> 6);
  for (uint32_t c = first; c <= last; ++c) {
    FT_UInt index = FT_Get_Char_Index(face, c);
    // Characters the face lacks (index 0) are skipped, except space, so that text keeps its gaps.
    // Glyphs that fail to load or render are skipped too, so the list can have holes.
    if (index == 0 && c != ' ') continue;
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0 || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
      continue;
    FT_GlyphSlot slot = face->glyph;
    GlyphBitmap g;
    g.character = static_cast<uint16_t>(c);
    g.width = static_cast<int>(slot->bitmap.width);
    g.height = static_cast<int>(slot->bitmap.rows);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    // +32 >> 6 rounds the advance to the nearest pixel.
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    g.coverage.resize(static_cast<size_t>(g.width) * g.height);
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) g.coverage[static_cast<size_t>(y) * g.width + x] = slot->bitmap.buffer[y * slot->bitmap.pitch + x];
    font.glyphs.push_back(std::move(g));
  }
  if (FT_HAS_KERNING(face)) {
    // Kerning is grouped by the right-hand character, each holding its nonzero (left character,
    // amount) pairs.
    for (const GlyphBitmap& right : font.glyphs) {
      std::vector<std::pair<int16_t, int16_t>> pairs;
      for (const GlyphBitmap& left : font.glyphs) {
        FT_Vector k;
        FT_Get_Kerning(face, FT_Get_Char_Index(face, left.character), FT_Get_Char_Index(face, right.character),
                       FT_KERNING_DEFAULT, &k);
        // This rounds half away from zero on both signs: −32 becomes −1 and 32 becomes 1.
        int amount = static_cast<int>(k.x >= 0 ? (k.x + 32) >> 6 : -((-k.x + 32) >> 6));
        if (amount != 0) pairs.emplace_back(static_cast<int16_t>(left.character), static_cast<int16_t>(amount));
      }
      if (!pairs.empty()) font.kerning.emplace_back(right.character, std::move(pairs));
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return font;
}

namespace {

// The search is linear. The unsigned cast makes bytes above 127 compare as 128–255 rather than as
// negative values.
const GlyphBitmap* Find(const RasterisedFont& font, char c) {
  for (const GlyphBitmap& g : font.glyphs)
    if (g.character == static_cast<unsigned char>(c)) return &g;
  return nullptr;
}

}  // namespace

int TextWidth(const RasterisedFont& font, const char* text) {
  int w = 0;
  // Characters without a glyph add nothing, and kerning is not applied.
  for (const char* p = text; *p; ++p)
    if (const GlyphBitmap* g = Find(font, *p)) w += g->advance;
  return w;
}

int DrawText(Canvas& canvas, const RasterisedFont& font, const char* text, int x, int y, Rgba colour, int align) {
  int width = TextWidth(font, text);
  // For example, with x = 100 and width 41, centring starts the pen at 80. Any align other than 1
  // or 2 is left-aligned.
  int pen = align == 1 ? x - width / 2 : align == 2 ? x - width : x;
  for (const char* p = text; *p; ++p) {
    const GlyphBitmap* g = Find(font, *p);
    if (!g) continue;
    // The image's top-left sits left pixels past the pen and top pixels above the baseline.
    canvas.Blend(pen + g->left, y - g->top, g->width, g->height, g->coverage.data(), colour);
    pen += g->advance;
  }
  return width;
}

}  // namespace game_assets
