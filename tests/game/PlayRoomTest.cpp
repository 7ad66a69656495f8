// The play room in motion: entering it builds two sections; the streaming controller builds a new
// section as the world scrolls and clears the band below the playfield; the world shift; the
// rising barrier and its overlay; the wall pieces' autotile and removal; the palette scripts' bad
// input.
#include <string>
#include <vector>

#include "PlayFixture.h"
#include "maze/Maze.h"

namespace {

using namespace play_test;

const kql::Var vGenerationsV("generations");
const kql::Var vBarrierMoveCooldown("barrierMoveCooldown");
const kql::Var vMoveCooldown("moveCooldown");
const kql::Var vHomeX("homeX");
const kql::Var vHomeY("homeY");
const kql::Var vIsTolvicDead("isTolvicDead");
const kql::Var vHitpause("hitpause");
const kql::Var vDeathsByBarrier("deathsByBarrier");
const kql::Var vShouldIDestroyWalls("shouldIDestroyWalls");
const kql::Var vShouldIDestroyPower("shouldIDestroyPower");
const kql::Var vShouldIDestroyEnemy("shouldIDestroyEnemy");
const kql::Var vRoomHeight("room_height");
const kql::Global gPalMap("Pal_Map");
const kql::Builtin fMapCreate("ds_map_create");
const kql::Builtin fMapAdd("ds_map_add");
const kql::Builtin fListCreate("ds_list_create");
const kql::Builtin fListAdd("ds_list_add");
const kql::Builtin fVarExists("variable_instance_exists");

std::vector<std::string> g_messages;
void F_DebugMessage(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  g_messages.push_back(a[0].kind == VALUE_STRING ? QZGetString(a, 0) : "?");
  Result_Real(r, 0);
}

class PlayRoom : public PlayFixture {
 protected:
  // Enemies get their home point where they stand (their own Create sets it in the game).
  void HomeEnemies() {
    // Only enemies without a homeY variable get one, so homes already set, or shifted by
    // MoveWorld, are kept.
    for (kql::With w(s_, obj::oEnemy); w.next();)
      if (!kql::Truth(s_.call(fVarExists, s_.self()->i_id, "homeY"))) {
        s_.set(vHomeX, s_.get(vX));
        s_.set(vHomeY, s_.get(vY));
      }
  }
  // The largest y of the object's instances.
  double Lowest(int object) {
    // With no instance of the object, -1e9 is returned, so the "below the band" asserts pass on an
    // empty group.
    double most = -1e9;
    for (kql::With w(s_, object); w.next();) most = std::max(most, kql::Num(s_.get(vY)));
    return most;
  }
  int barrier() { return kql::Int(s_.call(fFind, obj::oBarrier, 0)); }
  // The hero far left of the maze: the enemies read where it is, and none reaches it.
  void HeroAside() { Put(obj::oTolvic, vX, -4000); }
};

// The store's barrier cooldown is 118, while the barrier's own is 120, because the barrier copied
// the store's value before the two sections were built.
TEST_F(PlayRoom, EnteringBuildsTwoSectionsAfterTheBarrier) {
  EXPECT_EQ(2, Store(vGenerationsV));
  EXPECT_EQ(118, Store(vBarrierMoveCooldown));
  EXPECT_EQ(120, Get(barrier(), vMoveCooldown));  // created before the sections
  EXPECT_TRUE(kql::Truth(Run(kql_Script_CheckForWallsAt, -1)));
  EXPECT_TRUE(kql::Truth(Run(kql_Script_CheckForWallsAt, 19)));
  EXPECT_FALSE(kql::Truth(Run(kql_Script_CheckIfNeedToBuild)));
}

// The hero's scroll stood in for: the world moves 16 px down every second step, 2,000 steps.
TEST_F(PlayRoom, StreamingKeepsOneSectionWaitingAndTheBandClear) {
  // Keeps every group MoveWorld shifts, plus the builder, barrier, overlay, side blocks and hero.
  KeepOnly({obj::oWall, obj::oPowerUp, obj::oEnemy, obj::oWallBuilder, obj::oBarrier, obj::oBarrierStatic,
            obj::oController, obj::oWallBigSide, obj::oTolvic});
  HeroAside();
  HomeEnemies();
  int shifts = 0, clears = 0;
  // 2000 steps give 1000 shifts of 16 px. One section is built every 40 shifts (640 px), so the
  // run ends with 2 + 25 = 27 generations.
  for (int step = 0; step < 2000; ++step) {
    if (step % 2 == 1) {
      Run(kql_Script_MoveWorld, 0, 16);
      ++shifts;
    }
    Step();
    // Run after every step so that enemies from a newly built section have a home before the next
    // shift moves them.
    HomeEnemies();
    ASSERT_EQ(2 + shifts / 40, Store(vGenerationsV)) << step;
    ASSERT_FALSE(kql::Truth(Run(kql_Script_CheckIfNeedToBuild))) << step;
    // 64 + 32·34 = 1152: no wall or power-up may drift below row 34 of the playfield.
    ASSERT_LT(Lowest(obj::oWall), 64 + 32 * 34) << step;
    ASSERT_LT(Lowest(obj::oPowerUp), 64 + 32 * 34) << step;
    const int b = kql::Int(s_.call(fFind, obj::oWallBuilder, 0));
    // While the builder is clearing the band, the barrier must sit at its reset place (320, 896).
    // Over the whole run, more than 100 steps must see a clear.
    if (kql::Truth(s_.get(b, vShouldIDestroyWalls)) || kql::Truth(s_.get(b, vShouldIDestroyPower)) ||
        kql::Truth(s_.get(b, vShouldIDestroyEnemy))) {
      ++clears;
      ASSERT_EQ(320, Get(barrier(), vX)) << step;
      ASSERT_EQ(896, Get(barrier(), vY)) << step;
    }
  }
  EXPECT_GT(clears, 100);
}

TEST_F(PlayRoom, ALoneStarInTheBandIsClearedAndPutsTheBarrierBack) {
  KeepOnly({obj::oWallBuilder, obj::oBarrier, obj::oController, obj::oTolvic});
  HeroAside();
  // The barrier is placed at y 1100, below the star at 64 + 32·29 = 992.
  Put(barrier(), vY, 1100);  // below the star: touching it would remove it first
  const int star = Make(obj::oPower, 640, 64 + 32 * 29);
  Step();
  EXPECT_FALSE(Exists(star));
  EXPECT_EQ(896, Get(barrier(), vY));
  EXPECT_EQ(320, Get(barrier(), vX));
}

TEST_F(PlayRoom, MoveWorldShiftsTheScrollingGroupsAndTheFirstBarrierOnly) {
  KeepOnly({obj::oBarrier, obj::oBarrierStatic, obj::oTolvic, obj::oController});
  const int wall = Make(obj::oWallSegment, 400, 200), star = Make(obj::oPower, 500, 200);
  const int enemy = Make(obj::oEnemyWander, 600, 200);
  Put(enemy, vHomeX, 10);
  Put(enemy, vHomeY, 20);
  const int overlay = kql::Int(s_.call(fFind, obj::oBarrierStatic, 0));
  const int hero = kql::Int(s_.call(fFind, obj::oTolvic, 0));
  // Shift by (3, 16). The wall's x goes 400 → 403, and the star's and enemy's y go 200 → 216. The
  // enemy's home shifts too: (10, 20) → (13, 36). The barrier goes 896 → 912, while the overlay
  // stays at 896.
  Run(kql_Script_MoveWorld, 3, 16);
  EXPECT_EQ(403, Get(wall, vX));
  EXPECT_EQ(216, Get(star, vY));
  EXPECT_EQ(216, Get(enemy, vY));
  EXPECT_EQ(13, Get(enemy, vHomeX));
  EXPECT_EQ(36, Get(enemy, vHomeY));
  EXPECT_EQ(912, Get(barrier(), vY));
  EXPECT_EQ(896, Get(overlay, vY));
  EXPECT_EQ(560, Get(hero, vY));
  // A zero shift leaves the wall where it is.
  Run(kql_Script_MoveWorld, 0, 0);
  EXPECT_EQ(216, Get(wall, vY));
  // With no barrier the rest still moves.
  s_.call(fInstanceDestroy, obj::oBarrier);
  GameWorld_RemoveMarked();
  // An empty error string means MoveWorld raised no runtime error without a barrier. The wall
  // returns from 216 to 200.
  EXPECT_EQ("", maze_test::ErrorOf([&] { Run(kql_Script_MoveWorld, 0, -16); }));
  EXPECT_EQ(200, Get(wall, vY));
}

class Barrier : public PlayRoom {
 protected:
  void SetUp() override {
    PlayRoom::SetUp();
    KeepOnly({obj::oController});
    // Set before the barrier is made, so its Create starts its count at 120.
    SetStore(vBarrierMoveCooldown, 120);
    b_ = Make(obj::oBarrier, 320, 896);
    overlay_ = Make(obj::oBarrierStatic, 0, 0);
  }
  int b_ = 0, overlay_ = 0;
};

// 119 steps leave the barrier still. The store is then set to 50, and the 120th step raises it 16
// px (896 → 880) and reloads its count from the store. A 7-step freeze plus 49 steps stays at 880;
// the 50th counted step reaches 864.
TEST_F(Barrier, RisesInItsCountedStepThenWaitsTheCooldownThenHeld) {
  EXPECT_EQ(120, Get(b_, vMoveCooldown));
  Step(119);
  EXPECT_EQ(896, Get(b_, vY));
  SetStore(vBarrierMoveCooldown, 50);
  Step();
  EXPECT_EQ(880, Get(b_, vY));
  EXPECT_EQ(50, Get(b_, vMoveCooldown));
  // A freeze of n steps delays the next move by n (timestop is taken at the pause's Begin Step).
  Put(obj::oPause, vHitpause, 1);
  Step(7);
  Put(obj::oPause, vHitpause, 0);
  Step(49);
  EXPECT_EQ(880, Get(b_, vY));
  Step();
  EXPECT_EQ(864, Get(b_, vY));
  Step();
  EXPECT_EQ(864, Get(overlay_, vY));  // the overlay follows in its own step
}

// After 10 steps the count is 110. Row 26 maps to 64 + 32·26 = 896. From either y 500 or y 1300,
// the barrier returns to (320, 896) with the count still at 110.
TEST_F(Barrier, MoveBarrierToKeepsTheCount) {
  Step(10);
  for (double from : {500.0, 1300.0}) {
    Put(b_, vX, 10);
    Put(b_, vY, from);
    Run(kql_Script_MoveBarrierTo, 26);
    EXPECT_EQ(320, Get(b_, vX));
    EXPECT_EQ(896, Get(b_, vY));
    EXPECT_EQ(110, Get(b_, vMoveCooldown));
  }
}

TEST_F(Barrier, KnocksOutTheLivingHeroOnlyAndStopsAfterDeath) {
  const double deaths = Get(obj::oPermanentRecord, vDeathsByBarrier);
  // The hero is made on the barrier, so one step marks it dead and adds one barrier death to the
  // permanent record.
  const int hero = Make(obj::oTolvic, 320, 896);
  Step();
  EXPECT_TRUE(kql::Truth(s_.get(obj::oDataStore, vIsTolvicDead)));
  EXPECT_EQ(deaths + 1, Get(obj::oPermanentRecord, vDeathsByBarrier));
  // Dead: no more knock-outs, no rise, the overlay stands. (The hero's first step scrolled the
  // world, barrier included.)
  const double frame = Get(overlay_, vImageIndex), y = Get(b_, vY);
  Step(200);
  EXPECT_EQ(deaths + 1, Get(obj::oPermanentRecord, vDeathsByBarrier));
  EXPECT_EQ(y, Get(b_, vY));
  EXPECT_EQ(frame, Get(overlay_, vImageIndex));
  EXPECT_TRUE(Exists(hero));
}

class Walls : public PlayRoom {
 protected:
  void SetUp() override {
    PlayRoom::SetUp();
    KeepOnly({obj::oController});
  }
  // Column and row map to 320 + 32·column and 64 + 32·row, matching the playfield's 32 px cells.
  int Piece(int column, int row) { return Make(obj::oWallSegment, 320 + 32 * column, 64 + 32 * row); }
};

// Frame numbers by neighbours: 15 alone; 13 and 12 at the ends of a horizontal run, with 8
// between; 11 and 10 at the ends of a vertical run, with 9 between; 14 as the centre of a plus.
// Diagonal pieces stay 15. Two pieces on one cell both take 14.
TEST_F(Walls, AutotileJoinsStraightNeighboursOnly) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> cells;  // [column, row]
    std::vector<int> frames;
  };
  const Case cases[] = {
      {"isolated", {{5, 5}}, {15}},
      {"plus", {{5, 5}, {5, 4}, {5, 6}, {4, 5}, {6, 5}}, {14, 11, 10, 13, 12}},
      {"horizontal run", {{2, 2}, {3, 2}, {4, 2}, {5, 2}}, {13, 8, 8, 12}},
      {"vertical run", {{2, 2}, {2, 3}, {2, 4}, {2, 5}}, {11, 9, 9, 10}},
      {"corner only", {{2, 2}, {3, 3}}, {15, 15}},
      {"one cell twice", {{7, 7}, {7, 7}}, {14, 14}},
      {"corner pieces", {{2, 2}, {3, 2}, {2, 3}}, {2, 12, 10}},
  };
  for (const Case& c : cases) {
    std::vector<int> ids;
    for (auto [column, row] : c.cells) ids.push_back(Piece(column, row));
    Step();
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(c.frames[i], Get(ids[i], vImageIndex)) << c.what << " " << i;
    // Each case's pieces are removed before the next case, so no case sees another's pieces.
    for (int id : ids) s_.call(fInstanceDestroy, id);
    GameWorld_RemoveMarked();
  }
}

