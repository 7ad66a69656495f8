// The hero plays: run data, the input controller, the grid pace, borders and walls, the scroll,
// the pause, hits and the knock-out, the heads-up display and the debug lines, on the play room
// in process with hand-placed walls and keys answered by stand-ins.
#include <string>
#include <tuple>
#include <vector>

#include "PlayFixture.h"

namespace {

using namespace play_test;

// Variables are looked up by these exact names on whichever instance or object Get, Put, Store or
// s_.get is given. A misspelt name reads a different variable, not the one the game uses.
const kql::Var vKeyRight("key_right");
const kql::Var vKeyLeft("key_left");
const kql::Var vKeyUp("key_up");
const kql::Var vKeyAttack("key_attack");
const kql::Var vKeyConfirm("key_confirm");
const kql::Var vKeyPause("key_pause");
const kql::Var vMoveCooldown("move_cooldown");
const kql::Var vFacing("facing");
const kql::Var vPause("pause");
const kql::Var vTimestop("timestop");
const kql::Var vInvTimer("invCooldownTimer");
const kql::Var vInvincible("invincibleFromHit");
const kql::Var vTolvicHP("tolvicHP");
const kql::Var vIsTolvicDead("isTolvicDead");
const kql::Var vLastDeathType("lastDeathType");
const kql::Var vDeathsByEnemy("deathsByEnemy");
const kql::Var vHPLoss("didIDieFromHPLoss");
const kql::Var vTheVoid("didIDieFromTheVoid");
const kql::Var vHomeY("homeY");
const kql::Var vCoins("coinsCollected");
const kql::Var vPower("powerCollected");
const kql::Var vGenerationsH("generations");
const kql::Var vEnergyAttack("energyAttack");
const kql::Var vEnergyDefense("energyDefense");
const kql::Var vEnergySupport("energySupport");
const kql::Var vMusicToPlay("musicToPlay");
const kql::Var vDebugOn("debugOn");
const kql::Var vRoomSpeed("room_speed");
// Runner builtins called by name through s_.call. The tests use them to read and edit the border
// tilemaps and the grid location array directly.
const kql::Builtin fLayerTilemap("layer_tilemap_get_id");
const kql::Builtin fTilemapSet("tilemap_set");
const kql::Builtin fTilemapGet("tilemap_get");
const kql::Builtin fTilemapClear("tilemap_clear");
const kql::Builtin fTileIndex("tile_get_index");
const kql::Builtin fArrayGet("array_get");
const kql::Builtin fTileFlip("tile_set_flip");
const kql::Builtin fTileMirror("tile_set_mirror");

// Key codes set in g_devices.held or g_devices.pressed. kPadUp goes into padHeld instead, which
// the controller reads apart from the keyboard.
constexpr int kD = 68, kA = 65, kW = 87, kZ = 90, kEnter = 13, kPadUp = 32781;

// What the drawing stand-ins saw: sprites and texts with their places.
struct Drawn {
  std::vector<std::tuple<int, int, double, double>> sprites;  // sprite, frame, x, y
  // Each entry is text, x, y: the string comes first even though draw_text passes it as the third
  // argument.
  std::vector<std::tuple<std::string, double, double>> texts;
};
Drawn g_drawn;
// Records arguments 0 to 3 as sprite, frame, x and y, cutting sprite and frame to int, and answers
// 0 like a finished draw.
void F_DrawSprite(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  g_drawn.sprites.emplace_back(static_cast<int>(a[0].val), static_cast<int>(a[1].val), a[2].val, a[3].val);
  Result_Real(r, 0);
}
// Takes the string from argument 2 and the position from arguments 0 and 1, matching the order of
// the texts tuple.
void F_DrawText(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  g_drawn.texts.emplace_back(QZGetString(a, 2), a[0].val, a[1].val);
  Result_Real(r, 0);
}
// Lets a Draw event call draw_self without drawing, so only the calls the test records reach
// g_drawn.
void F_Nothing(RValue& r, CInstance*, CInstance*, int, RValue*) { Result_Real(r, 0); }

class HeroPlay : public PlayFixture {
 protected:
  // The base setup builds the play room, then KeepOnly leaves the controller, hero and ground
  // mover, so only hand-placed walls and enemies can stop or move things. Index 0 of the find call
  // picks the first instance of each, which the tests rely on being the only one.
  void SetUp() override {
    PlayFixture::SetUp();
    KeepOnly({obj::oController, obj::oTolvic, obj::oGroundMover});
    hero_ = kql::Int(s_.call(fFind, obj::oTolvic, 0));
    controller_ = kql::Int(s_.call(fFind, obj::oController, 0));
  }
  double Hero(const kql::Var& v) { return Get(hero_, v); }
  double Control(const kql::Var& v) { return Get(controller_, v); }
  void PlaceHero(double x, double y) {
    Put(hero_, vX, x);
    Put(hero_, vY, y);
  }
  // Answers the tilemap id of the named layer, which the tilemap builtins take as their first
  // argument.
  kql::Value Border(const char* layer) { return s_.call(fLayerTilemap, layer); }
  int hero_ = 0, controller_ = 0;
};

TEST_F(HeroPlay, PaceIsOneGridStepEveryTenStepsWithADirectionHeld) {
  g_devices.held = {kD};
  std::vector<double> xs;
  // Records x after each of 21 steps with right held the whole time, so the spacing of moves can
  // be read off by index.
  for (int step = 0; step < 21; ++step) {
    Step();
    xs.push_back(Hero(vX));
  }
  // The first step already moves from 800 to 816, then each move waits ten steps: x is 816 at
  // index 0, 832 at index 10 and 848 at index 20.
  EXPECT_EQ(816, xs[0]);
  EXPECT_EQ(816, xs[9]);
  EXPECT_EQ(832, xs[10]);
  EXPECT_EQ(832, xs[19]);
  EXPECT_EQ(848, xs[20]);
  EXPECT_EQ(1, Hero(vFacing));
  // Blocked by a wall piece 32 px to the right: no move, but the facing of the attempt and a full
  // pace pause.
  Step(9);
  // The nine steps before this bring the count to a step that would move again, so the wall is met
  // on a real attempt, not during the pace pause.
  const double x = Hero(vX);
  Make(obj::oWallSegment, x + 32, Hero(vY));
  // Facing and lastfacing are set away from right, so facing 1 afterwards proves the blocked
  // attempt still turned the hero.
  Put(hero_, vFacing, 2);
  Put(hero_, kql::Var("lastfacing"), 2);
  Step();
  EXPECT_EQ(x, Hero(vX));
  EXPECT_EQ(1, Hero(vFacing));
  // The cooldown restarts at the full 10 even though the hero stayed put.
  EXPECT_EQ(10, Control(vMoveCooldown));
}

TEST_F(HeroPlay, OppositeKeysCancelAndAPadDirectionReplacesTheKeys) {
  g_devices.held = {kD, kA};
  // With both D and A held, both key flags read 1 but the moves cancel: x stays at 800 while
  // facing still becomes 1.
  Step();
  EXPECT_EQ(800, Hero(vX));
  EXPECT_EQ(560, Hero(vY));
  EXPECT_EQ(1, Hero(vFacing));
  EXPECT_EQ(1, Control(vKeyRight));
  EXPECT_EQ(1, Control(vKeyLeft));
  // Waits ten steps so the next check is not held back by the pace.
  Step(10);
  g_devices.held = {kD};
  // With the pad direction held, key_right reads 0 although D is still down. The hero goes up one
  // grid step, from 560 to 544.
  g_devices.padHeld = {kPadUp};
  Step();
  EXPECT_EQ(800, Hero(vX));
  EXPECT_EQ(544, Hero(vY));
  EXPECT_EQ(0, Control(vKeyRight));
  EXPECT_EQ(1, Control(vKeyUp));
}

TEST_F(HeroPlay, ClimbingAboveRow27ScrollsTheWorldInstead) {
  // Row 27 lies at y = 64 + 16 * 27 = 496. Pressing up here keeps the hero at 496.
  PlaceHero(800, 64 + 16 * 27);
  const int wall = Make(obj::oWallSegment, 480, 160);
  const int enemy = Make(obj::oEnemyWander, 480, 320);
  Put(enemy, kql::Var("homeX"), 480);
  Put(enemy, vHomeY, 320);
  g_devices.held = {kW};
  Step();
  // The world moves 16 down instead: the wall goes from 160 to 176 and the enemy from 320 to 336.
  // The enemy's homeY moves with it, so its wandering stays anchored.
  EXPECT_EQ(64 + 16 * 27, Hero(vY));
  EXPECT_EQ(176, Get(wall, vY));
  EXPECT_EQ(336, Get(enemy, vY));
  EXPECT_EQ(336, Get(enemy, vHomeY));
  // Index 1 of the grid location array is the row, still 27 after the scroll.
  EXPECT_EQ(27, kql::Num(s_.call(fArrayGet, Run(kql_Script_FindTolvicGridLoc), 1)));
}

TEST_F(HeroPlay, BorderTilesAndTheMapsEdgeStopTheHeroFlush) {
  // Against the drawn border right of the playfield: set back onto the tile grid, the box's right
  // edge just left of the tile (within the runner's box tolerance).
  const kql::Var right("bbox_right");
  // The hero starts close enough to the border that one step right takes it into the border tiles.
  PlaceHero(1240, 560);
  g_devices.held = {kD};
  Step();
  EXPECT_NEAR(1247, Hero(right), 1e-4);
  // With the border emptied, the collision map follows in the End Step; past the map's edge still
  // counts as a tile.
  s_.call(fTilemapClear, Border("tilesBorder"), 0);
  Step(10);
  // With the border tiles gone, the edge of the map stops the box at right edge 1375.
  PlaceHero(1344, 560);
  Step(10);
  EXPECT_NEAR(1375, Hero(right), 1e-4);
  // Away from any edge, ten steps give exactly one 16-px move, from 1000 to 1016.
  PlaceHero(1000, 560);
  Step(10);
  EXPECT_EQ(1016, Hero(vX));
}

TEST_F(HeroPlay, CollisionMapHoldsOneWhereverTheBorderHasAnyTile) {
  const kql::Value border = Border("tilesBorder"), collision = Border("tilesBorderCollide");
  // Emptying the border first means only the cells this test writes hold tiles when the End Step
  // builds the collision map.
  s_.call(fTilemapClear, border, 0);
  // A flipped, mirrored tile: the collision copy holds plain tile 1.
  const kql::Value tile = s_.call(fTileMirror, s_.call(fTileFlip, 1, kql::Bool(true)), kql::Bool(true));
  // The tile goes at column 12, row 10, well apart from the row 3 cells below.
  s_.call(fTilemapSet, border, tile, 12, 10);
  // The collision cell keeps its own other bits; only its index follows the border.
  constexpr double kFlip = 1 << 29;
  // Each row gives a column on row 3, the word written to the collision map, the word written to
  // the border, and the collision word expected after one step.
  const struct {
    int column;
    double collisionWord, borderWord, expected;
  } cells[] = {
      {2, 1, 0, 0},                  // the border emptied: plain 1 becomes 0
      {3, kFlip, 1, kFlip + 1},      // a flipped collision cell keeps its flip
      {4, kFlip + 1, 0, kFlip},      // and loses its tile with it
      {5, 0, kFlip, 0},              // a border word with only a flag has no tile
      {6, 0, 1, 1},
  };
  // Both maps are written before the one step, so each expected value is decided by a single End
  // Step pass.
  for (const auto& c : cells) {
    s_.call(fTilemapSet, collision, c.collisionWord, c.column, 3);
    s_.call(fTilemapSet, border, c.borderWord, c.column, 3);
  }
  Step();
  // The flipped, mirrored border tile leaves the plain word 1, with neither flag bit, in the
  // collision map.
  EXPECT_EQ(1, kql::Num(s_.call(fTilemapGet, collision, 12, 10)));
  // Cell 0, 0 of the emptied border gives tile index 0 in the collision map.
  EXPECT_EQ(0, kql::Num(s_.call(fTileIndex, s_.call(fTilemapGet, collision, 0, 0))));
  // Streaming the column names the failing row of the table.
  for (const auto& c : cells) EXPECT_EQ(c.expected, kql::Num(s_.call(fTilemapGet, collision, c.column, 3))) << c.column;
}

TEST_F(HeroPlay, ControllerReadsNothingWhileTheRunOpensAndOnlyConfirmAndPauseWhenDead) {
  // A cooldown of 5 shows whether the controller's step ran: it stays 5 only if nothing was read
  // or counted down.
  Put(controller_, vMoveCooldown, 5);
  // While the loading transition exists, held D sets no key flag and the cooldown does not move.
  const int opening = Make(obj::oTransLoadingPlay, 0, 0);
  g_devices.held = {kD};
  Step();
  EXPECT_EQ(0, Control(vKeyRight));
  EXPECT_EQ(5, Control(vMoveCooldown));
  s_.call(fInstanceDestroy, opening);
  // key_attack is preset to 1, so a 1 afterwards shows the dead controller left it alone rather
  // than reading Z.
  Put(controller_, vKeyAttack, 1);
  Put(obj::oDataStore, vIsTolvicDead, 1);
  g_devices.held = {kZ};
  g_devices.pressed = {kEnter};
  // Dead, with Z held and Enter pressed, only confirm and pause are read, and the cooldown still
  // stays 5.
  Step();
  EXPECT_EQ(1, Control(vKeyConfirm));
  EXPECT_EQ(1, Control(vKeyPause));
  EXPECT_EQ(1, Control(vKeyAttack));
  EXPECT_EQ(5, Control(vMoveCooldown));
}

TEST_F(HeroPlay, PauseFreezesFromTheNextStepAndTheHeroHoldsStill) {
  // A hurt starts the invincibility timer, so the test can check that the pause stops it counting.
  Run(kql_Script_TryToHurtTolvic);
  g_devices.pressed = {kEnter};
  Step();  // step N
  // On the pressing step, pause is already set but timestop is not yet.
  EXPECT_TRUE(kql::Truth(s_.get(obj::oPause, vPause)));
  EXPECT_FALSE(kql::Truth(s_.get(obj::oPause, vTimestop)));
  const double timer = Hero(vInvTimer);
  g_devices.held = {kD};
  // Fifteen paused steps with D held: x stays 800 and the invincibility timer keeps its value.
  Step(15);
  EXPECT_TRUE(kql::Truth(s_.get(obj::oPause, vTimestop)));
  EXPECT_EQ(800, Hero(vX));
  EXPECT_EQ(timer, Hero(vInvTimer));
  g_devices.pressed = {kEnter};
  Step();  // step M
  // Unpausing clears pause at once, but timestop lasts one more step.
  EXPECT_FALSE(kql::Truth(s_.get(obj::oPause, vPause)));
  EXPECT_TRUE(kql::Truth(s_.get(obj::oPause, vTimestop)));
  Step();
  EXPECT_FALSE(kql::Truth(s_.get(obj::oPause, vTimestop)));
}

TEST_F(HeroPlay, APausePressedAsTheHeroDiesIsOffAfterTheNextStep) {
  // A barrier on the hero kills it on the same step the pause is pressed.
  Make(obj::oBarrier, Hero(vX), Hero(vY));
  g_devices.pressed = {kEnter};
  Step();
  EXPECT_TRUE(kql::Truth(s_.get(obj::oDataStore, vIsTolvicDead)));
  Step();
  // One step after the death, the pause is off.
  EXPECT_FALSE(kql::Truth(s_.get(obj::oPause, vPause)));
}

TEST_F(HeroPlay, ThreeHitsKnockOutAndTheDeadHeroLeavesOnConfirm) {
  const double deaths = Get(obj::oPermanentRecord, vDeathsByEnemy);
  // HP goes 3, 2, 1, 0. Before each hit after the first, a hit during invincibility changes
  // nothing, then 121 steps let the invincibility run out.
  for (int hit = 0; hit < 3; ++hit) {
    if (hit > 0) {
      Run(kql_Script_TryToHurtTolvic);  // invincible: nothing
      EXPECT_EQ(3 - hit, Store(vTolvicHP));
      Step(121);
    }
    // Sounds are cleared before each real hit, so the final list holds only the last hit's sounds:
    // hurt, then knocked out.
    g_sounds.clear();
    Run(kql_Script_TryToHurtTolvic);
    EXPECT_EQ(2 - hit, Store(vTolvicHP));
  }
  EXPECT_EQ((std::vector<int>{snd::sndHurt, snd::sndKnockedOut}), g_sounds);
  // A death from hits leaves lastDeathType 1 and sets didIDieFromHPLoss.
  EXPECT_EQ(1, Get(obj::oPermanentRecord, vLastDeathType));
  EXPECT_EQ(deaths + 1, Get(obj::oPermanentRecord, vDeathsByEnemy));
  EXPECT_TRUE(kql::Truth(s_.get(obj::oPermanentRecord, vHPLoss)));
  EXPECT_EQ(spr::sTolvicKO, Hero(vSpriteIndex));
  // A late hit counts nothing.
  Run(kql_Script_TryToHurtTolvic);
  // A hit after the knock-out leaves deathsByEnemy where it was.
  EXPECT_EQ(deaths + 1, Get(obj::oPermanentRecord, vDeathsByEnemy));
  // Confirm during the knock-out second does nothing; held after it, one transition.
  g_devices.held = {kZ};
  // room_speed is the number of steps in one second. Z is held for the whole second.
  const int second = kql::Int(s_.builtin(vRoomSpeed));
  // One step short of the second, no game-over transition exists yet.
  Step(second - 1);
  EXPECT_EQ(0, GameWorld_Count(obj::oTransToGameOver, false));
  Step();
  // At the full second, the sprite turns to the dead one.
  EXPECT_EQ(spr::sTolvicDead, Hero(vSpriteIndex));
  Step(5);
  // Five steps later exactly one transition exists, even though Z stayed held throughout.
  EXPECT_EQ(1, GameWorld_Count(obj::oTransToGameOver, false));
}

TEST_F(HeroPlay, KnockOutCausesAreCountedByKind) {
  const double deaths = Get(obj::oPermanentRecord, vDeathsByEnemy);
  // Cause 2 raises deathsByEnemy by one, sets didIDieFromTheVoid and records lastDeathType 2.
  Run(kql_Script_KOTolvic, 2);
  EXPECT_EQ(deaths + 1, Get(obj::oPermanentRecord, vDeathsByEnemy));
  EXPECT_TRUE(kql::Truth(s_.get(obj::oPermanentRecord, vTheVoid)));
  EXPECT_EQ(2, Get(obj::oPermanentRecord, vLastDeathType));
  g_sounds.clear();
  // A second knock-out with cause 5 records type 5, leaves deathsByEnemy unchanged and plays only
  // the knocked-out sound. HP is 0.
  Run(kql_Script_KOTolvic, 5);
  EXPECT_EQ(5, Get(obj::oPermanentRecord, vLastDeathType));
  EXPECT_EQ(deaths + 1, Get(obj::oPermanentRecord, vDeathsByEnemy));
  EXPECT_EQ(std::vector<int>{snd::sndKnockedOut}, g_sounds);
  EXPECT_EQ(0, Store(vTolvicHP));
}

TEST_F(HeroPlay, HeadsUpDisplayDrawsHeartsCountsAndLevel) {
  // Sprite and text draws go to the recorders, and draw_self draws nothing.
  SwapBuiltin sprite("draw_sprite", F_DrawSprite), text("draw_text", F_DrawText), self("draw_self", F_Nothing);
  // Each call clears the record, makes a fresh GUI instance and runs its Draw event directly,
  // without a step.
  const auto draw = [&] {
    g_drawn = {};
    kql_Object_oGUI_Draw_0(CInstance::ms_ID2Instance.Find(Make(obj::oGUI, 0, 0)), nullptr);
  };
  SetStore(vTolvicHP, 2);
  SetStore(vCoins, 42);
  SetStore(vPower, 123456);
  draw();
  using S = std::tuple<int, int, double, double>;
  // With HP 2, three hearts are drawn 32 px apart at x 98, 130 and 162, all at y 624. The two full
  // ones use frame 1 and the empty one frame 0.
  EXPECT_EQ((std::vector<S>{{95, 1, 98, 624}, {95, 1, 130, 624}, {95, 0, 162, 624}}), g_drawn.sprites);
  using T = std::tuple<std::string, double, double>;
  // Coins are padded to five digits, while power prints all six digits as they are.
  EXPECT_EQ((std::vector<T>{{"COINS:00042", 48, 676}, {"POWER:123456", 48, 700}}), g_drawn.texts);
  // A knock-out with cause 0 sets HP to 0, so every heart after it uses frame 0.
  Run(kql_Script_KOTolvic, 0);
  draw();
  for (const S& heart : g_drawn.sprites) EXPECT_EQ(0, std::get<1>(heart));
  // The level label: generations + 1 (two sections are built as the room starts).
  g_drawn = {};
  // The level info is placed at 40, 64, and its label is drawn at 72, 71: 32 right and 7 down.
  const int info = Make(obj::oLevelInfo, 40, 64);
  kql_Object_oLevelInfo_Draw_0(CInstance::ms_ID2Instance.Find(info), nullptr);
  EXPECT_EQ((std::vector<T>{{"LEVEL:3", 72, 71}}), g_drawn.texts);
}

TEST_F(HeroPlay, RunDataStartsEnergiesAndMusicFromTheRecord) {
  const kql::Var equipped[] = {kql::Var("equippedAttackNo"), kql::Var("equippedDefenseNo"),
                               kql::Var("equippedSupportNo")};
  // Equipping number 0 in all three slots gives each energy 100, while number 2 gives 0. A new
  // data store's Create reads the record each time.
  for (double no : {0.0, 2.0}) {
    for (const kql::Var& e : equipped) Put(obj::oPermanentRecord, e, no);
    const int store = Make(obj::oDataStore, 0, 0);
    for (const kql::Var* v : {&vEnergyAttack, &vEnergyDefense, &vEnergySupport})
      EXPECT_EQ(no == 0 ? 100 : 0, Get(store, *v)) << no;
    s_.call(fInstanceDestroy, store);
  }
  for (const kql::Var& e : equipped) Put(obj::oPermanentRecord, e, 0);
  // Music by character and wall style: character 0 has a track per style, while character 1 always
  // gets 29.
  const int tracks[2][5] = {{11, 5, 8, 21, 34}, {29, 29, 29, 29, 29}};
  for (int character = 0; character < 2; ++character) {
    Put(obj::oPermanentRecord, kql::Var("character"), character);
    for (int style = 0; style < 5; ++style) {
      const int store = Make(obj::oDataStore, 0, 0);
      Put(store, kql::Var("wallSpriteNo"), style);
      // The style is drawn in the Create; run it again with the draw fixed.
      static int fixedStyle;
      fixedStyle = style;
      SwapBuiltin random("irandom", [](RValue& r, CInstance*, CInstance*, int, RValue* a) {
        // Only irandom(4) is answered with the chosen style; every other irandom call gets 0.
        Result_Real(r, a[0].val == 4 ? fixedStyle : 0);
      });
      kql_Object_oDataStore_Create_0(CInstance::ms_ID2Instance.Find(store), nullptr);
      EXPECT_EQ(tracks[character][style], Get(obj::oSoundControl, vMusicToPlay)) << character << " " << style;
      s_.call(fInstanceDestroy, store);
    }
  }
  // Sets the record's character back to 0 after the loop.
  Put(obj::oPermanentRecord, kql::Var("character"), 0);
}

TEST_F(HeroPlay, DebugLinesWithEveryFlagOn) {
  SwapBuiltin text("draw_text", F_DrawText);
  Make(obj::oWallBuilder, 0, 0);
  const int debug = Make(obj::oDebug, 0, 0);
  Put(debug, vDebugOn, 1);
  // Together with debugOn, these four flags bring the drawn lines to six.
  for (const char* flag : {"linetwo", "linethree", "linefour", "linesix"}) Put(debug, kql::Var(flag), 1);
  g_drawn = {};
  kql_Object_oDebug_Draw_64(CInstance::ms_ID2Instance.Find(debug), nullptr);
  // Lines are drawn 20 px apart, from y 20 to y 120. Index 2 of a text entry is its y.
  ASSERT_EQ(6u, g_drawn.texts.size());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(20 * (i + 1), std::get<2>(g_drawn.texts[i]));
  EXPECT_EQ("TVQ X:30 TVQ Y: 31", std::get<0>(g_drawn.texts[1]));
  // rfind with start 0 is a prefix test: it answers 0 only if the line begins with the given word.
  EXPECT_EQ(0u, std::get<0>(g_drawn.texts[2]).rfind("BUILD:", 0));
  EXPECT_EQ(0u, std::get<0>(g_drawn.texts[3]).rfind("DESTROY:", 0));
}

TEST_F(HeroPlay, AnAfterimageKeepsTheFacingItWasMadeWithAndFadesOnlyWhileUnpaused) {
  const kql::Var alpha("image_alpha");
  // The afterimage is made while facing is 2, then the hero turns to 1. Its image index stays 2.
  Put(hero_, vFacing, 2);
  const int image = Make(obj::oTolvicAfterimage, 400, 300);
  Put(hero_, vFacing, 1);
  Step(10);
  EXPECT_EQ(2, Get(image, vImageIndex));
  EXPECT_NEAR(0.8, Get(image, alpha), 1e-6);  // image_alpha is kept as a float
  Put(obj::oPause, vPause, 1);
  Step(2);  // the pause takes hold from the step after it is set
  const double held = Get(image, alpha);
  Step(20);
  // Twenty paused steps leave the alpha exactly where it was.
  EXPECT_EQ(held, Get(image, alpha));
  Put(obj::oPause, vPause, 0);
  // Sixty unpaused steps fade the afterimage out, and it is destroyed.
  Step(60);
  EXPECT_FALSE(Exists(image)) << "gone once faded out";
}

TEST_F(HeroPlay, TheGroundMoverShiftsTheWorldByItsSpeedsEveryTenSteps) {
  const kql::Var hsp("hsp"), vsp("vsp");
  // The ground mover kept by SetUp; its hsp and vsp start at zero, as the still check shows.
  const int mover = kql::Int(s_.call(fFind, obj::oGroundMover, 0));
  // The wall is placed at 448, 192.
  const int wall = Make(obj::oWallSegment, 320 + 32 * 4, 64 + 32 * 4);
  const double y = Get(wall, vY);
  Step(30);
  EXPECT_EQ(y, Get(wall, vY)) << "still ground moves nothing";
  // With vsp 16, the first step already moves the wall 16, then once every ten steps: y + 16 at
  // index 0, y + 32 at index 10, y + 48 at index 20.
  Put(mover, vsp, 16);
  std::vector<double> ys;
  for (int i = 0; i < 21; ++i) {
    Step();
    ys.push_back(Get(wall, vY));
  }
  EXPECT_EQ(y + 16, ys[0]);
  EXPECT_EQ(y + 16, ys[9]);
  EXPECT_EQ(y + 32, ys[10]);
  EXPECT_EQ(y + 48, ys[20]);
}

TEST_F(HeroPlay, MissingPlayObjectsRaiseTheMissingInstanceError) {
  // Destroying only marks the hero; removing marked instances makes it truly gone before the
  // scripts look for it.
  s_.call(fInstanceDestroy, hero_);
  GameWorld_RemoveMarked();
  // Either script then raises an error, which ErrorOf returns as a non-empty message.
  EXPECT_NE("", maze_test::ErrorOf([&] { Run(kql_Script_TryToHurtTolvic); }));
  EXPECT_NE("", maze_test::ErrorOf([&] { Run(kql_Script_FindTolvicGridLoc); }));
}

}  // namespace
