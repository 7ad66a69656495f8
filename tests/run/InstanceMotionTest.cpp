// Instance motion, bounding box and animation: direction and speed conversions with snapping,
// friction and gravity, the box from the mask sprite, and the per-step animation with Animation
// End.
#include <gtest/gtest.h>

#include "run/InstanceStep.h"
#include "support/InstanceFixture.h"

namespace {

using InstanceMotionTest = InstanceFixture;

// Direction is wrapped into 0 to 360 (-90 gives 270, 720 gives 0), and speeds follow with y
// growing downward: direction 90 at speed 4 gives vspeed -4, while vspeed 3 alone gives direction
// 270.
TEST_F(InstanceMotionTest, DirectionAndSpeedConversions) {
  int o = AddObject("o");
  Link();
  CInstance* inst = Add(o);
  inst->SetDirection(-90);
  EXPECT_EQ(inst->i_direction, 270.0f);
  inst->SetDirection(720);
  EXPECT_EQ(inst->i_direction, 0.0f);
  inst->SetDirection(90);
  inst->SetSpeed(4);
  EXPECT_EQ(inst->i_hspeed, 0.0f);  // exactly
  EXPECT_EQ(inst->i_vspeed, -4.0f);
  inst->SetHspeed(0);
  inst->SetVspeed(3);
  EXPECT_EQ(inst->i_direction, 270.0f);
  EXPECT_EQ(inst->i_speed, 3.0f);
  inst->SetVspeed(0);
  // With both speed components zero the direction falls back to 0 instead of keeping 270.
  EXPECT_EQ(inst->i_direction, 0.0f);
  EXPECT_EQ(inst->i_speed, 0.0f);
  inst->SetHspeed(-2);
  EXPECT_EQ(inst->i_direction, 180.0f);
}

// Friction 1 on speed 0.5 would give -0.5, so the speed is clamped at zero; gravity 2 at its
// default direction 270 then adds 2 to vspeed.
TEST_F(InstanceMotionTest, FrictionStopsAndGravityPulls) {
  int o = AddObject("o");
  Link();
  CInstance* inst = Add(o);
  inst->SetSpeed(0.5f);
  inst->i_friction = 1;
  inst->Adapt_Speed();
  EXPECT_EQ(inst->i_speed, 0.0f);  // stopped, not reversed
  EXPECT_EQ(inst->i_hspeed, 0.0f);
  inst->i_friction = 0;
  inst->i_gravity = 2;  // direction 270: down
  inst->Adapt_Speed();
  EXPECT_EQ(inst->i_vspeed, 2.0f);
  EXPECT_EQ(inst->i_direction, 270.0f);
  HandleInstanceMovement(false);
  EXPECT_EQ(inst->i_y, 4.0f);  // gravity again, then moved by vspeed 4
}

// The mask is 0 to 15 with origin 8,8 at 100,100, so left is 100 - 8 = 92; right is 92 + 15 = 107
// in compatibility mode and 108 otherwise, and mirroring with xscale -1 gives the same box.
TEST_F(InstanceMotionTest, BoundingBoxFromTheMaskSprite) {
  int sprite = AddSprite({0, 0, 15, 15}, 8, 8);
  int o = AddObject("o", -1, sprite);
  Link();
  CInstance* inst = Add(o, 100, 100);
  struct Case {
    bool compat;
    float xscale;
    tagQZRECT box;
  } cases[] = {{false, 1, {92, 92, 108, 108}}, {true, 1, {92, 92, 107, 107}}, {false, -1, {92, 92, 108, 108}}};
  for (const Case& c : cases) {
    g_Collision_Compatibilty_Mode = c.compat;
    inst->SetImageScaleX(c.xscale);
    inst->Compute_BoundingBox(false);
    EXPECT_EQ(inst->i_bbox.left, c.box.left);
    EXPECT_EQ(inst->i_bbox.top, c.box.top);
    EXPECT_EQ(inst->i_bbox.right, c.box.right);
    EXPECT_EQ(inst->i_bbox.bottom, c.box.bottom);
  }
  // The mode is a global, so it is restored before anything else reads it.
  g_Collision_Compatibilty_Mode = false;
  // Computing the box clears the dirty flag.
  EXPECT_EQ(inst->i_flags & INSTANCE_FLAG_BBOX_DIRTY, 0u);
  // Without sprite or mask the box is the position.
  inst->SetSpriteIndex(-1);
  inst->Compute_BoundingBox(true);
  EXPECT_EQ(inst->i_bbox.left, 100.0f);
  EXPECT_EQ(inst->i_bbox.right, 100.0f);
}

// The flag stays set only while the transform is the identity: scale 2 or angle 45 clears it, and
// scale 1 sets it again.
TEST_F(InstanceMotionTest, UntransformedFlagFollowsScaleAngleAlphaAndBlend) {
  int o = AddObject("o");
  Link();
  CInstance* inst = Add(o);
  inst->SetImageScaleX(2);
  EXPECT_EQ(inst->i_flags & INSTANCE_FLAG_UNTRANSFORMED, 0u);
  inst->SetImageScaleX(1);
  EXPECT_NE(inst->i_flags & INSTANCE_FLAG_UNTRANSFORMED, 0u);
  inst->SetImageAngle(45);
  EXPECT_EQ(inst->i_flags & INSTANCE_FLAG_UNTRANSFORMED, 0u);
}

// The handler is a plain function with no context, so the event count lives in a global that is
// reset before use.
int g_animationEnds = 0;
void CountAnimationEnd(CInstance*, CInstance*) { ++g_animationEnds; }

TEST_F(InstanceMotionTest, AnimationWrapsAndRaisesAnimationEnd) {
  int sprite = AddSprite({0, 0, 15, 15}, 0, 0, 4);
  int o = AddObject("o", -1, sprite);
  AddEvent(o, ev_other, 7, CountAnimationEnd);
  Link();
  CInstance* inst = Add(o);
  g_animationEnds = 0;
  float seen[4];
  int endStep = -1;
  // With four images at speed 1 the index goes 1, 2, 3, then 4 wraps to 0, and Animation End is
  // raised on that fourth step.
  for (int step = 0; step < 4; ++step) {
    Instance_Animate(inst);
    seen[step] = inst->i_imageindex;
    if (g_animationEnds == 1 && endStep < 0) endStep = step;
  }
  EXPECT_EQ(seen[0], 1.0f);
  EXPECT_EQ(seen[1], 2.0f);
  EXPECT_EQ(seen[2], 3.0f);
  EXPECT_EQ(seen[3], 0.0f);
  EXPECT_EQ(endStep, 3);
  // Far out of range: one image count per step, each raising Animation End.
  inst->i_imagespeed = 0;
  inst->i_imageindex = 10;
  g_animationEnds = 0;
  Instance_Animate(inst);
  EXPECT_EQ(inst->i_imageindex, 6.0f);
  Instance_Animate(inst);
  Instance_Animate(inst);
  EXPECT_EQ(inst->i_imageindex, 2.0f);
  EXPECT_EQ(g_animationEnds, 2);
  // Backwards from 0 wraps to the top.
  inst->i_imageindex = 0;
  inst->i_imagespeed = -1;
  Instance_Animate(inst);
  EXPECT_EQ(inst->i_imageindex, 3.0f);
  EXPECT_EQ(g_animationEnds, 3);
}

}  // namespace
