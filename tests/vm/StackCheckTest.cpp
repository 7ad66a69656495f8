// The stack check of pre-decoding (blocks that would take an item as something it is not are
// refused) and what a frame's end releases: the strings and values left on the stack when an
// error leaves VM::Exec, when a suppressed error ends the code, and when the code finishes.
#include <gtest/gtest.h>

#include <functional>

#include "VMFixture.h"
#include "core/Array.h"
#include "core/Error.h"
#include "core/Function_JavaScript.h"
#include "core/MemoryManager.h"
#include "core/ScriptException.h"
#include "run/Code.h"
#include "vm/VMVariable.h"

using namespace bytecode;

namespace {

constexpr int kArrayVar = 100001;
constexpr int kTextVar = 100002;
constexpr int kCaughtVar = 100003;
constexpr int kKeptVar = 100004;

// A try-statement built-in's id (the runtime's internal built-ins are registered once).
int TryBuiltin(const char* name) {
  int id = -1;
  if (!Code_Function_Find("@@throw@@", &id)) InitJavaScriptFunctions();
  Code_Function_Find(name, &id);
  return id;
}

class StackCheckTest : public VMTest {
 protected:
  void SetUp() override {
    VMTest::SetUp();
    int obj = AddObject("o");
    Link();
    self_ = Add(obj);
    SetNewArray(self_, kArrayVar);
    RValue text;
    RValue_SetUndefined(&text);
    QZCreateString(&text, "held");
    Variable_SetValue_Direct(self_, kTextVar, ARRAY_INDEX_NO_INDEX, &text);
    FREE_RValue(&text);
  }
  void TearDown() override {
    g_fSuppressErrors = false;
    ScriptException_Reset();
    VMTest::TearDown();
  }

  // The references to the variables' array and string beyond the variables' own.
  int ExtraArrayRefs() { return Cell(kArrayVar)->pRefArray->m_refCount - 1; }
  int ExtraTextRefs() { return Cell(kTextVar)->pRefString->m_refCount.load() - 1; }
  RValue* Cell(int id) { return self_->InternalGetQZVar(id); }

  // Pushes the array (a whole value) and the text (as a bare string item) onto the stack.
  static Assembler& Held(Assembler& a) {
    return a.PushVar(Scope_Self, kArrayVar).PushVar(Scope_Self, kTextVar).Raw(Word(kConv, kVar, kString, 0));
  }
  static Assembler PushHeld(Assembler a) { return Held(a); }

