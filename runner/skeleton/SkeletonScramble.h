// The scrambling of the skeleton and atlas texts of skeletal sprite records, shared by the runner,
// which descrambles them in place at load, and the data-file writer. A one-byte key starts at the
// seed; each byte is shifted by the key, then the key becomes key x (key + 1) mod 256. The two
// texts are scrambled separately, each from the seed. Self-contained: the writer includes it.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint8_t kSkeletonScrambleSeed = 0x5B;

inline void SkeletonScramble(uint8_t* bytes, size_t length, uint8_t seed, bool decode) {
  uint8_t key = seed;
  for (size_t i = 0; i < length; ++i) {
    bytes[i] = static_cast<uint8_t>(decode ? bytes[i] - key : bytes[i] + key);
    key = static_cast<uint8_t>(key * (key + 1));
  }
}
