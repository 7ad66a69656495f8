// The skill slots in play: the activators fire the equipped skill from a full bar, the emergency
// shot flies and stops on a wall, the shield drains and breaks on an enemy, the teleport finds a
// free column of the hero's row, the bars draw the slot's state, and the attack and defense parents
// report big knock-outs; on the play room in process with hand-placed walls and enemies and the
// keys, sounds, store and drawing answered by stand-ins.
#include <algorithm>
#include <string>
#include <vector>

#include "PlayFixture.h"
#include "run/Event.h"
#include "run/Object.h"

namespace {

using namespace play_test;

const kql::Var vFacing("facing");
const kql::Var vLastFacing("lastfacing");
const kql::Var vPause("pause");
const kql::Var vWhichDir("whichDir");
const kql::Var vWhichSkill("whichSkill");
const kql::Var vEnemiesKOd("enemiesKOd");
const kql::Var vInvTimer("invCooldownTimer");
const kql::Var vInvCooldown("invincibleCooldown");
const kql::Var vInvincible("invincibleFromHit");
const kql::Var vCols("qelTableCols");
const kql::Var vEnemiesKilled("enemiesKilled");
const kql::Var vHide("hide");
const kql::Var vBboxLeft("bbox_left");
const kql::Var vBboxRight("bbox_right");
const kql::Var vBigKOAttack("BIG_KO_ATTACK");
const kql::Var vBigKODefense("BIG_KO_DEFENSE");
const kql::Var vEquippedAttackNo("equippedAttackNo");
const kql::Global gSteamApi("steam_api");

// A slot's fields by name: the run store's energy and active flag, the record's counts.
struct SlotFields {
  kql::Var energy, on, used, equipped;
  int key;
};
const SlotFields kAttackSlot{kql::Var("energyAttack"), kql::Var("energyAttackOn"), kql::Var("attackUsed"),
                             kql::Var("attackEquipped"), 49};
const SlotFields kDefenseSlot{kql::Var("energyDefense"), kql::Var("energyDefenseOn"), kql::Var("defenseUsed"),
                              kql::Var("defenseEquipped"), 50};
const SlotFields kSupportSlot{kql::Var("energySupport"), kql::Var("energySupportOn"), kql::Var("supportUsed"),
                              kql::Var("supportEquipped"), 51};

// The store placeholder: whether an achievement is already earned.
double g_earned = 0;
void F_Store(RValue& r, CInstance*, CInstance*, int, RValue*) { Result_Real(r, g_earned); }

// What the bars drew: the palette rows set, the frames drawn, the fill parts with their arguments.
struct BarDrawing {
  std::vector<double> palettes, sheets;
  int frames = 0;
  std::vector<std::vector<double>> parts;
};
BarDrawing g_bar;
void F_PaletteIndex(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (argc == 2) g_bar.palettes.push_back(a[1].val);  // the palette number is the one-value uniform
  Result_Real(r, 0);
}
void F_SpriteTexture(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  g_bar.sheets.push_back(a[0].val);
  Result_Real(r, -1);
}
void F_DrawSelf(RValue& r, CInstance*, CInstance*, int, RValue*) {
  ++g_bar.frames;
  Result_Real(r, 0);
}
void F_DrawPart(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  std::vector<double> args;
  for (int i = 0; i < argc; ++i) args.push_back(a[i].val);
  g_bar.parts.push_back(args);
  Result_Real(r, 0);
}

class SkillPlay : public PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    KeepOnly({obj::oController, obj::oTolvic, obj::oGroundMover, obj::oSkill, obj::oEnergyBar, obj::oGUI});
    hero_ = kql::Int(s_.call(fFind, obj::oTolvic, 0));
    g_earned = 0;
    s_.setGlobal(gSteamApi, kql::Bool(false));  // as the poster leaves it without a store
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
  // One step with the slot's key held, then released.
  void Fire(const SlotFields& slot) {
    g_devices.held = {slot.key};
    Step();
    g_devices.held.clear();
  }
  int Count(int object) { return GameWorld_Count(object, false); }
  int First(int object) { return kql::Int(s_.call(fFind, object, 0)); }
  double Record(const kql::Var& v) { return Get(obj::oPermanentRecord, v); }
  double RecordAt(const kql::Var& v, int i) { return kql::Num(s_.getAt(obj::oPermanentRecord, v, i)); }
  // The poster, with the store's availability as given (its Create clears it).
  void Poster(bool available) {
    Make(obj::oSteamIntegrator, 0, 0);
    s_.setGlobal(gSteamApi, kql::Bool(available));
  }
  int hero_ = 0;
  SwapBuiltin store_{"extension_stubfunc_real", F_Store};
};

