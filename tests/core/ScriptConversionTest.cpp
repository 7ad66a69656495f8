// The script-object conversions and comparisons: number literals in strings, number text,
// 32-bit wrapping, and the strict, loose and relational comparisons.
#include <cmath>

#include "core/Array.h"
#include "core/ScriptConversion.h"
#include "core/CallsTestUtil.h"

namespace {

using ScriptConversion = CallsTest;

// Wraps the text in a string value, converts it, then frees only the input; the result is returned
// without freeing because every case here expects a number kind.
RValue ToNumber(const char* text, bool wantInt64 = false) {
  RValue s = MakeString(text);
  RValue out = MakeUndefined();
  EXPECT_EQ(0, F_JS_ToNumber(out, s, wantInt64));
  FREE_RValue(&s);
  return out;
}

// Surrounding spaces and an empty or blank text give numbers, while trailing junk, a bare "0x" or
// a bad hex digit gives NaN.
TEST_F(ScriptConversion, ToNumberOfStrings) {
  struct Case {
    const char* text;
    double value;  // NaN: expect NaN
  } cases[] = {
      {" 12 ", 12},       {"", 0},        {"   ", 0},        {"12abc", NAN},     {"0x1A", 26},
      {"0x", NAN},        {"0xg", NAN},   {"-Infinity", -INFINITY}, {"Infinity!", NAN}, {"abc", NAN},
      {"\xC2\xA0 3.5\xE2\x80\xA8", 3.5},  {"+1e3", 1000}, {".5", 0.5},        {"-0x10", -16},
  };
  for (const Case& c : cases) {
    RValue n = ToNumber(c.text);
    EXPECT_EQ(VALUE_REAL, n.kind) << c.text;
    if (std::isnan(c.value))
      EXPECT_TRUE(std::isnan(n.val)) << c.text;
    else
      EXPECT_EQ(c.value, n.val) << c.text;
  }
  // A hex literal above 32 bits comes back as an int64 value holding 4294967296 rather than a
  // real.
  RValue big = ToNumber("0x100000000");
  EXPECT_EQ(VALUE_INT64, big.kind);
  EXPECT_EQ(4294967296, big.v64);
  // With wantInt64 set, even a small hex literal such as 0x10 is returned as int64 16.
  RValue wide = ToNumber("0x10", true);
  EXPECT_EQ(VALUE_INT64, wide.kind);
  EXPECT_EQ(16, wide.v64);

  // The output starts at 5, so reading 0 afterwards shows the conversion overwrote it for both
  // undefined and null.
  RValue out = MakeReal(5);
  ASSERT_EQ(0, F_JS_ToNumber(out, MakeUndefined()));
  EXPECT_EQ(0.0, out.val);
  ASSERT_EQ(0, F_JS_ToNumber(out, MakeKind(VALUE_NULL)));
  EXPECT_EQ(0.0, out.val);
}

// A result with no text reads as an empty string, and the result is freed before returning, so
// callers get a plain copy.
std::string ToStringText(const RValue& v) {
  RValue out = MakeUndefined();
  EXPECT_EQ(0, F_JS_ToString(out, v));
  std::string text = RValue_GetText(&out) ? RValue_GetText(&out) : "";
  FREE_RValue(&out);
  return text;
}

// Negative zero prints as "0", and an array-kind value with no payload prints as "[[unknown]]".
TEST_F(ScriptConversion, ToStringOfKinds) {
  EXPECT_EQ("0", ToStringText(MakeReal(0.0)));
  EXPECT_EQ("0", ToStringText(MakeReal(-0.0)));
  EXPECT_EQ("5", ToStringText(MakeInt32(5)));
  EXPECT_EQ("0.1", ToStringText(MakeReal(0.1)));
  EXPECT_EQ("NaN", ToStringText(MakeReal(NAN)));
  EXPECT_EQ("-Infinity", ToStringText(MakeReal(-INFINITY)));
  EXPECT_EQ("true", ToStringText(MakeBool(1)));
  EXPECT_EQ("undefined", ToStringText(MakeUndefined()));
  EXPECT_EQ("null", ToStringText(MakeKind(VALUE_NULL)));
  EXPECT_EQ("[[unknown]]", ToStringText(MakeKind(VALUE_ARRAY)));
}

// Each input goes through both conversions: 2147483648 wraps to -2147483648 as int32 but stays as
// uint32, and -1.5 truncates to -1, which as uint32 is 4294967295; NaN and infinity give 0.
TEST_F(ScriptConversion, ToInt32AndToUint32Wrap) {
  struct Case {
    double in;
    double int32;
    double uint32;
  } cases[] = {{2147483648.0, -2147483648.0, 2147483648.0}, {4294967295.0, -1, 4294967295.0},
               {-1.5, -1, 4294967295.0}, {NAN, 0, 0}, {INFINITY, 0, 0}, {1e19, 0, 0}};
  for (const Case& c : cases) {
    RValue out = MakeUndefined();
    ASSERT_EQ(0, F_JS_ToInt32(out, MakeReal(c.in)));
    EXPECT_EQ(c.int32, out.val) << c.in;
    ASSERT_EQ(0, F_JS_ToUint32(out, MakeReal(c.in)));
    EXPECT_EQ(c.uint32, out.val) << c.in;
  }
}

// The empty string is false but the text "0" is true; a pointer kind is refused with a message
// naming kind 3.
TEST_F(ScriptConversion, ToBoolean) {
  RValue empty = MakeString("");
  RValue text = MakeString("0");
  EXPECT_FALSE(JS_ToBoolean(MakeReal(NAN)));
  EXPECT_TRUE(JS_ToBoolean(MakeInt64(-1)));
  EXPECT_FALSE(JS_ToBoolean(empty));
  EXPECT_TRUE(JS_ToBoolean(text));
  EXPECT_FALSE(JS_ToBoolean(MakeKind(VALUE_NULL)));
  EXPECT_EQ("unhandled type (3) for JS_ToBoolean", RAISED_MESSAGE(JS_ToBoolean(MakeKind(VALUE_PTR))));
  FREE_RValue(&empty);
  FREE_RValue(&text);
}

// Strict comparison treats int32 1, real 1 and bool 1 as equal in either order, but never a string
// and a number; two array-kind values with no payload are unequal.
TEST_F(ScriptConversion, Equality) {
  RValue five = MakeString("5");
  EXPECT_TRUE(JS_Global_abstractStrictEqualityComparison(MakeInt32(1), MakeReal(1)));
  EXPECT_TRUE(JS_Global_abstractStrictEqualityComparison(MakeReal(1), MakeInt32(1)));
  EXPECT_TRUE(JS_Global_abstractStrictEqualityComparison(MakeBool(1), MakeReal(1)));
  EXPECT_FALSE(JS_Global_abstractStrictEqualityComparison(five, MakeReal(5)));
  EXPECT_FALSE(JS_Global_abstractStrictEqualityComparison(MakeKind(VALUE_ARRAY), MakeKind(VALUE_ARRAY)));

  // The loose comparison writes 1.0 or 0.0 into out: NaN is unequal to itself, null equals
  // undefined, "5" equals 5, but true becomes 1 and so differs from "5".
  RValue out = MakeUndefined();
  ASSERT_EQ(0, JS_Global_abstractEqualityComparison(out, MakeReal(NAN), MakeReal(NAN)));
  EXPECT_EQ(0.0, out.val);
  ASSERT_EQ(0, JS_Global_abstractEqualityComparison(out, MakeKind(VALUE_NULL), MakeUndefined()));
  EXPECT_EQ(1.0, out.val);
  ASSERT_EQ(0, JS_Global_abstractEqualityComparison(out, five, MakeReal(5)));
  EXPECT_EQ(1.0, out.val);
  ASSERT_EQ(0, JS_Global_abstractEqualityComparison(out, MakeBool(1), five));  // 1 == "5"
  EXPECT_EQ(0.0, out.val);
  ASSERT_EQ(0, JS_Global_abstractEqualityComparison(out, MakeUndefined(), MakeReal(0)));
  EXPECT_EQ(0.0, out.val);
  FREE_RValue(&five);
}

TEST_F(ScriptConversion, Relational) {
  RValue abc = MakeString("abc"), abd = MakeString("abd"), ab = MakeString("ab");
  // Every call passes true as the last argument and returns the raw result value, so both its kind
  // and its number can be checked.
  auto less = [](const RValue& x, const RValue& y) {
    RValue out = MakeUndefined();
    EXPECT_EQ(0, JS_Global_abstractRelationalComparison(out, x, y, true));
    return out;
  };
  // Strings compare by characters, so a prefix like "ab" is less than "abc".
  EXPECT_EQ(1.0, less(abc, abd).val);
  EXPECT_EQ(1.0, less(ab, abc).val);
  EXPECT_EQ(0.0, less(abc, ab).val);
  // NaN on either side gives an undefined-kind result instead of 0.0.
  EXPECT_EQ(VALUE_UNDEFINED, less(MakeReal(NAN), MakeReal(1)).kind);
  // undefined compares as NaN on either side (null as 0).
  EXPECT_EQ(VALUE_UNDEFINED, less(MakeUndefined(), MakeReal(1)).kind);
  EXPECT_EQ(VALUE_UNDEFINED, less(MakeReal(-1), MakeUndefined()).kind);
  EXPECT_EQ(1.0, less(MakeKind(VALUE_NULL), MakeReal(1)).val);
  EXPECT_EQ(1.0, less(MakeInt32(1), MakeReal(2)).val);
  // Infinity is not less than itself, and a false answer is still a real-kind 0.
  EXPECT_EQ(0.0, less(MakeReal(INFINITY), MakeReal(INFINITY)).val);
  EXPECT_EQ(VALUE_REAL, less(MakeReal(3), MakeReal(2)).kind);
  // A pointer operand fails while being turned into a primitive, so the raised message comes from
  // that step.
  RValue out = MakeUndefined();
  EXPECT_EQ("unhandled type for F_JS_ToPrimitive (3)",
            RAISED_MESSAGE(JS_Global_abstractRelationalComparison(out, MakeKind(VALUE_PTR), MakeReal(1), true)));
  for (RValue* s : {&abc, &abd, &ab}) FREE_RValue(s);
}

}  // namespace
