// Straight-line and potential-field planning on instances among walls, the motion grids (cells,
// rectangles, instances, the search and its path), and instances following paths through the
// step's movement stage.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "motion/MotionGrid.h"
#include "motion/Path.h"
#include "run/InstanceStep.h"
#include "run/MotionPlanning.h"
#include "support/CollisionFixture.h"

namespace {

class PlanningTest : public CollisionFixture {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    Path_Init();
    Motion_Potential_Settings(30, 10, 3, true);
    sprite_ = Square(16);
    wall_ = Solid("wall", sprite_);
    walker_ = AddObject("walker", -1, sprite_);
    Link();
  }
  void TearDown() override {
    Path_Quit();
    FINALIZE_Motion_Grid();
    CollisionFixture::TearDown();
  }
  CPath* NewPath() { return Path_Data(Path_Add()); }
  int sprite_ = -1, wall_ = -1, walker_ = -1;
};

TEST_F(PlanningTest, HeadingsAndTheirDifferences) {
  EXPECT_FLOAT_EQ(ComputeDir(0, 0, 10, 0), 0);
  EXPECT_FLOAT_EQ(ComputeDir(0, 0, 0, -10), 90);  // y points down: up is 90
  EXPECT_FLOAT_EQ(ComputeDir(0, 0, 0, 10), 270);
  EXPECT_FLOAT_EQ(ComputeDir(0, 0, -10, 0), 180);
  EXPECT_FLOAT_EQ(ComputeDir(3, 3, 3, 3), 0);
  EXPECT_FLOAT_EQ(DiffDir(350, 10), 20);
  EXPECT_FLOAT_EQ(DiffDir(-150, 180), 30);
  EXPECT_FLOAT_EQ(DiffDir(720, 0), 0);
}

TEST_F(PlanningTest, StepsOnOrNearTheGoal) {
  CInstance* w = Add(walker_, 100, 100);
  w->SetDirection(45);
  for (auto step : {Motion_Linear_Step, Motion_Potential_Step}) {
    EXPECT_TRUE(step(w, 100, 100, 4, -3, true));  // on the goal: neither moves nor turns
    EXPECT_EQ(w->i_x, 100.0f);
    EXPECT_FLOAT_EQ(w->i_direction, 45);
  }
  // A goal half a step away but occupied: reached, and nobody moves.
  Add(wall_, 102, 100);
  for (auto step : {Motion_Linear_Step, Motion_Potential_Step}) {
    EXPECT_TRUE(step(w, 102, 100, 4, -3, false));
    EXPECT_EQ(w->i_x, 100.0f);
  }
  CPath* p = NewPath();
  EXPECT_TRUE(Motion_Linear_Path(w, p, 102, 100, 4, -3, false));
  EXPECT_EQ(p->GetCount(), 2);
  EXPECT_EQ(p->GetPoint(1).x, 102.0f);
}

TEST_F(PlanningTest, LinearStepTurnsAndMovesOneStep) {
  CInstance* w = Add(walker_, 0, 0);
  EXPECT_FALSE(Motion_Linear_Step(w, 0, -30, 4, -3, true));
  EXPECT_EQ(w->i_y, -4.0f);
  EXPECT_FLOAT_EQ(w->i_direction, 90);
  // Blocked one step ahead: no move, not reached.
  Add(wall_, 0, -20);
  EXPECT_FALSE(Motion_Linear_Step(w, 0, -30, 4, -3, false));
  EXPECT_EQ(w->i_y, -4.0f);
}

TEST_F(PlanningTest, LinearPathRecordsStepsAndPutsTheInstanceBack) {
  CInstance* w = Add(walker_, 0, 0);
  w->SetDirection(200);
  CPath* p = NewPath();
  EXPECT_TRUE(Motion_Linear_Path(w, p, 10, 0, 4, -3, true));
  ASSERT_EQ(p->GetCount(), 4);  // 0, 4, 8, then the goal
  EXPECT_EQ(p->GetPoint(2).x, 8.0f);
  EXPECT_FALSE(p->GetClosed());
  EXPECT_EQ(w->i_x, 0.0f);
  EXPECT_FLOAT_EQ(w->i_direction, 200);
  // A wall in the way: the path stops where the instance stopped.
  Add(wall_, 30, 0);
  EXPECT_FALSE(Motion_Linear_Path(w, p, 60, 0, 4, -3, false));
  EXPECT_EQ(p->GetPoint(p->GetCount() - 1).x, 12.0f);
  EXPECT_FALSE(Motion_Linear_Path(w, p, 60, 0, 0, -3, false));
}

