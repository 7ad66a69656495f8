// Writes the seed sounds of the Ogg streaming target: short sines, mono and stereo, at two rates
// and qualities, each behind the target's option byte (looping or not).
//   fuzz_ogg_seeds <folder>
#include <cstdio>
#include <string>
#include <vector>

#include "support/OggEncoder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_ogg_seeds <folder>\n");
    return 2;
  }
  struct Seed {
    const char* name;
    int channels, rate, frames;
    float quality;
    unsigned char option;
  };
  const Seed seeds[] = {{"mono-22k", 1, 22050, 4000, 0.0f, 0x00}, {"stereo-44k-looping", 2, 44100, 9000, 0.4f, 0x03}};
  for (const Seed& s : seeds) {
    std::vector<uint8_t> bytes = EncodeOgg(SineFrames(440.0, s.rate, s.frames, s.channels), s.channels, s.rate, s.quality);
    const std::string path = std::string(argv[1]) + "/" + s.name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || bytes.empty()) {
      std::fprintf(stderr, "fuzz_ogg_seeds: cannot write %s\n", path.c_str());
      return 1;
    }
    std::fputc(s.option, f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return 0;
}