TEST_F(SkillPlay, NewRecordStartsFullCountsTheEquippedSkillsAndFiresTheShotAlongTheFacing) {
  for (const SlotFields* slot : {&kAttackSlot, &kDefenseSlot, &kSupportSlot}) {
    EXPECT_EQ(100, Store(slot->energy));
    EXPECT_EQ(1, RecordAt(slot->equipped, 0)) << "entering the play room counts the equipped skill";
    EXPECT_EQ(0, RecordAt(slot->equipped, 1));
  }
  Face(1);
  const double x = Hero(vX), y = Hero(vY);
  Fire(kAttackSlot);
  ASSERT_EQ(1, Count(obj::oEmergencyAttackShot));
  const int shot = First(obj::oEmergencyAttackShot);
  EXPECT_EQ(x, Get(shot, vX));
  EXPECT_EQ(y, Get(shot, vY));
  EXPECT_EQ(1, Get(shot, vWhichDir));
  EXPECT_EQ(0, Store(kAttackSlot.energy));
  EXPECT_FALSE(kql::Truth(s_.get(obj::oDataStore, kAttackSlot.on)));
  EXPECT_EQ(1, Record(kAttackSlot.used));
  EXPECT_EQ(std::vector<int>{snd::sndEmergencyShot}, g_sounds);

  // One grid step in its fifth step and every fifth after; a pause between two moves does not count.
  std::vector<double> xs;
  for (int i = 0; i < 5; ++i) {
    Step();
    xs.push_back(Get(shot, vX));
  }
  EXPECT_EQ((std::vector<double>{x, x, x, x, x + 16}), xs);
  Step(2);
  Put(obj::oPause, vPause, 1);
  Step(7);
  Put(obj::oPause, vPause, 0);
  Step(2);
  EXPECT_EQ(x + 16, Get(shot, vX));
  Step();
  EXPECT_EQ(x + 32, Get(shot, vX));

  // A wall one grid step ahead: the shot goes in the step of its next move.
  Make(obj::oWallSegment, x + 64, y);
  Step(4);
  EXPECT_EQ(1, Count(obj::oEmergencyAttackShot));
  Step();
  EXPECT_EQ(0, Count(obj::oEmergencyAttackShot));
}

TEST_F(SkillPlay, HeldKeyFiresInTheFirstFullStepAndAnOutOfRangeSkillIsSkillZero) {
  Put(obj::oDataStore, kAttackSlot.energy, 99.5);
  g_devices.held = {kAttackSlot.key};
  Step(3);
  EXPECT_EQ(0, Count(obj::oEmergencyAttackShot));
  Put(obj::oDataStore, kAttackSlot.energy, 100 - 1e-6);  // equal within the maths tolerance
  Step();
  EXPECT_EQ(1, Count(obj::oEmergencyAttackShot));
  EXPECT_EQ(1, Record(kAttackSlot.used));

  // A hand-edited equipped number: the activator shows, counts and fires skill 0.
  s_.call(fInstanceDestroy, obj::oAttackSkill);
  Put(obj::oPermanentRecord, vEquippedAttackNo, 7);
  const int activator = Make(obj::oAttackSkill, 0, 0);
  EXPECT_EQ(0, Get(activator, vWhichSkill));
  EXPECT_EQ(2, RecordAt(kAttackSlot.equipped, 0));
  Put(obj::oDataStore, kAttackSlot.energy, 100);
  Step();
  EXPECT_EQ(2, Count(obj::oEmergencyAttackShot));
}

