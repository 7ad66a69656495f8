// The game's sounds as the data file and the audio-group files hold them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "datafile/Sounds.h"

namespace game_assets {

constexpr int kMusicGroup = 1;
constexpr int kEffectGroup = 2;

struct AudioAssets {
  std::vector<std::optional<datafile::SoundEntry>> sounds;  // SOND, by sound number
  std::vector<std::string> groups;                          // AGRP, by group
  std::vector<std::vector<datafile::Bytes>> blobs;          // encoded sounds of each group
};

// Synthesises and encodes every sound.
AudioAssets BuildAudio();

}  // namespace game_assets
