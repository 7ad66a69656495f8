// The typed argument readers: accepted kinds and conversions, digit-led strings through ToNumber,
// and the messages that name the running built-in, the argument and its kind.
#include <cmath>

#include "core/Function.h"
#include "core/CallsTestUtil.h"

namespace {

using ArgumentReader = CallsTest;

// The fixture registers one built-in named "abs" and makes it the running one through g_pFunction,
// which is why every expected message below starts with "abs".
class ArgumentReaderNamed : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    Function_Add("abs", nullptr, 1, false);
    g_pFunction = &the_functions[0];
  }
};

TEST_F(ArgumentReaderNamed, Int32) {
  RValue s42 = MakeString("42");
  RValue sMinus = MakeString("-42");
  RValue sHex = MakeString("0x1A");
  RValue sMixed = MakeString("12abc");
  // Worked values: "42" gives 42; -3.7 truncates toward zero to -3; 2^32 + 7 as an int64 keeps its
  // low 32 bits, 7; "0x1A" reads as hex 26; "12abc" becomes NaN and then 0.
  RValue args[] = {s42, MakeReal(-3.7), MakeInt64((int64_t{1} << 32) + 7), sHex, sMixed, MakeReal(NAN), sMinus};
  EXPECT_EQ(42, QZGetInt32(args, 0));
  EXPECT_EQ(-3, QZGetInt32(args, 1));
  EXPECT_EQ(7, QZGetInt32(args, 2));
  EXPECT_EQ(26, QZGetInt32(args, 3));
  EXPECT_EQ(0, QZGetInt32(args, 4));  // NaN from ToNumber truncates to 0
  EXPECT_EQ(0, QZGetInt32(args, 5));
  // "-42" is refused as a string because it does not start with a digit; the message counts
  // arguments from 1, so index 6 is "argument 7", and names the kind and the reader.
  EXPECT_EQ("abs argument 7 incorrect type (string) expecting a Number (QZGI32)",
            RAISED_MESSAGE(QZGetInt32(args, 6)));
  // Only the values made by MakeString hold references that need freeing.
  for (RValue* s : {&s42, &sMinus, &sHex, &sMixed}) FREE_RValue(s);
}

TEST_F(ArgumentReaderNamed, OtherNumberReaders) {
  RValue args[] = {MakeReal(-1.0), MakeReal(4294967301.0), MakeReal(2.5), MakeInt32(-5), MakeBool(0.3),
                   MakeReal(0.3), MakeUndefined()};
  // -1.0 read as a uint32 wraps to 2^32 - 1, and 4294967301.0, which is 2^32 + 5, gives 5.
  EXPECT_EQ(4294967295u, QZGetUint32(args, 0));
  EXPECT_EQ(5u, QZGetUint32(args, 1));
  EXPECT_EQ(-1, QZGetInt64(args, 0));
  EXPECT_EQ(2.5, QZGetReal(args, 2));
  EXPECT_EQ(-5.0f, QZGetFloat(args, 3));
  EXPECT_TRUE(QZGetBool(args, 4));   // a bool holding a non-zero double
  EXPECT_FALSE(QZGetBool(args, 5));  // a real at or below 0.5
  EXPECT_FALSE(QZGetBool(args, 6));
  EXPECT_EQ(-1, QZGetPtrOrInt(args, 0));

  // QZGetInt64's message is the only one here without a tag in parentheses, and a real passed to
  // QZGetPtr is named "number".
  struct Case {
    std::string message;
    const char* expected;
  } cases[] = {
      {RAISED_MESSAGE(QZGetUint32(args, 6)), "abs argument 7 incorrect type (undefined) expecting a Number (QZGU32)"},
      {RAISED_MESSAGE(QZGetInt64(args, 6)), "abs argument 7 incorrect type (undefined) expecting a Number"},
      {RAISED_MESSAGE(QZGetReal(args, 6)), "abs argument 7 incorrect type (undefined) expecting a Number (QZGR)"},
      {RAISED_MESSAGE(QZGetFloat(args, 6)), "abs argument 7 incorrect type (undefined) expecting a Number (QZGF)"},
      {RAISED_MESSAGE(QZGetPtr(args, 2)), "abs argument 3 incorrect type (number) expecting a Pointer"},
      {RAISED_MESSAGE(QZGetString(args, 6)), "abs argument 7 incorrect type (undefined) expecting a String (QZGS)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, c.message);
}

TEST_F(ArgumentReaderNamed, StringsAndSuppressedFallbacks) {
  RValue s = MakeString("text");
  RValue args[] = {MakeReal(2.5), MakeReal(3.0), s, MakeInt64(-9), MakeKind(VALUE_UNSET), MakeBool(1.0)};
  // Numbers turn into text differently: 2.5 becomes "2.50", 3.0 becomes "3", the int64 -9 becomes
  // "-9" and the bool 1 becomes "1".
  EXPECT_STREQ("2.50", QZGetString(args, 0));
  EXPECT_STREQ("3", QZGetString(args, 1));
  EXPECT_STREQ("text", QZGetString(args, 2));
  EXPECT_STREQ("-9", QZGetString(args, 3));
  EXPECT_STREQ("1", QZGetString(args, 5));

  // With errors suppressed, each wrong kind yields a fallback (-1, nullptr, 0, "" or false)
  // instead of raising. Code_Error_Occured is still set, and the last message kept is the one from
  // the final call, QZGetBool.
  g_fSuppressErrors = true;
  EXPECT_EQ(-1, QZGetPtrOrInt(args, 2));
  EXPECT_EQ(nullptr, QZGetPtr(args, 0));
  EXPECT_EQ(0, QZGetInt32(args, 4));
  EXPECT_STREQ("", QZGetString(args, 4));
  EXPECT_FALSE(QZGetBool(args, 2));
  EXPECT_TRUE(Code_Error_Occured);
  EXPECT_EQ("abs argument 3 incorrect type (string) expecting a Boolean (QZGB)", std::string(Error_LastMessage()));
  FREE_RValue(&s);
}

}  // namespace