TEST_F(SkillPlay, ShieldDrainsForFourHundredNinetyFiveUnpausedStepsAndARefillFiresASecond) {
  Fire(kDefenseSlot);
  ASSERT_EQ(1, Count(obj::oEmergencyDefenseShield));
  EXPECT_EQ(std::vector<int>{30}, g_sounds);
  EXPECT_EQ(99, Store(kDefenseSlot.energy));
  EXPECT_TRUE(kql::Truth(s_.get(obj::oDataStore, kDefenseSlot.on)));
  EXPECT_EQ(1, Record(kDefenseSlot.used));
  Step(200);
  Put(obj::oPause, vPause, 1);
  Step(30);
  Put(obj::oPause, vPause, 0);
  Step(294);
  EXPECT_EQ(1, Count(obj::oEmergencyDefenseShield));
  EXPECT_EQ(1, Store(kDefenseSlot.energy));
  Step();
  EXPECT_EQ(0, Count(obj::oEmergencyDefenseShield));
  EXPECT_EQ(0, Store(kDefenseSlot.energy));
  EXPECT_FALSE(kql::Truth(s_.get(obj::oDataStore, kDefenseSlot.on)));

  // Refilled while it runs with the key held: a second shield, both draining the one bar.
  Put(obj::oDataStore, kDefenseSlot.energy, 100);
  Fire(kDefenseSlot);
  Step(3);
  Put(obj::oDataStore, kDefenseSlot.energy, 100);
  g_devices.held = {kDefenseSlot.key};
  Step();
  g_devices.held.clear();
  EXPECT_EQ(2, Count(obj::oEmergencyDefenseShield));
  EXPECT_EQ(99, Store(kDefenseSlot.energy));
  Step(10);
  EXPECT_EQ(95, Store(kDefenseSlot.energy));
}

TEST_F(SkillPlay, ShieldBreaksOnTheFirstEnemyAndGuardsTheHero) {
  Fire(kDefenseSlot);
  Step();
  const int shield = First(obj::oEmergencyDefenseShield);
  // An enemy 4 pixels into the shield's right edge, clear of the hero.
  const double left = Get(shield, vBboxRight) - 4;
  ASSERT_GE(left, Hero(vBboxRight)) << "the test needs a shield wider than the hero";
  const int enemy = Make(obj::oEnemyWander, 0, Hero(vY));
  Put(enemy, vX, left - (Get(enemy, vBboxLeft) - Get(enemy, vX)));
  const double killed = Record(vEnemiesKilled);
  g_sounds.clear();
  Step();
  EXPECT_FALSE(Exists(enemy));
  EXPECT_EQ(0, Count(obj::oEmergencyDefenseShield));
  EXPECT_EQ(0, Count(obj::oEnemyExplode)) << "the shield's knock-out leaves no burst";
  EXPECT_EQ(0, Store(kDefenseSlot.energy));
  EXPECT_FALSE(kql::Truth(s_.get(obj::oDataStore, kDefenseSlot.on)));
  EXPECT_EQ(Hero(vInvCooldown), Hero(vInvTimer));
  EXPECT_TRUE(kql::Truth(s_.get(hero_, vInvincible)));
  EXPECT_EQ(killed + 1, Record(vEnemiesKilled));
  EXPECT_EQ(std::vector<int>{snd::sndKnockOut}, g_sounds);
}