TEST_F(PlanningTest, PotentialStepTurnsAtMostTheLargestTurn) {
  CInstance* w = Add(walker_, 100, 100);
  w->SetDirection(180);  // facing directly away from the goal
  EXPECT_FALSE(Motion_Potential_Step(w, 200, 100, 4, -3, true));
  // The first allowed heading in the fan is the goal heading - 150: its own direction + 30.
  EXPECT_FLOAT_EQ(w->i_direction, 210);
  EXPECT_NEAR(w->i_x, 100 + 4 * std::cos(210 * 3.1415927 / 180), 1e-4);
  EXPECT_NEAR(w->i_y, 100 - 4 * std::sin(210 * 3.1415927 / 180), 1e-4);
}

TEST_F(PlanningTest, PotentialStepGoesRoundAWallAndTurnsOnTheSpotWhenBoxedIn) {
  CInstance* w = Add(walker_, 100, 100);
  // A wall straight ahead within the look-ahead: the goal heading fails, the next pair is tried
  // clockwise first.
  Add(wall_, 127, 100);
  EXPECT_FALSE(Motion_Potential_Step(w, 300, 100, 4, -3, false));
  EXPECT_GE(w->i_direction, 330.0f);  // at most the largest turn, clockwise (downward on screen)
  EXPECT_LT(w->i_direction, 360.0f);
  EXPECT_GT(w->i_y, 100.0f);

  CInstance* boxed = Add(walker_, 400, 400);
  for (auto [x, y] : {std::pair{416, 400}, {384, 400}, {400, 416}, {400, 384}, {416, 416}, {384, 384}, {416, 384},
                      {384, 416}})
    Add(wall_, x, y);
  boxed->SetDirection(0);
  Motion_Potential_Settings(0, -5, 0, true);  // stored as 1, 1, 1
  EXPECT_EQ(Motion_Potential::Pot_Maxrot, 1.0f);
  EXPECT_FALSE(Motion_Potential_Step(boxed, 500, 400, 4, -3, false));
  EXPECT_EQ(boxed->i_x, 400.0f);
  EXPECT_FLOAT_EQ(boxed->i_direction, 1);
  Motion_Potential_Settings(30, 10, 3, false);
  EXPECT_FALSE(Motion_Potential_Step(boxed, 500, 400, 4, -3, false));
  EXPECT_FLOAT_EQ(boxed->i_direction, 1);
}

TEST_F(PlanningTest, PotentialPathToAnUnreachableGoalGivesUp) {
  // The goal sits inside a closed ring of walls.
  for (int i = 0; i < 6; ++i) {
    Add(wall_, 260 + 16 * i, 60);
    Add(wall_, 260 + 16 * i, 140);
    Add(wall_, 260, 60 + 16 * i);
    Add(wall_, 340, 60 + 16 * i);
  }
  CInstance* w = Add(walker_, 0, 100);
  w->SetDirection(90);
  CPath* p = NewPath();
  EXPECT_FALSE(Motion_Potential_Path(w, p, 300, 100, 4, 2, -3, false));
  EXPECT_EQ(w->i_x, 0.0f);
  EXPECT_EQ(w->i_y, 100.0f);
  EXPECT_FLOAT_EQ(w->i_direction, 90);
  EXPECT_GT(p->GetPathLength(), 2 * 300.0f);
  // The same goal in the open is reached and the path ends on it.
  CInstance* free = Add(walker_, 0, 400);
  EXPECT_TRUE(Motion_Potential_Path(free, p, 100, 400, 4, 2, -3, false));
  EXPECT_EQ(p->GetPoint(p->GetCount() - 1).x, 100.0f);
  EXPECT_FALSE(Motion_Potential_Path(free, p, 100, 400, 4, 0.5f, -3, false));
}

