// The recipe of the game's own data file ("game.ios") and of the audio-group files beside it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "datafile/DataFileWriter.h"

namespace game_assets {

struct GameFiles {
  datafile::Bytes game;                                      // game.ios
  std::vector<std::pair<std::string, datafile::Bytes>> groups;  // audiogroup<n>.dat, by group
};

// Builds every file from the recipe. The result depends on nothing but the recipe: no clock, no
// environment, no unordered iteration, so every build writes the same bytes.
GameFiles BuildGameFiles();

}  // namespace game_assets
