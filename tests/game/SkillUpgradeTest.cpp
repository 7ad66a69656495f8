// The upgradable skills in play, their level-dependent numbers checked over levels 0 to 8: the
// support skills' drains, the stealth afterimages and the magnet's pickups, the laser's reach and
// marks, the tornado spiral and its maker, the fireball's explosion, the pulse's growth, the
// firewalk's trail and the orbiting swords; on the play room in process with hand-placed walls and
// enemies and the keys, sounds and drawing answered by stand-ins.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "PlayFixture.h"

namespace {

using namespace play_test;

const kql::Var vFacing("facing");
const kql::Var vLastFacing("lastfacing");
const kql::Var vPause("pause");
const kql::Var vMyLevel("myLevel");
const kql::Var vTickMax("tickCooldownMax");
const kql::Var vAfterimagePal("afterimagePalNo");
const kql::Var vImageAngle("image_angle");
const kql::Var vImageXScale("image_xscale");
const kql::Var vEnemiesKOd("enemiesKOd");
const kql::Var vMaxLength("maxLength");
const kql::Var vCurrentLength("currentLength");
const kql::Var vHit("somethingElseHitMe");
const kql::Var vMyTheta("myTheta");
const kql::Var vExplosionScale("explosionScale");
const kql::Var vMaxLifetime("maxlifetime");
const kql::Var vPowerCollected("powerCollected");
const kql::Var vTotalStars("totalStarsCollected");
const kql::Var vBigKOAttack("BIG_KO_ATTACK");
const kql::Var vAttackLevels("attackLevels");
const kql::Var vDefenseLevels("defenseLevels");
const kql::Var vSupportLevels("supportLevels");
const kql::Var vEnergyAttack("energyAttack");
const kql::Var vEnergyAttackOn("energyAttackOn");
const kql::Var vEnergyDefense("energyDefense");
const kql::Var vEnergySupport("energySupport");
const kql::Var vEquippedAttackNo("equippedAttackNo");
const kql::Global gSteamApi("steam_api");

constexpr int kKey1 = 49, kD = 68;

// What the laser drew: its stamps.
int g_stamps = 0;
void F_Stamp(RValue& r, CInstance*, CInstance*, int, RValue*) {
  ++g_stamps;
  Result_Real(r, 0);
}
void F_NotEarned(RValue& r, CInstance*, CInstance*, int, RValue*) { Result_Real(r, 0); }

class SkillUpgrade : public PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    KeepOnly({obj::oController, obj::oTolvic, obj::oGroundMover, obj::oSkill});
    hero_ = kql::Int(s_.call(fFind, obj::oTolvic, 0));
    s_.setGlobal(gSteamApi, kql::Bool(false));
  }
  void TearDown() override {
    s_.call(fInstanceDestroy, obj::oSteamIntegrator);
    GameWorld_RemoveMarked();
    PlayFixture::TearDown();
  }
  double Hero(const kql::Var& v) { return Get(hero_, v); }
  void Face(int direction) {
    Put(hero_, vFacing, direction);
    Put(hero_, vLastFacing, direction);
  }
  void SetLevel(const kql::Var& levels, int skill, double level) {
    s_.setAt(obj::oPermanentRecord, levels, skill, kql::Real(level));
  }
  int Count(int object) { return GameWorld_Count(object, false); }
  int First(int object) { return kql::Int(s_.call(fFind, object, 0)); }
  // A skill made where the hero stands, as its activator makes it (its Create run).
  int Fire(int object) { return Make(object, Hero(vX), Hero(vY)); }
  // Steps until the instance has gone (at most `limit`); the number of steps taken.
  int StepsUntilGone(int id, int limit) {
    for (int n = 1; n <= limit; ++n) {
      Step();
      if (!Exists(id)) return n;
    }
    return -1;
  }
  int hero_ = 0;
};

