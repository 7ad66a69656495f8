// The pickups: each of the five collected by the hero (run counter or energy, lifetime total,
// sound), the barrier's silent removal, and the power-up kind's draw.
#include <algorithm>
#include <vector>

#include "PlayFixture.h"

namespace {

using namespace play_test;

const kql::Var vEnergyAttack("energyAttack");
const kql::Var vEnergyDefense("energyDefense");
const kql::Var vEnergySupport("energySupport");
const kql::Var vEnergyAttackOn("energyAttackOn");
const kql::Var vPower("powerCollected");
const kql::Var vCoins("coinsCollected");

// The hero's id is kept so that each pickup can be placed on the hero, and the next step's
// collision then collects it. KeepOnly still leaves the persistent store, pause, record and sound
// objects, which the tests read.
class PickupPlay : public PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    KeepOnly({obj::oController, obj::oTolvic});
    hero_ = kql::Int(s_.call(fFind, obj::oTolvic, 0));
  }
  int hero_ = 0;
};

const kql::Var vTotalStars("totalStarsCollected");
const kql::Var vTotalCoins("totalCoinsCollected");
const kql::Var vTotalAttack("totalAttackCollected");
const kql::Var vTotalDefense("totalDefenseCollected");
const kql::Var vTotalSupport("totalSupportCollected");

// Each case places one pickup on the hero and checks four things after a single step: the pickup
// is gone, its run field changed, its lifetime total rose by one, and exactly its own sound
// played.
TEST_F(PickupPlay, EachPickupCountsPlaysItsSoundAndGoes) {
  struct Case {
    int object;
    const kql::Var* runField;  // counted (+1) or filled (to 100)
    bool filled;
    const kql::Var* total;
    int sound;
  };
  const std::vector<Case> cases = {
      {obj::oPower, &vPower, false, &vTotalStars, snd::sndStar},
      {obj::oBigCoin, &vCoins, false, &vTotalCoins, snd::sndCoin},
      {obj::oPowerUpAttack, &vEnergyAttack, true, &vTotalAttack, snd::sndPowerUp},
      {obj::oPowerUpDefense, &vEnergyDefense, true, &vTotalDefense, snd::sndPowerUp},
      {obj::oPowerUpSupport, &vEnergySupport, true, &vTotalSupport, snd::sndPowerUp},
  };
  // Position is read once; all five pickups are made at this same point in turn.
  const double x = Get(hero_, vX), y = Get(hero_, vY);
  for (const Case& c : cases) {
    // Cleared for each case so the comparison below sees only this pickup's sound.
    g_sounds.clear();
    // Presetting 37 makes a fill to 100 distinguishable from a +1 count, which would give 38.
    if (c.filled) Put(obj::oDataStore, *c.runField, 37);
    const double run = Get(obj::oDataStore, *c.runField), total = Get(obj::oPermanentRecord, *c.total);
    const int p = Make(c.object, x, y);
    Step();
    EXPECT_FALSE(Exists(p)) << c.object;
    // A star with a count of 4 expects 5, while an attack power-up preset to 37 expects 100.
    EXPECT_EQ(c.filled ? 100 : run + 1, Get(obj::oDataStore, *c.runField)) << c.object;
    EXPECT_EQ(total + 1, Get(obj::oPermanentRecord, *c.total)) << c.object;
    EXPECT_EQ(std::vector<int>({c.sound}), g_sounds) << c.object;
  }
}

// The bar is already at 100 with the skill switched on. Collecting must leave both as they are,
// yet still count toward the lifetime total and play the sound.
TEST_F(PickupPlay, APowerUpOnAFullBarStillCountsAndLeavesTheSkillRunning) {
  Put(obj::oDataStore, vEnergyAttack, 100);
  s_.set(obj::oDataStore, vEnergyAttackOn, kql::Bool(true));
  const double total = Get(obj::oPermanentRecord, vTotalAttack);
  Make(obj::oPowerUpAttack, Get(hero_, vX), Get(hero_, vY));
  Step();
  EXPECT_EQ(100, Get(obj::oDataStore, vEnergyAttack));
  EXPECT_TRUE(kql::Truth(s_.get(obj::oDataStore, vEnergyAttackOn)));
  EXPECT_EQ(total + 1, Get(obj::oPermanentRecord, vTotalAttack));
  EXPECT_EQ(std::vector<int>({snd::sndPowerUp}), g_sounds);
}

// Positions come from the barrier instance itself, not from the creation arguments. The three
// victims sit 64, 128 and 192 px right of it and 64 px down.
TEST_F(PickupPlay, TheBarrierRemovesPickupsAndEnemiesSilentlyAndUncounted) {
  const int barrier = Make(obj::oBarrier, 320, 700);
  const double bx = Get(barrier, vX), by = Get(barrier, vY);
  const double stars = Get(obj::oDataStore, vPower);
  const int star = Make(obj::oPower, bx + 64, by + 64);
  const int coin = Make(obj::oBigCoin, bx + 128, by + 64);
  const int enemy = Make(obj::oEnemyWander, bx + 192, by + 64);
  Step();
  EXPECT_FALSE(Exists(star));
  EXPECT_FALSE(Exists(coin));
  EXPECT_FALSE(Exists(enemy));
  EXPECT_EQ(stars, Get(obj::oDataStore, vPower));
  EXPECT_TRUE(g_sounds.empty());
  // The enemy leaves no explosion instance behind, unlike a normal defeat.
  EXPECT_EQ(0, GameWorld_Count(obj::oEnemyExplode, false));
}

// There are 10000 draws, so each kind expects 2500. The band of ±200 is about 4.6 standard
// deviations, since sqrt(10000·0.25·0.75) ≈ 43.
TEST_F(PickupPlay, ChoosePowerUpGivesOneToFourEquallyOften) {
  // Six slots are allocated, but only 1 to 4 are checked.
  std::vector<int> seen(6, 0);
  for (int i = 0; i < 10000; ++i) {
    const int k = kql::Int(s_.script(kql_Script_choosePowerUp));
    // These asserts stop the test before an out-of-range k could index seen.
    ASSERT_GE(k, 1);
    ASSERT_LE(k, 4);
    ++seen[k];
  }
  for (int k = 1; k <= 4; ++k) {
    EXPECT_GE(seen[k], 2300) << k;
    EXPECT_LE(seen[k], 2700) << k;
  }
}

}  // namespace
