// The collision stage: one pair per overlapping couple per step in test-list order, the solid
// move back, still overlapping instances colliding every step, and the test list's upkeep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/CollisionEvents.h"
#include "support/CollisionFixture.h"

namespace {

struct Hit {
  CInstance* self;
  CInstance* other;
};
std::vector<Hit> g_hits;
void Record(CInstance* self, CInstance* other) { g_hits.push_back(Hit{self, other}); }
// Reverses the instance's motion when it collides.
void Reverse(CInstance* self, CInstance*) {
  Record(self, nullptr);
  self->SetHspeed(-self->i_hspeed);
}

class CollisionEventTest : public CollisionFixture {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    g_hits.clear();
    sprite_ = Square(16);
  }
  // One step of plain motion: previous positions, then the speeds.
  static void Move(CInstance* inst) {
    inst->i_xprevious = inst->i_x;
    inst->i_yprevious = inst->i_y;
    inst->SetPosition(inst->i_x + inst->i_hspeed, inst->i_y + inst->i_vspeed);
  }
  int sprite_ = -1;
};

TEST_F(CollisionEventTest, OverlappingMoversMakeOnePairFirstTestedFirst) {
  int oa = AddObject("a", -1, sprite_);
  int ob = AddObject("b", -1, sprite_);
  AddEvent(oa, ev_collision, ob, Record);
  AddEvent(ob, ev_collision, oa, Record);
  Link();
  CInstance* a = Add(oa, 0, 0);
  CInstance* b = Add(ob, 30, 0);
  HandleCollision();  // nothing overlaps yet
  ASSERT_TRUE(g_hits.empty());
  a->SetHspeed(10);
  b->SetHspeed(-10);
  Move(a);
  Move(b);
  CInstance* first = InstanceFromTestLink(s_test_list.m_pFirst);  // the most recently marked: b
  ASSERT_EQ(first, b);
  HandleCollision();
  EXPECT_EQ(g_collisionPairs.count, 1);
  ASSERT_EQ(g_hits.size(), 2u);
  EXPECT_EQ(g_hits[0].self, b);
  EXPECT_EQ(g_hits[0].other, a);
  EXPECT_EQ(g_hits[1].self, a);
  EXPECT_EQ(g_hits[1].other, b);
}

TEST_F(CollisionEventTest, StillOverlappingInstancesCollideEveryStep) {
  int oa = AddObject("a", -1, sprite_);
  int ob = AddObject("b", -1, sprite_);
  AddEvent(oa, ev_collision, ob, Record);
  Link();
  CInstance* a = Add(oa, 0, 0);
  Add(ob, 8, 8);
  for (int step = 1; step <= 3; ++step) {
    HandleCollision();
    EXPECT_EQ(g_hits.size(), static_cast<size_t>(step));
  }
  EXPECT_EQ(g_hits.back().self, a);
}

TEST_F(CollisionEventTest, StandingInstanceIsHitThroughTheMoversSearch) {
  int oa = AddObject("a", -1, sprite_);
  int ob = AddObject("b", -1, sprite_);
  AddEvent(ob, ev_collision, oa, Record);  // only the still one answers
  Link();
  CInstance* a = Add(oa, 100, 0);
  CInstance* b = Add(ob, 0, 0);
  HandleCollision();
  HandleCollision();  // b is off the test list now: it stands still
  ASSERT_EQ(s_test_list.m_pFirst, nullptr);
  a->SetPosition(4, 4);
  HandleCollision();
  ASSERT_EQ(g_hits.size(), 1u);
  EXPECT_EQ(g_hits[0].self, b);
}

TEST_F(CollisionEventTest, SolidPairThatStillOverlapsEndsAtPreviousPositions) {
  int wall = Solid("wall", sprite_);
  int mover = AddObject("mover", -1, sprite_);
  AddEvent(mover, ev_collision, wall, Record);
  Link();
  Add(wall, 20, 0);
  CInstance* m = Add(mover, 0, 0);
  m->SetHspeed(8);
  Move(m);  // 8: overlaps the wall at 20
  HandleCollision();
  ASSERT_EQ(g_hits.size(), 1u);
  EXPECT_EQ(m->i_x, 0.0f);  // moved back; re-applying hspeed 8 still overlaps, so back again
}

TEST_F(CollisionEventTest, SolidPairStaysWhereItsEventsSentIt) {
  int wall = Solid("wall", sprite_);
  int mover = AddObject("mover", -1, sprite_);
  AddEvent(mover, ev_collision, wall, Reverse);
  Link();
  Add(wall, 20, 0);
  CInstance* m = Add(mover, 0, 0);
  m->SetHspeed(8);
  Move(m);
  HandleCollision();
  ASSERT_EQ(g_hits.size(), 1u);
  EXPECT_EQ(m->i_x, -8.0f);  // back to 0, then one step of the reversed motion
}

TEST_F(CollisionEventTest, DeactivatedInstanceIsDroppedFromTheTestList) {
  int oa = AddObject("a", -1, sprite_);
  int ob = AddObject("b", -1, sprite_);
  AddEvent(oa, ev_collision, ob, Record);
  Link();
  CInstance* a = Add(oa, 0, 0);
  Add(ob, 200, 0);
  HandleCollision();
  a->SetPosition(1, 0);
  a->SetDeactivated(true);
  ASSERT_NE(a->i_testLink.m_pOwner, nullptr);
  HandleCollision();
  EXPECT_EQ(a->i_testLink.m_pOwner, nullptr);
}

TEST_F(CollisionEventTest, AnimatedPreciseMaskStaysOnTheTestList) {
  int animated = Square(16, 4);
  int oa = AddObject("a", -1, animated);
  int ob = AddObject("b", -1, sprite_);
  AddEvent(oa, ev_collision, ob, Record);
  Link();
  CInstance* a = Add(oa, 0, 0);
  CInstance* b = Add(ob, 200, 0);
  ASSERT_NE(a->i_flags & INSTANCE_FLAG_PRECISE, 0u);
  for (int i = 0; i < 3; ++i) HandleCollision();
  EXPECT_NE(a->i_testLink.m_pOwner, nullptr);
  EXPECT_EQ(b->i_testLink.m_pOwner, nullptr);
}

}  // namespace
