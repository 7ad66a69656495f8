// The compiled-code value operators: results by kind, errors and what they leave behind, the
// string builder, the argument block and string repetition.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>

#include "ValueTestUtil.h"
#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/QZRValue.h"

namespace {

// Shorthands that build one value of each kind, so each case below is a single expression; a
// default-constructed value is the undefined kind, which Describe prints as "undefined undefined".
QZRValue Undefined() { return QZRValue(); }
QZRValue Str(const char* s) { return QZRValue(s); }
QZRValue Real(double d) { return QZRValue(d); }
QZRValue I32(int32_t i) { return QZRValue::Int32(i); }
QZRValue I64(int64_t i) { return QZRValue::Int64(i); }
QZRValue Bool(bool b) { return QZRValue::Bool(b); }

// A value's kind and text, e.g. "int32 7", "number 3.50", "string ab".
std::string Describe(const QZRValue& v) { return std::string(KindName(&v)) + " " + ValueText(v); }

// Each case builds its operands inside op, so no case sees a value that an earlier case changed.
struct OpCase {
  const char* what;
  std::function<QZRValue()> op;
  const char* result;  // Describe() of the result
  const char* error;   // the message raised, or "" for none
};

// One ErrorCapture serves every case, and Reset clears it before each op so a message counts only
// against the case that raised it. While the capture is alive a reported error returns from the
// operator instead of unwinding, so erroring cases still give a result, and it is checked.
void RunCases(const std::vector<OpCase>& cases) {
  ErrorCapture errors;
  for (const OpCase& c : cases) {
    errors.Reset();
    QZRValue r = c.op();
    EXPECT_EQ(Describe(r), c.result) << c.what;
    EXPECT_EQ(errors.Message(), c.error) << c.what;
  }
}

// The result's kind follows the operands and their order. int32 + plain int stays int32, but int32
// - int and int + int32 give number. int32 with int64 gives int64, and a real operand gives
// number. A bool on the left stays bool. Integer overflow wraps. A number times a string repeats
// it, giving an empty string when the count is 0 or negative. A string times a number is reported,
// and the string is left as it was.
TEST(QZRValueOperators, TwoOperandResultsByKind) {
  RunCases({
      {"int32 5 + int 2", [] { return I32(5) + 2; }, "int32 7", ""},
      {"int32 5 - int 2", [] { return I32(5) - 2; }, "number 3", ""},
      {"int 2 + int32 5", [] { return 2 + I32(5); }, "number 7", ""},
      {"int32 5 + int32 2", [] { return I32(5) + I32(2); }, "int32 7", ""},
      {"int32 5 + real 0.5", [] { return I32(5) + Real(0.5); }, "number 5.50", ""},
      {"int32 + bool", [] { return I32(5) + Bool(true); }, "int32 6", ""},
      {"int32 max + 1 wraps", [] { return I32(INT32_MAX) + 1; }, "int32 -2147483648", ""},
      {"int64 max + int32 1 wraps", [] { return I64(INT64_MAX) + I32(1); }, "int64 -9223372036854775808", ""},
      {"int32 7 / int32 2", [] { return I32(7) / I32(2); }, "int32 3", ""},
      {"int32 -7 / int32 2 truncates", [] { return I32(-7) / I32(2); }, "int32 -3", ""},
      {"int32 7 / real 2", [] { return I32(7) / Real(2); }, "number 3.50", ""},
      {"int32 7 / int64 2", [] { return I32(7) / I64(2); }, "int64 3", ""},
      {"int64 -7 % int32 2", [] { return I64(-7) % I32(2); }, "int64 -1", ""},
      {"int32 7 % real 2.5", [] { return I32(7) % Real(2.5); }, "number 2", ""},
      {"int32 3 * int64 4", [] { return I32(3) * I64(4); }, "int64 12", ""},
      {"int32 3 * real 1.5", [] { return I32(3) * Real(1.5); }, "number 4.50", ""},
      {"real 3 * ab", [] { return Real(3) * Str("ab"); }, "string ababab", ""},
      {"int32 2 * ab", [] { return I32(2) * Str("ab"); }, "string abab", ""},
      {"real 0 * ab", [] { return Real(0) * Str("ab"); }, "string ", ""},
      {"real -1 * ab", [] { return Real(-1) * Str("ab"); }, "string ", ""},
      {"ab * 3", [] { return Str("ab") * Real(3); }, "string ab",
       "invalid type for *= lhs=ab (type=1), rhs=3 (type=0)"},
      {"string 12 - 2", [] { return Str("12") - 2; }, "number 10", ""},
      {"real 2 + string 12", [] { return Real(2) + Str("12"); }, "number 14", ""},
      {"ab + real 1", [] { return Str("ab") + Real(1); }, "string ab", "unable to add a number to string"},
      {"ab + int 1", [] { return Str("ab") + 1; }, "string ab", "unable to add a number to string"},
      {"a + b", [] { return Str("a") + Str("b"); }, "string ab", ""},
      {"abc - 1 (failed conversion gives 0)", [] { return Str("abc") - 1; }, "number -1",
       "unable to convert string \"abc\" to number"},
      {"string 9 / 2", [] { return Str("9") / Real(2); }, "number 4.50", ""},
      {"bool true + 1 keeps bool", [] { return Bool(true) + 1; }, "bool 1", ""},
      {"bool - int", [] { return Bool(true) - 1; }, "bool 0", ""},
      {"real / 0 is IEEE", [] { return Real(1) / Real(0); }, "number inf", ""},
      {"double - a", [] { return 10.0 - I32(4); }, "number 6", ""},
      {"double / a", [] { return 1.0 / Real(4); }, "number 0.25", ""},
      {"undefined + 1", [] { return Undefined() + 1; }, "undefined undefined", "unable to add undefined to a string"},
      {"undefined + real", [] { return Undefined() + Real(1); }, "undefined undefined",
       "unable to add undefined to a string"},
      {"1 + undefined", [] { return Real(1) + Undefined(); }, "number 1", "REAL argument incorrect type undefined"},
  });
}

TEST(QZRValueOperators, CompoundAssignmentEdgeCases) {
  // A pointer-kind value holding 0x10, used only as an operand the operators reject; the messages
  // print it as 0x10 with type 3.
  QZRValue p;
  p.ptr = reinterpret_cast<void*>(0x10);
  p.kind = VALUE_PTR;
  // Integer division or mod by 0, and INT_MIN / -1, are reported and leave the target as it was.
  // Real mod 0 gives NaN, and INT_MIN % -1 gives 0 without a report. ++ on bool true gives number
  // 2, but -- keeps bool. In the x++ case old is 1 and x becomes 2, so the sum is int32 3.
  RunCases({
      {"real 5 %= 0", [] { QZRValue x = Real(5); x %= Real(0); return x; }, "number NaN", "unable to mod by 0"},
      {"int32 %= int32 0", [] { QZRValue x = I32(5); x %= I32(0); return x; }, "int32 5", "unable to mod by 0"},
      {"int64 %= int64 0", [] { QZRValue x = I64(5); x %= I64(0); return x; }, "int64 5", "unable to mod by 0"},
      {"int32 /= int32 0", [] { QZRValue x = I32(5); x /= I32(0); return x; }, "int32 5", "unable to divide by 0"},
      {"int32 /= int64 0", [] { QZRValue x = I32(5); x /= I64(0); return x; }, "int32 5", "unable to divide by 0"},
      {"int64 /= int32 0", [] { QZRValue x = I64(5); x /= I32(0); return x; }, "int64 5", "unable to divide by 0"},
      {"int32 min / -1", [] { QZRValue x = I32(INT32_MIN); x /= I32(-1); return x; }, "int32 -2147483648",
       "unable to divide -2147483648 by -1: integer overflow"},
      {"int64 min / -1", [] { QZRValue x = I64(INT64_MIN); x /= I64(-1); return x; }, "int64 -9223372036854775808",
       "unable to divide -9223372036854775808 by -1: integer overflow"},
      {"int32 min % -1", [] { QZRValue x = I32(INT32_MIN); x %= I32(-1); return x; }, "int32 0", ""},
      {"real /= ptr", [p] { QZRValue x = Real(4); x /= p; return x; }, "number 4",
       "invalid type for /= lhs=4 (type=0), rhs=0x10 (type=3)"},
      {"int64 %= ptr", [p] { QZRValue x = I64(4); x %= p; return x; }, "int64 4",
       "invalid type for %= lhs=4 (type=10), rhs=0x10 (type=3)"},
      {"ptr += 1", [p] { QZRValue x = p; x += Real(1); return x; }, "ptr 0x10",
       "invalid type for += lhs=0x10 (type=3), rhs=1 (type=0)"},
      {"a += b", [] { QZRValue x = Str("a"); x += Str("b"); return x; }, "string ab", ""},
      {"s += s", [] { QZRValue x = Str("ab"); x += x; return x; }, "string abab", ""},
      {"int32 += double", [] { QZRValue x = I32(1); x += 0.5; return x; }, "number 1.50", ""},
      {"int64 += int", [] { QZRValue x = I64(1); x += 2; return x; }, "int64 3", ""},
      {"string += double", [] { QZRValue x = Str("a"); x += 1.0; return x; }, "string a", "unable to add a number to string"},
      {"++bool true", [] { QZRValue x = Bool(true); ++x; return x; }, "number 2", ""},
      {"--bool true", [] { QZRValue x = Bool(true); --x; return x; }, "bool 0", ""},
      {"++string 4", [] { QZRValue x = Str("4"); ++x; return x; }, "number 5", ""},
      {"--int32 min wraps", [] { QZRValue x = I32(INT32_MIN); --x; return x; }, "int32 2147483647", ""},
      {"x++ returns the old value", [] { QZRValue x = I32(1); QZRValue old = x++; return old + x; }, "int32 3", ""},
      {"++undefined", [] { QZRValue x; ++x; return x; }, "undefined undefined", "unable to add undefined to a string"},
  });
}

TEST(QZRValueOperators, ReportedErrorsLeaveTheTargetUnchanged) {
  // Without suppression the report unwinds out of the operator.
  QZRValue x = I32(7);
  // This is the same division as in the compound cases but with no ErrorCapture, so the report
  // throws. The check after it shows the throw left x at 7.
  EXPECT_ANY_THROW(x /= I32(0));
  EXPECT_EQ(Describe(x), "int32 7");
  QZRValue s = Str("ab");
  EXPECT_ANY_THROW(s += Real(1));
  EXPECT_EQ(Describe(s), "string ab");
}

TEST(QZRValueOperators, Comparisons) {
  ErrorCapture errors;
  // Number equality allows a small tolerance: 1.000001 equals 1 but 1.00002 does not, and 0.1 +
  // 0.2 equals 0.3 although the two doubles differ.
  EXPECT_TRUE(Real(1.000001) == 1);
  EXPECT_FALSE(Real(1.00002) == 1);
  EXPECT_TRUE(Real(0.1 + 0.2) == Real(0.3));
  EXPECT_TRUE(I64(10) == int64_t{10});
  EXPECT_TRUE(Str("10") == 10);
  EXPECT_TRUE(Real(1) < 2);
  EXPECT_TRUE(Real(2) <= 2.0);
  EXPECT_TRUE(Real(3) > 2.5);
  EXPECT_TRUE(I32(2) >= 2);
  // undefined against a number is neither equal nor ordered (except >=, -2 is not >= 0).
  EXPECT_FALSE(Undefined() == 0);
  EXPECT_FALSE(Undefined() < 0);
  EXPECT_FALSE(Undefined() <= 0);
  EXPECT_FALSE(Undefined() > 0);
  EXPECT_FALSE(Undefined() >= 0);
  // Two undefined values are equal, and none of the undefined comparisons above raises an error,
  // as the next check confirms.
  EXPECT_TRUE(Undefined() == Undefined());
  EXPECT_FALSE(errors.Occurred());
  // An unset value is a different kind from undefined: comparing against it is reported.
  QZRValue unset;
  unset.kind = VALUE_UNSET;
  EXPECT_TRUE(Real(1) == unset);  // reported, and the fallback result 0 reads as equal
  EXPECT_EQ(errors.Message(), "Cannot compare unset variables");
}

// Every holder of a string value keeps one reference on the shared RefString; assigning something
// else to a holder drops its reference.
TEST(QZRValueOperators, AssignmentCountsReferences) {
  QZRValue a = Str("text");
  RefString* holder = a.pRefString;
  QZRValue b;
  b = a;
  EXPECT_EQ(holder->m_refCount.load(), 2);
  // Assigning a value to itself must neither add nor drop a reference.
  b = b;
  EXPECT_EQ(holder->m_refCount.load(), 2);
  b = Real(1);
  EXPECT_EQ(holder->m_refCount.load(), 1);
  // Assigning from a pointer to a value copies the pointed-to value, so b shares the string again.
  b = &a;
  EXPECT_EQ(holder->m_refCount.load(), 2);
  // A C string gives b a new string of its own, so b drops its reference on the shared holder.
  b = "other";
  EXPECT_EQ(holder->m_refCount.load(), 1);
  EXPECT_STREQ(RValue_GetText(&b), "other");
  {
    // Moving hands the reference over instead of adding one: the source becomes undefined and the
    // count stays at 1. Moving into b then leaves b holding the same RefString.
    QZRValue moved(std::move(a));
    EXPECT_EQ(a.kind, VALUE_UNDEFINED);
    EXPECT_EQ(holder->m_refCount.load(), 1);
    b = std::move(moved);
  }
  EXPECT_EQ(b.pRefString, holder);
  EXPECT_EQ(holder->m_refCount.load(), 1);

  QZRValue arr;
  arr.pRefArray = ARRAY_RefAlloc();
  arr.kind = VALUE_ARRAY;
  RefDynamicArrayOfRValue* array = arr.pRefArray;
  // The array's starting count is read rather than assumed, so only the change made by copies is
  // checked.
  const int base = array->m_refCount;
  {
    QZRValue copy = arr;
    EXPECT_EQ(array->m_refCount, base + 1);
    copy = arr;  // same array again: count unchanged
    EXPECT_EQ(array->m_refCount, base + 1);
  }
  // The copy's destructor gave its reference back when the scope ended.
  EXPECT_EQ(array->m_refCount, base);
}

TEST(QZRValueOperators, Indexing) {
  QZRValue arr;
  CreateArray(&arr, 3, 1.0, 2.0, 3.0);
  ErrorCapture errors;
  // In-range indexing gives a pointer to the element itself, with no report.
  QZRValue* cell = arr[1];
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->val, 2.0);
  EXPECT_FALSE(errors.Occurred());
  // Both ends are checked: -1 and 3 (the size) are each rejected for three elements, and the
  // report names the requested index and the size.
  EXPECT_EQ(arr[-1], nullptr);
  EXPECT_EQ(errors.Message(), "index out of bounds request -1 maximum size is 3");
  EXPECT_EQ(arr[3], nullptr);
  EXPECT_EQ(errors.Message(), "index out of bounds request 3 maximum size is 3");
  QZRValue notArray = Real(1);
  errors.Reset();
  // Indexing a value that is not an array reports, and gives back the value itself rather than
  // null.
  EXPECT_EQ(notArray[0], &notArray);
  EXPECT_EQ(errors.Message(), "trying to index variable that is not an array");
}