// The teleport's target columns: a row walled everywhere but one column shows whether that column
// is in the range (the hero lands there) or not (the hero stays).
TEST_F(SkillPlay, TeleportLandsInAFreeColumnOfItsRangeInTheHerosRow) {
  struct Case {
    int column, tableCols, low, high;
  };
  const Case cases[] = {{12, 7, 35, 59}, {29, 7, 35, 59}, {30, 7, 1, 25}, {40, 7, 1, 25},
                        {12, 6, 35, 54}, {40, 6, 6, 25},  {12, 5, 18, 42}, {50, 4, 18, 42}};
  constexpr int kRow = 31;
  const double rowTop = 64 + 16 * kRow;
  std::vector<int> walls;
  // Walls across the row's columns 0 to 59, except that a teleport at `open` meets none (a 32-pixel
  // wall at column k meets a 32-pixel teleport at columns k - 1 to k + 1).
  const auto wallAllBut = [&](int open) {
    for (int w : walls) s_.call(fInstanceDestroy, w);
    GameWorld_RemoveMarked();
    walls.clear();
    for (int k = open - 2; k >= -1; k -= 3) walls.push_back(Make(obj::oWallSegment, 320 + 16 * k, rowTop));
    for (int k = open + 2; k <= 60; k += 3) walls.push_back(Make(obj::oWallSegment, 320 + 16 * k, rowTop));
  };
  // The hero's column after a teleport from `column` (the hero 8 pixels into its row).
  const auto teleport = [&](const Case& c) {
    Put(hero_, vX, 320 + 16 * c.column);
    Put(hero_, vY, rowTop + 8);
    Put(hero_, vInvTimer, 0);
    Make(obj::oEmergencySupportTeleport, 320 + 16 * c.column, rowTop + 8);
    EXPECT_EQ(Hero(vInvCooldown), Hero(vInvTimer)) << "invincible, moved or not";
    return static_cast<int>(Hero(vX) - 320) / 16;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.column << ", table " << c.tableCols);
    SetStore(vCols, c.tableCols);
    for (int open : {c.low, c.high}) {
      wallAllBut(open);
      EXPECT_EQ(open, teleport(c));
      EXPECT_EQ(rowTop, Hero(vY)) << "the top of the hero's own row";
    }
    for (int open : {c.low - 1, c.high + 1}) {
      if (open > 59) continue;
      wallAllBut(open);
      EXPECT_EQ(c.column, teleport(c)) << "column " << open << " is outside the range";
      EXPECT_EQ(rowTop + 8, Hero(vY));
    }
  }
  // With the row clear, the draw spreads over the range.
  for (int w : walls) s_.call(fInstanceDestroy, w);
  GameWorld_RemoveMarked();
  SetStore(vCols, 7);
  int lowest = 99, highest = -1;
  for (int i = 0; i < 60; ++i) {
    const int landed = teleport(cases[0]);
    lowest = std::min(lowest, landed), highest = std::max(highest, landed);
  }
  EXPECT_GE(lowest, 35);
  EXPECT_LE(highest, 59);
  EXPECT_LT(lowest, highest);
}

TEST_F(SkillPlay, SupportKeyTeleportsTheHeroAndSpendsTheSlot) {
  const double x = Hero(vX), y = Hero(vY);
  Fire(kSupportSlot);
  ASSERT_EQ(1, Count(obj::oEmergencySupportTeleport));
  const int effect = First(obj::oEmergencySupportTeleport);
  EXPECT_EQ(x, Get(effect, vX)) << "the effect stays where the hero was";
  EXPECT_EQ(y, Get(effect, vY));
  EXPECT_NE(x, Hero(vX));
  EXPECT_EQ(0, Store(kSupportSlot.energy));
  EXPECT_FALSE(kql::Truth(s_.get(obj::oDataStore, kSupportSlot.on)));
  EXPECT_EQ(std::vector<int>{snd::sndTeleport}, g_sounds);
  // The effect plays its animation once.
  for (int i = 0; i < 200 && Exists(effect); ++i) Step();
  EXPECT_FALSE(Exists(effect));
}

