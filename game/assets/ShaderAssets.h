// The game's shaders (Shaders.cpp).
#pragma once

#include <optional>
#include <vector>

#include "datafile/Shaders.h"

namespace game_assets {

std::vector<std::optional<datafile::ShaderEntry>> Shaders();

}  // namespace game_assets
