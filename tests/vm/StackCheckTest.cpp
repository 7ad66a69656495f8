// The stack check of pre-decoding (blocks that would take an item as something it is not are
// refused) and what a frame's end releases: the strings and values left on the stack when an
// error leaves VM::Exec, when a suppressed error ends the code, and when the code finishes.
#include <gtest/gtest.h>

#include "VMFixture.h"
#include "core/Array.h"
#include "core/Error.h"
#include "run/Code.h"
#include "vm/VMVariable.h"

using namespace bytecode;

namespace {

constexpr int kArrayVar = 100001;
constexpr int kTextVar = 100002;

class StackCheckTest : public VMTest {
 protected:
  void SetUp() override {
    VMTest::SetUp();
    int obj = AddObject("o");
    Link();
    self_ = Add(obj);
    RValue array;
    array.pRefArray = ARRAY_RefAlloc();
    array.flags = 0;
    array.kind = VALUE_ARRAY;
    Variable_SetValue_Direct(self_, kArrayVar, ARRAY_INDEX_NO_INDEX, &array);
    FREE_RValue(&array);
    RValue text;
    RValue_SetUndefined(&text);
    QZCreateString(&text, "held");
    Variable_SetValue_Direct(self_, kTextVar, ARRAY_INDEX_NO_INDEX, &text);
    FREE_RValue(&text);
  }
  void TearDown() override {
    g_fSuppressErrors = false;
    VMTest::TearDown();
  }

  // The references to the variables' array and string beyond the variables' own.
  int ExtraArrayRefs() { return Cell(kArrayVar)->pRefArray->m_refCount - 1; }
  int ExtraTextRefs() { return Cell(kTextVar)->pRefString->m_refCount.load() - 1; }
  RValue* Cell(int id) { return self_->InternalGetQZVar(id); }

  // Pushes the array (a whole value) and the text (as a bare string item) onto the stack.
  static Assembler PushHeld(Assembler a) {
    a.PushVar(Scope_Self, kArrayVar).PushVar(Scope_Self, kTextVar).Raw(Word(kConv, kVar, kString, 0));
    return a;
  }