TEST_F(PlanningTest, StepBuiltinsAnswerOneOrZero) {
  CInstance* w = Add(walker_, 0, 0);
  EXPECT_EQ(Call("mp_potential_step", w, {100, 0, 4, 0}), 0);
  EXPECT_EQ(w->i_x, 4.0f);
  EXPECT_EQ(Call("mp_potential_step_object", w, {6, 0, 4, double(wall_)}), 1);
  EXPECT_EQ(w->i_x, 6.0f);
  Call("mp_potential_settings", w, {45, 5, 2, 0});
  EXPECT_EQ(Motion_Potential::Pot_Maxrot, 45.0f);
  EXPECT_FALSE(Motion_Potential::Pot_OnSpot);
}

// ---- Motion grids ------------------------------------------------------------------------------

TEST_F(PlanningTest, GridNumbersAreReused) {
  EXPECT_EQ(Motion_Grid_Create(0, 0, 4, 4, 32, 32), 0);
  EXPECT_EQ(Motion_Grid_Create(0, 0, 4, 4, 32, 32), 1);
  EXPECT_EQ(Motion_Grid_Create(0, 0, 4, 4, 32, 32), 2);
  Motion_Grid_Destroy(1);
  int size = 0;
  EXPECT_EQ(CountMpGridEntries(size), 2);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(Motion_Grid_GetCell(1, 0, 0), -1);  // destroyed
  EXPECT_EQ(Motion_Grid_Create(0, 0, 4, 4, 32, 32), 1);
  EXPECT_EQ(Motion_Grid_GetCell(1, 0, 0), 0);
  EXPECT_EQ(Motion_Grid_GetCell(1, 4, 0), -1);  // just outside
  EXPECT_EQ(Motion_Grid_GetCell(1, 0, -1), -1);
  EXPECT_EQ(Motion_Grid_GetCell(7, 0, 0), -1);
}

TEST_F(PlanningTest, GridRefusesCellsBelowOneUnit) {
  g_fSuppressErrors = true;
  for (auto [w, h, argument] : {std::tuple{0, 32, "cell width"}, {32, -1, "cell height"}}) {
    EXPECT_EQ(Motion_Grid_Create(0, 0, 4, 4, w, h), -1);
    const std::string message = Error_LastMessage();
    EXPECT_NE(message.find(argument), std::string::npos) << message;
  }
  int size = 0;
  EXPECT_EQ(CountMpGridEntries(size), 0);
}

TEST_F(PlanningTest, RectanglesTruncateTowardZero) {
  struct Case {
    int x1, x2;
    int firstForbidden, lastForbidden;  // columns; -1 none
  } cases[] = {
      {90, 99, 0, 0},     // up to left - 1, less than a cell to the left: column 0
      {50, 67, -1, -1},   // ends more than a cell to the left: nothing
      {140, 100, 0, 1},   // corners in either order
      {200, 900, 3, 3},   // held to the last column
  };
  for (const Case& c : cases) {
    const int g = Motion_Grid_Create(100, 0, 4, 2, 32, 32);
    Motion_Grid_AddRectangle(g, c.x1, 0, c.x2, 10);
    for (int h = 0; h < 4; ++h) {
      const bool forbidden = c.firstForbidden >= 0 && h >= c.firstForbidden && h <= c.lastForbidden;
      EXPECT_EQ(Motion_Grid_GetCell(g, h, 0), forbidden ? -1 : 0) << c.x1 << ".." << c.x2 << " column " << h;
      EXPECT_EQ(Motion_Grid_GetCell(g, h, 1), 0);
    }
    Motion_Grid_ClearRectangle(g, c.x1, 0, c.x2, 10);
    Motion_Grid_AddCell(g, 3, 1);
    EXPECT_EQ(Motion_Grid_GetCell(g, 3, 1), -1);
    Motion_Grid_ClearAll(g);
    EXPECT_EQ(Motion_Grid_GetCell(g, 3, 1), 0);
    Motion_Grid_Destroy(g);
  }
}