TEST_F(SkillPlay, BarsDrawTheFillRisingFromTheFrameInTheSlotsPalette) {
  SwapBuiltin uniform("shader_set_uniform_f", F_PaletteIndex), texture("sprite_get_texture", F_SpriteTexture),
      self("draw_self", F_DrawSelf), part("draw_sprite_part_ext", F_DrawPart);
  struct Case {
    int bar;
    const SlotFields* slot;
    double energy;
    bool on, hide;
    double palette;
  };
  const Case cases[] = {
      {obj::oEnergyBarAttack, &kAttackSlot, 50, false, false, 0},
      {obj::oEnergyBarAttack, &kAttackSlot, 100, false, false, 1},
      {obj::oEnergyBarDefense, &kDefenseSlot, 100, false, false, 2},
      {obj::oEnergyBarSupport, &kSupportSlot, 100, false, true, 3},
      {obj::oEnergyBarDefense, &kDefenseSlot, 99, true, false, 4},
      {obj::oEnergyBarSupport, &kSupportSlot, 100, true, false, 4},
      {obj::oEnergyBarAttack, &kAttackSlot, 0, false, false, 0},
  };
  constexpr double kW = 16, kH = 88;  // the fill sprite
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bar " << c.bar << " at " << c.energy);
    SetStore(c.slot->energy, c.energy);
    s_.set(obj::oDataStore, c.slot->on, kql::Bool(c.on));
    s_.set(obj::oGUI, vHide, kql::Bool(c.hide));
    g_bar = {};
    const int bar = First(c.bar);
    Perform_Event(CInstance::ms_ID2Instance.Find(bar), nullptr, ev_draw, 0);
    EXPECT_EQ(c.hide ? 0 : 1, g_bar.frames);
    EXPECT_EQ(std::vector<double>{spr::sEnergyPal}, g_bar.sheets);
    EXPECT_EQ(std::vector<double>{c.palette}, g_bar.palettes);
    ASSERT_EQ(1u, g_bar.parts.size());
    const double f = c.energy / 100, top = kH * (1 - f);
    const double x = Get(bar, vX), y = Get(bar, vY);
    const std::vector<double> want = {spr::sEnergyFill, 0, 0, top, kW, kH * f, x - 12, y - 100 + top, 1, 1,
                                      16777215, 1};
    EXPECT_EQ(want, g_bar.parts[0]);
  }
}

TEST_F(SkillPlay, AttackAndDefenseInstancesReportBigKnockOutsWhenTheyEnd) {
  struct Case {
    int object;
    double kos;
    bool available, earned;
    bool attackFlag, defenseFlag;
  };
  const Case cases[] = {
      {obj::oEmergencyAttackShot, 8, true, false, true, false},
      {obj::oEmergencyAttackShot, 7, true, false, false, false},
      {obj::oEmergencyDefenseShield, 5, true, false, false, true},
      {obj::oEmergencyDefenseShield, 4, true, false, false, false},
      {obj::oEmergencyAttackShot, 20, false, false, false, false},
      {obj::oEmergencyDefenseShield, 20, true, true, false, false},
      {obj::oSupport, 20, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "object " << c.object << " with " << c.kos);
    s_.call(fInstanceDestroy, obj::oSteamIntegrator);
    Poster(c.available);
    g_earned = c.earned ? 1 : 0;
    const int skill = Make(c.object, 0, 0);
    Put(skill, vEnemiesKOd, c.kos);
    s_.call(fInstanceDestroy, skill);
    EXPECT_EQ(c.attackFlag, kql::Truth(s_.get(obj::oSteamIntegrator, vBigKOAttack)));
    EXPECT_EQ(c.defenseFlag, kql::Truth(s_.get(obj::oSteamIntegrator, vBigKODefense)));
  }
  // A shot still flying when the play room ends reports as it goes with the room.
  s_.call(fInstanceDestroy, obj::oSteamIntegrator);
  Poster(true);
  Put(Make(obj::oEmergencyAttackShot, 0, 0), vEnemiesKOd, 8);
  GameWorld_EnterRoom(rm::roomLevel);
  EXPECT_TRUE(kql::Truth(s_.get(obj::oSteamIntegrator, vBigKOAttack)));
}

