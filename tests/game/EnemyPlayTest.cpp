// The enemies play: their movement scripts, the parent's timer, gates and contacts, the seven
// kinds' rules, shots, void holes and blasts, on the play room in process with hand-placed walls,
// the hero at its starting place (800, 560) and sounds recorded.
#include <algorithm>
#include <string>
#include <vector>

#include "PlayFixture.h"

namespace {

using namespace play_test;

// Member names the tests read and set through Get, Put and s_, held once so every test spells each
// name the same way.
const kql::Var vDirFacing("dirFacing");
const kql::Var vMoveTimer("moveTimer");
const kql::Var vMoveCooldown("moveCooldown");
const kql::Var vMoveTime("moveTime");
const kql::Var vMoveMode("moveMode");
const kql::Var vDesiredX("desiredX");
const kql::Var vDesiredY("desiredY");
const kql::Var vAttackTimer("attackTimer");
const kql::Var vDirection("direction");
const kql::Var vFacing("facing");
const kql::Var vMyLevel("myLevel");
const kql::Var vPause("pause");
const kql::Var vInvincible("invincibleFromHit");
const kql::Var vTolvicHP("tolvicHP");
const kql::Var vIsTolvicDead("isTolvicDead");
const kql::Var vLastDeathType("lastDeathType");
const kql::Var vTheVoid("didIDieFromTheVoid");
const kql::Var vEnemiesKilled("enemiesKilled");
const kql::Var vEnemiesKOd("enemiesKOd");
const kql::Var vPower("powerCollected");
const kql::Var vTotalStars("totalStarsCollected");
const kql::Var vEnemyMoveCooldown("enemyMoveCooldown");
const kql::Var vInvTimer("invCooldownTimer");
const kql::Var vSomethingElseHitMe("somethingElseHitMe");
// room_height is read through s_.builtin rather than as a member of an instance.
const kql::Var vRoomHeight("room_height");

// The hero's starting place, asserted in SetUp. Many tests place enemies relative to it and so
// depend on the hero not having moved; the target point the enemies use is (kHeroX - 16, kHeroY -
// 16).
constexpr double kHeroX = 800, kHeroY = 560;
// Direction codes as the enemy scripts use them. The same order indexes the four flags of a move
// check, the sides given to WallsAround and the dx and dy tables in the pursuit test.
constexpr int kUp = 0, kRight = 1, kDown = 2, kLeft = 3;

// The planner stand-in: heads the caller left (180 degrees), wherever the goal lies.
void F_PlanLeft(RValue& r, CInstance* self, CInstance*, int, RValue*) {
  // Sets the calling instance's direction to 180 and returns 0. The pursuit test swaps this in for
  // mp_potential_step, so the planner's answer is always left whatever the target.
  kql::Self(self, nullptr).set(vDirection, 180.0);
  Result_Real(r, 0);
}

// The drawing stand-ins: the palette row last handed to the palette shader (its one-value uniform),
// and for each sprite drawn, that row.
double g_paletteRow = -1;
std::vector<double> g_drawnRows;
// Only a two-argument call is recorded, taking a[1] as the value. For example,
// shader_set_uniform_f(u, 4) leaves g_paletteRow at 4 until the next such call.
void F_Uniform(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (argc == 2) g_paletteRow = a[1].val;
  Result_Real(r, 0);
}
// Each draw pushes the row set before it. A one-element g_drawnRows therefore means exactly one
// sprite was drawn, in that row.
void F_DrawSprite(RValue& r, CInstance*, CInstance*, int, RValue*) {
  g_drawnRows.push_back(g_paletteRow);
  Result_Real(r, 0);
}

// Flag takes the truth of element i of an array value. Flags packs the first four in up, right,
// down, left order, so results compare directly with vector<bool> literals.
bool Flag(const kql::Value& flags, int i) { return kql::Truth(*flags[i]); }
std::vector<bool> Flags(const kql::Value& flags) { return {Flag(flags, 0), Flag(flags, 1), Flag(flags, 2), Flag(flags, 3)}; }

class EnemyPlay : public PlayFixture {
 protected:
  // Each test starts with only the controller and the hero kept. A failed ASSERT here ends the
  // test before its body runs, so no test runs with the hero out of place.
  void SetUp() override {
    PlayFixture::SetUp();
    KeepOnly({obj::oController, obj::oTolvic});
    hero_ = kql::Int(s_.call(fFind, obj::oTolvic, 0));
    ASSERT_EQ(kHeroX, Get(hero_, vX));
    ASSERT_EQ(kHeroY, Get(hero_, vY));
  }
  // An enemy of the object at (x, y) facing dir, next moving after `timer` counted steps and then
  // every `cooldown`.
  int Enemy(int object, double x, double y, int dir, double cooldown = 21, double timer = -1) {
    // A timer below 0 means the cooldown is used as the first wait. A cooldown of 100000 keeps an
    // enemy still for the whole test, while a timer of 1 makes it move on the next counted step.
    const int e = Make(object, x, y);
    Put(e, vDirFacing, dir);
    Put(e, vMoveCooldown, cooldown);
    Put(e, vMoveTimer, timer < 0 ? cooldown : timer);
    return e;
  }
  // Wall pieces sit on the 32-pixel grid, so a piece at (x, y - 32) closes the way up from the
  // cell at (x, y).
  void Wall(double x, double y) { Make(obj::oWallSegment, x, y); }
  // Wall pieces next to the 32-pixel cell at (x, y) on the sides given (up, right, down, left).
  void WallsAround(double x, double y, std::vector<bool> sides) {
    if (sides[kUp]) Wall(x, y - 32);
    if (sides[kRight]) Wall(x + 32, y);
    if (sides[kDown]) Wall(x, y + 32);
    if (sides[kLeft]) Wall(x - 32, y);
  }
  // A script run with the instance as self.
  template <typename... A>
  kql::Value As(int instance, PFUNC_SCRIPT fn, const A&... args) {
    kql::Value out;
    for (kql::With w(s_, instance); w.next();) out = s_.script(fn, args...);
    return out;
  }
  int Count(int object) { return GameWorld_Count(object, false); }
  // Every play of a sound appends its index to g_sounds, so this counts plays. First gives the
  // first instance found, and the chaser test expects kql::kNoone when there is none.
  int Played(int sound) { return static_cast<int>(std::count(g_sounds.begin(), g_sounds.end(), sound)); }
  int First(int object) { return kql::Int(s_.call(fFind, object, 0)); }
  // The change takes effect in the Begin Step of the next Step, so that step is the first one
  // paused or unpaused.
  void Pause(bool on) { s_.set(obj::oPause, vPause, kql::Bool(on)); }
  // The hero's invincibility after a hit, lasting 100 steps.
  void Invincible(bool on) {
    // Both the flag and its timer are set, so the invincibility neither ends early nor lingers
    // once cleared.
    Put(hero_, vInvincible, on ? 1 : 0);
    Put(hero_, vInvTimer, on ? 100 : 0);
  }
  // A skill object of the object at a far corner, at the level.
  void Skill(int object, double level) { Put(Make(object, 100, 100), vMyLevel, level); }