TEST_F(PlanningTest, GridPathsGoRoundForbiddenCells) {
  const int g = Motion_Grid_Create(0, 0, 5, 5, 10, 10);
  CPath* p = NewPath();
  // Start and goal in one free cell: the two points alone.
  EXPECT_TRUE(Motion_Grid_Path(g, p, 1, 1, 8, 8, false));
  ASSERT_EQ(p->GetCount(), 2);
  EXPECT_EQ(p->GetPoint(0).x, 1.0f);
  EXPECT_EQ(p->GetPoint(1).x, 8.0f);
  EXPECT_FALSE(p->GetClosed());

  // A wall down column 2 except its last row: 12 moves round it without diagonals.
  for (int v = 0; v < 4; ++v) Motion_Grid_AddCell(g, 2, v);
  EXPECT_TRUE(Motion_Grid_Path(g, p, 2, 2, 45, 3, false));
  ASSERT_EQ(p->GetCount(), 13);
  for (int i = 1; i < 12; ++i) {
    const PathPoint& q = p->GetPoint(i);
    EXPECT_EQ(std::fmod(q.x, 10.0f), 5.0f);  // cell centres
    EXPECT_EQ(Motion_Grid_GetCell(g, static_cast<int>(q.x) / 10, static_cast<int>(q.y) / 10), 0);
  }
  EXPECT_EQ(p->GetPoint(12).x, 45.0f);
  // After any search the grid holds only 0 and -1 again.
  for (int h = 0; h < 5; ++h)
    for (int v = 0; v < 5; ++v) EXPECT_LE(Motion_Grid_GetCell(g, h, v), 0);

  // Walled off completely: false, and the path is left as it was.
  Motion_Grid_AddCell(g, 2, 4);
  EXPECT_FALSE(Motion_Grid_Path(g, p, 2, 2, 45, 3, true));
  EXPECT_EQ(p->GetCount(), 13);
  for (int h = 0; h < 5; ++h)
    for (int v = 0; v < 5; ++v) EXPECT_LE(Motion_Grid_GetCell(g, h, v), 0);
  // Start or goal outside the grid or forbidden.
  EXPECT_FALSE(Motion_Grid_Path(g, p, -1, 2, 8, 8, false));
  EXPECT_FALSE(Motion_Grid_Path(g, p, 2, 2, 50, 8, false));
  EXPECT_FALSE(Motion_Grid_Path(g, p, 25, 5, 8, 8, false));
}

TEST_F(PlanningTest, DiagonalsNeedBothSideCellsFree) {
  const int g = Motion_Grid_Create(0, 0, 2, 2, 10, 10);
  CPath* p = NewPath();
  EXPECT_TRUE(Motion_Grid_Path(g, p, 5, 5, 15, 15, true));
  EXPECT_EQ(p->GetCount(), 2);  // straight across the diagonal
  Motion_Grid_AddCell(g, 1, 0);  // one side forbidden: round by the other
  EXPECT_TRUE(Motion_Grid_Path(g, p, 5, 5, 15, 15, true));
  ASSERT_EQ(p->GetCount(), 3);
  EXPECT_EQ(p->GetPoint(1).x, 5.0f);
  EXPECT_EQ(p->GetPoint(1).y, 15.0f);
  Motion_Grid_AddCell(g, 0, 1);  // both sides forbidden: never through the corner
  EXPECT_FALSE(Motion_Grid_Path(g, p, 5, 5, 15, 15, true));
}

TEST_F(PlanningTest, GridSearchGrowsItsQueueOnALargeGrid) {
  // An open 200 x 200 grid: the wave holds far more than the first 4096 queue entries.
  const int g = Motion_Grid_Create(0, 0, 200, 200, 1, 1);
  CPath* p = NewPath();
  EXPECT_TRUE(Motion_Grid_Path(g, p, 0, 0, 199, 199, true));
  EXPECT_EQ(p->GetCount(), 200);
  EXPECT_EQ(p->GetPoint(199).x, 199.0f);
}

