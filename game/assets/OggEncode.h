// Ogg Vorbis encoding of synthesised sounds (libvorbisenc), with a fixed stream serial number so
// the same samples always give the same bytes.
#pragma once

#include <vector>

#include "datafile/DataFileWriter.h"

namespace game_assets {

// Encodes samples of the given channel count (interleaved) at the given rate with variable bit
// rate of the given quality (-0.1..1).
datafile::Bytes EncodeOgg(const std::vector<float>& samples, int channels, int rate, float quality);

}  // namespace game_assets