TEST_F(Walls, TakeTheRunsStyleAndShowARemovedNeighbourNextStep) {
  // Store values read by a piece's Create, so each piece takes the run's sprite and palette as it
  // is made.
  SetStore(kql::Var("wallSprite"), spr::sWallD);
  SetStore(kql::Var("wallPalNo"), 7);
  const int top = Piece(4, 4), middle = Piece(4, 5), bottom = Piece(4, 6);
  EXPECT_EQ(spr::sWallD, Get(top, vSpriteIndex));
  EXPECT_EQ(7, Get(top, kql::Var("palNo")));
  EXPECT_EQ(54, Get(top, kql::Var("myPalSprite")));
  Step();
  EXPECT_EQ(9, Get(middle, vImageIndex));
  s_.call(fInstanceDestroy, bottom);
  Step();
  // With the bottom piece gone, the middle piece changes from 9 (vertical middle) to 10, the frame
  // of a lower end.
  EXPECT_EQ(10, Get(middle, vImageIndex));
}

TEST_F(Walls, TheBarrierRemovesPiecesButNotSideBlocks) {
  // Both the piece and the side block sit at y 896, the barrier's line.
  const int piece = Piece(0, 26);
  const int side = Make(obj::oWallBigSide, 320, 64 + 32 * 26);
  EXPECT_EQ(8, Get(side, kql::Var("palNo")));
  Make(obj::oBarrier, 320, 896);
  Step();
  EXPECT_FALSE(Exists(piece));
  EXPECT_TRUE(Exists(side));
  // The side block is removed only beyond room_height + 600: it stays at exactly that y and goes
  // at 0.5 past it.
  const double limit = kql::Num(s_.builtin(vRoomHeight)) + 600;
  Put(side, vY, limit);
  Step();
  EXPECT_TRUE(Exists(side));
  Put(side, vY, limit + 0.5);
  Step();
  EXPECT_FALSE(Exists(side));
}