TEST_F(SkillPlay, TheShotKnocksOutThreeEnemiesInARowLeavesAnEnemyShotAndEndsOnAWall) {
  const kql::Var moveTimer("moveTimer");
  Face(1);
  const double x = Hero(vX), y = Hero(vY);
  // Three enemies in a row, an enemy shot behind them and a wall behind that, all standing still.
  std::vector<int> enemies;
  for (int i = 1; i <= 3; ++i) enemies.push_back(Make(obj::oEnemyWander, x + 32 * i, y));
  const int enemyShot = Make(obj::oEnemyAttackShot, x + 128, y);
  for (int e : enemies) Put(e, moveTimer, 1e6);
  Put(enemyShot, moveTimer, 1e6);
  Make(obj::oWallSegment, x + 192, y);
  const double killed = Record(vEnemiesKilled);
  Fire(kAttackSlot);
  const int shot = First(obj::oEmergencyAttackShot);
  double kos = 0;
  for (int i = 0; i < 80 && Exists(shot); ++i) {
    kos = Get(shot, vEnemiesKOd);
    Step();
  }
  EXPECT_FALSE(Exists(shot)) << "the wall ends the shot";
  EXPECT_EQ(3, kos);
  EXPECT_EQ(killed + 3, Record(vEnemiesKilled));
  for (int e : enemies) EXPECT_FALSE(Exists(e));
  EXPECT_TRUE(Exists(enemyShot)) << "an enemy attack survives the shot";
}

TEST_F(SkillPlay, EightTornadoTouchesReportABigKnockOutWhenTheMakerEnds) {
  const kql::Var attackLevels("attackLevels"), moveTimer("moveTimer");
  s_.setAt(obj::oPermanentRecord, attackLevels, 2, kql::Real(8));
  for (int touches : {7, 8}) {
    SCOPED_TRACE(testing::Message() << touches << " touches");
    s_.call(fInstanceDestroy, obj::oSteamIntegrator);
    Poster(true);
    const int maker = Make(obj::oTornadoMaker, Hero(vX), Hero(vY));
    ASSERT_EQ(5, Count(obj::oTornado));
    Put(hero_, vX, 400);  // the hero out of the enemies' way; the spirals keep their centre
    Step();
    // One enemy at a time on the first tornado, which it touches once and knocks itself out on.
    for (int t = 0; t < touches; ++t) {
      const int tornado = First(obj::oTornado);
      Put(Make(obj::oEnemyWander, Get(tornado, vX), Get(tornado, vY)), moveTimer, 1e6);
      Step();
    }
    EXPECT_EQ(touches, Get(maker, vEnemiesKOd));
    for (int i = 0; i < 200 && Exists(maker); ++i) Step();
    ASSERT_FALSE(Exists(maker));
    EXPECT_EQ(touches >= 8, kql::Truth(s_.get(obj::oSteamIntegrator, vBigKOAttack)));
    Put(hero_, vX, 800);
  }
}

TEST_F(SkillPlay, MissingPlayObjectsRaiseTheMissingInstanceError) {
  // An event run on the instance `id` (other: the instance `other`, else itself).
  const auto event = [&](void (*handler)(CInstance*, CInstance*), int id, int other) {
    CInstance* self = CInstance::ms_ID2Instance.Find(id);
    return maze_test::ErrorOf([&] { handler(self, other < 0 ? self : CInstance::ms_ID2Instance.Find(other)); });
  };
  const kql::Var keys[] = {kql::Var("key_attack"), kql::Var("key_defend"), kql::Var("key_support")};
  const int controller = First(obj::oController);
  const int shield = Make(obj::oEmergencyDefenseShield, 0, 0);
  const int teleport = Make(obj::oEmergencySupportTeleport, 0, 0);
  const int enemy = Make(obj::oEnemyWander, 0, 0);
  for (const kql::Var& key : keys) Put(controller, key, 1);
  s_.call(fInstanceDestroy, hero_);
  GameWorld_RemoveMarked();
  EXPECT_NE("", event(kql_Object_oAttackSkill_Step_0, First(obj::oAttackSkill), -1));
  EXPECT_NE("", event(kql_Object_oEmergencySupportTeleport_Create_0, teleport, -1));
  EXPECT_NE("", event(kql_Object_oEmergencyDefenseShield_Collision_oEnemy, shield, enemy));
  s_.call(fInstanceDestroy, obj::oDataStore);
  GameWorld_RemoveMarked();
  EXPECT_NE("", event(kql_Object_oDefenseSkill_Step_0, First(obj::oDefenseSkill), -1));
  s_.call(fInstanceDestroy, controller);
  GameWorld_RemoveMarked();
  EXPECT_NE("", event(kql_Object_oSupportSkill_Step_0, First(obj::oSupportSkill), -1));
}

}  // namespace
