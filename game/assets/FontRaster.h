// Glyphs rasterised with FreeType from the DejaVu faces: coverage images with their metrics, used
// both for the game's fonts and for the lettering drawn into the art.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Canvas.h"

namespace game_assets {

struct GlyphBitmap {
  uint16_t character = 0;
  int width = 0, height = 0;  // coverage image
  int left = 0;               // from the pen to the image's left edge
  int top = 0;                // from the baseline up to the image's top edge
  int advance = 0;            // pen advance in whole pixels
  std::vector<uint8_t> coverage;
};

struct RasterisedFont {
  int ascender = 0;   // pixels above the baseline
  int lineHeight = 0;
  std::vector<GlyphBitmap> glyphs;                         // in character order
  std::vector<std::pair<uint16_t, std::vector<std::pair<int16_t, int16_t>>>> kerning;  // by character
};

// The face files, in the system's DejaVu folder.
std::string FacePath(const char* file);

// Rasterises characters first..last of a face at a pixel size (with antialiasing).
RasterisedFont Rasterise(const std::string& facePath, int pixelSize, uint16_t first, uint16_t last);

// Draws text onto a canvas with its baseline at y and its left (align 0), centre (1) or right (2)
// at x; returns the text's width.
int DrawText(Canvas& canvas, const RasterisedFont& font, const char* text, int x, int y, Rgba colour, int align = 0);
int TextWidth(const RasterisedFont& font, const char* text);

}  // namespace game_assets
