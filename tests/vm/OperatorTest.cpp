// The operators, a table per family: each case pushes a left and a right operand of the given
// types, runs one instruction and returns its result (or the error it raised). Strings come from
// variables of a struct used as self, so those operands are whole values.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "VMFixture.h"
#include "core/CallBridge.h"
#include "core/ObjectProperties.h"
#include "core/ScriptException.h"
#include "vm/VMVariable.h"

using namespace bytecode;

namespace {

// Pairs the code that pushes one operand with the type code that Binary writes into the
// instruction word, so the word's type fields always match what was pushed.
struct Operand {
  std::function<void(Assembler&)> push;
  uint32_t type;
};
// Each helper captures its value by copy, so the lambda stays valid after the helper returns and
// the Operand is later used inside a Case table.
Operand I(int32_t v) { return {[v](Assembler& a) { a.PushInt(v); }, kInt}; }
Operand D(double v) { return {[v](Assembler& a) { a.PushDouble(v); }, kDouble}; }
Operand L(int64_t v) { return {[v](Assembler& a) { a.PushLong(v); }, kLong}; }
// A bool item holding any integer.
Operand B(int v) {
  // Emits the push word with the operand flag, then the integer as a separate operand word, so the
  // bool item can hold values other than 0 and 1, such as the 2 in "bool xor".
  return {[v](Assembler& a) { a.Raw(Word(kPush, kBool, 0, 0) | kOperand).Raw(static_cast<uint32_t>(v)); }, kBool};
}
Operand F(float v) { return {[v](Assembler& a) { a.PushFloat(v); }, kFloat}; }
Operand V(double v) { return {[v](Assembler& a) { a.PushValue(v); }, kVar}; }
// A variable of self (the strings below, or undefined).
Operand S(int id) { return {[id](Assembler& a) { a.PushVar(Scope_Self, id); }, kVar}; }
// The ids run consecutively from 100001 in the same order as the texts in SetUp, which stores text
// i under kAb + i; kUndefined follows the seven texts.
enum : int { kAb = 100001, kCd, kText29, kAbc, kOne, k12abc, kX, kUndefined };

// Run fills value and RaisedBy yields the message, so at most one of the two is meaningful for a
// given case.
struct Outcome {
  std::string error;  // the raised message, or ""
  OwnedRValue value;
};

class OperatorTest : public VMTest {
 protected:
  // Self is a fresh local stack holding the seven strings and one default-constructed value, and
  // every test runs its code against it.
  void SetUp() override {
    VMTest::SetUp();
    self_ = QZAllocLocalStackNew(0);
    const char* texts[] = {"ab", "cd", "2.9", "abc", "1", "12abc", "x"};
    // The bound 7 must equal the number of texts and the number of enum ids before kUndefined, or
    // the ids and texts fall out of step.
    for (int i = 0; i < 7; ++i) {
      OwnedRValue v;
      QZCreateString(&v, texts[i]);
      Variable_SetValue_Direct(self_, kAb + i, ARRAY_INDEX_NO_INDEX, &v);
    }
    OwnedRValue undefined;
    Variable_SetValue_Direct(self_, kUndefined, ARRAY_INDEX_NO_INDEX, &undefined);
  }
  // left op right with the immediate (mode nibble or comparison kind in bits 8-15), the result
  // returned as resultType.
  void Binary(Outcome& out, uint32_t op, int imm, const Operand& l, const Operand& r, uint32_t resultType) {
    Assembler a;
    l.push(a);
    r.push(a);
    // The right operand's type goes in the word's second field and the left's in the third. Ret
    // then returns the top item as resultType.
    a.Raw(Word(op, r.type, l.type, imm)).Ret(resultType);
    CCode* code = Code(a);
    out.error = RaisedBy([&] { Run(code, out.value, self_); });
  }
  // Takes a whole prebuilt word, because conversions carry their target type in the word rather
  // than in an immediate.
  void Unary(Outcome& out, uint32_t word, const Operand& x, uint32_t resultType) {
    Assembler a;
    x.push(a);
    a.Raw(word).Ret(resultType);
    CCode* code = Code(a);
    out.error = RaisedBy([&] { Run(code, out.value, self_); });
  }
  QZObjectBase* self_ = nullptr;
};

// Expected: an error text, or a kind with a number or a text.
struct Expect {
  const char* error;
  uint32_t kind;
  double number;
  const char* text;
};
// Kind 0 is never read, since Check returns as soon as error is set.
Expect Err(const char* e) { return {e, 0, 0, nullptr}; }
Expect Num(uint32_t kind, double n) { return {nullptr, kind, n, nullptr}; }
Expect Str(const char* t) { return {nullptr, VALUE_STRING, 0, t}; }

void Check(const Outcome& o, const Expect& e, const std::string& label) {
  if (e.error != nullptr) {
    EXPECT_EQ(o.error, e.error) << label;
    return;
  }
  // ASSERT stops the case here when an unexpected error was raised, so the value checks below
  // never read an unset result.
  ASSERT_EQ(o.error, "") << label;
  ASSERT_EQ(RValue_Kind(&o.value), e.kind) << label;
  if (e.text != nullptr) {
    EXPECT_STREQ(RValue_GetText(&o.value), e.text) << label;
  } else if (e.kind == VALUE_INT64) {
    EXPECT_EQ(o.value.v64, static_cast<int64_t>(e.number)) << label;
  } else if (e.kind == VALUE_INT32) {
    EXPECT_EQ(o.value.v32, static_cast<int32_t>(e.number)) << label;
  } else if (std::isnan(e.number)) {
    EXPECT_TRUE(std::isnan(o.value.val)) << label;
  } else {
    // The comparison is exact, so the expected doubles must be bit-for-bit what the VM computes.
    EXPECT_EQ(o.value.val, e.number) << label;
  }
}

// All these cases use immediate 0. Results returned as kInt still come back with kind VALUE_REAL,
// as in "int32 wraps", where 2147483647 + 1 gives -2147483648.0.
TEST_F(OperatorTest, Arithmetic) {
  struct Case {
    const char* label;
    uint32_t op;
    Operand l, r;
    uint32_t result;
    Expect expect;
  } cases[] = {
      {"int32 wraps", kAdd, I(2147483647), I(1), kInt, Num(VALUE_REAL, -2147483648.0)},
      {"int32 + variable int32", kAdd, I(3), V(5), kVar, Num(VALUE_REAL, 8)},
      {"double + numeric text", kAdd, D(1.5), S(kText29), kVar, Num(VALUE_REAL, 3.5)},
      {"int32 + text", kAdd, I(3), S(kAbc), kVar, Err("unable to convert string \"abc\" to int64")},
      {"text + text", kAdd, S(kAb), S(kCd), kVar, Str("abcd")},
      {"text + int32", kAdd, S(kAb), I(1), kVar, Err("DoAdd :: Execution Error")},
      {"undefined right", kAdd, I(1), S(kUndefined), kVar, Err("DoAdd :1: undefined value")},
      {"int32 x text", kMul, I(3), S(kAb), kVar, Str("ababab")},
      {"negative x text", kMul, I(-2), S(kAb), kVar, Str("")},
      {"double x text", kMul, D(2.9), S(kAb), kVar, Str("abab")},
      {"text - int32", kSub, S(kText29), I(1), kVar, Num(VALUE_REAL, 1.9)},
      {"float pair", kSub, F(1), I(1), kDouble, Err("DoSub:: Execution Error")},
      {"rem", kRem, I(-7), I(2), kInt, Num(VALUE_REAL, -3)},
      {"rem double by int64", kRem, D(7.9), L(2), kLong, Num(VALUE_INT64, 3)},
      {"rem by half", kRem, I(5), D(0.5), kDouble, Err("DoRem :: Divide by zero")},
      {"mod", kMod, I(-7), I(3), kInt, Num(VALUE_REAL, -1)},
      {"mod by tiny", kMod, D(1), D(1e-11), kDouble, Err("DoMod :: Divide by zero")},
      {"div ints", kDiv, I(7), I(2), kInt, Num(VALUE_REAL, 3)},
      {"div by zero", kDiv, I(1), I(0), kInt, Err("DoDiv :: Divide by zero")},
      {"double by int zero", kDiv, D(1), I(0), kDouble, Num(VALUE_REAL, INFINITY)},
      {"most negative by -1", kDiv, I(-2147483647 - 1), I(-1), kInt, Num(VALUE_REAL, -2147483648.0)},
      {"most negative rem -1", kMod, L(INT64_MIN), L(-1), kLong, Num(VALUE_INT64, 0)},
  };
  for (const Case& c : cases) {
    Outcome o;
    // The immediate is 0 here, so the mode nibble is clear for every arithmetic case.
    Binary(o, c.op, 0, c.l, c.r, c.result);
    Check(o, c.expect, c.label);
  }
}

// A nonzero immediate selects a mode. For example, 0x8100 in "script unsigned shr" turns -1 >> 0
// into 4294967295.
TEST_F(OperatorTest, Bitwise) {
  struct Case {
    const char* label;
    uint32_t op;
    int imm;
    Operand l, r;
    uint32_t result;
    Expect expect;
  } cases[] = {
      {"double and", kAnd, 0, D(6.9), D(3.2), kDouble, Num(VALUE_REAL, 2)},
      {"int32 or int64", kOr, 0, I(-1), L(int64_t{1} << 32), kLong, Num(VALUE_INT64, -1)},
      {"bool xor", kXor, 0, B(1), B(2), kBool, Num(VALUE_BOOL, 0)},
      {"int32 and bool", kAnd, 0, I(1), B(1), kInt, Err("DoAnd :: Execution Error")},
      {"shl wraps count", kShl, 0, I(1), I(33), kInt, Num(VALUE_REAL, 2)},
      {"shl into sign", kShl, 0, I(1 << 30), D(1), kDouble, Num(VALUE_REAL, -2147483648.0)},
      {"shr arithmetic", kShr, 0, I(-8), I(1), kInt, Num(VALUE_REAL, -4)},
      {"numeric text and", kAnd, 0, S(k12abc), I(10), kVar, Num(VALUE_REAL, 8)},
      {"text and", kAnd, 0, S(kAbc), I(10), kVar, Err("unable to convert string \"abc\" to float")},
      {"script unsigned shr", kShr, 0x8100, V(-1), V(0), kVar, Num(VALUE_REAL, 4294967295.0)},
      {"script and wraps", kAnd, 0x100, D(4294967301.0), D(7), kVar, Num(VALUE_REAL, 5)},
  };
  for (const Case& c : cases) {
    Outcome o;
    // Unlike Arithmetic, each case passes its own immediate.
    Binary(o, c.op, c.imm, c.l, c.r, c.result);
    Check(o, c.expect, c.label);
  }
}

// The result type is always kVar. The same operands "1" and 2 give "12" with immediate 0x100 and 3
// with 0x200.
TEST_F(OperatorTest, ScriptModeArithmetic) {
  struct Case {
    const char* label;
    uint32_t op;
    int imm;
    Operand l, r;
    Expect expect;
  } cases[] = {
      {"add concatenates", kAdd, 0x100, S(kOne), V(2), Str("12")},
      {"numeric add", kAdd, 0x200, S(kOne), V(2), Num(VALUE_REAL, 3)},
      {"mod by zero", kMod, 0x100, V(5), V(0), Num(VALUE_REAL, NAN)},
  };
  for (const Case& c : cases) {
    Outcome o;
    Binary(o, c.op, c.imm, c.l, c.r, kVar);
    Check(o, c.expect, c.label);
  }
}

// Conversion words name the source type in the second field and the target in the third. Neg and
// Not carry only the operand's type.
TEST_F(OperatorTest, ConversionsAndComparisons) {
  struct Case {
    const char* label;
    uint32_t word;
    Operand x;
    uint32_t result;
    Expect expect;
  } conversions[] = {
      {"float to double", Word(kConv, kFloat, kDouble, 0), F(2.7f), kDouble, Num(VALUE_REAL, 2)},
      {"text to int", Word(kConv, kVar, kInt, 0), S(k12abc), kInt, Num(VALUE_REAL, 12)},
      {"text to double", Word(kConv, kVar, kDouble, 0), S(kAbc), kDouble, Err("unable to convert string \"abc\" to float")},
      {"undefined to double", Word(kConv, kVar, kDouble, 0), S(kUndefined), kDouble,
       Err("DoConv :1: illegal undefined/null use")},
      {"undefined to bool", Word(kConv, kVar, kBool, 0), S(kUndefined), kBool, Num(VALUE_BOOL, 0)},
      {"neg bool", Word(kNeg, kBool, 0, 0), B(1), kInt, Num(VALUE_REAL, -1)},
      {"not bool", Word(kNot, kBool, 0, 0), B(1), kInt, Num(VALUE_REAL, 0)},
  };
  for (const Case& c : conversions) {
    Outcome o;
    Unary(o, c.word, c.x, c.result);
    Check(o, c.expect, c.label);
  }

  // The comparison kind is a plain number that Binary shifts into bits 8-15 of a kSet word.
  struct Compare {
    const char* label;
    int kind;
    Operand l, r;
    Expect expect;
  } comparisons[] = {
      {"sum equals within tolerance", 3, D(0.1 + 0.2), D(0.3), Num(VALUE_REAL, 1)},
      {"nan not equal", 4, D(NAN), D(NAN), Num(VALUE_REAL, 1)},
      {"nan equal", 3, D(NAN), D(NAN), Num(VALUE_REAL, 0)},
      {"unparsed text equal", 3, S(kAbc), D(0), Num(VALUE_REAL, 0)},
      {"unparsed text less", 1, S(kAbc), D(0), Err("unable to convert string \"abc\" to float")},
      {"in needs an object", 11, S(kX), V(5), Err("right-hand side of in operator must be an object")},
      {"no comparison", 0, D(1), D(1), Num(VALUE_REAL, 0)},
      {"undefined at most one", 9, S(kUndefined), D(1), Num(VALUE_REAL, 0)},
      {"one at least undefined", 10, D(1), S(kUndefined), Num(VALUE_REAL, 0)},
  };
  for (const Compare& c : comparisons) {
    Outcome o;
    // For example, kind 3 becomes immediate 0x300, and the result is returned as kInt.
    Binary(o, kSet, c.kind << 8, c.l, c.r, kInt);
    Check(o, c.expect, c.label);
  }
}

// The code calls UnsetId() with no arguments, then pushes 1 and subtracts in mode 0x100, which
// raises a script error object instead of a plain message.
TEST_F(OperatorTest, ScriptModeMissingOperandIsAReferenceError) {
  // Called before the code runs, because the raised error is then read as a script object with a
  // "message" property.
  JS_SetupStandardBuiltinFunctionPrototype();
  Outcome o;
  Assembler a;
  a.Call(UnsetId(), 0).PushValue(1).Raw(Word(kSub, kVar, kVar, 0x100)).Ret();
  // The text RaisedBy returns is not checked here; the error is read from g_exceptionVar instead.
  RaisedBy([&] { Run(Code(a), o.value, self_); });
  ASSERT_EQ(RValue_Kind(&g_exceptionVar), VALUE_OBJECT);
  OwnedRValue message;
  F_JS_Object_Get(g_exceptionVar.pObj, &message, "message");
  EXPECT_STREQ(RValue_GetText(&message), "could not find variable before '-'");
  // Clears the exception state this test raised, so it does not remain in g_exceptionVar for later
  // tests.
  ScriptException_Reset();
}

}  // namespace
