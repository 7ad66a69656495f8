// Ogg Vorbis fixtures for the audio tests, encoded with Debian's libvorbis encoder. The encoder is
// loaded into a link namespace of its own (dlmopen) and never mixes with the runner's decoder.
#pragma once

#include <cstdint>
#include <vector>

// Encodes interleaved float samples (-1..1) of 1 or 2 channels at the rate (quality -0.1..1).
std::vector<uint8_t> EncodeOgg(const std::vector<float>& interleaved, int channels, int rate, float quality = 0.4f);
// A sine of `frames` frames at `amplitude`, the same in every channel.
std::vector<float> SineFrames(double hz, int rate, int frames, int channels, double amplitude = 0.5);
