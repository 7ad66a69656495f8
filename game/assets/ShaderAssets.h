// The game's shaders (Shaders.cpp).
#pragma once

#include <optional>
#include <vector>

#include "datafile/Shaders.h"

namespace game_assets {

// The most colours a palette of the palette-swap shader holds: its vertex stage reads this many
// rows. Every palette sheet of the game stays within it (the sheet painter refuses a taller one).
constexpr int kPaletteRows = 6;

std::vector<std::optional<datafile::ShaderEntry>> Shaders();

}  // namespace game_assets