  CInstance* self_ = nullptr;
};

TEST_F(StackCheckTest, BlocksThatMisreadTheStackAreRefused) {
  struct Case {
    const char* label;
    Assembler code;
  } cases[] = {
      {"a number taken as a value", Assembler().PushInt(1).PopVar(Scope_Self, kArrayVar)},
      {"a string taken as a number", PushHeld(Assembler().PushImm(0).PopNull(kInt)).PopNull(kDouble)},
      {"paths meeting with different stacks",
       Assembler().PushBool(true).Jump(kBranchTrue, "join").PushImm(5).Label("join").Exit()},
      {"a with target that is not a constant",
       Assembler().PushVar(Scope_Self, kArrayVar).Raw(Word(kConv, kVar, kInt, 0)).Jump(kPushEnv, "end").Label("body")
           .Jump(kPopEnv, "body").Label("end")},
      {"a scope read off the stack that is not a constant",
       Assembler().PushImm(1).Raw(Word(kConv, kInt, kDouble, 0)).Raw(Word(kConv, kDouble, kInt, 0))
           .Raw(Word(kPush, kVar, 0, 0) | kOperand).Raw(kNoIndex | kArrayVar)},
      {"a number copied as a value", Assembler().PushImm(1).PushImm(2).PushImm(3).PushImm(4)
                                         .Raw(Word(kDup, kVar, 0, 0)).PopNull().Exit()},
      {"a with-block's cells taken as a value",
       Assembler().PushInt(-1).Jump(kPushEnv, "end").Label("body").PopNull().Jump(kPopEnv, "body").Label("end")},
  };
  for (Case& c : cases) {
    EXPECT_EQ(RaisedBy([&] { Exec(Code(c.code), self_); }), "Malformed byte code in code") << c.label;
  }
  // Popping past the bottom is left to the run-time check.
  EXPECT_EQ(RaisedBy([&] { Exec(Code(Assembler().PopNull()), self_); }), "Stack underflow");
  // Constants a with target or scope needs are known through a merge of equal constants.
  EXPECT_EQ(RaisedBy([&] {
              Exec(Code(Assembler().PushBool(true).Jump(kBranchTrue, "one").PushInt(-1).Jump(kBranch, "with")
                            .Label("one").PushInt(-1).Label("with").Jump(kPushEnv, "end").Label("body")
                            .Jump(kPopEnv, "body").Label("end")),
                   self_);
            }),
            "");
}

TEST_F(StackCheckTest, AnErrorLeavingTheCodeReleasesWhatTheStackHeld) {
  // The array and the text lie beneath a division by zero, in the code itself and in the caller
  // of a script that fails.
  Assembler direct = PushHeld(Assembler());
  direct.PushInt(1).PushInt(0).Raw(Word(kDiv, kInt, kInt, 0)).Exit();
  EXPECT_EQ(RaisedBy([&] { Exec(Code(direct), self_); }), "DoDiv :: Divide by zero");
  EXPECT_EQ(ExtraArrayRefs(), 0);
  EXPECT_EQ(ExtraTextRefs(), 0);

  Assembler inner = PushHeld(Assembler());
  inner.PushValue(1).PushVar(Scope_Self, 100009).Raw(Word(kAdd, kVar, kVar, 0)).Ret();
  int failing = Script(inner);
  Assembler outer = PushHeld(Assembler());
  outer.PushVar(Scope_Self, kArrayVar).Call(failing, 1).PopNull().PopNull(kString).PopNull().Exit();
  EXPECT_NE(RaisedBy([&] { Exec(Code(outer), self_); }).find("not set before reading it"), std::string::npos);
  EXPECT_EQ(ExtraArrayRefs(), 0);
  EXPECT_EQ(ExtraTextRefs(), 0);

  // A built-in that fails releases the arguments it was given.
  Assembler call = PushHeld(Assembler());
  call.PopNull(kString).PushVar(Scope_Self, kTextVar).Call(AddId(), 2).Ret();
  EXPECT_NE(RaisedBy([&] { Exec(Code(call), self_); }), "");
  EXPECT_EQ(ExtraArrayRefs(), 0);
  EXPECT_EQ(ExtraTextRefs(), 0);
}

TEST_F(StackCheckTest, TheEndOfTheCodeReleasesWhatIsLeft) {
  // A suppressed error ends the code with the items beneath the failing instruction released.
  g_fSuppressErrors = true;
  Assembler failing = PushHeld(Assembler());
  failing.PushInt(1).PushInt(0).Raw(Word(kDiv, kInt, kInt, 0)).Exit();
  OwnedRValue r;
  Run(Code(failing), r, self_);
  EXPECT_TRUE(Code_Error_Occured);
  EXPECT_EQ(RValue_Kind(&r), VALUE_UNDEFINED);
  EXPECT_EQ(ExtraArrayRefs(), 0);
  EXPECT_EQ(ExtraTextRefs(), 0);
  g_fSuppressErrors = false;

  // Code that runs off its end with a whole value on top gives it as the result and releases the
  // rest; a bare item on top is no result.
  struct Case {
    const char* label;
    Assembler code;
    int arrayInResult;
  } cases[] = {
      {"value on top", PushHeld(Assembler()).PushVar(Scope_Self, kArrayVar), 1},
      {"string on top", PushHeld(Assembler()), 0},
      {"exit with a number on top", PushHeld(Assembler()).PushImm(3).Exit(), 0},
      {"return above the rest", PushHeld(Assembler()).PushVar(Scope_Self, kArrayVar).Ret(), 1},
  };
  for (Case& c : cases) {
    OwnedRValue result;
    Run(Code(c.code), result, self_);
    EXPECT_EQ(RValue_Kind(&result), c.arrayInResult ? VALUE_ARRAY : VALUE_UNDEFINED) << c.label;
    EXPECT_EQ(ExtraArrayRefs(), c.arrayInResult) << c.label;
    EXPECT_EQ(ExtraTextRefs(), 0) << c.label;
  }
}

}  // namespace
