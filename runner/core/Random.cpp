// The WELL512 generator; see Random.h.
#include "core/Random.h"

#include <cstdlib>

namespace {
// The state seeding with 0 gives, so the generator is ready before anything seeds it.
uint32_t g_state[16] = {38, 162, 567, 1890, 6210, 20317, 849, 2811, 9218, 30140, 32927, 42028, 6212, 20324, 872, 2886};
}  // namespace

// The index of the word the next draw starts from (0 to 15); the draw steps it back by one each
// time.
uint32_t g_RndIndex = 0;
uint32_t g_nRandSeed = 0;

// Each state word is the previous one put through a linear congruential step (times 214013, plus
// 2531011, modulo 2^32) and shifted right by 16, so every word is below 65536. The index returns
// to 0, so the same seed always gives the same sequence.
uint32_t InitRandom(uint32_t seed) {
  g_nRandSeed = seed;
  uint32_t x = seed;
  for (uint32_t& word : g_state) {
    x = (x * 214013u + 2531011u) >> 16;
    word = x;
  }
  g_RndIndex = 0;
  return seed;
}

// One WELL512 step mixes word i with words i+13 and i+9 (modulo 16) and rewrites word i. It then
// moves the index back one (i+15 modulo 16) and overwrites that word, which is the output.
uint32_t QZRandom() {
  uint32_t i = g_RndIndex;
  uint32_t a = g_state[i];
  uint32_t c = g_state[(i + 13) & 15];
  uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
  c = g_state[(i + 9) & 15];
  c ^= c >> 11;
  a = g_state[i] = b ^ c;
  uint32_t d = a ^ ((a << 5) & 0xDA442D20u);
  i = (i + 15) & 15;
  g_RndIndex = i;
  a = g_state[i];
  g_state[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
  return g_state[i];
}

uint32_t QZRandom(int n) {
  uint32_t r = QZRandom();
  // The absolute value is taken in 64 bits, so n = INT_MIN gives 2147483648 instead of
  // overflowing; n = -6 gives the range 6, so the result is 0 to 5.
  uint32_t range = static_cast<uint32_t>(std::abs(static_cast<int64_t>(n)));
  return range == 0 ? 0 : r % range;
}

double fQZRandom(double x) { return static_cast<double>(QZRandom()) * (1.0 / 4294967296.0) * x; }

int64_t QZRandom63() {
  uint64_t lo = QZRandom();
  uint64_t hi = QZRandom() & 0x7FFFFFFFu;
  return static_cast<int64_t>((hi << 32) | lo);
}

const uint32_t* Random_State() { return g_state; }

void Random_Restore(uint32_t seed, uint32_t index, const uint32_t* words) {
  g_nRandSeed = seed;
  // Masking keeps a saved index inside the sixteen words.
  g_RndIndex = index & 15;
  for (int i = 0; i < 16; ++i) g_state[i] = words[i];
}
