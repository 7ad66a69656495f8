// The WELL512 generator: seeding, determinism and the range helpers.
#include <gtest/gtest.h>

#include "core/Random.h"

// Calling QZRandom before InitRandom(0) advances the state first, so the check shows that seeding
// with 0 replaces the whole 16-word state and sets the seed to 0 whatever came before.
TEST(Random, SeedZeroGivesTheStartUpWordsAndSequencesRepeat) {
  const uint32_t expected[16] = {38, 162, 567, 1890, 6210, 20317, 849, 2811, 9218, 30140, 32927, 42028, 6212, 20324, 872, 2886};
  QZRandom();
  InitRandom(0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(expected[i], Random_State()[i]) << i;
  EXPECT_EQ(0u, g_nRandSeed);

  InitRandom(12345);
  uint32_t first[8];
  for (uint32_t& v : first) v = QZRandom();
  InitRandom(12345);
  for (uint32_t v : first) EXPECT_EQ(v, QZRandom());
}

// A negative bound acts by its size, as -3 keeps results below 3; a bound of 0 always gives 0.
TEST(Random, RangesStayInside) {
  InitRandom(7);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_LT(QZRandom(5), 5u);
    EXPECT_LT(QZRandom(-3), 3u);
    EXPECT_EQ(0u, QZRandom(0));
    double f = fQZRandom(10.0);
    EXPECT_GE(f, 0.0);
    EXPECT_LT(f, 10.0);
    EXPECT_GE(QZRandom63(), 0);
  }
}
