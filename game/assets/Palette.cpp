// The art's palette; see Palette.h.
#include "Palette.h"

#include "PaletteColours.h"

namespace game_assets {

namespace {

const auto& kColours = kPaletteColours;

}  // namespace

Rgba Col(int n) { return Col(n, 255); }

Rgba Col(int n, uint8_t alpha) {
  const uint8_t* c = kColours[n & 63];
  return Rgba{c[0], c[1], c[2], alpha};
}

}  // namespace game_assets
