// The game's fonts 0 to 12, rasterised with FreeType from the DejaVu faces at sizes that suit their
// use: the heads-up display and version banner (4), headings (1, 6, 8, 11), body and statistics text
// (2), the hub's menus and pop-ups (3), the widgets (7), the diagnostics (10), small print (5, 9).
// Each font's glyphs sit in one atlas image, a cell per glyph as tall as the font's line, so a
// glyph's image carries its own baseline.
#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "FontRaster.h"
#include "Images.h"
#include "Recipe.h"

namespace game_assets {

namespace {

struct FontDesc {
  const char* name;
  const char* file;
  const char* face;
  int pixelSize;
  bool bold;
};

const FontDesc kFonts[] = {
    {"fntDefault", "DejaVuSans.ttf", "DejaVu Sans", 16, false},
    {"fntHeading", "DejaVuSans-Bold.ttf", "DejaVu Sans", 32, true},
    {"fntBody", "DejaVuSans.ttf", "DejaVu Sans", 18, false},
    {"fntMenu", "DejaVuSans-Bold.ttf", "DejaVu Sans", 22, true},
    {"fntHud", "DejaVuSans-Bold.ttf", "DejaVu Sans", 20, true},
    {"fntSmall", "DejaVuSans.ttf", "DejaVu Sans", 12, false},
    {"fntLarge", "DejaVuSans-Bold.ttf", "DejaVu Sans", 48, true},
    {"fntWidget", "DejaVuSans.ttf", "DejaVu Sans", 16, false},
    {"fntTitle", "DejaVuSerif-Bold.ttf", "DejaVu Serif", 40, true},
    {"fntTiny", "DejaVuSansMono.ttf", "DejaVu Sans Mono", 10, false},
    {"fntDiagnostics", "DejaVuSansMono.ttf", "DejaVu Sans Mono", 14, false},
    {"fntPopupTitle", "DejaVuSans-Bold.ttf", "DejaVu Sans", 28, true},
    {"fntCredits", "DejaVuSansCondensed.ttf", "DejaVu Sans Condensed", 20, false},
};

constexpr uint16_t kFirst = 32, kLast = 126;
constexpr int kAtlasWidth = 512;
constexpr int kGap = 2;

}  // namespace

void AddFonts(ImageSet& set) {
  static_assert(std::size(kFonts) == 13);
  const std::vector<std::string>& names = FontNames();
  for (size_t i = 0; i < std::size(kFonts); ++i) {
    const FontDesc& desc = kFonts[i];
    if (names[i] != desc.name) throw std::logic_error(std::string("font table out of order at ") + desc.name);
    RasterisedFont raster = Rasterise(FacePath(desc.file), desc.pixelSize, kFirst, kLast);
    // Lay the glyph cells out in rows.
    int line = raster.lineHeight;
    int x = 0, y = 0;
    std::vector<std::pair<int, int>> cells;
    for (const GlyphBitmap& g : raster.glyphs) {
      int w = std::max(g.width, 1);
      if (x + w > kAtlasWidth) {
        x = 0;
        y += line + kGap;
      }
      cells.emplace_back(x, y);
      x += w + kGap;
    }
    Canvas atlas(kAtlasWidth, y + line);
    ImageSet::Font font;
    datafile::FontEntry& e = font.entry;
    e.name = desc.name;
    e.faceName = desc.face;
    e.size = static_cast<float>(desc.pixelSize);
    e.bold = desc.bold;
    e.first = kFirst;
    e.last = kLast;
    e.antialias = 1;
    e.ascender = raster.ascender;
    for (size_t k = 0; k < raster.glyphs.size(); ++k) {
      const GlyphBitmap& g = raster.glyphs[k];
      auto [cx, cy] = cells[k];
      // White glyphs: drawing tints them with the draw colour.
      atlas.Blend(cx, cy + raster.ascender - g.top, g.width, g.height, g.coverage.data(), Rgba{255, 255, 255, 255});
      datafile::FontGlyph glyph;
      glyph.character = g.character;
      glyph.x = static_cast<int16_t>(cx);
      glyph.y = static_cast<int16_t>(cy);
      glyph.w = static_cast<int16_t>(std::max(g.width, 1));
      glyph.h = static_cast<int16_t>(line);
      glyph.shift = static_cast<int16_t>(g.advance);
      glyph.offset = static_cast<int16_t>(g.left);
      for (const auto& [character, pairs] : raster.kerning)
        if (character == g.character) glyph.kerning = pairs;
      e.glyphs.push_back(std::move(glyph));
    }
    font.image = static_cast<int>(set.images.size());
    set.images.push_back(std::move(atlas));
    set.fonts.push_back(std::move(font));
  }
}

}  // namespace game_assets