  // Code that keeps the array on the stack, opens a try and runs body, which leaves the stack as
  // it found it unless it throws. The catch stores the thrown value in kCaughtVar; either way the
  // array kept beneath the try point is stored in kKeptVar.
  CCode* TryAround(void (*body)(Assembler&, int), int arg) {
    auto build = [&](int catchAt, int* at) {
      const int unhook = TryBuiltin("@@try_unhook@@");
      Assembler a;
      a.PushVar(Scope_Self, kArrayVar).PushValue(-1).PushValue(catchAt).Call(TryBuiltin("@@try_hook@@"), 2).PopNull();
      body(a, arg);
      a.Call(unhook, 0).PopNull().PopVar(Scope_Self, kKeptVar).Exit();
      *at = a.Here();
      a.PopVar(Scope_Self, kCaughtVar).Call(unhook, 0).PopNull().Call(TryBuiltin("@@finish_catch@@"), 0).PopNull();
      return a.PopVar(Scope_Self, kKeptVar).Exit();
    };
    int at = 0;
    build(0, &at);
    return Code(build(at, &at));
  }
  // Pops what PushHeld pushed.
  static Assembler& PopHeld(Assembler& a) { return a.PopNull(kString).PopNull(); }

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

TEST_F(StackCheckTest, AnErrorLeavingAnInstructionReleasesItsOperands) {
  // Each instruction fails on operands holding the array and the text (a whole value or a bare
  // string item), beneath which the array is kept; the error leaves the code.
  auto array = [](Assembler& a) -> Assembler& { return a.PushVar(Scope_Self, kArrayVar); };
  auto text = [](Assembler& a) -> Assembler& { return a.PushVar(Scope_Self, kTextVar); };
  auto textItem = [](Assembler& a) -> Assembler& { return a.PushVar(Scope_Self, kTextVar).Raw(Word(kConv, kVar, kString, 0)); };
  struct Case {
    const char* label;
    std::function<void(Assembler&)> code;
    const char* error;
  } cases[] = {
      {"Add of an array", [&](Assembler& a) { textItem(array(a)).Raw(Word(kAdd, kString, kVar, 0)); }, "DoAdd :2: illegal array use"},
      {"Sub of a text", [&](Assembler& a) { text(array(a)).Raw(Word(kSub, kVar, kVar, 0)); }, "unable to convert string"},
      {"Mul repeating past the length range",
       [&](Assembler& a) { textItem(a.PushInt(2147483647)).Raw(Word(kMul, kString, kInt, 0)); }, "DoMul :: Execution Error"},
      {"Conv of an array", [&](Assembler& a) { array(a).Raw(Word(kConv, kVar, kInt, 0)); }, "DoConv :1: illegal array use"},
      {"Conv of a text", [&](Assembler& a) { textItem(a).Raw(Word(kConv, kString, kDouble, 0)); }, "unable to convert string"},
      {"Neg of an array", [&](Assembler& a) { array(a).Raw(Word(kNeg, kVar, 0, 0)); }, "DoNeg :1: illegal array use"},
      {"Neg of a text", [&](Assembler& a) { textItem(a).Raw(Word(kNeg, kString, 0, 0)); }, "unable to convert string"},
      {"Set of an array", [&](Assembler& a) { array(textItem(a)).Raw(Word(kSet, kVar, kString, 0x100)); }, "illegal array use"},
      {"a call of a missing script", [&](Assembler& a) { text(array(a)).Call(100999, 2); }, "call to non-existent script"},
      {"a call of a text", [&](Assembler& a) { text(text(array(a))).Raw(Word(kCall, kVar, 0, 1)); }, "Invalid callv target"},
      {"with over an array", [&](Assembler& a) { array(a).Raw((kPushEnv << 24) | 0x800000u); }, "FOo"},
      {"preparing a text as an array", [&](Assembler& a) { text(a).PushInt(0).Break(-4); }, "variable is not an array"},
  };
  for (const Case& c : cases) {
    Assembler a;
    array(a);
    c.code(a);
    const std::string raised = RaisedBy([&] { Exec(Code(a.Exit()), self_); });
    EXPECT_NE(raised.find(c.error), std::string::npos) << c.label << ": " << raised;
    EXPECT_EQ(ExtraArrayRefs(), 0) << c.label;
    EXPECT_EQ(ExtraTextRefs(), 0) << c.label;
  }
}

TEST_F(StackCheckTest, TheEndOfTheCodeReleasesWhatIsLeft) {
  // A suppressed error ends the code with the items beneath the failing instruction released, and
  // its operands, whether it took them or left them on the stack.
  g_fSuppressErrors = true;
  struct Failing {
    const char* label;
    Assembler code;
  } failing[] = {
      {"numbers beneath", PushHeld(Assembler()).PushInt(1).PushInt(0).Raw(Word(kDiv, kInt, kInt, 0)).PopNull(kInt)},
      {"operands taken", PushHeld(Assembler()).PushVar(Scope_Self, kTextVar).Raw(Word(kConv, kVar, kString, 0))
                             .PushInt(1).Raw(Word(kAdd, kInt, kString, 0))},
      {"operands left", PushHeld(Assembler()).PushVar(Scope_Self, kArrayVar).Raw((kPushEnv << 24) | 0x800000u)
                            .PopEnvBreak()},
  };
  for (Failing& c : failing) {
    OwnedRValue r;
    Code_Error_Occured = false;
    Run(Code(PopHeld(c.code).Exit()), r, self_);
    EXPECT_TRUE(Code_Error_Occured) << c.label;
    EXPECT_EQ(RValue_Kind(&r), VALUE_UNDEFINED) << c.label;
    EXPECT_EQ(ExtraArrayRefs(), 0) << c.label;
    EXPECT_EQ(ExtraTextRefs(), 0) << c.label;
  }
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

TEST_F(StackCheckTest, ACatchReleasesWhatWasPushedAfterItsTryPoint) {
  // The array and the text are pushed after the try point in the code that catches and, where
  // there is one, in the code that throws; the array pushed before the try point stays.
  const int failing = Script(PushHeld(Assembler()).PushValue(1).PushVar(Scope_Self, 100009)
                                 .Raw(Word(kAdd, kVar, kVar, 0)).Ret());
  const int throwing = Script(PushHeld(Assembler()).PushValue(7).Call(TryBuiltin("@@throw@@"), 1).PopNull()
                                  .PopNull(kString).PopNull().PushValue(0).Ret());
  struct Case {
    const char* label;
    void (*body)(Assembler&, int);
    int arg;
    double caught;  // 0: the caught value is the error's object
  } cases[] = {
      {"a throw in the same code",
       [](Assembler& a, int) { PopHeld(Held(a).PushValue(7).Call(TryBuiltin("@@throw@@"), 1).PopNull()); }, 0, 7},
      {"an error in a script it calls",
       [](Assembler& a, int f) {
         PopHeld(Held(a).PushVar(Scope_Self, kArrayVar).Call(f, 1).PopNull());
       }, failing, 0},
      {"a throw in code a built-in runs",
       [](Assembler& a, int f) { PopHeld(Held(a).PushValue(f).Call(CallBackId(), 1).PopNull()); }, throwing, 7},
  };
  for (Case& c : cases) {
    RValue undefined;
    RValue_SetUndefined(&undefined);
    Variable_SetValue_Direct(self_, kCaughtVar, ARRAY_INDEX_NO_INDEX, &undefined);
    CCode* code = TryAround(c.body, c.arg);
    EXPECT_EQ(RaisedBy([&] { Exec(code, self_); }), "") << c.label;
    const RValue* caught = Cell(kCaughtVar);
    if (c.caught != 0) {
      EXPECT_EQ(REAL_RValue(caught), c.caught) << c.label;
    } else {
      EXPECT_EQ(RValue_Kind(caught), VALUE_OBJECT) << c.label;
    }
    EXPECT_EQ(RValue_Kind(Cell(kKeptVar)), VALUE_ARRAY) << c.label;
    EXPECT_EQ(ExtraArrayRefs(), 1) << c.label;  // kKeptVar's
    EXPECT_EQ(ExtraTextRefs(), 0) << c.label;
    EXPECT_EQ(g_pCurrentExec, nullptr) << c.label;
    ScriptException_Reset();
  }
}

TEST_F(StackCheckTest, AThrowNothingTakesLeavesTheScriptCallsForTheFrameToClose) {
  // The script's argument and locals are released once, by the frame's end.
  const int throwing = Script(Assembler().PushValue(7).Call(TryBuiltin("@@throw@@"), 1).PopNull().PushValue(0).Ret(), 1);
  Assembler outer = PushHeld(Assembler());
  outer.PushVar(Scope_Self, kArrayVar).Call(throwing, 1).PopNull();
  EXPECT_NE(RaisedBy([&] { Exec(Code(PopHeld(outer).Exit()), self_); }).find("Unable to find a handler for exception 7"),
            std::string::npos);
  EXPECT_EQ(ExtraArrayRefs(), 0);
  EXPECT_EQ(ExtraTextRefs(), 0);
}

TEST_F(StackCheckTest, ACatchResumesWithTheItemsOfItsTryPointUnderTheThrownValue) {
  // The array is kept beneath the try point, inside a with-block or not; the try body pushes the
  // array and the text and throws. The catch stores the thrown value and, where it fails, pushes
  // them again before a division by zero: the error must release what the try point kept too.
  const int hook = TryBuiltin("@@try_hook@@"), unhook = TryBuiltin("@@try_unhook@@");
  const int thrower = TryBuiltin("@@throw@@"), finish = TryBuiltin("@@finish_catch@@");
  auto build = [&](bool with, bool fails, int catchAt, int* at) {
    Assembler a;
    a.PushVar(Scope_Self, kArrayVar);
    if (with) a.PushInt(-1).Jump(kPushEnv, "end").Label("body");
    a.PushValue(-1).PushValue(catchAt).Call(hook, 2).PopNull();
    PopHeld(Held(a).PushValue(7).Call(thrower, 1).PopNull()).Call(unhook, 0).PopNull().Jump(kBranch, "next");
    *at = a.Here();
    a.PopVar(Scope_Self, kCaughtVar).Call(unhook, 0).PopNull().Call(finish, 0).PopNull();
    if (fails) PopHeld(Held(a).PushInt(1).PushInt(0).Raw(Word(kDiv, kInt, kInt, 0)).PopNull(kInt));
    a.Label("next");
    if (with) a.Jump(kPopEnv, "body").Label("end");
    return a.PopVar(Scope_Self, kKeptVar).Exit();
  };
  struct Case {
    const char* label;
    bool with, fails;
  } cases[] = {
      {"plain", false, false}, {"plain, failing in the catch", false, true},
      {"in a with-block", true, false}, {"in a with-block, failing in the catch", true, true},
  };
  for (const Case& c : cases) {
    RValue undefined;
    RValue_SetUndefined(&undefined);
    Variable_SetValue_Direct(self_, kCaughtVar, ARRAY_INDEX_NO_INDEX, &undefined);
    Variable_SetValue_Direct(self_, kKeptVar, ARRAY_INDEX_NO_INDEX, &undefined);
    int at = 0;
    build(c.with, c.fails, 0, &at);
    CCode* code = Code(build(c.with, c.fails, at, &at));
    EXPECT_EQ(RaisedBy([&] { Exec(code, self_); }), c.fails ? "DoDiv :: Divide by zero" : "") << c.label;
    EXPECT_EQ(REAL_RValue(Cell(kCaughtVar)), 7) << c.label;
    EXPECT_EQ(ExtraArrayRefs(), c.fails ? 0 : 1) << c.label;  // kKeptVar's
    EXPECT_EQ(ExtraTextRefs(), 0) << c.label;
    EXPECT_EQ(g_pCurrentExec, nullptr) << c.label;
    ScriptException_Reset();
  }
}

TEST_F(StackCheckTest, ACatchTargetThatCannotTakeTheStackRefusesTheCode) {
  // The array and the text are kept beneath the try point; the try is refused when it is made,
  // with errors shown or suppressed, and what the stack held is released.
  const int hook = TryBuiltin("@@try_hook@@"), unhook = TryBuiltin("@@try_unhook@@");
  auto build = [&](void (*catchCode)(Assembler&), bool intoBody, int catchAt, int* at) {
    Assembler a = PushHeld(Assembler());
    a.PushValue(-1).PushValue(catchAt).Call(hook, 2).PopNull();
    const int after = a.PushValue(7).Call(TryBuiltin("@@throw@@"), 1).PopNull().Here();
    PopHeld(a.Call(unhook, 0).PopNull()).Exit();
    *at = intoBody ? after : a.Here();
    catchCode(a);
    return a;
  };
  struct Case {
    const char* label;
    void (*catchCode)(Assembler&);
    bool intoBody;  // the target is an instruction of the try body, which has no thrown value
  } cases[] = {
      {"takes the thrown value as a number", [](Assembler& a) { a.PopNull(kInt).Exit(); }, false},
      {"expects a string where the array is kept", [](Assembler& a) { a.PopNull().PopNull(kString).PopNull(kString).Exit(); }, false},
      {"lies in the try body", [](Assembler& a) { a.Exit(); }, true},
  };
  for (const Case& c : cases) {
    for (bool suppressed : {false, true}) {
      int at = 0;
      build(c.catchCode, c.intoBody, 0, &at);
      CCode* code = Code(build(c.catchCode, c.intoBody, at, &at));
      g_fSuppressErrors = suppressed;
      Code_Error_Occured = false;
      std::string raised = RaisedBy([&] { Exec(code, self_); });
      g_fSuppressErrors = false;
      EXPECT_EQ(suppressed ? Error_LastMessage() : raised, "Malformed byte code in code") << c.label;
      if (suppressed) {
        EXPECT_TRUE(Code_Error_Occured) << c.label;
      }
      EXPECT_EQ(ExtraArrayRefs(), 0) << c.label;
      EXPECT_EQ(ExtraTextRefs(), 0) << c.label;
      ScriptException_Reset();
    }
  }
}

TEST_F(StackCheckTest, ATryLeftOpenAtTheEndOfTheCodeIsFreed) {
  // The base frame's newest try record, seen from a built-in; a record freed with its frame leaves
  // its block for the next run's record (a leaked one cannot).
  static std::vector<const void*> records;
  records.clear();
  int id = -1;
  if (!Code_Function_Find("vm_try_record", &id)) {
    Function_Add("vm_try_record", [](RValue& r, CInstance*, CInstance*, int, RValue*) {
      records.push_back(g_pCurrentExec->pBP->pTryBlock);
      RValue_SetUndefined(&r);
    }, 0, false);
    Code_Function_Find("vm_try_record", &id);
  }
  CCode* code = Code(Assembler().PushValue(-1).PushValue(-1).Call(TryBuiltin("@@try_hook@@"), 2).PopNull()
                         .Call(id, 0).PopNull().Exit());
  for (int i = 0; i < 3; ++i) Exec(code, self_);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_NE(records[0], nullptr);
#if !defined(QZ_SANITIZE)
  // Each run takes the record the last one freed. The sanitizer build holds freed blocks back, so
  // there the leak check is what shows the record freed.
  EXPECT_EQ(records[1], records[0]);
  EXPECT_EQ(records[2], records[0]);
#endif
}

}  // namespace
