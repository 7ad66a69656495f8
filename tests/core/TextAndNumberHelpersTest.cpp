// Integer text, case mapping, bit helpers, float wrapping, the owned-text table and the text builder.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Environment.h"
#include "core/MemoryManager.h"
#include "core/NumberMath.h"
#include "core/NumberText.h"
#include "core/QZStrBuilderQZ.h"
#include "core/TextEdit.h"
#include "core/TextTable.h"

namespace {

// _itoa returns its buffer, writes an empty string for any radix outside 2 to 36, and puts a minus
// sign before negative values in any radix, INT_MIN included; the '#' prefill exposes a missing
// terminator.
TEST(TextAndNumberHelpersTest, IntegerToTextInAnyRadix) {
  struct Case {
    int value;
    int radix;
    const char* text;
  };
  const Case cases[] = {
      {-255, 16, "-ff"}, {255, 16, "ff"}, {0, 10, "0"},     {7, 1, ""},          {7, 37, ""},
      {35, 36, "z"},     {5, 2, "101"},   {-8, 8, "-10"}, {INT_MIN, 10, "-2147483648"}, {INT_MAX, 36, "zik0zj"},
  };
  for (const Case& c : cases) {
    char buf[40];
    memset(buf, '#', sizeof buf);
    EXPECT_EQ(_itoa(c.value, buf, c.radix), buf);
    EXPECT_STREQ(buf, c.text) << c.value << " radix " << c.radix;
  }
}

// Each call edits the same buffer in place: only ASCII letters change case, the UTF-8 bytes stay
// as they were, and RemoveQuotes turns each double quote into a space.
TEST(TextAndNumberHelpersTest, CaseMappingLeavesHighBytesAlone) {
  char text[] = "Hello \xC3\x89t\xC3\xA9 \"Q\"";
  EXPECT_STREQ(strupr(text), "HELLO \xC3\x89T\xC3\xA9 \"Q\"");
  EXPECT_STREQ(strlwr(text), "hello \xC3\x89t\xC3\xA9 \"q\"");
  EXPECT_STREQ(RemoveQuotes(text), "hello \xC3\x89t\xC3\xA9  q ");
  EXPECT_FALSE(IsBigEndian());
}

// NextPowerOfTwo rounds up (65 gives 128), keeps 0 as 0, and gives 0 for anything above 2^31;
// FastLog2 rounds down (65 gives 6) and maps 0 to 0.
TEST(TextAndNumberHelpersTest, PowersOfTwoAndLogarithms) {
  struct Case {
    unsigned v, next, log;
  };
  const Case cases[] = {
      {0, 0, 0},   {1, 1, 0},   {2, 2, 1},      {5, 8, 2},           {64, 64, 6},
      {65, 128, 6}, {0x80000000u, 0x80000000u, 31}, {0x80000001u, 0, 31}, {0xFFFFFFFFu, 0, 31},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NextPowerOfTwo(c.v), c.next) << c.v;
    EXPECT_EQ(FastLog2(c.v), c.log) << c.v;
  }
  for (unsigned bit = 0; bit < 32; ++bit) EXPECT_EQ(FastLog2(1u << bit), bit);
}

// fwrap maps a value into [0, m), so -1 wraps to 359 and 725 to 5, while a zero or negative m
// returns the value unchanged.
TEST(TextAndNumberHelpersTest, FloatWrap) {
  EXPECT_FLOAT_EQ(fwrap(-1, 360), 359);
  EXPECT_FLOAT_EQ(fwrap(725, 360), 5);
  EXPECT_FLOAT_EQ(fwrap(5, 0), 5);
  EXPECT_FLOAT_EQ(fwrap(5, -2), 5);
  EXPECT_FLOAT_EQ(fwrap(-720, 360), 0);
}

TEST(TextAndNumberHelpersTest, EnvironmentVariables) {
  MemoryManager::Init();
  setenv("QZ_SUPPORT_TEST", "value 1", 1);
  // The returned copy belongs to the caller and goes back through MemoryManager::Free; an unset
  // variable gives null.
  char* v = EnvironmentGetVariable("QZ_SUPPORT_TEST");
  EXPECT_STREQ(v, "value 1");
  MemoryManager::Free(v);
  unsetenv("QZ_SUPPORT_TEST");
  EXPECT_EQ(EnvironmentGetVariable("QZ_SUPPORT_TEST"), nullptr);
}

// setLength pads new entries with null and keeps existing ones; shrinking to zero frees the array
// and releases the tracked block, so the standard count drops by exactly one while the literal is
// left alone.
TEST(TextAndNumberHelpersTest, OwnedTextTableFreesOnlyItsOwnTexts) {
  MemoryManager::Init();
  static const char kLiteral[] = "in the data file";
  cARRAY_MEMORY<char const*> table;
  table.setLength(3);
  ASSERT_EQ(table.m_Length, 3);
  EXPECT_EQ(table.m_pItems[2], nullptr);
  // A tracked block (owned), a literal (not the manager's): only the first is freed.
  char* owned = static_cast<char*>(MemoryManager::Alloc(600, __FILE__, __LINE__, true));
  table.m_pItems[0] = owned;
  table.m_pItems[1] = kLiteral;
  table.setLength(5);
  EXPECT_EQ(table.m_pItems[0], owned);
  EXPECT_EQ(table.m_pItems[4], nullptr);
  // Read right around the call: the test framework allocates too.
  int32_t count = MemoryManager::m_StandardCount;
  table.setLength(0);
  int32_t countAfter = MemoryManager::m_StandardCount;
  EXPECT_EQ(table.m_Length, 0);
  EXPECT_EQ(table.m_pItems, nullptr);
  EXPECT_EQ(countAfter, count - 1);
}

// The builder starts out empty and grows on demand; filling the free room exactly and then
// appending 10000 more characters must keep every character and leave room for the terminator.
TEST(TextAndNumberHelpersTest, BuilderGrowsAndKeepsEveryCharacter) {
  QZStrBuilderQZ b;
  EXPECT_STREQ(b.c_str(), "");
  b.AddFormat("%s", "abc");
  EXPECT_STREQ(b.m_pData, "abc");
  // Fill the free room exactly: the text must not be cut by the terminating zero.
  int room = b.m_Capacity - b.m_Length - 1;
  std::string fill(static_cast<size_t>(room), 'f');
  b.AddFormat("%s", fill.c_str());
  EXPECT_EQ(std::string(b.m_pData), "abc" + fill);
  EXPECT_EQ(b.m_Length, 3 + room);
  std::string big(10000, 'g');
  b.AddFormat("%d-%s", 42, big.c_str());
  EXPECT_EQ(std::string(b.m_pData), "abc" + fill + "42-" + big);
  EXPECT_LT(b.m_Length, b.m_Capacity);
}

}  // namespace
