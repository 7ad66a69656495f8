// Frames, returns and calls: argument padding and write-back, results of scripts that run off
// their end or exit, the indirect script call, deep recursion across stack growth, native code
// calling back into byte code, and what an error leaves behind.
#include <gtest/gtest.h>

#include "VMFixture.h"
#include "core/ScriptException.h"
#include "run/VariableGlobalBuiltIn.h"
#include "vm/VMStack.h"
#include "vm/VMVariable.h"

using namespace bytecode;

namespace {

// argumentN, by the built-in table's layout (argument, then argument0, argument1, ...).
int ArgumentId(int n) { return g_nStartGlobalVariables + 2 + n; }

TEST_F(VMTest, MissingArgumentsAreUndefinedAndStoresReachTheCaller) {
  // A callee declaring three arguments, given one: returns whether argument1 and argument2 are
  // undefined, as 10 * (kind of argument1) + kind of argument2 through vm_add.
  // The callee copies argument1 and argument2 into self, then assigns argument0.
  int probe = Script(Assembler()
                         .PushVar(Scope_Argument, ArgumentId(1))
                         .PopVar(Scope_Self, 100001)
                         .PushVar(Scope_Argument, ArgumentId(2))
                         .PopVar(Scope_Self, 100002)
                         .PushValue(7)
                         .PopVar(Scope_Argument, ArgumentId(0))
                         .PushImm(0)
                         .Ret(kInt),
                     3);
  int obj = AddObject("o");
  Link();
  CInstance* self = Add(obj);
  OwnedRValue r;
  RValue args[1] = {Real(5)};
  Run(Code(Assembler().PushValue(1).Call(probe, 1).Ret()), r, self, 1, args);
  RValue a1, a2;
  ASSERT_TRUE(Variable_GetValue_Direct(self, 100001, ARRAY_INDEX_NO_INDEX, &a1, false, false));
  ASSERT_TRUE(Variable_GetValue_Direct(self, 100002, ARRAY_INDEX_NO_INDEX, &a2, false, false));
  EXPECT_EQ(RValue_Kind(&a1), VALUE_UNDEFINED);
  EXPECT_EQ(RValue_Kind(&a2), VALUE_UNDEFINED);

  // A top-level entry assigning argument0 changes the caller's array.
  RValue caller[1] = {Real(5)};
  OwnedRValue ignored;
  Run(Code(Assembler().PushValue(9).PopVar(Scope_Argument, ArgumentId(0))), ignored, self, 1, caller);
  EXPECT_EQ(caller[0].val, 9.0);
}

TEST_F(VMTest, ScriptResults) {
  int offEnd = Script(Assembler().PushImm(3).PopNull(kInt));
  int exits = Script(Assembler().Exit().PushImm(3).Ret(kInt));
  int returns = Script(Assembler().PushDouble(4.5).Ret(kDouble));
  struct Case {
    int script;
    uint32_t kind;
    double value;
  } cases[] = {{offEnd, VALUE_REAL, 0.0}, {exits, VALUE_UNDEFINED, 0.0}, {returns, VALUE_REAL, 4.5}};
  for (const Case& c : cases) {
    OwnedRValue r;
    Run(Code(Assembler().Call(c.script, 0).Ret()), r);
    EXPECT_EQ(RValue_Kind(&r), c.kind) << c.script;
    if (c.kind == VALUE_REAL) {
      EXPECT_EQ(r.val, c.value);
    }
  }
}

TEST_F(VMTest, IndirectScriptCallPassesTheRest) {
  int k = Script(Assembler()
                     .PushVar(Scope_Argument, ArgumentId(1))
                     .PushVar(Scope_Argument, ArgumentId(0))
                     .Call(AddId(), 2)
                     .Ret(),
                 2);
  // 499999(k, 2, 40): arguments pushed last first.
  EXPECT_EQ(RunReal(Code(Assembler().PushValue(40).PushValue(2).PushValue(k).Call(499999, 3).Ret())), 42.0);
}

TEST_F(VMTest, DeepRecursionOutgrowsTheFirstStackArea) {
  // f() = countdown() is undefined ? 7 : f(); 2,000 levels, each with a 3-argument header frame.
  int f = NextScriptId();
  Script(Assembler()
             .Call(CountdownId(), 0)
             .Break(-10)
             .Jump(kBranchTrue, "base")
             .PopNull()
             .PushValue(1)
             .PushValue(2)
             .PushValue(3)
             .Call(f, 3)
             .Ret()
             .Label("base")
             .PopNull()
             .PushDouble(7)
             .Ret(kDouble),
         3);
  vmtest::Countdown() = 2000;
  EXPECT_EQ(RunReal(Code(Assembler().Call(f, 0).Ret())), 7.0);
  EXPECT_EQ(vmtest::Countdown(), 0);
  EXPECT_EQ(g_pCurrentExec, nullptr);
}

TEST_F(VMTest, RunawayRecursionStopsAtTheStackLimit) {
  int f = NextScriptId();
  Script(Assembler().Call(f, 0).Ret());
  Script_Data(f - 100000)->m_pCode->m_codeFlags = 4;  // no locals object per call
  EXPECT_EQ(RaisedBy([&] { Exec(Code(Assembler().Call(f, 0).Ret())); }), "Stack overflow");
  EXPECT_EQ(g_pCurrentExec, nullptr);
}

TEST_F(VMTest, NativeCodeCallingBackIntoByteCodeRestoresTheFrame) {
  int inner = Script(Assembler().PushDouble(5).Ret(kDouble));
  // The outer code calls vm_call_back(inner), then reads argument0 of its own frame: the globals
  // the inner run replaced must be back.
  RValue args[1] = {Real(11)};
  OwnedRValue r;
  Run(Code(Assembler()
               .PushValue(inner)
               .Call(CallBackId(), 1)
               .PopNull()
               .PushVar(Scope_Argument, ArgumentId(0))
               .Ret()),
      r, nullptr, 1, args);
  EXPECT_EQ(r.val, 11.0);
  EXPECT_EQ(g_pCurrentExec, nullptr);
}

TEST_F(VMTest, AnErrorLeavingTheFrameRestoresTheGlobals) {
  int failing = Script(Assembler().PushVar(Scope_Self, 100005).Ret());
  RValue* argumentBefore = Argument;
  int countBefore = g_ArgumentCount;
  Exec(Code(Assembler().PushImm(0).PopNull(kInt)));  // the first run makes the page pool
  int freeBefore = VMStack_FreePages();
  std::string message = RaisedBy([&] { Exec(Code(Assembler().Call(failing, 0).Ret())); });
  EXPECT_NE(message.find("not set before reading it"), std::string::npos) << message;
  EXPECT_EQ(g_pCurrentExec, nullptr);
  EXPECT_EQ(Argument, argumentBefore);
  EXPECT_EQ(g_ArgumentCount, countBefore);
  EXPECT_EQ(VMStack_FreePages(), freeBefore);
}

TEST_F(VMTest, SuppressedErrorEndsTheCodeAndSetsTheFlag) {
  g_fSuppressErrors = true;
  int obj = AddObject("o");
  Link();
  CInstance* self = Add(obj);
  // The failing read ends the code: the store after it never runs.
  OwnedRValue r;
  Run(Code(Assembler().PushVar(Scope_Self, 100005).PopNull().PushValue(1).PopVar(Scope_Self, 100006)), r, self);
  EXPECT_TRUE(Code_Error_Occured);
  RValue v;
  EXPECT_FALSE(Variable_GetValue_Direct(self, 100006, ARRAY_INDEX_NO_INDEX, &v, false, false) &&
               RValue_Kind(&v) != VALUE_UNSET);
}

TEST_F(VMTest, UnbalancedCodeReportsStackUnderflow) {
  EXPECT_EQ(RaisedBy([&] { Exec(Code(Assembler().PopNull())); }), "Stack underflow");
  EXPECT_EQ(RaisedBy([&] { Exec(Code(Assembler().Call(AddId(), 2).Ret())); }), "Stack underflow");
}

}  // namespace
