// Value conversions, the text form of values, the number text layout and QZCompareVal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "ValueTestUtil.h"
#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/ObjectProperties.h"
#include "core/NumberText.h"
#include "core/QZRValue.h"
#include "core/ScriptObject.h"

namespace {

// The address of a temporary, valid for the full expression.
const QZRValue* P(const QZRValue& v) { return &v; }

// A value with only its kind tag set, for conversions and text that depend on the kind alone.
QZRValue Kind(uint32_t kind) {
  QZRValue v;
  v.kind = kind;
  return v;
}

// Ptr(nullptr) gives a null pointer that still has the pointer kind.
QZRValue Ptr(void* p) {
  QZRValue v;
  v.ptr = p;
  v.kind = VALUE_PTR;
  return v;
}

// ---- Conversions -------------------------------------------------------------------------

TEST(ValueConversion, NumbersFromEveryKind) {
  // Every conversion here succeeds, so the capture must record no error at the end.
  ErrorCapture errors;
  // Leading spaces are skipped and parsing stops at the first non-number character: "  2.5xyz"
  // gives 2.5.
  EXPECT_EQ(REAL_RValue_Ex(P(QZRValue("  2.5xyz"))), 2.5);
  EXPECT_EQ(REAL_RValue(P(QZRValue::Int64(-3))), -3.0);
  // A real outside the int32 range, and NaN, give INT32_MIN; reals in range truncate toward zero,
  // so -3.9 gives -3.
  EXPECT_EQ(INT32_RValue(P(QZRValue(3e9))), INT32_MIN);
  EXPECT_EQ(INT32_RValue(P(QZRValue(-3.9))), -3);
  EXPECT_EQ(INT32_RValue(P(QZRValue(std::nan("")))), INT32_MIN);
  // An int64 narrows to its low 32 bits: 0x100000005 keeps 5.
  EXPECT_EQ(INT32_RValue(P(QZRValue::Int64(0x100000005LL))), 5);
  EXPECT_EQ(INT32_RValue(P(QZRValue("42abc"))), 42);
  EXPECT_EQ(INT32_RValue(P(QZRValue("4294967301"))), 5);  // low 32 bits of the parsed number
  // A real outside the int64 range gives INT64_MIN.
  EXPECT_EQ(INT64_RValue(P(QZRValue(1e300))), INT64_MIN);
  EXPECT_EQ(INT64_RValue(P(QZRValue::Int32(-7))), -7);
  EXPECT_EQ(INT64_RValue(P(QZRValue("-9000000000"))), -9000000000LL);
  // A real is true only above 0.5, so 0.5 itself is false. An int32 of -1 and undefined are false
  // too.
  EXPECT_FALSE(BOOL_RValue(P(QZRValue(0.5))));
  EXPECT_TRUE(BOOL_RValue(P(QZRValue(0.5000001))));
  // Strings accept true and false in any case, or else a number: "0.7" is true.
  EXPECT_TRUE(BOOL_RValue(P(QZRValue("TRUE"))));
  EXPECT_FALSE(BOOL_RValue(P(QZRValue("false"))));
  EXPECT_TRUE(BOOL_RValue(P(QZRValue("0.7"))));
  EXPECT_FALSE(BOOL_RValue(P(QZRValue::Int32(-1))));
  EXPECT_FALSE(BOOL_RValue(P(Kind(VALUE_UNDEFINED))));
  // A string converts to a pointer as hexadecimal, "ff" giving 255; an int32 keeps its sign.
  EXPECT_EQ(PTR_RValue(P(QZRValue("ff"))), 255);
  EXPECT_EQ(PTR_RValue(P(QZRValue::Int32(-2))), -2);
  // A real hashes to its truncated value (7.9 gives 7) and undefined hashes to 1; the string hash
  // is only checked against a fixed result.
  EXPECT_EQ(HASH_RValue(P(QZRValue("abc"))), 0xCADBBE3Du);
  EXPECT_EQ(HASH_RValue(P(QZRValue(7.9))), 7u);
  EXPECT_EQ(HASH_RValue(P(Kind(VALUE_UNDEFINED))), 1u);
  EXPECT_FALSE(errors.Occurred());
}

// Each failing conversion must raise exactly the listed message and still return 0. Errors are
// suppressed, so the call returns instead of stopping.
TEST(ValueConversion, FailuresReportAndGiveTheFallback) {
  struct Case {
    const char* what;
    QZRValue value;
    int conversion;  // 0 real, 1 int32, 2 int64, 3 bool, 4 ptr
    const char* message;
  };
  const Case cases[] = {
      {"real of abc", QZRValue("abc"), 0, "unable to convert string \"abc\" to number"},
      {"real of array", Kind(VALUE_ARRAY), 0, "REAL argument incorrect type array"},
      {"real of undefined", Kind(VALUE_UNDEFINED), 0, "REAL argument incorrect type undefined"},
      {"real of unset", Kind(VALUE_UNSET), 0, "REAL argument is unset"},
      {"real of ptr", Ptr(nullptr), 0, "REAL argument incorrect type ptr"},
      {"int32 of x", QZRValue("x"), 1, "unable to convert string \"x\" to integer"},
      {"int32 of undefined", Kind(VALUE_UNDEFINED), 1, "I32 argument is undefined"},
      {"int32 of array", Kind(VALUE_ARRAY), 1, "I32 argument is array"},
      {"int32 of null", Kind(VALUE_NULL), 1, "I32 argument incorrect type 12"},
      {"int64 of x", QZRValue("x"), 2, "unable to convert string \"x\" to int64"},
      {"int64 of array", Kind(VALUE_ARRAY), 2, "INT64 argument is array"},
      {"int64 of unset", Kind(VALUE_UNSET), 2, "I64 argument is unset"},
      {"bool of maybe", QZRValue("maybe"), 3, "unable to convert string \"maybe\" to bool"},
      {"bool of unset", Kind(VALUE_UNSET), 3, "bool argument is unset"},
      {"bool of vec3", Kind(VALUE_VEC3), 3, "bool argument incorrect type 4"},
      {"ptr of undefined", Kind(VALUE_UNDEFINED), 4, "PTR argument is undefined"},
      {"ptr of iterator", Kind(VALUE_ITERATOR), 4, "PTR argument incorrect type 14"},
  };
  ErrorCapture errors;
  for (const Case& c : cases) {
    // Clearing the flag makes Message report only this case's error.
    errors.Reset();
    // result starts at 1, so an unknown conversion code would fail the check for 0.
    double result = 1;
    switch (c.conversion) {
      case 0: result = REAL_RValue_Ex(&c.value); break;
      case 1: result = INT32_RValue(&c.value); break;
      case 2: result = static_cast<double>(INT64_RValue(&c.value)); break;
      case 3: result = BOOL_RValue(&c.value) ? 1 : 0; break;
      case 4: result = static_cast<double>(PTR_RValue(&c.value)); break;
    }
    EXPECT_EQ(errors.Message(), c.message) << c.what;
    EXPECT_EQ(result, 0.0) << c.what;
  }
}

// A native method that always returns 5.75; installed as valueOf, it makes the object readable as
// a number.
void ValueOfHandler(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result.val = 5.75;
  result.kind = VALUE_REAL;
}

TEST(ValueConversion, ObjectsConvertThroughValueOf) {
  QZRValue obj;
  QZSetInstance(&obj);
  JS_GenericObjectConstructor(obj, nullptr, nullptr, 0, nullptr);
  obj.pObj->Add("valueOf", JS_SetupFunction(ValueOfHandler, 0, false), 7);
  // The real conversion keeps 5.75, while both integer conversions truncate it to 5.
  EXPECT_EQ(REAL_RValue_Ex(&obj), 5.75);
  EXPECT_EQ(INT32_RValue(&obj), 5);
  EXPECT_EQ(INT64_RValue(&obj), 5);
}

// tryParseDouble accepts leading spaces, trailing junk, a 0x prefix and signed infinity. Empty,
// blank and null text fail, and tryParseBool rejects words other than true and false.
TEST(ValueConversion, StringParsing) {
  double d = 0;
  EXPECT_TRUE(tryParseDouble(" 12abc", d));
  EXPECT_EQ(d, 12.0);
  EXPECT_TRUE(tryParseDouble("0x10", d));
  EXPECT_EQ(d, 16.0);
  EXPECT_TRUE(tryParseDouble("-inf", d));
  EXPECT_TRUE(std::isinf(d) && d < 0);
  EXPECT_FALSE(tryParseDouble("", d));
  EXPECT_FALSE(tryParseDouble("  ", d));
  EXPECT_FALSE(tryParseDouble(nullptr, d));
  bool b = false;
  EXPECT_TRUE(tryParseBool("True", b));
  EXPECT_TRUE(b);
  EXPECT_FALSE(tryParseBool("yes", b));

  // The report flag decides only whether a failure raises an error; failed is set either way.
  bool failed = false;
  ErrorCapture errors;
  ConvertStringToDouble("x1", false, &failed);
  EXPECT_TRUE(failed);
  EXPECT_FALSE(errors.Occurred());  // not reported when report is false
  failed = false;
  ConvertStringToInt64("x1", true, &failed);
  EXPECT_TRUE(failed);
  EXPECT_EQ(errors.Message(), "unable to convert string \"x1\" to int64");
}

// ---- Text form ---------------------------------------------------------------------------

TEST(ValueText, PrintsEveryKind) {
  // 2.0 and 1e15 print with no fraction, while other reals get two decimals: -0.001 gives "-0.00",
  // but -0.0 gives "0", and 1e30 shows every integer digit plus ".00". Bools print as 1 and 0,
  // undefined and a null pointer as words, and null and vec3 as empty text.
  struct Case {
    QZRValue value;
    const char* text;
  };
  const Case cases[] = {
      {QZRValue(2.0), "2"},
      {QZRValue(2.5), "2.50"},
      {QZRValue(-0.001), "-0.00"},
      {QZRValue(-0.0), "0"},
      {QZRValue(3.14159), "3.14"},
      {QZRValue(0.1), "0.10"},
      {QZRValue(0.125), "0.12"},  // exact binary value, rounded half to even as printf does
      {QZRValue(1e15), "1000000000000000"},
      {QZRValue(1e30), "1000000000000000019884624838656.00"},
      {QZRValue(std::nan("")), "NaN"},
      {QZRValue(std::numeric_limits<double>::infinity()), "inf"},
      {QZRValue(-std::numeric_limits<double>::infinity()), "-inf"},
      {QZRValue::Bool(true), "1"},
      {QZRValue::Bool(false), "0"},
      {QZRValue::Int32(-17), "-17"},
      {QZRValue::Int64(INT64_MIN), "-9223372036854775808"},
      {QZRValue("text"), "text"},
      {Kind(VALUE_UNDEFINED), "undefined"},
      {Ptr(nullptr), "null"},
      {Kind(VALUE_NULL), ""},
      {Kind(VALUE_VEC3), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ValueText(c.value), c.text) << c.text;

  // An unset value prints as empty text and raises a report.
  ErrorCapture errors;
  EXPECT_EQ(ValueText(Kind(VALUE_UNSET)), "");
  EXPECT_EQ(errors.Message(), "STRING argument is unset");
}

// Trace: 2 used plus 6 new plus 2 is 10, which beats twice 4, so the buffer grows to 10. It may
// move, so pos is checked against the new buf.
TEST(ValueText, AppendsToAGrowingBuffer) {
  int capacity = 4;
  char* buf = static_cast<char*>(MemoryManager::Alloc(4, __FILE__, __LINE__, false));
  memcpy(buf, "ab", 3);
  char* pos = buf + 2;
  STRING_RValue(&pos, &buf, &capacity, P(QZRValue("cdefgh")));
  EXPECT_STREQ(buf, "abcdefgh");
  EXPECT_EQ(pos, buf + 8);
  EXPECT_EQ(capacity, 10);  // the larger of twice 4 and used + length + 2
  MemoryManager::Free(buf);
}

// Appends each element in order; an empty list gives an empty array.
QZRValue MakeArray(std::initializer_list<const QZRValue*> elements) {
  QZRValue v;
  v.pRefArray = ARRAY_RefAlloc();
  v.kind = VALUE_ARRAY;
  for (const QZRValue* e : elements) AddRValueToArray(v.pRefArray, e);
  return v;
}

// Arrays print as "[ " and " ]" around elements joined by commas. String elements are quoted and
// nested arrays print in place. The quote counter and the string-count stack pointer must be back
// at 0 after each print.
TEST(ValueText, ArraysNestQuoteAndStopAtRecursion) {
  QZRValue inner = MakeArray({P(QZRValue(2.0))});
  QZRValue a("a");
  QZRValue one(1.0);
  QZRValue outer = MakeArray({&one, &a, &inner});
  EXPECT_EQ(ValueText(outer), "[ 1,\"a\",[ 2 ] ]");
  EXPECT_EQ(ValueText(MakeArray({})), "[  ]");
  EXPECT_EQ(g_incQuotesSTRING_RValue, 0);
  EXPECT_EQ(g_stringCountStackPointer, 0);

  // An array that holds itself prints its elements once and a warning in place of itself.
  QZRValue self = MakeArray({&one});
  // The array now holds itself as its second element.
  AddRValueToArray(self.pRefArray, &self);
  EXPECT_EQ(ValueText(self), "[ 1,\"Warning: recursive array found\" ]");
  // The same array twice side by side is not a recursion.
  QZRValue twice = MakeArray({&inner, &inner});
  // Only an array inside its own print counts as recursion, so inner prints fully both times.
  EXPECT_EQ(ValueText(twice), "[ [ 2 ],[ 2 ] ]");
}

// An error raised for the unset element must still leave the shared print state at 0. Otherwise
// the next array print would quote wrongly; the catch swallows whatever the error throws.
TEST(ValueText, ErrorInsideAnArrayLeavesNoStaleState) {
  QZRValue unset = Kind(VALUE_UNSET);
  QZRValue arr = MakeArray({&unset});
  try {
    ValueText(arr);
  } catch (...) {
  }
  EXPECT_EQ(g_stringCountStackPointer, 0);
  EXPECT_EQ(g_incQuotesSTRING_RValue, 0);
  EXPECT_EQ(ValueText(MakeArray({P(QZRValue("s"))})), "[ \"s\" ]");
}

// Native method that sets its result to the string "custom".
void ToStringHandler(RValue& result, CInstance*, CInstance*, int, RValue*) { QZCreateString(&result, "custom"); }

// A struct prints through its toString method.
TEST(ValueText, StructsUseTheirToString) {
  QZRValue plain;
  QZSetInstance(&plain);
  JS_GenericObjectConstructor(plain, nullptr, nullptr, 0, nullptr);
  QZRValue withToString;
  QZSetInstance(&withToString);
  JS_GenericObjectConstructor(withToString, nullptr, nullptr, 0, nullptr);
  withToString.pObj->Add("toString", JS_SetupFunction(ToStringHandler, 0, false), 7);

  EXPECT_EQ(ValueText(withToString), "custom");
  QZRValue holder = MakeArray({&withToString});
  // The method's own text is not quoted: it is not a string element of the array.
  EXPECT_EQ(ValueText(holder), "[ custom ]");
  EXPECT_EQ(ValueText(Kind(VALUE_OBJECT)), "null");  // an object value with no object
}

// ---- Number text layout ------------------------------------------------------------------

TEST(NumberText, LaysOutShortestDigits) {
  // Shortest round-trip digits are written in plain decimal from 1e-6 up to but not including
  // 1e21, and in exponent form outside that range (1e21, 1e-7, 2.5e-7). Exponents carry a sign and
  // no leading zeros. 1.2345678901234568e20 keeps 17 significant digits and pads with zeros.
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {1e21, "1e+21"},
      {1e-7, "1e-7"},
      {0.000001, "0.000001"},
      {1.2345678901234568e20, "123456789012345680000"},
      {1e20, "100000000000000000000"},
      {123.45, "123.45"},
      {0.25, "0.25"},
      {1.5e25, "1.5e+25"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {-1.25e-6, "-0.00000125"},
      {2.5e-7, "2.5e-7"},
  };
  char buf[64];
  for (const Case& c : cases) {
    // A null return means the buffer was too small; 64 bytes fit every case.
    ASSERT_NE(g_dfmt(buf, &c.value, 0, sizeof buf), nullptr) << c.text;
    EXPECT_STREQ(buf, c.text);
  }
  double d = 0.0;
  ASSERT_NE(g_dfmt(buf, &d, 0, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "0");
}

// Arguments are the digit range, the decimal point position (3 puts it after "123"), the sign and
// the buffer size. Five digits need 11 bytes, so 10 is refused, and the return points at the
// terminator.
TEST(NumberText, RefusesTooSmallBuffers) {
  char buf[32];
  const char digits[] = "12345";
  // n + 6 bytes are required up front.
  EXPECT_EQ(g__fmt_D2A(buf, digits, digits + 5, 3, false, 10), nullptr);
  char* end = g__fmt_D2A(buf, digits, digits + 5, 3, false, 11);
  ASSERT_NE(end, nullptr);
  EXPECT_STREQ(buf, "123.45");
  EXPECT_EQ(end, buf + 6);
  // Enough for n + 6 but not for the padding zeros of a large exponent.
  EXPECT_EQ(g__fmt_D2A(buf, digits, digits + 1, 21, false, 8), nullptr);
}

// ---- Comparison --------------------------------------------------------------------------

TEST(ValueCompare, OrdersAndComparesMixedKinds) {
  const double eps = g_KQLMathEpsilon;
  QZRValue arr = MakeArray({});
  QZRValue arr2 = MakeArray({});
  struct Case {
    const char* what;
    QZRValue a;
    QZRValue b;
    bool relational;
    int expected;
  };
  // Reals compare within eps, so 0.1+0.2 equals 0.3 while the larger gap to 1.00002 gives -1. NaN
  // is never equal. A real meets an int32 in single precision, so 16777217 equals 16777216.
  // Strings against numbers are parsed and compared without eps, and against an int32 by their low
  // 32 bits. One array equals itself, but two arrays differ. Undefined against a number gives -2
  // in both orders, and a lower pointer orders after a higher one.
  const Case cases[] = {
      {"0.1+0.2 vs 0.3", QZRValue(0.1 + 0.2), QZRValue(0.3), false, 0},
      {"1 vs 1.00002", QZRValue(1.0), QZRValue(1.00002), false, -1},
      {"NaN vs NaN", QZRValue(std::nan("")), QZRValue(std::nan("")), false, 1},
      {"inf vs inf", QZRValue(INFINITY), QZRValue(INFINITY), false, 0},
      {"bool vs real", QZRValue::Bool(true), QZRValue(1.0), false, 0},
      {"real vs int32 (single precision)", QZRValue(16777217.0), QZRValue::Int32(16777216), false, 0},
      {"int32 vs real", QZRValue::Int32(2), QZRValue(1.5), true, 1},
      {"real vs int64", QZRValue(10.0), QZRValue::Int64(10), false, 0},
      {"string 10 vs real 10", QZRValue("10"), QZRValue(10.0), false, 0},
      {"string 10 vs real 10.000001 (no epsilon)", QZRValue("10"), QZRValue(10.000001), false, -1},
      {"real vs non-numeric string", QZRValue(1.0), QZRValue("x"), false, 1},
      {"string 10 vs int64 10", QZRValue("10"), QZRValue::Int64(10), false, 0},
      {"string vs int32 (low 32 bits)", QZRValue("4294967297"), QZRValue::Int32(1), false, 0},
      {"string vs bool", QZRValue("true"), QZRValue::Bool(true), false, 0},
      {"strings", QZRValue("abc"), QZRValue("abd"), true, -1},
      {"string equal", QZRValue("abc"), QZRValue("abc"), false, 0},
      {"int32 vs int64", QZRValue::Int32(-1), QZRValue::Int64(1), true, -1},
      {"bool vs int32", QZRValue::Bool(true), QZRValue::Int32(1), false, 0},
      {"undefined vs 0", Kind(VALUE_UNDEFINED), QZRValue(0.0), false, -2},
      {"0 vs undefined", QZRValue(0.0), Kind(VALUE_UNDEFINED), true, -2},
      {"undefined vs undefined", Kind(VALUE_UNDEFINED), Kind(VALUE_UNDEFINED), false, 0},
      {"array vs itself", arr, arr, false, 0},
      {"two arrays", arr, arr2, false, 1},
      {"array vs undefined", arr, Kind(VALUE_UNDEFINED), false, 1},
      {"null array vs undefined", Kind(VALUE_ARRAY), Kind(VALUE_UNDEFINED), false, 0},
      {"lower ptr orders after", Ptr(reinterpret_cast<void*>(16)), Ptr(reinterpret_cast<void*>(32)), true, 1},
      {"string vs undefined", QZRValue("a"), Kind(VALUE_UNDEFINED), false, 1},
      {"real vs null", QZRValue(1.0), Kind(VALUE_NULL), false, -1},
      {"null vs real", Kind(VALUE_NULL), QZRValue(1.0), false, 1},
      {"string vs unset (no report)", QZRValue("a"), Kind(VALUE_UNSET), false, 1},
  };
  // None of these cases raises an error, not even a string against unset.
  ErrorCapture errors;
  for (const Case& c : cases) {
    EXPECT_EQ(QZCompareVal(c.a, c.b, eps, c.relational), c.expected) << c.what;
  }
  EXPECT_FALSE(errors.Occurred());

  // A missing text equals only the empty text, on either side.
  QZRValue noText("x");
  // Clearing pRefString gives a string value with no text; the pointer is restored so the value's
  // destructor still finds it.
  RefString* holder = noText.pRefString;
  noText.pRefString = nullptr;
  EXPECT_EQ(QZCompareVal(noText, QZRValue(""), eps, false), 0);
  EXPECT_EQ(QZCompareVal(QZRValue("a"), noText, eps, false), 1);
  EXPECT_EQ(QZCompareVal(noText, QZRValue("a"), eps, false), 1);
  noText.pRefString = holder;
}

// Unset operands are reported and compare as 0. An array or a non-numeric string against a number
// is silently unequal in equality mode, but relational mode also reports it.
TEST(ValueCompare, ReportsWhatCannotBeCompared) {
  ErrorCapture errors;
  EXPECT_EQ(QZCompareVal(QZRValue(1.0), Kind(VALUE_UNSET), g_KQLMathEpsilon, false), 0);
  EXPECT_EQ(errors.Message(), "Cannot compare unset variables");
  errors.Reset();
  EXPECT_EQ(QZCompareVal(Kind(VALUE_UNSET), Kind(VALUE_UNSET), g_KQLMathEpsilon, false), 0);
  EXPECT_EQ(errors.Message(), "Cannot compare unset variables");

  QZRValue arr = MakeArray({});
  errors.Reset();
  EXPECT_EQ(QZCompareVal(arr, QZRValue(1.0), g_KQLMathEpsilon, false), 1);
  EXPECT_FALSE(errors.Occurred());  // equality mode: silently unequal
  EXPECT_EQ(QZCompareVal(arr, QZRValue(1.0), g_KQLMathEpsilon, true), 1);
  EXPECT_EQ(errors.Message(), "Illegal array use");

  errors.Reset();
  EXPECT_EQ(QZCompareVal(QZRValue("x"), QZRValue(1.0), g_KQLMathEpsilon, false), 1);
  EXPECT_FALSE(errors.Occurred());
  EXPECT_EQ(QZCompareVal(QZRValue("x"), QZRValue(1.0), g_KQLMathEpsilon, true), 1);
  EXPECT_EQ(errors.Message(), "unable to convert string \"x\" to float");
}

TEST(ValueCompare, ZeroEpsilonStillKeepsNaNUnequal) {
  // Even with epsilon 0, NaN against a number returns 1.
  EXPECT_EQ(QZCompareVal(QZRValue(std::nan("")), QZRValue(1.0), 0.0, false), 1);
  EXPECT_EQ(QZCompareVal(QZRValue(1.0), QZRValue(1.0), 0.0, false), 0);
}

}  // namespace