TEST_F(SkillUpgrade, SupportSkillsDrainByTheirLevelAndHoldStillWhilePaused) {
  struct Row {
    int object, skill;
    int periods[9];
  };
  const Row rows[] = {
      {obj::oSupportFreeze, 3, {3, 3, 3, 3, 4, 4, 4, 4, 5}},
      {obj::oSupportInvisible, 1, {5, 5, 6, 6, 7, 7, 8, 8, 9}},
      {obj::oMagnet, 2, {4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  for (const Row& row : rows)
    for (int level = 0; level <= 8; ++level) {
      SetLevel(vSupportLevels, row.skill, level);
      const int skill = Fire(row.object);
      EXPECT_EQ(level, Get(skill, vMyLevel));
      EXPECT_EQ(row.periods[level], Get(skill, vTickMax)) << "object " << row.object << " level " << level;
      s_.call(fInstanceDestroy, skill);
    }
  GameWorld_RemoveMarked();

  // Stealth at level 0: an afterimage (palette 1) where the hero is, every 5 unpaused steps.
  SetLevel(vSupportLevels, 1, 0);
  SetStore(vEnergySupport, 99);
  const int stealth = Fire(obj::oSupportInvisible);
  Step(4);
  EXPECT_EQ(0, Count(obj::oTolvicAfterimage));
  Step();
  ASSERT_EQ(1, Count(obj::oTolvicAfterimage));
  const int image = First(obj::oTolvicAfterimage);
  EXPECT_EQ(1, Get(image, vAfterimagePal));
  EXPECT_EQ(Hero(vX), Get(image, vX));
  EXPECT_EQ(98, Store(vEnergySupport));
  // Paused: neither following, nor turning, nor draining.
  const int freeze = Fire(obj::oSupportFreeze);
  Put(obj::oPause, vPause, 1);
  Put(hero_, vX, Hero(vX) + 32);
  Step(20);
  EXPECT_EQ(98, Store(vEnergySupport));
  EXPECT_NE(Hero(vX), Get(stealth, vX));
  EXPECT_EQ(0, Get(freeze, vImageAngle));
  Put(obj::oPause, vPause, 0);
  Step();
  EXPECT_EQ(Hero(vX), Get(stealth, vX));
  EXPECT_EQ(3, Get(freeze, vImageAngle));
  // Emptied by other means: both end in the next step, and the slot goes idle.
  SetStore(vEnergySupport, 0);
  Step();
  EXPECT_FALSE(Exists(stealth));
  EXPECT_FALSE(Exists(freeze));
}

TEST_F(SkillUpgrade, MagnetCollectsForTheRunOnlyAndRefillsItsOwnSlot) {
  SetStore(vEnergySupport, 50);
  const int magnet = Fire(obj::oMagnet);
  const double stars = Get(obj::oPermanentRecord, vTotalStars);
  // Within the magnet's reach, clear of the hero.
  Make(obj::oPower, Hero(vX) + 48, Hero(vY));
  Make(obj::oPowerUpSupport, Hero(vX) + 48, Hero(vY));
  g_sounds.clear();
  Step();
  EXPECT_EQ(1, Store(vPowerCollected));
  EXPECT_EQ(stars, Get(obj::oPermanentRecord, vTotalStars));
  EXPECT_EQ(100, Store(vEnergySupport));
  EXPECT_EQ(0, Count(obj::oPowerUp));
  EXPECT_TRUE(Exists(magnet));
  std::vector<int> sounds = g_sounds;
  std::sort(sounds.begin(), sounds.end());
  EXPECT_EQ((std::vector<int>{snd::sndPowerUp, snd::sndStar}), sounds);
}

TEST_F(SkillUpgrade, LaserReachesItsLengthStopsAtWallsAndMarksTheLine) {
  for (int level = 0; level <= 8; ++level) {
    SetLevel(vAttackLevels, 1, level);
    const int beam = Fire(obj::oLaserBeam);
    EXPECT_EQ(160 + 16 * level, Get(beam, vMaxLength));
    EXPECT_EQ(level == 8 ? 4 : 3, Get(beam, vTickMax));
    s_.call(fInstanceDestroy, beam);
  }
  GameWorld_RemoveMarked();
  SetLevel(vAttackLevels, 1, 0);
  Face(1);
  SetStore(vEnergyAttack, 99);
  const double x = Hero(vX), y = Hero(vY);
  const int beam = Fire(obj::oLaserBeam);
  // The line runs along the hero's top edge: the pieces stand across it.
  const int near = Make(obj::oEnemyWander, x + 96, y - 8);
  const int wall = Make(obj::oWallSegment, x + 128, y - 8);
  const int behind = Make(obj::oEnemyWander, x + 160, y - 8);
  Step();
  EXPECT_EQ(x + 16, Get(beam, vX));
  EXPECT_EQ(x + 128 - (x + 16), Get(beam, vCurrentLength)) << "stops at the wall's first pixel";
  EXPECT_TRUE(!Exists(near) || kql::Truth(s_.get(near, vHit))) << "marked (it knocks itself out in its End Step)";
  EXPECT_TRUE(Exists(behind));
  EXPECT_FALSE(kql::Truth(s_.get(behind, vHit)));
  // No wall within reach: 159 pixels measured and drawn.
  s_.call(fInstanceDestroy, wall);
  Step();
  EXPECT_EQ(159, Get(beam, vCurrentLength));
  {
    SwapBuiltin stamp("draw_sprite_ext", F_Stamp);
    g_stamps = 0;
    kql_Object_oLaserBeam_Draw_0(CInstance::ms_ID2Instance.Find(beam), nullptr);
    EXPECT_EQ(159, g_stamps);
  }
  // A wall right ahead: nothing measured, nothing drawn.
  Face(3);
  Make(obj::oWallSegment, x - 32, y - 8);
  Step();
  EXPECT_EQ(x - 16, Get(beam, vX));
  EXPECT_EQ(0, Get(beam, vCurrentLength));
  {
    SwapBuiltin stamp("draw_sprite_ext", F_Stamp);
    g_stamps = 0;
    kql_Object_oLaserBeam_Draw_0(CInstance::ms_ID2Instance.Find(beam), nullptr);
    EXPECT_EQ(0, g_stamps);
  }
  // The beam follows the hero's facing.
  Face(2);
  Step();
  EXPECT_EQ(x, Get(beam, vX));
  EXPECT_EQ(y + 16, Get(beam, vY));
}

TEST_F(SkillUpgrade, LaserLastsItsStepsByLevelAndTwoBeamsEndWithTheBar) {
  const int lists = GameWorld_Lists();
  for (int level : {0, 8}) {
    SetLevel(vAttackLevels, 1, level);
    SetStore(vEnergyAttack, 99);
    const int beam = Fire(obj::oLaserBeam);
    Make(obj::oEnemyWander, 0, 0);  // so that every step builds and destroys its line lists
    EXPECT_EQ(level == 8 ? 395 : 297, StepsUntilGone(beam, 1000));
    EXPECT_EQ(0, Store(vEnergyAttack));
    EXPECT_FALSE(kql::Truth(s_.get(obj::oDataStore, vEnergyAttackOn)));
  }
  EXPECT_EQ(lists, GameWorld_Lists()) << "every step destroys its lists";
  // Refilled with the key held: a second beam; both drain and both end in the step the bar empties.
  SetLevel(vAttackLevels, 1, 0);
  Put(obj::oPermanentRecord, vEquippedAttackNo, 1);
  s_.call(fInstanceDestroy, obj::oAttackSkill);
  Make(obj::oAttackSkill, 0, 0);
  SetStore(vEnergyAttack, 100);
  g_devices.held = {kKey1};
  Step();
  Step(3);  // the first beam's next drain comes in its sixth step
  SetStore(vEnergyAttack, 100);
  Step();
  g_devices.held.clear();
  ASSERT_EQ(2, Count(obj::oLaserBeam));
  EXPECT_EQ(99, Store(vEnergyAttack));
  // Two units every three steps: 99 units last about 148 steps.
  int steps = 0;
  while (Count(obj::oLaserBeam) == 2 && steps < 1000) Step(), ++steps;
  EXPECT_NEAR(148, steps, 2);
  if (Count(obj::oLaserBeam) == 1) Step();  // the other finds the bar empty at its next check
  EXPECT_EQ(0, Count(obj::oLaserBeam));
  EXPECT_EQ(0, Store(vEnergyAttack));
}

TEST_F(SkillUpgrade, TornadoesSpiralOutFromAFixedCentreAndTheMakerEndsThreeStepsAfter) {
  SetLevel(vAttackLevels, 2, 8);
  const double cx = Hero(vX), cy = Hero(vY);
  const int maker = Fire(obj::oTornadoMaker);
  ASSERT_EQ(5, Count(obj::oTornado));
  std::vector<int> tornadoes;
  for (int i = 0; i < 5; ++i) tornadoes.push_back(kql::Int(s_.call(fFind, obj::oTornado, i)));
  std::vector<double> starts;
  for (int t : tornadoes) starts.push_back(Get(t, vMyTheta));
  std::sort(starts.begin(), starts.end());
  EXPECT_EQ((std::vector<double>{72, 144, 216, 288, 360}), starts);
  // In its k-th unpaused step a tornado is k pixels out at its start angle plus 8k degrees; a
  // world scroll does not move the centre.
  const int t = tornadoes[0];
  const double start = Get(t, vMyTheta);
  Step(3);
  s_.script(kql_Script_MoveWorld, 0, 16);
  Put(obj::oPause, vPause, 1);
  Step(5);
  Put(obj::oPause, vPause, 0);
  Step(2);
  const double a = (start + 8 * 5) * 3.14159265358979323846 / 180;
  EXPECT_NEAR(cx + 5 * std::cos(a), Get(t, vX), 1e-3);  // positions are kept in single precision
  EXPECT_NEAR(cy + 5 * std::sin(a), Get(t, vY), 1e-3);
  EXPECT_EQ(175, StepsUntilGone(t, 400));
  EXPECT_EQ(0, Count(obj::oTornado));
  EXPECT_EQ(3, StepsUntilGone(maker, 600));

  // Levels 0 and 1: one tornado, starting right of the centre and moving down first.
  for (int level : {0, 1}) {
    SetLevel(vAttackLevels, 2, level);
    Fire(obj::oTornadoMaker);
    ASSERT_EQ(1, Count(obj::oTornado));
    const int one = First(obj::oTornado);
    Step();
    EXPECT_GT(Get(one, vX), Hero(vX));
    EXPECT_GT(Get(one, vY), Hero(vY));
    s_.call(fInstanceDestroy, obj::oTornado);
    s_.call(fInstanceDestroy, obj::oTornadoMaker);
    GameWorld_RemoveMarked();
  }
}

TEST_F(SkillUpgrade, EightCreditedTouchesReportTheBigKnockOutWhenTheMakerEnds) {
  SwapBuiltin store("extension_stubfunc_real", F_NotEarned);
  Make(obj::oSteamIntegrator, 0, 0);
  s_.setGlobal(gSteamApi, kql::Bool(true));
  SetLevel(vAttackLevels, 2, 0);
  const int maker = Fire(obj::oTornadoMaker);
  Put(maker, vEnemiesKOd, 8);
  Step(200);
  EXPECT_FALSE(Exists(maker));
  EXPECT_TRUE(kql::Truth(s_.get(obj::oSteamIntegrator, vBigKOAttack)));
}

TEST_F(SkillUpgrade, FireballExplosionSizeByLevelAndItsHitOnAnEnemy) {
  for (int level = 0; level <= 8; ++level) {
    SetLevel(vAttackLevels, 3, level);
    const int ball = Fire(obj::oFireball);
    EXPECT_NEAR(level == 8 ? 2.5 : 1 + 0.1 * level, Get(ball, vExplosionScale), 1e-9);
    s_.call(fInstanceDestroy, ball);
  }
  GameWorld_RemoveMarked();
  SetLevel(vAttackLevels, 3, 8);
  Face(1);
  const double x = Hero(vX), y = Hero(vY);
  const int ball = Fire(obj::oFireball);
  Make(obj::oEnemyWander, x + 48, y);
  StepsUntilGone(ball, 30);
  ASSERT_EQ(1, Count(obj::oFireballExplode));
  const int explosion = First(obj::oFireballExplode);
  EXPECT_EQ(1, Get(explosion, vEnemiesKOd));
  EXPECT_EQ(1, Get(explosion, vImageXScale)) << "the size comes with its first step";
  Step();
  EXPECT_EQ(2.5, Get(explosion, vImageXScale));
}

TEST_F(SkillUpgrade, PulseGrowsATenthAStepAndEndsInItsStepByLevel) {
  const int ends[9] = {10, 13, 15, 18, 20, 23, 25, 28, 30};
  for (int level = 0; level <= 8; ++level) {
    SetLevel(vDefenseLevels, 1, level);
    const int pulse = Fire(obj::oDefenseExplode);
    EXPECT_EQ(ends[level], StepsUntilGone(pulse, 100)) << "level " << level;
  }
  // Made while paused: it still grows and ends.
  SetLevel(vDefenseLevels, 1, 0);
  Put(obj::oPause, vPause, 1);
  Step();
  const int pulse = Fire(obj::oDefenseExplode);
  EXPECT_EQ(10, StepsUntilGone(pulse, 100));
}

// A piece that knocks out (pulse, firewall, sword): the burst at the enemy, the lifetime count, the
// credit, sound 9 and the enemy gone; the pulse keeps the credit itself.
TEST_F(SkillUpgrade, PulseKnocksOutWhatItReachesAndKeepsTheCount) {
  SetLevel(vDefenseLevels, 1, 8);
  const double x = Hero(vX), y = Hero(vY);
  const int pulse = Fire(obj::oDefenseExplode);
  const int enemy = Make(obj::oEnemyWander, x + 64, y);
  const double killed = Get(obj::oPermanentRecord, kql::Var("enemiesKilled"));
  g_sounds.clear();
  for (int i = 0; i < 30 && Exists(enemy); ++i) Step();
  ASSERT_FALSE(Exists(enemy));
  ASSERT_TRUE(Exists(pulse));
  EXPECT_EQ(1, Get(pulse, vEnemiesKOd));
  EXPECT_EQ(killed + 1, Get(obj::oPermanentRecord, kql::Var("enemiesKilled")));
  EXPECT_EQ(1, Count(obj::oEnemyExplode));
  EXPECT_EQ(std::vector<int>{snd::sndKnockOut}, g_sounds);
}

TEST_F(SkillUpgrade, FirewalkLaysAPieceWhereTheHeroWasAtEachMove) {
  const int periods[9] = {5, 5, 5, 5, 6, 6, 6, 6, 7};
  for (int level = 0; level <= 8; ++level) {
    SetLevel(vDefenseLevels, 2, level);
    const int maker = Fire(obj::oFirewallMaker);
    EXPECT_EQ(periods[level], Get(maker, vTickMax));
    s_.call(fInstanceDestroy, maker);
  }
  GameWorld_RemoveMarked();
  SetLevel(vDefenseLevels, 2, 0);
  SetStore(vEnergyDefense, 99);
  Fire(obj::oFirewallMaker);
  Step(12);
  EXPECT_EQ(0, Count(obj::oFirewall)) << "no piece while the hero stands still";
  const double x = Hero(vX), y = Hero(vY);
  g_devices.held = {kD};
  int steps = 0;
  while (Hero(vX) == x && steps < 20) Step(), ++steps;
  g_devices.held.clear();
  ASSERT_EQ(1, Count(obj::oFirewall));
  const int piece = First(obj::oFirewall);
  EXPECT_EQ(x, Get(piece, vX));
  EXPECT_EQ(y, Get(piece, vY));
  EXPECT_EQ(120, Get(piece, vMaxLifetime));
  EXPECT_EQ(121, StepsUntilGone(piece, 300));
}

TEST_F(SkillUpgrade, SwordsOrbitTheHeroAndTheShieldEndsWhenTheyAreUsedUp) {
  SetLevel(vDefenseLevels, 3, 8);
  Fire(obj::oDefenseSwordShield);
  ASSERT_EQ(5, Count(obj::oSword));
  std::vector<double> starts;
  for (int i = 0; i < 5; ++i) starts.push_back(Get(kql::Int(s_.call(fFind, obj::oSword, i)), vMyTheta));
  std::sort(starts.begin(), starts.end());
  EXPECT_EQ((std::vector<double>{72, 144, 216, 288, 360}), starts);
  EXPECT_EQ(4, Get(First(obj::oDefenseSwordShield), vTickMax));
  s_.call(fInstanceDestroy, obj::oSword);
  s_.call(fInstanceDestroy, obj::oDefenseSwordShield);
  GameWorld_RemoveMarked();

  SetLevel(vDefenseLevels, 3, 0);
  SetStore(vEnergyDefense, 99);
  const int shield = Fire(obj::oDefenseSwordShield);
  ASSERT_EQ(1, Count(obj::oSword));
  const int sword = First(obj::oSword);
  EXPECT_EQ(360, Get(sword, vMyTheta));
  Step();
  EXPECT_NEAR(Hero(vX) + 48 * std::cos(8 * 3.14159265358979323846 / 180), Get(sword, vX), 1e-3);
  // The sword used up on an enemy: the shield ends in the next step with the bar emptied.
  s_.call(fInstanceDestroy, sword);
  Step();
  EXPECT_FALSE(Exists(shield));
  EXPECT_EQ(0, Store(vEnergyDefense));
}

}  // namespace
