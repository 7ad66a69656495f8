// Pre-decoding: the handler chosen per instruction (fast paths included), the offset map, tables
// shared by blocks over the same code, and the refusal of malformed blocks.
#include <gtest/gtest.h>

#include "support/ByteCodeAssembler.h"
#include "run/VMBuffer.h"
#include "vm/VM.h"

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
