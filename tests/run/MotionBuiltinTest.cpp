// Motion and placement built-ins: contact and outside moves, bounces, wrapping, snapping, random
// placement, motion setters and the mp_* path check.
#include <gtest/gtest.h>

#include "run/CollisionQuery.h"
#include "support/CollisionFixture.h"

namespace {

// One 16x16 square sprite is shared by the solid "wall" object and the "hero". Link runs once both
// objects exist.
class MotionBuiltinTest : public CollisionFixture {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    sprite_ = Square(16);
    wall_ = Solid("wall", sprite_);
    hero_ = AddObject("hero", -1, sprite_);
    Link();
  }
  int sprite_ = -1, wall_ = -1, hero_ = -1;
};

TEST_F(MotionBuiltinTest, MoveContactStopsAgainstTheWall) {
  Add(wall_, 100, 0);
  CInstance* h = Add(hero_, 0, 0);
  Call("move_contact_solid", h, {0, 0.4});  // rint(0.4) = 0 steps
  EXPECT_EQ(h->i_x, 0.0f);
  // A maximum of 10 moves the hero 10 pixels, still clear of the wall.
  Call("move_contact_solid", h, {0, 10});
  EXPECT_EQ(h->i_x, 10.0f);
  Call("move_contact_solid", h, {0, 0});  // up to 1000 steps
  // With a maximum of 0 the move runs until contact. The 16-wide hero stops at 84, its right edge
  // at the wall's left edge, 100.
  EXPECT_EQ(h->i_x, 84.0f);
  Call("move_contact_all", h, {0, 0});  // already touching: stays
  EXPECT_EQ(h->i_x, 84.0f);
}

TEST_F(MotionBuiltinTest, MoveOutsideLeavesTheWall) {
  Add(wall_, 0, 0);
  CInstance* h = Add(hero_, 10, 0);
  // The hero at 10 overlaps the wall, which spans 0 to 16, and moves at 0 degrees until it is free
  // at 16.
  Call("move_outside_solid", h, {0, 0});
  EXPECT_EQ(h->i_x, 16.0f);
  Call("move_outside_solid", h, {180, 0});  // already free: nothing
  EXPECT_EQ(h->i_x, 16.0f);
}

TEST_F(MotionBuiltinTest, BounceAgainstADiagonalCornerNegatesBoth) {
  Add(wall_, 20, 20);  // only the diagonal neighbour is blocked
  CInstance* h = Add(hero_, 0, 0);
  h->SetHspeed(8);
  h->SetVspeed(8);
  // A move of 8 on x alone or on y alone stays clear of the wall at (20,20). Only the combined
  // move overlaps it, so both speeds are negated.
  Call("move_bounce_solid", h, {0});
  EXPECT_EQ(h->i_hspeed, -8.0f);
  EXPECT_EQ(h->i_vspeed, -8.0f);
}

TEST_F(MotionBuiltinTest, BounceAgainstAWallNegatesOneAxis) {
  Add(wall_, 20, 0);
  CInstance* h = Add(hero_, 0, 0);
  h->SetHspeed(8);
  h->SetVspeed(2);
  // The wall at (20,0) shares the hero's rows, so the horizontal move hits it and the vertical one
  // does not; only hspeed flips.
  Call("move_bounce_solid", h, {0});
  EXPECT_EQ(h->i_hspeed, -8.0f);
  EXPECT_EQ(h->i_vspeed, 2.0f);
}

TEST_F(MotionBuiltinTest, AdvancedBounceInTheOpenChangesNothing) {
  CInstance* h = Add(hero_, 200, 200);
  h->SetDirection(30);
  h->SetSpeed(4);
  Call("move_bounce_all", h, {1});
  EXPECT_FLOAT_EQ(h->i_direction, 30.0f);
}

TEST_F(MotionBuiltinTest, WrapTable) {
  const float w = static_cast<float>(Run_Room->m_width);
  struct Case {
    float x, margin, expected;
  } cases[] = {
      {-0.5f, 0, w - 0.5f},
      {w, 0, w},  // exactly at the width: the test is strict
      {w + 1, 0, 1},
      {-5, 10, -5},
      {-11, 10, w + 9},
  };
  for (const Case& c : cases) {
    CInstance* h = Add(hero_, c.x, 0);
    Call("move_wrap", h, {1, 0, c.margin});
    EXPECT_FLOAT_EQ(h->i_x, c.expected) << c.x << " margin " << c.margin;
  }
}

