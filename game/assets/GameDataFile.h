// The recipe of the game's own data file ("game.ios"), of the audio-group files beside it, and of
// the parallax demo's data file ("parallaxdemo.ios"), which holds the same assets and code with
// the demo's rooms in place of the game's.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "datafile/DataFileWriter.h"

namespace game_assets {

struct GameFiles {
  datafile::Bytes game;                                      // game.ios
  datafile::Bytes parallaxDemo;                              // parallaxdemo.ios
  std::vector<std::pair<std::string, datafile::Bytes>> groups;  // audiogroup<n>.dat, by group
};

// Builds every file from the recipe. The result depends on nothing but the recipe: no clock, no
// environment, no unordered iteration, so every build writes the same bytes.
GameFiles BuildGameFiles();

}  // namespace game_assets
