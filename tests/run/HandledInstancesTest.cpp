// The handled-instance list: each instance once, at the place of its last handling, and the move
// onto the instance stack that a with-iteration pops.
#include <gtest/gtest.h>

#include "run/HandledInstances.h"
#include "run/Instance.h"

namespace {

class HandledInstancesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearHandledContainer();
    for (int i = 0; i < 3; ++i) m_inst[i] = new CInstance(0.0f, 0.0f, 900001 + i, -1, false);
  }
  void TearDown() override { ClearHandledContainer(); }
  CInstance* m_inst[3] = {};
};

TEST_F(HandledInstancesTest, HandlingTwiceKeepsOneEntryAtTheSecondPlace) {
  EXPECT_FALSE(InstanceHandled(m_inst[0]));
  HandleInstance(m_inst[1]);
  EXPECT_TRUE(InstanceHandled(m_inst[0]));
  EXPECT_EQ(CountInstances(), 2);
  CInstance* stack[4] = {};
  CInstance* current = nullptr;
  CInstance** end = IterateInstances(stack, &current);
  EXPECT_EQ(end, stack + 2);
  EXPECT_EQ(stack[0], nullptr);
  EXPECT_EQ(stack[1], m_inst[1]);
  EXPECT_EQ(current, m_inst[0]);
}

TEST_F(HandledInstancesTest, IterateMovesTheListOntoTheStackAndEmptiesIt) {
  for (CInstance* inst : m_inst) HandleInstance(inst);
  CInstance* stack[4] = {m_inst[2], m_inst[2], m_inst[2], m_inst[2]};
  CInstance* current = nullptr;
  CInstance** end = IterateInstances(stack, &current);
  EXPECT_EQ(end, stack + 3);
  EXPECT_EQ(stack[0], nullptr);
  EXPECT_EQ(stack[1], m_inst[0]);
  EXPECT_EQ(stack[2], m_inst[1]);
  EXPECT_EQ(current, m_inst[2]);
  EXPECT_EQ(CountInstances(), 0);
  for (CInstance* inst : m_inst) {
    EXPECT_EQ(inst->i_withLink.m_pOwner, nullptr);
    EXPECT_EQ(inst->i_withLink.m_pNext, &inst->i_withLink);
  }
  // An empty list writes nothing and leaves the current instance alone.
  EXPECT_EQ(IterateInstances(stack, &current), stack);
  EXPECT_EQ(current, m_inst[2]);
  // The list is usable again after the move.
  HandleInstance(m_inst[1]);
  CheckInstances(1);
}

}  // namespace