TEST(QZStrBuilder, AppendsTextsOfValues) {
  QZStrBuilder b;
  QZRValue arr;
  // Arguments come in pairs of a number and a string. As the expected text shows, (1.0, null)
  // gives the number 1 and (0.0, "x") gives the string x.
  CreateArrayValOrString(&arr, 2, 1.0, static_cast<const char*>(nullptr), 0.0, "x");
  b << Str("n=") << Real(2.5) << Str(" ") << I32(3) << Str(" ") << arr;
  // Reals print with two decimals, int32 values without any, and arrays print as bracketed lists
  // with strings in quotes.
  EXPECT_STREQ(b.c_str(), "n=2.50 3 [ 1,\"x\" ]");
  EXPECT_EQ(b.length(), static_cast<int>(strlen(b.c_str())));

  ErrorCapture errors;
  // Appending undefined is reported and adds nothing to the text built so far.
  b << Undefined();
  EXPECT_EQ(errors.Message(), "unable to add undefined to a string");
  EXPECT_STREQ(b.c_str(), "n=2.50 3 [ 1,\"x\" ]");
}

TEST(QZStrBuilder, EnsureSpaceGrowsByHalf) {
  // The byte kept for the terminator counts against the room. Growth takes 1.5 times the old
  // capacity, or 1.5 times length plus request when that is still too small.
  QZStrBuilder b;
  b.ensureSpace(10);
  EXPECT_EQ(b.m_capacity, 15);  // 1.5 x n from empty
  b.m_length = 14;
  b.ensureSpace(1);  // 15 - 14 - 1 = 0 < 1: 1.5 x 15 = 22 >= 15
  EXPECT_EQ(b.m_capacity, 22);
  b.ensureSpace(100);  // 1.5 x 22 = 33 < 114: 1.5 x 114
  EXPECT_EQ(b.m_capacity, 171);
}