TEST_F(PlanningTest, InstancesForbidTheCellsOfTheirBox) {
  const int g = Motion_Grid_Create(0, 0, 4, 4, 32, 32);
  Add(walker_, 40, 40);  // inside cell (1, 1)
  Add(walker_, 24, 72);  // box 24..40 x 72..88: columns 0 and 1 of row 2
  Add(wall_, 100, 100);  // another object
  Call("mp_grid_add_instances", nullptr, {static_cast<double>(g), static_cast<double>(walker_), 0});
  int forbidden = 0;
  for (int h = 0; h < 4; ++h)
    for (int v = 0; v < 4; ++v) forbidden += Motion_Grid_GetCell(g, h, v) == -1 ? 1 : 0;
  EXPECT_EQ(forbidden, 3);
  EXPECT_EQ(Motion_Grid_GetCell(g, 1, 1), -1);
  EXPECT_EQ(Motion_Grid_GetCell(g, 0, 2), -1);
  EXPECT_EQ(Motion_Grid_GetCell(g, 1, 2), -1);
  // Precise: the box 24..40 only touches column 1 from x 32 to 40, which its mask covers.
  Motion_Grid_ClearAll(g);
  Call("mp_grid_add_instances", nullptr, {static_cast<double>(g), static_cast<double>(walker_), 1});
  EXPECT_EQ(Motion_Grid_GetCell(g, 0, 2), -1);
  EXPECT_EQ(Motion_Grid_GetCell(g, 1, 2), -1);
  EXPECT_EQ(Motion_Grid_GetCell(g, 3, 3), 0);
}

TEST_F(PlanningTest, GridPathBuiltinNeedsAnExistingPath) {
  const int g = Motion_Grid_Create(0, 0, 2, 2, 10, 10);
  const int path = Path_Add();
  EXPECT_EQ(Call("mp_grid_path", nullptr, {double(g), double(path), 1, 1, 15, 15, 1}), 1);
  g_fSuppressErrors = true;
  EXPECT_EQ(Call("mp_grid_path", nullptr, {double(g), 9, 1, 1, 15, 15, 1}), -12345);
  EXPECT_STREQ(Error_LastMessage(), "Trying to assign to a non-existing path.");
}

// ---- Following paths through the step ----------------------------------------------------------

int g_pathEnds = 0;
void CountPathEnd(CInstance*, CInstance*) { ++g_pathEnds; }

TEST_F(PlanningTest, FollowersReachTheEndAndGetOnePathEndEvent) {
  AddEvent(walker_, ev_other, 8, CountPathEnd);
  Link();
  const int path = Path_Add();
  CPath* p = Path_Data(path);
  p->SetClosed(false);
  p->AddPoint(50, 20, 100);
  p->AddPoint(150, 20, 100);
  CInstance* w = Add(walker_, 0, 0);
  g_pathEnds = 0;
  Call("path_start", w, {double(path), 4, 0, 1});  // stop at the end, absolute
  EXPECT_EQ(w->i_x, 50.0f);
  for (int i = 0; i < 24; ++i) HandleInstanceMovement(true);
  EXPECT_EQ(g_pathEnds, 0);
  EXPECT_FLOAT_EQ(w->i_x, 146);
  HandleInstanceMovement(true);
  EXPECT_EQ(w->i_x, 150.0f);
  EXPECT_EQ(w->i_y, 20.0f);
  EXPECT_EQ(g_pathEnds, 1);
  EXPECT_EQ(w->i_pPathState->path_index, -1);
  for (int i = 0; i < 5; ++i) HandleInstanceMovement(true);
  EXPECT_EQ(g_pathEnds, 1);
  EXPECT_EQ(w->i_x, 150.0f);
}

TEST_F(PlanningTest, FollowersOnAReversingPathBounce) {
  const int path = Path_Add();
  CPath* p = Path_Data(path);
  p->SetClosed(false);
  p->AddPoint(0, 0, 100);
  p->AddPoint(0, 40, 50);  // half speed at the far end
  CInstance* w = Add(walker_, 100, 100);
  Call("path_start", w, {double(path), 8, 3, 0});  // reverse at the ends, relative
  float furthest = 0;
  for (int i = 0; i < 10; ++i) {
    HandleInstanceMovement(true);
    furthest = std::fmax(furthest, w->i_y);
  }
  EXPECT_EQ(furthest, 140.0f);
  EXPECT_LT(w->i_pPathState->path_speed, 0.0f);
  EXPECT_FLOAT_EQ(w->i_direction, 90);  // heading back up
}

}  // namespace