  int hero_ = 0;
};

// ---- The movement scripts -------------------------------------------------------------------------

TEST_F(EnemyPlay, ScriptsMapHeadingsDirectionsAndPointsAroundTheHero) {
  // The edges of each range, as (angle, code) pairs: 45 is right but 46 is up, 225 is left but 226
  // is down, and 305 is down but 310 is right. 0, 360 and -90 all map to right.
  const std::vector<std::pair<double, int>> headings = {{45, 1},  {46, 0},  {135, 0}, {180, 3}, {225, 3}, {226, 2},
                                                        {305, 2}, {310, 1}, {0, 1},   {360, 1}, {-90, 1}};
  for (auto [angle, code] : headings)
    EXPECT_EQ(code, kql::Int(Run(kql_Script_EnemyDirectionToQelPath, angle))) << angle;
  // An out-of-range code still maps: 7 has opposite 1, and -1 maps to angle 0.
  for (auto [dir, opposite] : std::vector<std::pair<int, int>>{{0, 2}, {1, 3}, {2, 0}, {3, 1}, {7, 1}})
    EXPECT_EQ(opposite, kql::Int(Run(kql_Script_EnemyOppositeWay, dir))) << dir;
  for (auto [dir, angle] : std::vector<std::pair<int, int>>{{0, 90}, {1, 0}, {2, 270}, {3, 180}, {-1, 0}})
    EXPECT_EQ(angle, kql::Int(Run(kql_Script_EnemyQelPathToDirection, dir))) << dir;

  // The lengths count 16-pixel steps. With the hero at (400, 300) facing left, 6 ahead is 400 - 6
  // * 16 = 304. Facing up, 8 behind is 300 + 8 * 16 = 428.
  Put(hero_, vX, 400);
  Put(hero_, vY, 300);
  Put(hero_, vFacing, kLeft);
  kql::Value ahead = Run(kql_Script_EnemyFindAheadOfTolvic, 6);
  EXPECT_EQ(304, kql::Num(*ahead[0]));
  EXPECT_EQ(300, kql::Num(*ahead[1]));
  Put(hero_, vFacing, kUp);
  kql::Value behind = Run(kql_Script_EnemyFindBehindOfTolvic, 8);
  EXPECT_EQ(400, kql::Num(*behind[0]));
  EXPECT_EQ(428, kql::Num(*behind[1]));
  // A facing outside 0 to 3 counts as left.
  Put(hero_, vFacing, 9);
  EXPECT_EQ(304, kql::Num(*Run(kql_Script_EnemyFindAheadOfTolvic, 6)[0]));
  // From (403, 304) to (400, 300) the answer is 5, the straight-line distance from a 3 and 4
  // offset, not the sum 7.
  EXPECT_EQ(5, kql::Num(Run(kql_Script_EnemyAbsDistanceToTolvic, 403, 304)));

  // The flags mark the ways toward the hero, and an equal coordinate counts on both sides. At the
  // hero's own place all four are true. From (410, 310), with the hero above and to the left, only
  // up and left are true.
  EXPECT_EQ(std::vector<bool>({true, true, true, true}), Flags(Run(kql_Script_EnemyFindTolvic, 400, 300)));
  EXPECT_EQ(std::vector<bool>({true, false, false, true}), Flags(Run(kql_Script_EnemyFindTolvic, 410, 310)));
  EXPECT_EQ(std::vector<bool>({false, true, true, true}), Flags(Run(kql_Script_EnemyFindDirOfXY, 5, 5, 0, 5, 9)));
}

TEST_F(EnemyPlay, ValidDirectionIsAFreeOneOrMinusOne) {
  // With one free way the pick is always that way, tried 20 times.
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(1, kql::Int(Run(kql_Script_EnemyFindValidDirection,
                              kql::ArrayOf({kql::Bool(false), kql::Bool(true), kql::Bool(false), kql::Bool(false)}))));
  // No free way, or an empty array, gives -1.
  EXPECT_EQ(-1, kql::Int(Run(kql_Script_EnemyFindValidDirection,
                             kql::ArrayOf({kql::Bool(false), kql::Bool(false), kql::Bool(false), kql::Bool(false)}))));
  EXPECT_EQ(-1, kql::Int(Run(kql_Script_EnemyFindValidDirection, kql::Array(std::initializer_list<double>{}))));
  std::vector<int> seen(4, 0);
  const kql::Value three = kql::ArrayOf({kql::Bool(true), kql::Bool(false), kql::Bool(true), kql::Bool(true)});
  // In 300 picks among three free ways, each way is expected about 100 times. More than 60 for
  // each, and none for the blocked one, shows the pick is random among free ways only.
  for (int i = 0; i < 300; ++i) ++seen[kql::Int(Run(kql_Script_EnemyFindValidDirection, three))];
  EXPECT_EQ(0, seen[1]);
  for (int d : {0, 2, 3}) EXPECT_GT(seen[d], 60) << d;
}

TEST_F(EnemyPlay, MoveCheckIsBlockedByWallsAndSideWallsOnly) {
  const int e = Enemy(obj::oEnemyWander, 400, 400, kUp);
  Make(obj::oWallBigSide, 400, 336);  // a side block above
  Make(obj::oPower, 432, 400);        // a star to the right
  Enemy(obj::oEnemyWander, 400, 432, kUp);  // another enemy below
  Wall(368, 400);                     // a wall piece to the left
  // True means free, probing 16 pixels. The side block above and the wall piece to the left block
  // the way, while the star and the other enemy do not.
  EXPECT_EQ(std::vector<bool>({false, true, true, false}), Flags(As(e, kql_Script_EnemyMoveCheck, 400, 400, 16)));
  // The one-direction test sees wall pieces only; a code outside 0 to 3 answers false.
  EXPECT_TRUE(kql::Truth(As(e, kql_Script_EnemyMoveCheckOneDir, 400, 400, 16, kUp)));
  EXPECT_FALSE(kql::Truth(As(e, kql_Script_EnemyMoveCheckOneDir, 400, 400, 16, kLeft)));
  EXPECT_TRUE(kql::Truth(As(e, kql_Script_EnemyMoveCheckOneDir, 400, 400, 16, kDown)));
  EXPECT_FALSE(kql::Truth(As(e, kql_Script_EnemyMoveCheckOneDir, 400, 400, 16, 7)));
  // The probe moves only the test: the caller stays.
  EXPECT_EQ(400, Get(e, vX));
}

TEST_F(EnemyPlay, ScriptsThatReadTheHeroRaiseTheMissingInstanceErrorWithoutOne) {
  // RemoveMarked takes the destroyed hero out at once, so the scripts find no instance instead of
  // one only marked for removal.
  s_.call(fInstanceDestroy, obj::oTolvic);
  GameWorld_RemoveMarked();
  for (PFUNC_SCRIPT fn : {kql_Script_EnemyFindAheadOfTolvic, kql_Script_EnemyFindBehindOfTolvic}) {
    // ErrorOf runs the lambda and returns the error text it raised; the lookup of the hero must
    // fail with the missing-instance message.
    const std::string error = maze_test::ErrorOf([&] { Run(fn, 3); });
    EXPECT_NE(std::string::npos, error.find("Unable to find any instance for object index '23'")) << error;
  }
  for (PFUNC_SCRIPT fn : {kql_Script_EnemyFindTolvic, kql_Script_EnemyAbsDistanceToTolvic}) {
    const std::string error = maze_test::ErrorOf([&] { Run(fn, 3, 4); });
    EXPECT_NE(std::string::npos, error.find("Unable to find any instance for object index '23'")) << error;
  }
}

// ---- The parent: timer, gates, clear start ------------------------------------------------------

TEST_F(EnemyPlay, AWandererMovesEveryCooldownCountedStepsButNotFarAboveTheRoom) {
  // No timer is set by hand, so the store's cooldown of 21 gives the first wait. The wanderer then
  // moves 16 pixels at steps 21, 42 and 63.
  SetStore(vEnemyMoveCooldown, 21);
  const int e = Make(obj::oEnemyWander, 400, 400);
  Put(e, vDirFacing, kRight);
  const int high = Make(obj::oEnemyWander, 400, -150);
  Put(high, vDirFacing, kRight);
  std::vector<int> movedAt;
  for (int step = 1; step <= 63; ++step) {
    const double before = Get(e, vX);
    Step();
    if (Get(e, vX) != before) {
      movedAt.push_back(step);
      EXPECT_EQ(16, Get(e, vX) - before);
    }
  }
  EXPECT_EQ(std::vector<int>({21, 42, 63}), movedAt);
  // The enemy at y = -150 neither moves nor counts down: its timer stays at 21 through all 63
  // steps.
  EXPECT_EQ(400, Get(high, vX));
  EXPECT_EQ(21, Get(high, vMoveTimer));
}

TEST_F(EnemyPlay, APauseHoldsTheTimerAndClearsMoveTime) {
  const int e = Enemy(obj::oEnemyWander, 400, 400, kRight, 21, 1);
  Pause(true);
  Step();  // the pause takes effect in this step's Begin Step
  // moveTime is set by hand after the pause took hold, to show that paused steps clear it.
  Put(e, vMoveTime, 1);
  Step(5);
  EXPECT_EQ(1, Get(e, vMoveTimer));
  EXPECT_FALSE(kql::Truth(s_.get(e, vMoveTime)));
  EXPECT_EQ(400, Get(e, vX));
  Pause(false);
  // After the pause the held timer of 1 runs out within two steps, giving one 16-pixel move to
  // 416.
  Step(2);
  EXPECT_EQ(416, Get(e, vX));
}

TEST_F(EnemyPlay, WhileTheRunOpensEnemiesWithin200PixelsOfTheHeroRemoveThemselves) {
  // The run-opening transition is made first, so the enemies made next see it.
  Make(obj::oTransLoadingPlay, 0, 0);
  // The distance is taken from (x + 16, y + 16).
  const int at200 = Make(obj::oEnemyWander, kHeroX - 16 + 200, kHeroY - 16);
  const int at201 = Make(obj::oEnemyWander, kHeroX - 16 + 201, kHeroY - 16);
  // The removal happens as the enemy is made, before any step. Exactly 200 pixels counts as
  // within, and 201 does not.
  EXPECT_FALSE(Exists(at200));
  EXPECT_TRUE(Exists(at201));
  // And they stand still while it plays.
  Put(at201, vMoveTimer, 1);
  Step(3);
  EXPECT_EQ(kHeroX - 16 + 201, Get(at201, vX));
}

// ---- Shooters ------------------------------------------------------------------------------------

TEST_F(EnemyPlay, AChaserLevelWithTheHerosTargetFiresAfter60StepsThenEvery300) {
  // On the target point's row (the hero's y - 16), never moving.
  const int c = Enemy(obj::oEnemyChaser, 500, kHeroY - 16, kUp, 100000);
  // The first shot comes after 60 steps: none at step 59, one at step 60. It flies right, toward
  // the hero at x = 800 from x = 500, and starts at the chaser's place.
  Step(59);
  EXPECT_EQ(0, Played(snd::sndEnemyShot));
  Step();
  ASSERT_EQ(1, Played(snd::sndEnemyShot));
  const int shot = First(obj::oEnemyAttackShot);
  EXPECT_EQ(kRight, Get(shot, vDirFacing));
  EXPECT_EQ(500, Get(shot, vX));
  EXPECT_EQ(kHeroY - 16, Get(shot, vY));
  s_.call(fInstanceDestroy, obj::oEnemyAttackShot);
  // Off the line the count holds.
  Put(c, vY, kHeroY - 100);
  Step(100);
  Put(c, vY, kHeroY - 16);
  // Counting resumes on the row: 299 more steps give no shot and the 300th does. The timer
  // restarts at 300 after a shot and did not count during the 100 steps off the row.
  Step(299);
  EXPECT_EQ(1, Played(snd::sndEnemyShot));
  Step();
  EXPECT_EQ(2, Played(snd::sndEnemyShot));
}

// Each case gives a shot facing the target. From the right it faces left, from above down, from
// below up, and exactly on the target down. attackTimer set to 1 fires it on the next step, after
// which the timer is 300.
TEST_F(EnemyPlay, AChasersShotHeadsTowardTheTargetAndDownWhenOnIt) {
  struct Case {
    double x, y;
    int dir;
  };
  const double tx = kHeroX - 16, ty = kHeroY - 16;
  Put(hero_, vSpriteIndex, -1);  // no mask: on the target point the chaser would touch the hero
  Put(hero_, vVisible, 0);  // nor a sprite to draw when a frame is drawn
  for (const Case& c : {Case{tx + 160, ty, kLeft}, Case{tx, ty - 160, kDown}, Case{tx, ty + 160, kUp},
                        Case{tx, ty, kDown}}) {
    const int e = Enemy(obj::oEnemyChaser, c.x, c.y, kUp, 100000);
    Put(e, vAttackTimer, 1);
    Step();
    const int shot = First(obj::oEnemyAttackShot);
    ASSERT_NE(kql::kNoone, shot);
    EXPECT_EQ(c.dir, Get(shot, vDirFacing)) << c.x << "," << c.y;
    EXPECT_EQ(300, Get(e, vAttackTimer));
    s_.call(fInstanceDestroy, obj::oEnemyAttackShot);
    // The chaser and its shot are removed at once, so the next case's First finds only the new
    // shot.
    s_.call(fInstanceDestroy, e);
    GameWorld_RemoveMarked();
  }
}

TEST_F(EnemyPlay, InStealthAChaserNeitherCountsNorFires) {
  Skill(obj::oSupportInvisible, 0);
  const int c = Enemy(obj::oEnemyChaser, 500, kHeroY - 16, kUp, 100000);
  Step(120);
  // 60 is the value the timer held before any step, so none of the 120 steps counted.
  EXPECT_EQ(60, Get(c, vAttackTimer));
  EXPECT_EQ(0, Played(snd::sndEnemyShot));
}

TEST_F(EnemyPlay, PokeyFiresFourShotsFromItsPlaceOnIts60thGatedStep) {
  const int p = Enemy(obj::oEnemyPokey, 300, 300, kUp, 100000);
  Pause(true);
  Step(10);  // paused steps do not count
  Pause(false);
  Step(1);   // the pause ends in this step's Begin Step, and the step counts
  // With the step that ended the pause, 59 steps have counted, so no shot yet.
  Step(58);
  EXPECT_EQ(0, Count(obj::oEnemyAttackShot));
  Step();
  ASSERT_EQ(4, Count(obj::oEnemyAttackShot));
  EXPECT_EQ(1, Played(snd::sndEnemyShot));
  std::vector<std::pair<int, int>> made;  // id, dirFacing
  for (kql::With w(s_, obj::oEnemyAttackShot); w.next();) {
    made.emplace_back(s_.self()->i_id, kql::Int(s_.get(vDirFacing)));
    EXPECT_EQ(Get(p, vX), kql::Num(s_.get(vX)));
    EXPECT_EQ(Get(p, vY), kql::Num(s_.get(vY)));
  }
  std::sort(made.begin(), made.end());
  std::vector<int> dirs;
  for (auto [id, dir] : made) dirs.push_back(dir);
  // Sorted by id, the shots face left, right, up and down, all made at Pokey's place with one
  // sound.
  EXPECT_EQ(std::vector<int>({3, 1, 0, 2}), dirs);
}

TEST_F(EnemyPlay, PokeyTurnsHomeOnlyWithinItsDistance) {
  // At exactly 128 pixels Pokey stays in mode 1 and its desired x is the hero's. At 127.9 it takes
  // mode 2 and aims for the place it was made, so the limit is strictly less than 128.
  const int at128 = Enemy(obj::oEnemyPokey, kHeroX - 128, kHeroY, kUp, 100000);
  const int inside = Enemy(obj::oEnemyPokey, kHeroX - 127.9, kHeroY, kUp, 100000);
  Step();
  EXPECT_EQ(1, Get(at128, vMoveMode));
  EXPECT_EQ(2, Get(inside, vMoveMode));
  EXPECT_NEAR(kHeroX - 127.9, Get(inside, vDesiredX), 1e-4);  // home is where it was made
  EXPECT_EQ(kHeroX, Get(at128, vDesiredX));
}

// ---- Pursuit ------------------------------------------------------------------------------------

TEST_F(EnemyPlay, APursuerInAStraightCorridorPassesEverySideOpening) {
  // A corridor going up from (400, 464) with openings on both sides every other cell; the hero's
  // target lies to the right, so the planner would take the openings if asked.
  for (double y = 464; y >= 272; y -= 32) {
    // Cells with y a multiple of 64 (448, 384 and 320) have no side walls, leaving openings on
    // both sides. The other cells, from 464 to 272, are closed at x = 368 and x = 432.
    const bool opening = static_cast<int>(y) % 64 == 0;
    if (!opening) {
      Wall(368, y);
      Wall(432, y);
    }
  }
  // A cooldown of 1 gives one move per step, so after move n the chaser is at y = 464 - 16 * n.
  // Ten moves end at 304, passing all three openings.
  const int e = Enemy(obj::oEnemyChaser, 400, 464, kUp, 1);
  for (int move = 1; move <= 10; ++move) {
    Step();
    EXPECT_EQ(400, Get(e, vX));
    EXPECT_EQ(464 - 16 * move, Get(e, vY));
  }
}

TEST_F(EnemyPlay, APursuerBlockedAheadTurnsBackOnlyTowardItsTarget) {
  SwapBuiltin planLeft("mp_potential_step", F_PlanLeft);
  struct Case {
    double desiredX;
    std::vector<bool> walls;  // up, right, down, left
    int expected;
  };
  const double x = 400, y = 400;
  // The target is always 200 below and the way up is always blocked. A free way toward the target
  // in x is taken (right in the first case). Otherwise the planner's left is taken, even with the
  // target straight below and the way down free. Down, back the way it came, is taken only when
  // left and right are both blocked.
  const std::vector<Case> cases = {
      {x + 100, {true, false, false, false}, kRight},  // the target to the right, the way right free
      {x + 100, {true, true, false, false}, kLeft},    // the way right blocked
      {x, {true, false, false, false}, kLeft},         // the target straight below
      {x, {true, true, false, true}, kDown},           // left blocked: the one free way
      {x - 100, {true, false, false, false}, kLeft},
  };
  for (const Case& c : cases) {
    const int e = Enemy(obj::oEnemyAmbusher, x, y, kUp, 1);
    Put(e, vMoveMode, 0);  // keeps the target as set
    Put(e, vDesiredX, c.desiredX);
    Put(e, vDesiredY, y + 200);
    WallsAround(x, y, c.walls);
    Step();
    EXPECT_EQ(c.expected, Get(e, vDirFacing)) << c.desiredX;
    // The step taken in each direction code, 16 pixels, used to check the enemy moved exactly
    // once.
    const double dx[4] = {0, 16, 0, -16}, dy[4] = {-16, 0, 16, 0};
    EXPECT_EQ(x + dx[c.expected], Get(e, vX)) << c.desiredX;
    EXPECT_EQ(y + dy[c.expected], Get(e, vY)) << c.desiredX;
    // Clearing all but the controller and the hero removes this case's enemy and walls before the
    // next case.
    KeepOnly({obj::oController, obj::oTolvic});
  }
}

TEST_F(EnemyPlay, PursuersAndWanderersBoxedInStayAndACongaBetweenWallsFlipsInPlace) {
  const int chaser = Enemy(obj::oEnemyChaser, 400, 200, kUp, 1);
  WallsAround(400, 200, {true, true, true, true});
  const int wanderer = Enemy(obj::oEnemyWander, 400, 400, kUp, 1);
  WallsAround(400, 400, {true, true, true, true});
  const int conga = Enemy(obj::oEnemyConga, 600, 400, kLeft, 1);
  // Only left and right are walled, so the conga flips facing each step (right on odd steps, left
  // on even) without leaving x = 600.
  WallsAround(600, 400, {false, true, false, true});
  for (int step = 1; step <= 4; ++step) {
    Step();
    EXPECT_EQ(step % 2 == 1 ? kRight : kLeft, Get(conga, vDirFacing)) << step;
  }
  for (int e : {chaser, wanderer, conga}) {
    // Boxed in on all four sides, the chaser and the wanderer stay at their cells through the four
    // steps.
    EXPECT_EQ(e == conga ? 600 : 400, Get(e, vX));
    EXPECT_EQ(e == chaser ? 200 : 400, Get(e, vY));
  }
  // A conga with a free way back walks it.
  const int walker = Enemy(obj::oEnemyConga, 600, 200, kLeft, 1);
  WallsAround(600, 200, {false, false, false, true});
  // With only the left wall, the conga turns back and walks 16 pixels right.
  Step();
  EXPECT_EQ(616, Get(walker, vX));
}

TEST_F(EnemyPlay, EachKindDrawsInItsPaletteRowAndEveryOneFrozenInRow9) {
  SwapBuiltin uniform("shader_set_uniform_f", F_Uniform);
  SwapBuiltin draw("draw_sprite_ext", F_DrawSprite);
  const int kinds[7] = {obj::oEnemyWander, obj::oEnemyChaser, obj::oEnemyBashful, obj::oEnemyAmbusher,
                        obj::oEnemyPokey,  obj::oEnemyConga,  obj::oEnemySleepy};
  // Rows in the order of kinds: wanderer 1 through sleeper 7.
  const double rows[7] = {1, 2, 3, 4, 5, 6, 7};
  for (int k = 0; k < 7; ++k) {
    const int e = Make(kinds[k], 100 + 40 * k, 100);
    for (bool frozen : {false, true}) {
      // The unfrozen pass runs first. The freeze object made for the second pass is destroyed
      // after it, so the next kind starts unfrozen.
      if (frozen) Skill(obj::oSupportFreeze, 0);
      g_drawnRows.clear();
      // The draw event is called directly, with no step, so only this draw adds to g_drawnRows.
      for (kql::With w(s_, e); w.next();) kql_Object_oEnemy_Draw_0(s_.self(), s_.other());
      EXPECT_EQ(std::vector<double>({frozen ? 9 : rows[k]}), g_drawnRows) << k;
      s_.call(fInstanceDestroy, obj::oSupportFreeze);
    }
  }
}

// ---- Sleeper, bashful, void hole ----------------------------------------------------------------

TEST_F(EnemyPlay, ASleeperWakesInOneStepAndOpensAVoidHoleTheNext) {
  // The distance is taken from the sleeper's centre (x + 16, y + 16).
  const int e = Enemy(obj::oEnemySleepy, kHeroX - 16 - 200, kHeroY - 16, kRight);
  // At 200 pixels the sleeper only wakes: mode 1, frame 0.
  Step();
  EXPECT_EQ(1, Get(e, vMoveMode));
  EXPECT_EQ(0, Get(e, vImageIndex));
  // Moved to 90 pixels, it takes mode 2 and frame 1 in one step. On the next step it is gone and a
  // void hole stands at its x, with one void-hole sound.
  Put(e, vX, kHeroX - 16 - 90);
  Step();
  ASSERT_TRUE(Exists(e));
  EXPECT_EQ(2, Get(e, vMoveMode));
  EXPECT_EQ(1, Get(e, vImageIndex));
  EXPECT_EQ(0, Count(obj::oEnemyVoidHole));
  Step();
  EXPECT_FALSE(Exists(e));
  ASSERT_EQ(1, Count(obj::oEnemyVoidHole));
  EXPECT_EQ(kHeroX - 16 - 90, Get(First(obj::oEnemyVoidHole), vX));
  EXPECT_EQ(1, Played(snd::sndVoidHole));
}

TEST_F(EnemyPlay, StealthKeepsASleeperAsleep) {
  const int e = Enemy(obj::oEnemySleepy, kHeroX - 16 - 150, kHeroY - 16, kRight, 1);
  Skill(obj::oSupportInvisible, 0);
  // At 150 pixels, which wakes a sleeper once stealth is gone, stealth keeps it in mode 1 at frame
  // 0 and unmoved even with a cooldown of 1.
  Step(3);
  EXPECT_EQ(1, Get(e, vMoveMode));
  EXPECT_EQ(0, Get(e, vImageIndex));
  EXPECT_EQ(kHeroX - 16 - 150, Get(e, vX));
  s_.call(fInstanceDestroy, obj::oSupportInvisible);
  Step();
  EXPECT_EQ(2, Get(e, vMoveMode));
}

TEST_F(EnemyPlay, TheVoidHoleKillsAtFullHitPointsEvenWhileInvincibleUnlessDeepFreeze) {
  Invincible(true);
  Make(obj::oEnemyVoidHole, kHeroX, kHeroY);
  // One step on the hole kills the hero despite invincibility, recording death type 2 and the void
  // flag.
  Step();
  EXPECT_TRUE(kql::Truth(s_.get(obj::oDataStore, vIsTolvicDead)));
  EXPECT_EQ(2, Get(obj::oPermanentRecord, vLastDeathType));
  EXPECT_TRUE(kql::Truth(s_.get(obj::oPermanentRecord, vTheVoid)));
}

TEST_F(EnemyPlay, UnderDeepFreezeTheVoidHoleIsHarmlessAndShatters) {
  Skill(obj::oSupportFreeze, 0);
  Make(obj::oEnemyVoidHole, kHeroX, kHeroY);
  // Under freeze the hole shatters instead: the hero lives, the hole is gone and one ice explosion
  // takes its place.
  Step();
  EXPECT_FALSE(kql::Truth(s_.get(obj::oDataStore, vIsTolvicDead)));
  EXPECT_EQ(0, Count(obj::oEnemyVoidHole));
  EXPECT_EQ(1, Count(obj::oEnemyIceExplode));
}

TEST_F(EnemyPlay, TheVoidHoleRepeatsItsOpenFramesAfterItsOpening) {
  const int hole = Make(obj::oEnemyVoidHole, 300, 300);
  double lowestAfter = 99;
  bool opened = false;
  // Over 240 steps, once the frame has reached 13 it never falls below 13 again.
  for (int step = 0; step < 240; ++step) {
    Step();
    const double frame = Get(hole, vImageIndex);
    if (opened) lowestAfter = std::min(lowestAfter, frame);
    opened = opened || frame >= 13;
  }
  EXPECT_TRUE(opened);
  EXPECT_GE(lowestAfter, 13);
}

TEST_F(EnemyPlay, ABashfulEnemyBlowsUpCloserThan96PixelsUnlessHidden) {
  // One bashful enemy is exactly 96 pixels left, the other 95 below. Only the nearer one blows up,
  // leaving one blast at its y and one self-destruct sound, so the limit is strictly less than 96.
  const int at96 = Enemy(obj::oEnemyBashful, kHeroX - 16 - 96, kHeroY - 16, kUp, 100000);
  const int at95 = Enemy(obj::oEnemyBashful, kHeroX - 16, kHeroY - 16 + 95, kUp, 100000);
  Step();
  EXPECT_TRUE(Exists(at96));
  EXPECT_FALSE(Exists(at95));
  ASSERT_EQ(1, Count(obj::oEnemySelfDestruct));
  EXPECT_EQ(kHeroY - 16 + 95, Get(First(obj::oEnemySelfDestruct), vY));
  EXPECT_EQ(1, Played(snd::sndSelfDestruct));
  Skill(obj::oSupportInvisible, 0);
  // At 50 pixels under stealth it still stays.
  Put(at96, vX, kHeroX - 16 - 50);
  Step();
  EXPECT_TRUE(Exists(at96));
}

TEST_F(EnemyPlay, TheSelfDestructBlastLastsOnePassAndHurtsOnce) {
  Make(obj::oEnemySelfDestruct, kHeroX, kHeroY);
  Step();
  // The blast costs one hit point on its first step.
  EXPECT_EQ(2, Get(obj::oDataStore, vTolvicHP));
  Step(20);
  // The 20 further steps on the blast take nothing more.
  EXPECT_EQ(2, Get(obj::oDataStore, vTolvicHP));  // invincible after the hit
  Step(60);
  // After 81 steps in all, the blast is gone.
  EXPECT_EQ(0, Count(obj::oEnemySelfDestruct));
}

// ---- Contacts -----------------------------------------------------------------------------------

TEST_F(EnemyPlay, TouchingTheHeroBurstsTheEnemyAndHurtsUnlessInvincible) {
  for (bool invincible : {false, true}) {
    Put(obj::oDataStore, vTolvicHP, 3);
    Invincible(invincible);
    // 8 pixels right of the hero, the wanderer touches it on the first step.
    const int e = Enemy(obj::oEnemyWander, kHeroX + 8, kHeroY, kUp, 100000);
    Step();
    EXPECT_FALSE(Exists(e));
    // The enemy bursts either way, and the hero loses a point only when not invincible.
    // enemiesKilled stays 0, so a contact burst is not a kill.
    EXPECT_EQ(invincible ? 3 : 2, Get(obj::oDataStore, vTolvicHP));
    EXPECT_EQ(1, Count(obj::oEnemyExplode));
    EXPECT_EQ(0, Get(obj::oPermanentRecord, vEnemiesKilled));
    // The burst is removed so the next pass again expects exactly one.
    s_.call(fInstanceDestroy, obj::oEnemyExplode);
  }
}

TEST_F(EnemyPlay, AnAttackKnocksOutAnEnemyAndCountsIt) {
  const double killed = Get(obj::oPermanentRecord, vEnemiesKilled);
  const int attack = Make(obj::oAttack, 300, 300);
  Put(attack, vSpriteIndex, spr::sEnemyShot);
  Put(attack, vEnemiesKOd, 0);
  const int e = Enemy(obj::oEnemyChaser, 300, 300, kUp, 100000);
  const int shot = Make(obj::oEnemyAttackShot, 300, 300);
  Step();
  EXPECT_FALSE(Exists(e));
  // Knocking out adds one to enemiesKilled and to the attack's enemiesKOd, plays one knock-out
  // sound and makes one burst.
  EXPECT_EQ(killed + 1, Get(obj::oPermanentRecord, vEnemiesKilled));
  EXPECT_EQ(1, Get(attack, vEnemiesKOd));
  EXPECT_EQ(1, Played(snd::sndKnockOut));
  EXPECT_EQ(1, Count(obj::oEnemyExplode));
  EXPECT_TRUE(Exists(shot));  // attacks pass through enemy attacks
  // A bare attack must not outlive the test; its clean-up reports to the store front, which this
  // world has not set up.
  s_.setGlobal(kql::Global("steam_api"), kql::Real(0));
  s_.call(fInstanceDestroy, attack);
  GameWorld_RemoveMarked();
}

TEST_F(EnemyPlay, StealthAtLevel8PicksAnEnemysPocketOnceAndLetsItPass) {
  Skill(obj::oSupportInvisible, 8);
  // The level-8 stealth takes 10 to 20 stars in one step, added alike to powerCollected and
  // totalStarsCollected.
  const double power = Get(obj::oDataStore, vPower), total = Get(obj::oPermanentRecord, vTotalStars);
  const int e = Enemy(obj::oEnemyWander, kHeroX + 8, kHeroY, kUp, 100000);
  Step();
  const double gained = Get(obj::oDataStore, vPower) - power;
  EXPECT_GE(gained, 10);
  EXPECT_LE(gained, 20);
  EXPECT_EQ(total + gained, Get(obj::oPermanentRecord, vTotalStars));
  Step(3);
  // Three more steps in contact add nothing, so the take happens once. The enemy survives and the
  // hero keeps 3 hit points.
  EXPECT_EQ(power + gained, Get(obj::oDataStore, vPower));
  EXPECT_EQ(1, Played(snd::sndEnemyHit));
  EXPECT_TRUE(Exists(e));
  EXPECT_EQ(3, Get(obj::oDataStore, vTolvicHP));
}

TEST_F(EnemyPlay, DeepFreezeBelowLevel8LeavesTouchingEnemiesAloneAndAtLevel8ShattersThem) {
  Skill(obj::oSupportFreeze, 3);
  const int e = Enemy(obj::oEnemyWander, kHeroX + 8, kHeroY, kUp, 1);
  // At level 3, a touching wanderer with a cooldown of 1 neither moves nor is removed over 3
  // steps.
  Step(3);
  EXPECT_TRUE(Exists(e));
  EXPECT_EQ(kHeroX + 8, Get(e, vX));
  // Raising the same freeze object to level 8 shatters it on the next step: an ice burst, no
  // knock-out sound, no hit points lost.
  Put(First(obj::oSupportFreeze), vMyLevel, 8);
  Step();
  EXPECT_FALSE(Exists(e));
  EXPECT_EQ(1, Count(obj::oEnemyIceExplode));
  EXPECT_EQ(0, Played(snd::sndKnockOut));
  EXPECT_EQ(3, Get(obj::oDataStore, vTolvicHP));
}

TEST_F(EnemyPlay, AShotEndsAtTheFirstWallAheadAtItsFirstMove) {
  const int shot = Make(obj::oEnemyAttackShot, 300, 300);
  Put(shot, vDirFacing, kUp);
  // The wall piece is the cell directly above the shot.
  Wall(300, 268);
  Step(9);
  // The shot lasts 9 steps and goes at step 10, its first move.
  EXPECT_TRUE(Exists(shot));
  Step();
  EXPECT_FALSE(Exists(shot));
  // Unblocked, it flies a grid step per move.
  const int free = Make(obj::oEnemyAttackShot, 500, 300);
  Put(free, vDirFacing, kRight);
  Step(20);
  // Twenty steps give two moves of 16 pixels, 500 + 32 = 532.
  EXPECT_EQ(532, Get(free, vX));
}

TEST_F(EnemyPlay, AShotOnTheHeroGoesInEveryCase) {
  struct Case {
    int skill;  // -1: none
    bool invincible;
    double hpAfter;
  };
  // Each case is a skill or none, the invincibility and the hit points expected after. The shot
  // goes in every case, but it hurts only when the hero is not invincible and not frozen: stealth
  // does not shield from shots.
  for (const Case& c : {Case{-1, false, 2}, Case{-1, true, 3}, Case{obj::oSupportInvisible, false, 2},
                        Case{obj::oSupportFreeze, false, 3}}) {
    Put(obj::oDataStore, vTolvicHP, 3);
    Invincible(c.invincible);
    if (c.skill >= 0) Skill(c.skill, 0);
    const int shot = Make(obj::oEnemyAttackShot, kHeroX, kHeroY);
    Step();
    EXPECT_FALSE(Exists(shot)) << c.skill;
    EXPECT_EQ(c.hpAfter, Get(obj::oDataStore, vTolvicHP)) << c.skill << " " << c.invincible;
    // Clearing between cases removes the skill object, so each case starts with none.
    KeepOnly({obj::oController, obj::oTolvic});
  }
}

TEST_F(EnemyPlay, DeepFreezeShattersEveryShotHoleAndBlastButNoWalkingEnemy) {
  Make(obj::oEnemyAttackShot, 300, 300);
  Make(obj::oEnemyVoidHole, 400, 300);
  Make(obj::oEnemySelfDestruct, 500, 300);
  const int e = Enemy(obj::oEnemyWander, 600, 300, kUp, 100000);
  Skill(obj::oSupportFreeze, 0);
  Step();
  EXPECT_EQ(0, Count(obj::oEnemyAttack));
  // One ice burst for each of the shot, the hole and the blast. The wanderer is untouched.
  EXPECT_EQ(3, Count(obj::oEnemyIceExplode));
  EXPECT_TRUE(Exists(e));
}

TEST_F(EnemyPlay, EndOfStepRemovesEnemiesFarBelowTheRoomAndThoseALaserHit) {
  const double roomHeight = kql::Num(s_.builtin(vRoomHeight));
  // The edge lies exactly 300 below the room's height and stays; one pixel further is removed.
  const int far = Enemy(obj::oEnemyWander, 300, roomHeight + 301, kUp, 100000);
  const int edge = Enemy(obj::oEnemyWander, 400, roomHeight + 300, kUp, 100000);
  const int hit = Enemy(obj::oEnemyWander, 500, 300, kUp, 100000);
  Put(hit, vSomethingElseHitMe, 1);
  Step();
  EXPECT_FALSE(Exists(far));
  EXPECT_TRUE(Exists(edge));
  EXPECT_FALSE(Exists(hit));
  // Only the enemy flagged as hit leaves a burst. The one removed below the room leaves none.
  EXPECT_EQ(1, Count(obj::oEnemyExplode));
}

}  // namespace
