// The recipe of the game's own data file.
#pragma once

#include "datafile/DataFileWriter.h"

namespace game_assets {

// Builds the game's data file: its header and every asset chunk the game needs.
datafile::Bytes BuildGameDataFile();

}  // namespace game_assets