TEST_F(PlayRoom, PaletteScriptsBadInputAndSizes) {
  // These counts match the wall palette sheet of 10 palettes of 4 colours.
  EXPECT_EQ(10, kql::Num(Run(kql_Script_pal_swap_get_pal_count, spr::sWallPal)));
  EXPECT_EQ(4, kql::Num(Run(kql_Script_pal_swap_get_color_count, spr::sWallPal)));
  EXPECT_EQ("Trying to get texture from non-existing sprite.",
            maze_test::ErrorOf([&] { Run(kql_Script_pal_swap_set, 5000, 1, kql::Bool(false)); }));
  Run(kql_Script_pal_swap_reset);
  // An indexed palette: a second index only says so; a row past the palette reads undefined.
  s_.setGlobal(gPalMap, s_.call(fMapCreate));
  const kql::Value palettes = s_.call(fListCreate), palette = s_.call(fListCreate);
  s_.call(fListAdd, palette, 0xFF00FF);
  s_.call(fListAdd, palettes, palette);
  s_.call(fMapAdd, s_.global(gPalMap), spr::sWallPal, palettes);
  g_messages.clear();
  {
    SwapBuiltin message("show_debug_message", F_DebugMessage);
    Run(kql_Script_pal_swap_index_palette, spr::sWallPal);
  }
  EXPECT_EQ(std::vector<std::string>{"That palette has already been indexed."}, g_messages);
  EXPECT_EQ(0xFF00FF, kql::Num(Run(kql_Script_pal_swap_get_pal_color, spr::sWallPal, 0, 0)));
  // The palette list holds one colour, so row 1 reads undefined.
  EXPECT_TRUE(maze::Undefined(Run(kql_Script_pal_swap_get_pal_color, spr::sWallPal, 0, 1)));
}

}  // namespace