TEST(QZLocalArgs, CopiesCountsAndReleases) {
  QZRValue s = Str("arg");
  QZRValue r = Real(4);
  QZRValue* values[] = {&s, &r};
  {
    // Two values are copied into four cells. The two extra cells start undefined, and each copied
    // string adds one reference.
    QZLocalArgs args(2, 4, values);
    ASSERT_EQ(args.m_count, 4);
    EXPECT_EQ(s.pRefString->m_refCount.load(), 2);
    EXPECT_EQ(args.m_pArgs[0]->pRefString, s.pRefString);
    EXPECT_EQ(args.m_pArgs[1]->val, 4.0);
    EXPECT_EQ(args.m_pArgs[2]->kind, VALUE_UNDEFINED);
    EXPECT_EQ(args.m_pArgs[3]->kind, VALUE_UNDEFINED);
    *args.m_pArgs[0] = Real(1);  // a callee writing its argument changes only its own cell
    // Overwriting cell 0 dropped its reference on the shared string, while s itself is untouched.
    EXPECT_EQ(s.pRefString->m_refCount.load(), 1);
    *args.m_pArgs[1] = s;
  }
  // Cell 1 was given a copy of s; the block's destructor released it, so only s holds the string.
  EXPECT_EQ(s.pRefString->m_refCount.load(), 1);
  // A block of no arguments takes a null array and makes no cells.
  QZLocalArgs none(0, 0, nullptr);
  EXPECT_EQ(none.m_count, 0);
}

}  // namespace
