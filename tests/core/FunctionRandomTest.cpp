// The random-number built-ins over the shared WELL512 generator, called by name.
#include "core/BuiltinTestUtil.h"
#include "core/Function_Random.h"
#include "core/Random.h"

namespace {

using FunctionRandom = BuiltinTest;

TEST_F(FunctionRandom, SeedZeroGivesTheStartUpWords) {
  const uint32_t expected[16] = {38, 162, 567, 1890, 6210, 20317, 849, 2811, 9218, 30140, 32927, 42028, 6212, 20324, 872, 2886};
  // Drawing first moves the generator, so seeding must rebuild the whole state. After seed 0, all
  // sixteen state words equal the table, and random_set_seed itself returns 0.
  Call("random", {Real(1)});
  EXPECT_EQ(0.0, Num("random_set_seed", {Real(0)}));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(expected[i], Random_State()[i]) << i;
  EXPECT_EQ(0.0, Num("random_get_seed", {}));
}

TEST_F(FunctionRandom, AFixedSeedRepeatsTheSequence) {
  // Each run reseeds with 4242 and draws 80 mixed values. Two runs match only if seeding resets
  // all the state that every one of the four built-ins reads.
  auto run = [this] {
    Call("random_set_seed", {Real(4242)});
    std::vector<double> out;
    for (int i = 0; i < 20; ++i) {
      out.push_back(Num("irandom", {Real(100)}));
      out.push_back(Num("random", {Real(1)}));
      out.push_back(Num("random_range", {Real(-5), Real(5)}));
      out.push_back(Num("irandom_range", {Real(10), Real(20)}));
    }
    return out;
  };
  EXPECT_EQ(run(), run());
  EXPECT_EQ(4242.0, Num("random_get_seed", {}));
}

TEST_F(FunctionRandom, RangesHoldTheirBounds) {
  Call("random_set_seed", {Real(1)});
  bool sawLow = false, sawHigh = false;
  for (int i = 0; i < 400; ++i) {
    // irandom with bound -1 gives -1 or 0. irandom_range with reversed bounds (5,2) gives integers
    // from 2 to 5 inclusive, and both ends must show up in the 400 draws from seed 1. Equal bounds
    // return the bound itself, and random_range(10,0) stays within [0,10).
    double n = Num("irandom", {Real(-1)});
    EXPECT_TRUE(n == -1 || n == 0) << n;
    double m = Num("irandom_range", {Real(5), Real(2)});
    EXPECT_TRUE(m >= 2 && m <= 5 && m == static_cast<int>(m)) << m;
    sawLow |= m == 2;
    sawHigh |= m == 5;
    EXPECT_EQ(0.0, Num("irandom", {Real(0)}));
    EXPECT_EQ(3.0, Num("irandom_range", {Real(3), Real(3)}));
    EXPECT_EQ(4.0, Num("random_range", {Real(4), Real(4)}));
    double r = Num("random_range", {Real(10), Real(0)});
    EXPECT_TRUE(r >= 0 && r < 10) << r;
  }
  EXPECT_TRUE(sawLow && sawHigh);
}

TEST_F(FunctionRandom, ChooseAndRandomize) {
  // choose with no arguments returns 0, and with one argument it always returns that argument.
  EXPECT_EQ(0.0, Num("choose", {}));
  for (int i = 0; i < 20; ++i) EXPECT_EQ("only", Text(Call("choose", {Str("only")})));
  Call("random_set_seed", {Real(9)});
  for (int i = 0; i < 50; ++i) {
    double c = Num("choose", {Real(1), Real(2), Real(3)});
    EXPECT_TRUE(c == 1 || c == 2 || c == 3);
  }
  // randomize returns the new seed, which is also stored in g_nRandSeed and reported by
  // random_get_seed.
  double seed = Num("randomize", {});
  EXPECT_EQ(seed, static_cast<double>(g_nRandSeed));
  EXPECT_EQ(seed, Num("random_get_seed", {}));
}

TEST_F(FunctionRandom, CompiledEntriesDrawLikeTheBuiltIns) {
  // Reseeding with the same value before each call makes the compiled entry's draw comparable with
  // the built-in's.
  InitRandom(77);
  double a = Num("irandom_range", {Real(-3), Real(3)});
  InitRandom(77);
  EXPECT_EQ(a, QZKQL_irandom_range(-3, 3));
  InitRandom(5);
  double b = Num("random", {Real(8)});
  InitRandom(5);
  EXPECT_EQ(b, QZKQL_random(8));
}

}  // namespace
