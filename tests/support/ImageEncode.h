// Image encoders for tests: PNG (libpng), JPEG (libjpeg), GIF (giflib) and bzip2 into memory, so
// that decoder and loader tests can make exactly the images they need.
#pragma once

#include <cstdint>
#include <vector>

namespace testimg {

using Bytes = std::vector<uint8_t>;

// A PNG of the given libpng colour type and bit depth; `rows` holds the packed rows as PNG stores
// them. `palette` is RGB triplets and `trns` the palette alphas (both only when given); `interlaced`
// writes the rows in the seven Adam7 passes.
Bytes EncodePNG(int width, int height, int colourType, int bitDepth, const Bytes& rows, const Bytes& palette = {},
                const Bytes& trns = {}, bool interlaced = false);
// An 8-bit RGBA PNG of 32-bit pixels (bytes R, G, B, A).
Bytes EncodePNGRGBA(int width, int height, const uint32_t* pixels, bool interlaced = false);
// A JPEG of 1 (grey) or 3 (RGB) components at the given quality.
Bytes EncodeJPEG(int width, int height, int components, const Bytes& samples, int quality = 100);

struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;
  Bytes indices;          // width x height colour indices, rows top-down
  int transparent = -1;   // index marked transparent by a graphic-control block, or -1 for none
  bool interlace = false;
  Bytes localPalette;     // RGB triplets; empty: none
};
// A GIF of the given screen with a global palette (RGB triplets; empty: none) and frames.
Bytes EncodeGIF(int screenWidth, int screenHeight, const Bytes& palette, const std::vector<GifFrame>& frames);

Bytes Bzip2(const Bytes& data);

}  // namespace testimg
