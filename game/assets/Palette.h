// The art's one palette: the game's 64 colours (the same table the starfield tints its stars with),
// so every sprite, background and lettering agrees.
#pragma once

#include "Canvas.h"

namespace game_assets {

// Colour n of the palette (0..63), opaque.
Rgba Col(int n);
// The same colour with an alpha.
Rgba Col(int n, uint8_t alpha);
constexpr Rgba kClear{0, 0, 0, 0};

// Named entries used throughout the art.
enum : int {
  kBlack = 0, kInk = 1, kWine = 2, kCrimson = 3, kRed = 4, kOrange = 5, kAmber = 6, kGold = 7,
  kYellow = 8, kLemon = 9, kLime = 10, kGrass = 11, kGreen = 12, kEmerald = 13, kForest = 14, kPine = 15,
  kNight = 16, kNavy = 17, kBlue = 18, kSky = 19, kCyan = 20, kMint = 21, kWhite = 22, kCream = 23,
  kPeach = 24, kSalmon = 25, kRose = 26, kMagenta = 27, kPurple = 28, kPlum = 29, kShadow = 30, kSoot = 31,
  kBrown = 32, kRust = 33, kTan = 34, kSand = 35, kWheat = 36, kMist = 37, kSteel = 38, kSlate = 39,
  kStone = 40, kGraphite = 41, kCoal = 42,
};

}  // namespace game_assets
