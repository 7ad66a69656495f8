// Pre-decoding: the handler chosen per instruction (fast paths included), the offset map, tables
// shared by blocks over the same code, and the refusal of malformed blocks.
#include <gtest/gtest.h>

#include "support/ByteCodeAssembler.h"
#include "run/VMBuffer.h"
#include "vm/VM.h"
#include "vm/VMFastPaths.h"
#include "vm/VMVariable.h"

using namespace bytecode;

namespace {

struct Block {
  explicit Block(std::vector<uint32_t> w) : words(std::move(w)) {
    if (words.empty()) words.push_back(0);
  }
  VMBuffer Buffer(int size) { return VMBuffer(reinterpret_cast<uint8_t*>(words.data()), size, 0, 0); }
  std::vector<uint32_t> words;
};

TEST(PreDecode, CallIdsPickTheirFastPaths) {
  struct Case {
    int id;
    VMHandler expected;
  } cases[] = {{99999, DoCallLibrary}, {100000, DoCallKQL}, {500000, DoCallKQL}, {499999, DoCall}, {500001, DoCall}};
  for (const Case& c : cases) {
    Block b(Assembler().Call(c.id, 0).Words());
    VMBuffer buffer(reinterpret_cast<uint8_t*>(b.words.data()), 8, 0, 0);
    ASSERT_TRUE(buffer.convertBuffer());
    EXPECT_EQ(buffer.pHandlers[0], c.expected) << c.id;
  }
}

// Each jump's target index is decoded with the block: backwards, forwards over an operand, to the
// block's end (the spare index), and a with-block's pair; other instructions hold 0.
TEST(PreDecode, JumpsKeepTheirTargetsIndex) {
  Assembler a;
  a.PushImm(0).Label("top").PushImm(1).Jump(kBranchTrue, "end").PushDouble(2.5).PopNull(kDouble).Jump(kBranch, "top");
  a.Jump(kBranchFalse, "over").PushImm(0).Label("over").Jump(kPushEnv, "body").Label("body").Jump(kPopEnv, "body");
  a.Label("end");
  Block b(a.Words());
  VMBuffer buffer = b.Buffer(static_cast<int>(b.words.size() * 4));
  ASSERT_TRUE(buffer.convertBuffer());
  ASSERT_EQ(buffer.count, 10);
  const int32_t expected[] = {0, 0, 10, 0, 0, 1, 8, 0, 9, 9};
  for (int i = 0; i < buffer.count; ++i) EXPECT_EQ(buffer.pJumps[i], expected[i]) << i;
}

// Only a member read through an object on the stack, by a fixed reference without an index to a
// variable above the built-ins, gets the member read's inline case; other reads keep the push's.
TEST(PreDecode, MemberReadsAreKnownByTheirWords) {
  struct Case {
    const char* what;
    Assembler code;
    uint8_t inlineCase;
  } cases[] = {
      {"a member", Assembler().PushVar(Scope_StackTop, 100003), kInlinePushMember},
      {"a built-in's number", Assembler().PushVar(Scope_StackTop, 9999), kInlinePush},
      {"with an index", Assembler().PushVar(Scope_StackTop, 100003, 0), kInlinePush},
      {"prepared for an array", Assembler().PushVar(Scope_StackTop, 100003, kNoIndex | 0x10000000u), kInlinePush},
      {"of self", Assembler().PushVar(Scope_Self, 100003), kInlinePush},
  };
  for (Case& c : cases) {
    Block b(c.code.Words());
    VMBuffer buffer = b.Buffer(static_cast<int>(b.words.size() * 4));
    ASSERT_TRUE(buffer.convertBuffer()) << c.what;
    EXPECT_EQ(buffer.pInline[0], c.inlineCase) << c.what;
  }
}

TEST(PreDecode, LocalStoreFastPathNeedsTheExactWord) {
  Block fast({0x4555FFF9u, 0xA0000001u});
  VMBuffer a = fast.Buffer(8);
  ASSERT_TRUE(a.convertBuffer());
  EXPECT_EQ(a.pHandlers[0], DoPopLocalVariable);
  // Without the operand bit the same word is a plain Pop (of the scope on the stack).
  Block plain({0x0555FFF9u});
  VMBuffer b = plain.Buffer(4);
  ASSERT_TRUE(b.convertBuffer());
  EXPECT_EQ(b.pHandlers[0], DoPop);
}

TEST(PreDecode, EmptyBlockAndTrailingOperand) {
  Block empty({});
  VMBuffer e = empty.Buffer(0);
  ASSERT_TRUE(e.convertBuffer());
  EXPECT_EQ(e.count, 0);
  EXPECT_EQ(e.pOffsetMap[0], 0);  // the one spare entry

  // PushImm, then a double push whose 8 operand bytes end the block: two instructions.
  Block b(Assembler().PushImm(1).PushDouble(2.5).Words());
  VMBuffer t = b.Buffer(16);
  ASSERT_TRUE(t.convertBuffer());
  EXPECT_EQ(t.count, 2);
  EXPECT_EQ(t.pOffsetMap[0], 0);
  EXPECT_EQ(t.pOffsetMap[1], 1);
  EXPECT_EQ(t.pOffsetMap[2], -1);
  EXPECT_EQ(t.pOffsetMap[3], -1);
}

TEST(PreDecode, BlocksOverOneCodeShareTablesAndTheOwnerFreesThem) {
  Block b(Assembler().PushImm(1).PopNull(kInt).Words());
  {
    VMBuffer owner = b.Buffer(8);
    VMBuffer sharer = b.Buffer(8);
    ASSERT_TRUE(owner.convertBuffer());
    ASSERT_TRUE(sharer.convertBuffer());
    EXPECT_EQ(owner.pHandlers, sharer.pHandlers);
    EXPECT_EQ(owner.pOffsetMap, sharer.pOffsetMap);
    sharer.freeBuffer();
    EXPECT_NE(g_VMBufferMap.Find(reinterpret_cast<const unsigned char*>(b.words.data())), nullptr);
  }
  // The owner removed its entry: a block made later over the same address decodes afresh.
  EXPECT_EQ(g_VMBufferMap.Find(reinterpret_cast<const unsigned char*>(b.words.data())), nullptr);
  VMBuffer later = b.Buffer(8);
  ASSERT_TRUE(later.convertBuffer());
  EXPECT_EQ(later.pHandlers[1], DoPopNull);
}

// Each fused run gets its operands decoded beside its first instruction: the reads' kinds and ids
// in order, the operation, and the store or the branch; blocks over the same code share them.
TEST(PreDecode, FusedRunsRecordTheirOperands) {
  constexpr int kX = 100001, kArg = 70000;
  Assembler a;
  auto local = [&a](int id) -> Assembler& { return a.Raw(Word(kPushLocal, kVar, 0, 0) | kOperand).Raw(static_cast<uint32_t>(id)); };
  // while (local1 < local3) { self.x = self.x - argument(kArg + 1); local1 = local1 + local4 }: the
  // body's run stays a plain arithmetic run, which the loop's end goes round with.
  a.Label("top");
  local(1);
  local(3).Raw(Word(kSet, kVar, kVar, 1 << 8)).Jump(kBranchFalse, "end");
  a.PushVar(Scope_Self, kX).PushVar(Scope_Argument, kArg + 1).Raw(Word(kSub, kVar, kVar, 0)).PopVar(Scope_Self, kX);
  local(1);
  local(4).Raw(Word(kAdd, kVar, kVar, 0)).PopVar(Scope_Local, 1).Jump(kBranch, "top").Label("end");
  // while (argument(kArg) >= local2) {}  then  return argument(kArg) * local2
  a.Label("again").PushVar(Scope_Argument, kArg);
  local(2).Raw(Word(kSet, kVar, kVar, 5 << 8)).Jump(kBranchTrue, "again");
  a.PushVar(Scope_Argument, kArg);
  local(2).Raw(Word(kMul, kVar, kVar, 0)).Ret();
  // self.x = self.x + self.y, in no loop's body: an update of self's variable in place.
  a.PushVar(Scope_Self, kX).PushVar(Scope_Self, kX + 1).Raw(Word(kAdd, kVar, kVar, 0)).PopVar(Scope_Self, kX);
  Block b(a.Words());
  const int size = static_cast<int>(b.words.size() * 4);
  VMBuffer owner = b.Buffer(size);
  ASSERT_TRUE(owner.convertBuffer());
  ASSERT_NE(owner.pGroups, nullptr);
  struct Expected {
    int index;
    uint8_t inlineCase;
    uint8_t leftKind, rightKind;
    int32_t leftId, rightId;
    uint8_t operation, end;
    int32_t storeId;
  } expected[] = {
      {0, kInlineGroupCompare, kGroupReadLocal, kGroupReadLocal, 1, 3, 1, 0, 0},
      {4, kInlineGroupArithmetic, kGroupReadSelf, kGroupReadArgument, kX, kArg + 1, kSub, kGroupStoreSelf, kX},
      {8, kInlineGroupLoop, kGroupReadLocal, kGroupReadLocal, 1, 4, kAdd, kGroupStoreLocal, 1},
      {13, kInlineGroupCompare, kGroupReadArgument, kGroupReadLocal, kArg, 2, 5, 1, 0},
      {17, kInlineGroupReturn, kGroupReadArgument, kGroupReadLocal, kArg, 2, kMul, 0, 0},
      {21, kInlineGroupSelfUpdate, kGroupReadSelf, kGroupReadSelf, kX, kX + 1, kAdd, kGroupStoreSelf, kX},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.index);
    ASSERT_EQ(owner.pInline[e.index], e.inlineCase);
    const VMGroupRecord& r = owner.pGroups[e.index];
    EXPECT_EQ(r.leftKind, e.leftKind);
    EXPECT_EQ(r.rightKind, e.rightKind);
    EXPECT_EQ(r.leftId, e.leftId);
    EXPECT_EQ(r.rightId, e.rightId);
    EXPECT_EQ(r.operation, e.operation);
    EXPECT_EQ(r.end, e.end);
    EXPECT_EQ(r.storeId, e.storeId);
  }
  VMBuffer sharer = b.Buffer(size);
  ASSERT_TRUE(sharer.convertBuffer());
  EXPECT_EQ(sharer.pGroups, owner.pGroups);
  // A block without runs gets no records.
  Block plain(Assembler().PushImm(1).PopNull(kInt).Words());
  VMBuffer none = plain.Buffer(8);
  ASSERT_TRUE(none.convertBuffer());
  EXPECT_EQ(none.pGroups, nullptr);
}

TEST(PreDecode, MalformedBlocksAreRefused) {
  const uint32_t pushDouble = Word(kPush, kDouble, 0, 0) | kOperand;
  struct Case {
    std::vector<uint32_t> words;
    int size;
  } cases[] = {
      {{Word(kBranch, 0, 0, 0) | 2u, pushDouble, 0, 0}, 16},  // into the double's operand
      {{Word(kBranch, 0, 0, 0) | 0x7FFFFEu}, 4},              // before the block
      {{Word(kBranch, 0, 0, 0) | 2u}, 4},                     // past its end
      {{Word(kPush, kInt, 0, 0) | kOperand, 7}, 4},           // operand cut off by the size
      {{Word(kPush, kInt, 0, 0)}, 4},                         // constant push without its operand
  };
  for (Case& c : cases) {
    Block b(c.words);
    VMBuffer buffer = b.Buffer(c.size);
    EXPECT_FALSE(buffer.convertBuffer()) << std::hex << c.words[0];
    EXPECT_EQ(buffer.pHandlers, nullptr);
  }
}

}  // namespace
