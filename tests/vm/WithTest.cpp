// With-blocks: the order instances run in, targets that yield nothing, and leaving a block early.
#include <gtest/gtest.h>

#include "VMFixture.h"
#include "vm/VMVariable.h"

using namespace bytecode;

namespace {

// with (target) vm_record(); then vm_record() once more after the block (self restored).
Assembler WithRecord(int target, bool breakOut = false) {
  // Emits: push the target, a PushEnv that jumps to "end" when the target yields nothing, a body
  // that records self, then a PopEnv that jumps back to "body" for each further instance. A record
  // always follows "end", so the last id recorded is self after the block.
  Assembler a;
  a.PushInt(target).Jump(kPushEnv, "end").Label("body").Call(VMTest::RecordId(), 0).PopNull();
  // With breakOut the body runs once: PopEnvBreak leaves the block and the branch goes straight to
  // "end".
  if (breakOut) a.PopEnvBreak().Jump(kBranch, "end");
  a.Jump(kPopEnv, "body").Label("end").Call(VMTest::RecordId(), 0).PopNull();
  return a;
}

TEST_F(VMTest, WithRunsInstancesInItsOrder) {
  int obj = AddObject("o");
  int lone = AddObject("lone");
  Link();
  CInstance* a = Add(obj);
  CInstance* b = Add(obj);
  CInstance* outer = Add(lone);
  OwnedRValue r;
  // With two instances of the object, the expected order is a then b; outer is recorded last,
  // after the block.
  Run(Code(WithRecord(obj)), r, outer);
  EXPECT_EQ(vmtest::Recorded(), (std::vector<int>{a->i_id, b->i_id, outer->i_id}));

  CInstance* c = Add(obj);
  vmtest::Recorded().clear();
  // Once a third instance exists, the expected order becomes c, b, a, not creation order.
  Run(Code(WithRecord(obj)), r, outer);
  EXPECT_EQ(vmtest::Recorded(), (std::vector<int>{c->i_id, b->i_id, a->i_id, outer->i_id}));

  vmtest::Recorded().clear();
  // Target -3 runs the body for every instance here, outer included, in the order c, outer, b, a.
  Run(Code(WithRecord(-3)), r, outer);
  EXPECT_EQ(vmtest::Recorded(), (std::vector<int>{c->i_id, outer->i_id, b->i_id, a->i_id, outer->i_id}));
}

TEST_F(VMTest, WithTargetsThatYieldNothingSkipTheBody) {
  int empty = AddObject("empty");
  int obj = AddObject("o");
  Link();
  CInstance* outer = Add(obj);
  CInstance* off = Add(obj);
  off->i_flags |= INSTANCE_FLAG_DEACTIVATED;
  // Each target yields no instance: an object with none, a deactivated instance's id, -4 and -8.
  // Only the record after the block remains.
  for (int target : {empty, off->i_id, -4, -8}) {
    vmtest::Recorded().clear();
    OwnedRValue r;
    Run(Code(WithRecord(target)), r, outer);
    EXPECT_EQ(vmtest::Recorded(), (std::vector<int>{outer->i_id})) << target;
  }
}

TEST_F(VMTest, BreakingOutOfABlockRestoresSelf) {
  int obj = AddObject("o");
  int lone = AddObject("lone");
  Link();
  Add(obj);
  Add(obj);
  CInstance* c = Add(obj);
  CInstance* outer = Add(lone);
  OwnedRValue r;
  Run(Code(WithRecord(obj, true)), r, outer);
  // Breaking after the first pass leaves only c, the first of the three, then outer, restored as
  // self.
  EXPECT_EQ(vmtest::Recorded(), (std::vector<int>{c->i_id, outer->i_id}));
}

TEST_F(VMTest, PopEnvWithoutABlockIsRefused) {
  // Three values are pushed but no PushEnv opened a block, so PopEnv has nothing to close.
  EXPECT_EQ(RaisedBy([&] { Exec(Code(Assembler().PushInt(0).PushInt(0).PushInt(0).Jump(kPopEnv, "x").Label("x"))); }),
            "PopEnv :: no with statement is open");
}

}  // namespace