TEST_F(MotionBuiltinTest, PlaceSnappedAndMoveSnap) {
  CInstance* h = Add(hero_, 32.0005f, 48);
  EXPECT_EQ(Call("place_snapped", h, {0, 0}), 1);
  EXPECT_EQ(Call("place_snapped", h, {16, 16}), 1);
  h->SetPosition(32.002f, 48);
  // 32.0005 counted as on the 16 grid but 32.002 does not, so the check's tolerance lies between
  // those offsets.
  EXPECT_EQ(Call("place_snapped", h, {16, 16}), 0);
  h->SetPosition(37, 41);
  // 37 snaps to the nearest multiple of 10, which is 40. A vertical grid of 0 leaves y at 41.
  Call("move_snap", h, {10, 0});
  EXPECT_EQ(h->i_x, 40.0f);
  EXPECT_EQ(h->i_y, 41.0f);
}

TEST_F(MotionBuiltinTest, PlaceFreeAndEmpty) {
  Add(wall_, 100, 100);
  CInstance* deco = Add(AddObject("deco", -1, sprite_), 300, 300);
  (void)deco;
  CInstance* h = Add(hero_, 0, 0);
  // At (95,95) the hero overlaps the solid wall. At (300,300) it overlaps only deco, which
  // place_free ignores but place_empty counts unless it is limited to the wall.
  EXPECT_EQ(Call("place_free", h, {95, 95}), 0);
  EXPECT_EQ(Call("place_free", h, {300, 300}), 1);
  EXPECT_EQ(Call("place_empty", h, {300, 300}), 0);  // two arguments: all instances
  EXPECT_EQ(Call("place_empty", h, {300, 300, static_cast<double>(wall_)}), 1);
}

TEST_F(MotionBuiltinTest, MoveRandomLandsOnAFreeSnappedPlaceInsideTheRoom) {
  // The room is shrunk to 64x64 with the wall in its top-left cell. Every random move must land on
  // the 16 grid, stay inside the room and be free.
  Run_Room->m_width = 64;
  Run_Room->m_height = 64;
  Add(wall_, 0, 0);
  CInstance* h = Add(hero_, 0, 0);
  for (int i = 0; i < 20; ++i) {
    Call("move_random", h, {16, 16});
    EXPECT_EQ(static_cast<int>(h->i_x) % 16, 0);
    EXPECT_EQ(static_cast<int>(h->i_y) % 16, 0);
    EXPECT_LE(h->i_x + 16, 64.0f);
    EXPECT_TRUE(Command_IsFree(h, h->i_x, h->i_y));
  }
}

TEST_F(MotionBuiltinTest, MotionSetAddAndTowards) {
  CInstance* h = Add(hero_, 0, 0);
  // At 90 degrees a speed of 4 gives vspeed -4, since up is negative y.
  Call("motion_set", h, {90, 4});
  EXPECT_EQ(h->i_hspeed, 0.0f);
  EXPECT_EQ(h->i_vspeed, -4.0f);
  // Adding 3 at 0 degrees gives hspeed 3 and vspeed -4, so the speed is 5.
  Call("motion_add", h, {0, 3});
  EXPECT_FLOAT_EQ(h->i_speed, 5.0f);
  // Moving toward (0,10) from the origin at speed 2 points the motion straight down.
  Call("move_towards_point", h, {0, 10, 2});
  EXPECT_EQ(h->i_hspeed, 0.0f);
  EXPECT_EQ(h->i_vspeed, 2.0f);
}

TEST_F(MotionBuiltinTest, PathBuiltinsReportAMissingPath) {
  CInstance* h = Add(hero_, 0, 0);
  // Errors are suppressed, so each failing builtin records its message and the test reads it back.
  g_fSuppressErrors = true;
  EXPECT_EQ(Call("mp_linear_path", h, {3, 10, 10, 2, 0}), -12345);  // result left alone
  EXPECT_STREQ(Error_LastMessage(), "Trying to assign to a non-existing path.");
  // Starting the missing path leaves path_index at -1.
  Call("path_start", h, {3, 2, 0, 1});
  EXPECT_EQ(h->i_pPathState->path_index, -1);
  // Stepping toward (10,0) by 4 moves to 4 and returns 0. A step of 8 from there ends exactly on
  // the goal at 10 and returns 1.
  EXPECT_EQ(Call("mp_linear_step", h, {10, 0, 4, 0}), 0);
  EXPECT_EQ(h->i_x, 4.0f);
  EXPECT_EQ(Call("mp_linear_step", h, {10, 0, 8, 0}), 1);
  EXPECT_EQ(h->i_x, 10.0f);
}

TEST_F(MotionBuiltinTest, NonInstanceSelfIsReported) {
  g_fSuppressErrors = true;
  // A null self is reported, and place_free still returns 1.
  EXPECT_EQ(Call("place_free", nullptr, {0, 0}), 1);
  EXPECT_STREQ(Error_LastMessage(), "current self is not an instance");
  EXPECT_EQ(Call("place_meeting", nullptr, {0, 0, -3}), 0);
}

}  // namespace
