// Frames, returns and calls: argument padding and write-back, results of scripts that run off
// their end or exit, the indirect script call, deep recursion across stack growth, native code
// calling back into byte code, and what an error leaves behind.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "VMFixture.h"
#include "core/Array.h"
#include "core/CallBridge.h"
#include "core/Function_Type.h"
#include "core/ObjectProperties.h"
#include "core/Profiler.h"
#include "core/ScriptException.h"
#include "data/DS_Tables.h"
#include "data/Function_File.h"
#include "run/CommandLine.h"
#include "run/Function_Resource.h"
#include "run/VariableGlobalBuiltIn.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "vm/VMLocals.h"
#include "vm/VMStack.h"
#include "vm/VMStackShape.h"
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

TEST_F(VMTest, CodeStartsOnlyAtAnInstructionWithAnEmptyStack) {
  // A 12-byte push (word and double) at 0, its pop at 12, the end at 16.
  VMBuffer& block = *Code(Assembler().PushDouble(4.5).PopNull(kDouble))->m_pVMCode;
  struct Case {
    int offs;
    bool enters;
  } cases[] = {{0, true},      {16, true},  // the first instruction and the end, both with nothing on the stack
               {4, false},                  // inside the push's operand
               {12, false},                 // the pop, with the double on the stack
               {20, false},    {-4, false}, {-16, false}, {INT_MIN, false}};
  for (const Case& c : cases) EXPECT_EQ(VM_CanEnter(block, c.offs), c.enters) << c.offs;
  // A start proved once is answered from the block until its tables go: then it is decoded and
  // proved again, and the answer's index is the instruction's.
  ASSERT_TRUE(VM_CanEnter(block, 12 + 4));
  block.freeBuffer();
  ASSERT_EQ(block.pHandlers, nullptr);
  EXPECT_TRUE(VM_CanEnter(block, 16));
  ASSERT_NE(block.pHandlers, nullptr);
  EXPECT_EQ(block.entryIndex, block.count);
  EXPECT_TRUE(VM_CanEnter(block, 0));
  EXPECT_EQ(block.entryIndex, 0);
}

TEST_F(VMTest, ACalleeWithStaticsReadsThemThroughSelfUntilItReturns) {
  int obj = AddObject("o");
  Link();
  CInstance* self = Add(obj);
  QZObjectBase* const prototype = self->m_pPrototype;
  // The callee reads self's 100005, which only its static object holds.
  int withStatics = Script(Assembler().PushVar(Scope_Self, 100005).Ret());
  CCode* callee = Script_Data(withStatics - 100000)->m_pCode;
  callee->m_codeFlags |= 0x80000000u;
  callee->m_pStatic = Code_CreateStatic();
  RValue v = Real(42);
  Variable_SetValue_Direct(callee->m_pStatic, 100005, ARRAY_INDEX_NO_INDEX, &v);
  // Called by id, and as a method (a function object) for the self value under it.
  RValue methodArgs[2] = {RValue{}, Real(withStatics)};
  RValue_SetUndefined(&methodArgs[0]);
  OwnedRValue method;
  F_Method(method, nullptr, nullptr, 2, methodArgs);
  CCode* callers[] = {Code(Assembler().Call(withStatics, 0).Ret()),
                      Code(Assembler()
                               .PushVar(Scope_Argument, ArgumentId(1))
                               .PushVar(Scope_Argument, ArgumentId(0))
                               .Raw(Word(kCall, kVar, 0, 0))
                               .Ret())};
  for (CCode* caller : callers) {
    // The release loop's call and return twice (the first call proves what later ones take as
    // known), then their handlers.
    for (int64_t cap : {int64_t{0}, int64_t{0}, int64_t{1000000}}) {
      SCOPED_TRACE(std::string(caller == callers[0] ? "by id" : "as a method") + ", cap " + std::to_string(cap));
      RValue args[2] = {method, ObjectValue(self)};
      g_VMInstructionCap = cap;
      OwnedRValue r;
      Run(caller, r, self, 2, args);
      g_VMInstructionCap = 0;
      EXPECT_EQ(REAL_RValue(&r), 42.0);
      EXPECT_EQ(self->m_pPrototype, prototype);
    }
  }
}

// Copies of the innermost frame and of its newest call header, and what names the code it runs,
// one per call of "vm_snapshot".
struct FrameSnapshot {
  VMExec exec;
  VMCallFrame header;
  intptr_t arrayOwner;
  VMRunningCode running;
  RValue* argument;
  int argumentCount;
};
std::vector<FrameSnapshot>& Snapshots() {
  static std::vector<FrameSnapshot> taken;
  return taken;
}
int SnapshotId() {
  int id = -1;
  if (!Code_Function_Find("vm_snapshot", &id)) {
    Function_Add("vm_snapshot", [](RValue& r, CInstance*, CInstance*, int, RValue*) {
      Snapshots().push_back({*g_pCurrentExec, *g_pCurrentExec->pBP, g_CurrentArrayOwner, VM_RunningCode(g_pCurrentExec),
                             Argument, g_ArgumentCount});
      RValue_SetUndefined(&r);
    }, 0, false);
    Code_Function_Find("vm_snapshot", &id);
  }
  return id;
}

TEST_F(VMTest, AScriptCallHeaderKeepsTheCallersStateAndItsReturnRestoresIt) {
  // What a return, the debugger's stack walk and the exception unwinder read of the header is the
  // caller's state when it called; afterwards the caller runs on as before. Every field differs
  // between caller and callee here, so a field saved or restored from the wrong place shows.
  int obj = AddObject("o");
  Link();
  CInstance* self = Add(obj);
  CInstance* other = Add(obj);
  const int snapshot = SnapshotId();
  int callee = Script(Assembler().Call(snapshot, 0).PopNull().PushValue(5).Ret(), 1);
  // The callee has a name and debug information but an empty text, which counts as no source.
  CCode* calleeCode = Script_Data(callee - 100000)->m_pCode;
  calleeCode->m_pName = "callee";
  calleeCode->m_pVMDebugInfo = new VMBuffer(nullptr, 0, 0, 0);
  CCode* caller = Code(Assembler()
                           .Call(snapshot, 0).PopNull()
                           .PushValue(2).Call(callee, 1).PopNull()
                           .Call(snapshot, 0).PopNull());
  caller->m_pName = "caller";
  caller->m_pText = "the caller's text";
  // The code entry owns its debug-info block.
  caller->m_pVMDebugInfo = new VMBuffer(nullptr, 0, 0, 0);
  const VMBuffer* debugInfo = caller->m_pVMDebugInfo;
  for (int64_t cap : {int64_t{0}, int64_t{1000000}}) {
    SCOPED_TRACE(cap);
    g_VMInstructionCap = cap;
    Snapshots().clear();
    RValue arg = Real(7);
    OwnedRValue r;
    VM::Exec(caller, self, other, &r, nullptr, 1, &arg, 0, nullptr);
    g_VMInstructionCap = 0;
    ASSERT_EQ(Snapshots().size(), 3u);
    const VMExec& before = Snapshots()[0].exec;
    const VMExec& inside = Snapshots()[1].exec;
    const VMCallFrame& h = Snapshots()[1].header;
    const VMExec& after = Snapshots()[2].exec;
    // The running code's name, source and debug information follow the call and come back with
    // its return (the callee has no source text).
    const VMRunningCode& callerNames = Snapshots()[0].running;
    EXPECT_STREQ(callerNames.name, "caller");
    EXPECT_STREQ(callerNames.source, "the caller's text");
    EXPECT_EQ(callerNames.debugInfo, debugInfo);
    EXPECT_STREQ(Snapshots()[1].running.name, "callee");
    EXPECT_EQ(Snapshots()[1].running.source, nullptr);
    EXPECT_EQ(Snapshots()[1].running.debugInfo, calleeCode->m_pVMDebugInfo);
    EXPECT_EQ(Snapshots()[2].running.name, callerNames.name);
    EXPECT_EQ(Snapshots()[2].running.source, callerNames.source);
    EXPECT_EQ(Snapshots()[2].running.debugInfo, callerNames.debugInfo);
    EXPECT_EQ(inside.retCount, 1);
    EXPECT_EQ(h.marker, VM_FRAME_MARKER);
    EXPECT_EQ(h.pLocals, before.pLocals);
    EXPECT_EQ(h.localsShared, before.localsShared);
    EXPECT_EQ(h.pSelf, static_cast<QZObjectBase*>(self));
    EXPECT_EQ(h.pOther, static_cast<QZObjectBase*>(other));
    EXPECT_EQ(h.pCCode, caller);
    EXPECT_EQ(h.pBuffer, caller->m_pVMCode);
    EXPECT_EQ(h.pTryBlock, nullptr);
    EXPECT_EQ(h.argCount, 1);
    // The caller's arguments lie directly above its header, so the header's position gives them.
    EXPECT_EQ(reinterpret_cast<const RValue*>(before.pBP + 1), before.pArgs);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(inside.pBP) + h.callerOffset,
              reinterpret_cast<const uint8_t*>(before.pBP));
    // Back in the caller, every field the call switched is the caller's again.
    EXPECT_EQ(after.pLocals, before.pLocals);
    EXPECT_EQ(after.localsShared, before.localsShared);
    EXPECT_EQ(after.pSelf, before.pSelf);
    EXPECT_EQ(after.pOther, before.pOther);
    EXPECT_EQ(after.pCCode, before.pCCode);
    EXPECT_EQ(after.pArgs, before.pArgs);
    EXPECT_EQ(after.argCount, before.argCount);
    // The argument globals name the running code's arguments.
    EXPECT_EQ(Snapshots()[1].argument, inside.pArgs);
    EXPECT_EQ(Snapshots()[1].argumentCount, 1);
    EXPECT_EQ(Snapshots()[2].argument, before.pArgs);
    EXPECT_EQ(Snapshots()[2].argumentCount, before.argCount);
    EXPECT_EQ(after.pCode, before.pCode);
    EXPECT_EQ(after.pBP, before.pBP);
    EXPECT_EQ(after.pBuffer, before.pBuffer);
    EXPECT_EQ(after.bufferSize, before.bufferSize);
    EXPECT_EQ(after.retCount, 0);
    EXPECT_EQ(after.pHandlers, before.pHandlers);
    EXPECT_EQ(after.pOffsetMap, before.pOffsetMap);
  }
}

TEST_F(VMTest, AReturningScriptCallReleasesItsArgumentsOnce) {
  // A string, an array and a number passed to a script: however the callee ends, only the
  // variables' own references remain afterwards (none leaked, none released twice).
  int obj = AddObject("o");
  Link();
  CInstance* self = Add(obj);
  constexpr int kText = 100011, kArray = 100012;
  RValue text;
  RValue_SetUndefined(&text);
  QZCreateString(&text, "held");
  Variable_SetValue_Direct(self, kText, ARRAY_INDEX_NO_INDEX, &text);
  FREE_RValue(&text);
  SetNewArray(self, kArray);
  struct Ending {
    const char* what;
    Assembler callee;
  } endings[] = {{"return", Assembler().PushValue(1).Ret()},
                 {"exit", Assembler().Exit()},
                 {"end of code", Assembler().PushImm(0).PopNull(kInt)}};
  for (const Ending& e : endings) {
    int callee = Script(e.callee, 3);
    CCode* caller = Code(Assembler()
                             .PushValue(7)
                             .PushVar(Scope_Self, kArray)
                             .PushVar(Scope_Self, kText)
                             .Call(callee, 3)
                             .PopNull()
                             .PushValue(2)
                             .Ret());
    // Once through the release loop's call and return, once through their handlers.
    for (int64_t cap : {int64_t{0}, int64_t{1000000}}) {
      g_VMInstructionCap = cap;
      OwnedRValue r;
      Run(caller, r, self);
      g_VMInstructionCap = 0;
      EXPECT_EQ(REAL_RValue(&r), 2.0) << e.what << " " << cap;
      EXPECT_EQ(self->InternalGetQZVar(kText)->pRefString->m_refCount.load(), 1) << e.what << " " << cap;
      EXPECT_EQ(self->InternalGetQZVar(kArray)->pRefArray->m_refCount, 1) << e.what << " " << cap;
    }
  }
}

TEST_F(VMTest, AProfiledScriptCallIsANodeUnderItsCaller) {
  int callee = Script(Assembler().PushValue(1).Ret());
  Script_Data(callee - 100000)->m_pCode->m_index = 1;
  CCode* caller = Code(Assembler().Call(callee, 0).PopNull().Call(callee, 0).Ret());
  const ProfilerHooks savedHooks = g_ProfilerHooks;
  g_ProfilerHooks.codeCount = [] { return 10; };
  g_Profiler.Init(nullptr, 0);
  g_Profiler.Enable(true);
  // Once through the release loop's calls and returns, once through their handlers, a frame each.
  for (int64_t cap : {int64_t{0}, int64_t{1000000}}) {
    g_Profiler.BeginFrame();
    g_Profiler.BeginStep();
    const int depth = g_Profiler.m_stackCount;
    g_VMInstructionCap = cap;
    OwnedRValue r;
    Run(caller, r);
    g_VMInstructionCap = 0;
    EXPECT_EQ(g_Profiler.m_stackCount, depth) << cap;
    g_Profiler.EndStep();
    g_Profiler.EndFrame();
    // The frame, the step, the caller (script 0) and under it the callee (script 1), called twice.
    ASSERT_EQ(g_Profiler.m_nodeCount, 4) << cap;
    EXPECT_EQ(g_Profiler.m_pNodes[3].key, 1u << 28 | 1u) << cap;
    EXPECT_EQ(g_Profiler.m_pNodes[3].calls, cap == 0 ? 2u : 4u) << cap;
  }
  g_Profiler.Clean();
  g_ProfilerHooks = savedHooks;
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

TEST_F(VMTest, AScriptCallByIdRunsTheScriptsNewCodeOnceItsOldCodeIsFreed) {
  // The release loop's call keeps the callee it entered: the same caller, run again after the
  // script's code entry was replaced (the new one made first, so it lies elsewhere), must not run
  // the freed one.
  const int id = Script(Assembler().PushDouble(1).Ret(kDouble));
  CCode* caller = Code(Assembler().Call(id, 0).Ret());
  EXPECT_EQ(RunReal(caller), 1.0);
  EXPECT_EQ(RunReal(caller), 1.0);
  CScript* script = Script_Data(id - 100000);
  CCode* replaced = script->m_pCode;
  script->m_pCode = Code(Assembler().PushDouble(2).Ret(kDouble));
  delete replaced;
  EXPECT_EQ(RunReal(caller), 2.0);
  script->m_pCode = nullptr;  // the fixture frees the new one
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

TEST_F(VMTest, TracingAnnouncesEveryScriptCall) {
  int callee = Script(Assembler().PushDouble(2).Ret(kDouble));
  ConsoleCapture console;
  g_fVMTrace = true;
  const double result = RunReal(Code(Assembler().Call(callee, 0).Call(callee, 0).Raw(Word(kAdd, kVar, kVar, 0)).Ret()));
  g_fVMTrace = false;
  EXPECT_EQ(result, 4.0);
  EXPECT_EQ(console.Count("script call = code\n"), 2) << console.Text();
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

// Byte code passes a built-in its call's own count of arguments; json_decode reads the first only,
// so a second, of any kind, changes nothing, in a call of its own or through script_execute.
TEST_F(VMTest, JsonDecodeGivenASecondArgumentAnswersAsWithOne) {
  int decode = -1, execute = -1, id = -1;
  if (!Code_Function_Find("json_decode", &decode)) {
    InitFileFunctions();
    Code_Function_Find("json_decode", &decode);
  }
  if (!Code_Function_Find("script_execute", &execute)) {
    InitResourceFunctions();
    Code_Function_Find("script_execute", &execute);
  }
  if (!Code_Function_Find("ds_map_destroy", &id)) InitDataStructuresFunctions();
  CCode* one = Code(Assembler().PushVar(Scope_Argument, ArgumentId(0)).Call(decode, 1).Ret(), 2);
  CCode* two = Code(
      Assembler().PushVar(Scope_Argument, ArgumentId(1)).PushVar(Scope_Argument, ArgumentId(0)).Call(decode, 2).Ret(),
      2);
  CCode* executed = Code(Assembler()
                             .PushVar(Scope_Argument, ArgumentId(1))
                             .PushVar(Scope_Argument, ArgumentId(0))
                             .PushValue(decode)
                             .Call(execute, 3)
                             .Ret(),
                         2);
  // What a call answers: "-1", or the JSON text of the new map it names (the map destroyed).
  auto answer = [&](CCode* code, const std::string& text, RValue second) {
    RValue args[2] = {TextValue(text.c_str()), second};
    OwnedRValue r;
    std::string raised = RaisedBy([&] { Run(code, r, nullptr, 2, args); });
    FREE_RValue(&args[0]);
    FREE_RValue(&args[1]);
    if (!raised.empty()) return "raised " + raised;
    if (REAL_RValue(&r) < 0) return std::string("-1");
    RValue encoded = builtin_call::Call("json_encode", {builtin_call::Num(REAL_RValue(&r))});
    std::string json = RValue_GetText(&encoded) != nullptr ? RValue_GetText(&encoded) : "";
    FREE_RValue(&encoded);
    RValue destroyed = builtin_call::Call("ds_map_destroy", {builtin_call::Num(REAL_RValue(&r))});
    FREE_RValue(&destroyed);
    return json;
  };
  const std::string deep = std::string(130, '[') + "1" + std::string(130, ']');
  struct Case {
    std::string text;
    RValue second;
    const char* answer;  // null: the map json_decode gives for the text alone
  } cases[] = {
      {deep, Real(3), "-1"},  // past the reader's depth, however deep a second argument says
      {"{\"a\":1}", TextValue("x"), nullptr},
      {"[1, [2]]", Real(1), nullptr},
  };
  for (Case& c : cases) {
    const std::string alone = answer(one, c.text, Real(0));
    if (c.answer != nullptr) {
      EXPECT_EQ(alone, c.answer) << c.text;
    } else {
      EXPECT_EQ(alone.rfind('{', 0), 0u) << c.text << ": " << alone;
    }
    RValue second;
    RValue_SetUndefined(&second);
    COPY_RValue(&second, &c.second);
    EXPECT_EQ(answer(two, c.text, second), alone) << c.text;
    EXPECT_EQ(answer(executed, c.text, c.second), alone) << c.text;
  }
}

// A value call with n arguments: the callee (argument 0 of the running frame) on top, the value
// that gives self (argument 1) under it, the given arguments (pushed by the caller) above that.
Assembler& CallValue(Assembler& a, int n) {
  return a.PushVar(Scope_Argument, ArgumentId(1))
      .PushVar(Scope_Argument, ArgumentId(0))
      .Raw(Word(kCall, kVar, 0, n));
}

TEST_F(VMTest, CallsThroughFunctionObjects) {
  // sum(a, b) = self.x + a + b.
  int sum = Script(Assembler()
                       .PushVar(Scope_Argument, ArgumentId(1))
                       .PushVar(Scope_Argument, ArgumentId(0))
                       .Call(AddId(), 2)
                       .PushVar(Scope_Self, 100001)
                       .Call(AddId(), 2)
                       .Ret(),
                   2);
  QZObjectBase* onStack = QZAllocLocalStackNew(0);
  QZObjectBase* bound = QZAllocLocalStackNew(0);
  bound->SetDefaultPropertyHooks();
  bound->m_flags |= QZOBJECT_FLAG_EXTENSIBLE;
  RValue x = Real(40);
  SET_RValue(onStack->InternalGetQZVar(100001), &x, onStack, ARRAY_INDEX_NO_INDEX);
  x = Real(100);
  SET_RValue(bound->InternalGetQZVar(100001), &x, bound, ARRAY_INDEX_NO_INDEX);
  // The bound object's "[[BoundArgs]]" puts 10 before the given arguments.
  RValue boundArgs;
  CreateArray(&boundArgs, 1, 10.0);
  JS_Object_Put(bound, &boundArgs, "[[BoundArgs]]", false);
  FREE_RValue(&boundArgs);

  RValue methodArgs[2] = {ObjectValue(bound), Real(sum)};
  OwnedRValue boundMethod;
  F_Method(boundMethod, nullptr, nullptr, 2, methodArgs);
  ASSERT_EQ(RValue_Kind(&boundMethod), VALUE_OBJECT);

  struct Case {
    const char* what;
    RValue callee;
    double result;
  } cases[] = {
      // A script index becomes a method; self is the struct under the callee.
      {"script index", Real(sum), 40 + 2 + 3},
      // A bound method: the bound self and its bound argument first, (10, 2, 3).
      {"bound method", boundMethod, 100 + 10 + 2},
      // A built-in index runs its native handler with the given arguments: vm_add(2, 3).
      {"built-in index", Real(AddId()), 2 + 3},
  };
  for (const Case& c : cases) {
    RValue args[2] = {c.callee, ObjectValue(onStack)};
    OwnedRValue r;
    Assembler a;
    a.PushValue(3).PushValue(2);
    Run(Code(CallValue(a, 2).Ret()), r, nullptr, 2, args);
    EXPECT_EQ(REAL_RValue(&r), c.result) << c.what;
    EXPECT_EQ(g_pCurrentExec, nullptr) << c.what;
  }

  // Targets that are not callable.
  struct Bad {
    RValue callee;
    const char* message;
  } bad[] = {{Real(77777), "attempting to call invalid function with script index 77777"},
             {ObjectValue(onStack), "Invalid callv target #2"}};
  for (const Bad& b : bad) {
    RValue args[2] = {b.callee, ObjectValue(onStack)};
    Assembler a;
    EXPECT_EQ(RaisedBy([&] {
                OwnedRValue r;
                Run(Code(CallValue(a, 0).Ret()), r, nullptr, 2, args);
              }),
              b.message);
  }
  // An unset callee (from a built-in that answers unset) is a reference error.
  RValue args[2] = {Real(0), ObjectValue(onStack)};
  JS_SetupStandardBuiltinFunctionPrototype();
  RaisedBy([&] {
    OwnedRValue r;
    Run(Code(Assembler()
                 .PushVar(Scope_Argument, ArgumentId(1))
                 .Call(UnsetId(), 0)
                 .Raw(Word(kCall, kVar, 0, 0))
                 .Ret()),
        r, nullptr, 2, args);
  });
  ASSERT_EQ(RValue_Kind(&g_exceptionVar), VALUE_OBJECT);
  OwnedRValue message;
  F_JS_Object_Get(g_exceptionVar.pObj, &message, "message");
  EXPECT_STREQ(RValue_GetText(&message), "Invalid callv target");
  ScriptException_Reset();
  QZObjectBase::Free(onStack, false);
  QZObjectBase::Free(bound, false);
}

// An own-property hook that answers 3 for "length" and nothing else.
void LengthThree(QZObjectBase*, RValue* out, const char* name) {
  if (std::strcmp(name, "length") == 0)
    *out = Real(3);
  else
    RValue_SetUnset(out);
}

TEST_F(VMTest, AFunctionObjectsCallOwnsItsLocalsAndRunsForItsSelfBothWays) {
  // Inside the callee: who owns its locals (made on first use, made for the call and freed by its
  // return, kept by a closure, or none) and the array owner, which is the callee's self, the same
  // through the release loop's call and through the handler.
  int obj = AddObject("o");
  Link();
  const int snapshot = SnapshotId();
  QZObjectBase* scope = QZAllocLocalStackNew(0);
  struct Case {
    const char* what;
    uint32_t flags;
    bool scoped;
    int32_t localsShared;
  } cases[] = {
      {"locals made on first use", 0, false, VM_LOCALS_OWED_RUNNER},
      {"locals made for the call", 0, true, 0},
      {"locals a closure keeps", VM_CODE_KEEPS_LOCALS, true, 1},
      {"locals a closure keeps, made without a scope", VM_CODE_KEEPS_LOCALS, false, 1},
      {"no locals", 4, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int callee = Script(Assembler().Call(snapshot, 0).PopNull().PushValue(1).Ret(), 0);
    Script_Data(callee - CALLABLE_SCRIPT_BASE)->m_pCode->m_codeFlags |= c.flags;
    RValue methodArgs[2] = {RValue{}, Real(callee)};
    RValue_SetUndefined(&methodArgs[0]);
    OwnedRValue method;
    F_Method(method, nullptr, nullptr, 2, methodArgs);
    if (c.scoped) static_cast<CScriptRef*>(method.pObj)->m_scope = ObjectValue(scope);
    Assembler program;
    CCode* caller = Code(CallValue(program, 0).Ret());
    // The release loop's call twice (the first proves what later ones take as known), the handler's.
    for (int64_t cap : {int64_t{0}, int64_t{0}, int64_t{1000000}}) {
      SCOPED_TRACE(cap);
      // The caller runs for another instance, so the caller's self set as the owner shows.
      CInstance* self = Add(obj);
      CInstance* running = Add(obj);
      Snapshots().clear();
      g_VMInstructionCap = cap;
      RValue args[2] = {method, ObjectValue(self)};
      OwnedRValue r;
      Run(caller, r, running, 2, args);
      g_VMInstructionCap = 0;
      ASSERT_EQ(Snapshots().size(), 1u);
      const FrameSnapshot& inside = Snapshots()[0];
      EXPECT_EQ(inside.exec.localsShared, c.localsShared);
      EXPECT_EQ(inside.exec.pSelf, static_cast<QZObjectBase*>(self));
      EXPECT_EQ(inside.arrayOwner, reinterpret_cast<intptr_t>(self));
      EXPECT_EQ(REAL_RValue(&r), 1.0);
    }
  }
  QZObjectBase::Free(scope, false);
}

TEST_F(VMTest, ACallByIdKeepsItsCalleesWayOfMakingLocals) {
  // The release loop keeps the callee of a call by id after the first call and enters it from
  // there on without reading its flags unless it needs more than the common entry.
  int obj = AddObject("o");
  Link();
  const int snapshot = SnapshotId();
  const struct {
    const char* what;
    uint32_t flags;
    int32_t localsShared;
  } cases[] = {{"locals made on first use", 0, VM_LOCALS_OWED}, {"no locals", 4, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int callee = Script(Assembler().Call(snapshot, 0).PopNull().PushValue(1).Ret(), 0);
    Script_Data(callee - CALLABLE_SCRIPT_BASE)->m_pCode->m_codeFlags |= c.flags;
    CCode* caller = Code(Assembler().Call(callee, 0).Ret());
    for (int64_t cap : {int64_t{0}, int64_t{0}, int64_t{0}, int64_t{1000000}}) {
      SCOPED_TRACE(cap);
      Snapshots().clear();
      g_VMInstructionCap = cap;
      OwnedRValue r;
      Run(caller, r, Add(obj), 0, nullptr);
      g_VMInstructionCap = 0;
      ASSERT_EQ(Snapshots().size(), 1u);
      EXPECT_EQ(Snapshots()[0].exec.localsShared, c.localsShared);
      EXPECT_EQ(REAL_RValue(&r), 1.0);
    }
  }
}

TEST_F(VMTest, AFunctionObjectsLengthSetsItsArgumentCount) {
  // probe() declares no arguments and returns argument2: undefined when the call has three of
  // them, an error when it has fewer. It is called with one.
  int probe = Script(Assembler().PushVar(Scope_Argument, ArgumentId(2)).Ret());
  auto method = [&] {
    RValue methodArgs[2] = {{}, Real(probe)};
    RValue_SetUndefined(&methodArgs[0]);
    RValue m;
    RValue_SetUndefined(&m);
    F_Method(m, nullptr, nullptr, 2, methodArgs);
    return m;
  };
  QZObjectBase* onStack = QZAllocLocalStackNew(0);
  QZObjectBase* hooked = QZAllocLocalStackNew(0);
  hooked->SetGetOwnPropertyHook(LengthThree);
  RValue plain = method(), written = method(), truncated = method(), inherited = method();
  RValue three = Real(3), almostTwo = Real(1.9);
  JS_Object_Put(written.pObj, &three, "length", false);
  JS_Object_Put(truncated.pObj, &almostTwo, "length", false);
  inherited.pObj->m_pPrototype = hooked;
  struct Case {
    const char* what;
    RValue callee;
    bool threeArguments;
  } cases[] = {
      {"no length", plain, false},
      {"a length the script wrote", written, true},
      {"a length below the given count", truncated, false},
      {"a length from a prototype with its own hook", inherited, true},
      {"the same, asked again", inherited, true},
      {"no length again, after the hooked prototype", plain, false},
  };
  for (const Case& c : cases) {
    RValue args[2] = {c.callee, ObjectValue(onStack)};
    OwnedRValue r;
    Assembler a;
    a.PushValue(1);
    std::string error = RaisedBy([&] { Run(Code(CallValue(a, 1).Ret()), r, nullptr, 2, args); });
    if (c.threeArguments) {
      EXPECT_EQ(error, "") << c.what;
      EXPECT_EQ(RValue_Kind(&r), VALUE_UNDEFINED) << c.what;
    } else {
      EXPECT_NE(error.find("Variable Get"), std::string::npos) << c.what << ": " << error;
    }
  }
  for (RValue* m : {&plain, &written, &truncated, &inherited}) FREE_RValue(m);
  QZObjectBase::Free(onStack, false);
  QZObjectBase::Free(hooked, false);
}

// A struct with default property hooks, as scripts make them.
QZObjectBase* PlainStruct() {
  QZObjectBase* o = QZAllocLocalStackNew(0);
  o->SetDefaultPropertyHooks();
  o->m_flags |= QZOBJECT_FLAG_EXTENSIBLE;
  return o;
}

// Stores value (released after) under name as a script's assignment would.
void Put(QZObjectBase* o, const char* name, RValue value) {
  JS_Object_Put(o, &value, name, false);
  FREE_RValue(&value);
}

RValue ArrayOfTen() {
  RValue array;
  CreateArray(&array, 1, 10.0);
  return array;
}

// A function object and the objects along its chains.
struct CallWorld {
  CScriptRef* function;
  QZObjectBase* bound;      // null for an unbound function
  QZObjectBase* prototype;  // the bound object's prototype when bound, else the function's
  QZObjectBase* spare;      // a struct holding "length" 3
};

TEST_F(VMTest, AFunctionObjectsCallSeesWhatChangesAfterItsFirstCall) {
  // A call that found no "length" and no "[[BoundArgs]]" must find what is added after it, along
  // either chain and however it gets there. probe2 returns argument2 (an error below three
  // arguments), probe0 argument0; each is called with the single argument 1.
  const int probe2 = Script(Assembler().PushVar(Scope_Argument, ArgumentId(2)).Ret());
  const int probe0 = Script(Assembler().PushVar(Scope_Argument, ArgumentId(0)).Ret());
  struct Case {
    const char* what;
    int script;
    bool bound;
    void (*change)(const CallWorld&);
    const char* before;
    const char* after;
  } cases[] = {
      {"length written on the function", probe2, false,
       [](const CallWorld& w) { Put(w.function, "length", Real(3)); }, "error", "undefined"},
      {"length written on its prototype", probe2, false,
       [](const CallWorld& w) { Put(w.prototype, "length", Real(3)); }, "error", "undefined"},
      {"a prototype holding length set by static_set", probe2, false,
       [](const CallWorld& w) {
         QZKQL_SetStaticObject(reinterpret_cast<CInstance*>(w.function), reinterpret_cast<CInstance*>(w.spare));
       },
       "error", "undefined"},
      {"a prototype taking a hook of its own", probe2, false,
       [](const CallWorld& w) { w.prototype->SetGetOwnPropertyHook(LengthThree); }, "error", "undefined"},
      {"[[BoundArgs]] written on the bound object", probe0, true,
       [](const CallWorld& w) { Put(w.bound, "[[BoundArgs]]", ArrayOfTen()); }, "1", "10"},
      {"[[BoundArgs]] written on its prototype", probe0, true,
       [](const CallWorld& w) { Put(w.prototype, "[[BoundArgs]]", ArrayOfTen()); }, "1", "10"},
  };
  QZObjectBase* onStack = QZAllocLocalStackNew(0);
  for (const Case& c : cases) {
    for (int64_t cap : {int64_t{0}, int64_t{1000000}}) {
      SCOPED_TRACE(std::string(c.what) + (cap != 0 ? ", handlers" : ", release loop"));
      CallWorld w{nullptr, c.bound ? PlainStruct() : nullptr, PlainStruct(), PlainStruct()};
      Put(w.spare, "length", Real(3));
      RValue methodArgs[2] = {ObjectValue(w.bound), Real(c.script)};
      if (!c.bound) RValue_SetUndefined(&methodArgs[0]);
      OwnedRValue method;
      F_Method(method, nullptr, nullptr, 2, methodArgs);
      w.function = static_cast<CScriptRef*>(method.pObj);
      (c.bound ? w.bound : w.function)->m_pPrototype = w.prototype;
      auto call = [&] {
        RValue args[2] = {method, ObjectValue(onStack)};
        OwnedRValue r;
        Assembler a;
        a.PushValue(1);
        g_VMInstructionCap = cap;
        const std::string error = RaisedBy([&] { Run(Code(CallValue(a, 1).Ret()), r, nullptr, 2, args); });
        g_VMInstructionCap = 0;
        if (!error.empty()) return std::string("error");
        return RValue_Kind(&r) == VALUE_UNDEFINED ? std::string("undefined") : std::to_string(INT32_RValue(&r));
      };
      EXPECT_EQ(call(), c.before);
      EXPECT_EQ(call(), c.before);
      c.change(w);
      EXPECT_EQ(call(), c.after);
      for (QZObjectBase* o : {w.bound, w.prototype, w.spare})
        if (o != nullptr) QZObjectBase::Free(o, false);
    }
  }
  QZObjectBase::Free(onStack, false);
}

TEST_F(VMTest, AFirstBoundCallRegistersTheBoundArgumentsNameTheSameThroughEitherLoop) {
  // Looking "[[BoundArgs]]" up on a bound object that reads its variables through the default hook
  // registers the name (a variable id of its own); on one without hooks nothing is looked up.
  const int probe0 = Script(Assembler().PushVar(Scope_Argument, ArgumentId(0)).Ret());
  QZObjectBase* onStack = QZAllocLocalStackNew(0);
  for (bool hooked : {true, false}) {
    for (int64_t cap : {int64_t{0}, int64_t{1000000}}) {
      SCOPED_TRACE(std::string(hooked ? "default hooks" : "no hooks") + (cap != 0 ? ", handlers" : ", release loop"));
      Code_Variable_Init(0, 0, 0);
      QZObjectBase* bound = PlainStruct();
      if (!hooked) bound->SetGetOwnPropertyHook(nullptr);
      RValue x = Real(5);
      SET_RValue(bound->InternalGetQZVar(100001), &x, bound, ARRAY_INDEX_NO_INDEX);
      RValue methodArgs[2] = {ObjectValue(bound), Real(probe0)};
      OwnedRValue method;
      F_Method(method, nullptr, nullptr, 2, methodArgs);
      RValue args[2] = {method, ObjectValue(onStack)};
      OwnedRValue r;
      Assembler a;
      g_VMInstructionCap = cap;
      Run(Code(CallValue(a.PushValue(1), 1).Ret()), r, nullptr, 2, args);
      g_VMInstructionCap = 0;
      EXPECT_EQ(REAL_RValue(&r), 1.0);
      EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "[[BoundArgs]]") >= 0, hooked);
      QZObjectBase::Free(bound, false);
    }
  }
  QZObjectBase::Free(onStack, false);
}

TEST_F(VMTest, AMethodCalledForItsBoundObjectInsideACalleeWithStaticsSeesThatChain) {
  // While a callee with statics runs for the bound object, the object's prototype is the callee's
  // static object: a call of the method (probe0, given 1) there finds "[[BoundArgs]]" along that
  // chain, and after the callee returned along the object's own again. Both chains are free of
  // it at the first call; then one of them gets it.
  const int probe0 = Script(Assembler().PushVar(Scope_Argument, ArgumentId(0)).Ret());
  Assembler inner;
  inner.PushValue(1);
  const int withStatics = Script(CallValue(inner, 1).Ret(), 2);
  CCode* callee = Script_Data(withStatics - CALLABLE_SCRIPT_BASE)->m_pCode;
  callee->m_codeFlags |= 0x80000000u;
  struct Case {
    bool ownGetsArgs;  // else the static object does
    const char* outside;
    const char* inside;
  } cases[] = {{false, "1", "10"}, {true, "10", "1"}};
  QZObjectBase* onStack = QZAllocLocalStackNew(0);
  for (const Case& c : cases) {
    for (int64_t cap : {int64_t{0}, int64_t{1000000}}) {
      SCOPED_TRACE(std::string(c.ownGetsArgs ? "its own prototype" : "the static object") + " holds them" +
                   (cap != 0 ? ", handlers" : ", release loop"));
      QZObjectBase* bound = PlainStruct();
      QZObjectBase* own = PlainStruct();
      bound->m_pPrototype = own;
      callee->m_pStatic = Code_CreateStatic();
      RValue methodArgs[2] = {ObjectValue(bound), Real(probe0)};
      OwnedRValue method;
      F_Method(method, nullptr, nullptr, 2, methodArgs);
      // The method directly, or through the callee with statics, running for the bound object.
      auto call = [&](bool throughStatics) {
        RValue args[2] = {method, ObjectValue(onStack)};
        OwnedRValue r;
        Assembler a;
        if (throughStatics)
          a.PushVar(Scope_Argument, ArgumentId(1)).PushVar(Scope_Argument, ArgumentId(0)).Call(withStatics, 2);
        else
          CallValue(a.PushValue(1), 1);
        g_VMInstructionCap = cap;
        const std::string error = RaisedBy([&] { Run(Code(a.Ret()), r, bound, 2, args); });
        g_VMInstructionCap = 0;
        return error.empty() ? std::to_string(INT32_RValue(&r)) : error;
      };
      EXPECT_EQ(call(false), "1");
      Put(c.ownGetsArgs ? own : callee->m_pStatic, "[[BoundArgs]]", ArrayOfTen());
      EXPECT_EQ(call(false), c.outside);
      EXPECT_EQ(call(true), c.inside);
      EXPECT_EQ(bound->m_pPrototype, own);
      EXPECT_EQ(call(false), c.outside);
      QZObjectBase::Free(bound, false);
      QZObjectBase::Free(own, false);
    }
  }
  QZObjectBase::Free(onStack, false);
}

Assembler& PushLocal(Assembler& a, int id) { return a.Raw(Word(kPushLocal, kVar, 0, 0) | kOperand).Raw(static_cast<uint32_t>(id)); }

TEST_F(VMTest, EachCallReadsAndWritesItsOwnLocals) {
  // Each piece stores its mark in local 3 and reads it back after a call that does the same, so a
  // cell remembered across a call, a return or a nested frame would read another call's local.
  enum How { kNone, kFrame, kValue, kById };
  auto marks = [&](Assembler& a, double mark, int callee, How how) -> Assembler& {
    a.PushValue(mark).PopVar(Scope_Local, 3);
    if (how == kValue) {
      a.PushValue(0).PushValue(callee).Raw(Word(kCall, kVar, 0, 0));  // self from the value 0, the callee
    } else if (how == kFrame) {
      a.PushValue(callee).Call(CallBackId(), 1);  // a new frame, entered from native code
    } else if (how == kById) {
      a.Call(callee, 0);
    } else {
      a.PushValue(0);
    }
    return PushLocal(a, 3).Raw(Word(kAdd, kVar, kVar, 0));  // the callee's result + this mark
  };
  Assembler innermost;
  int inner = Script(marks(innermost, 1, -1, kNone).Ret());
  Assembler middle;
  int viaFrame = Script(marks(middle, 10, inner, kFrame).Ret());
  Assembler outer;
  int byValue = Script(marks(outer, 100, viaFrame, kValue).Ret());
  // Its locals object outlives the call (left to the collector), so the return frees nothing.
  Script_Data(byValue - 100000)->m_pCode->m_codeFlags |= VM_CODE_KEEPS_LOCALS;
  Assembler byIdCode;
  int byId = Script(marks(byIdCode, 1000, byValue, kValue).Ret());
  Script_Data(byId - 100000)->m_pCode->m_locals = 8;  // a script call's locals are its code's
  // A callee without locals of its own leaves the caller's cells cached, the same cells.
  int noLocals = Script(Assembler().PushValue(20000).Ret());
  Assembler top;
  marks(top, 10000, byId, kById);
  marks(top, 100000, noLocals, kById).Raw(Word(kAdd, kVar, kVar, 0));
  OwnedRValue r;
  Run(Code(PushLocal(top, 3).Raw(Word(kAdd, kVar, kVar, 0)).Ret()), r);
  EXPECT_EQ(REAL_RValue(&r), 11111.0 + 120000.0 + 100000.0);
}

TEST_F(VMTest, AValueCallThatCannotEnterLeavesTheCallersLocalsAlone) {
  g_fSuppressErrors = true;
  // A script whose branch leaves its block is refused when called.
  int malformed = Script(Assembler().Raw((kBranch << 24) | 0x100));
  QZObjectBase* locals = QZAllocLocalStackNew(8);
  RValue seven = Real(7);
  SET_RValue(locals->InternalGetQZVar(3), &seven, locals, ARRAY_INDEX_NO_INDEX);
  OwnedRValue r;
  VM::Exec(Code(Assembler().PushValue(0).PushValue(malformed).Raw(Word(kCall, kVar, 0, 0)).Ret()),
           nullptr, nullptr, &r, locals, 0, nullptr, 0, nullptr);
  EXPECT_TRUE(Code_Error_Occured);
  // The locals object was the caller's to keep: still alive with its variable.
  RValue* cell = locals->OwnCell(3);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(REAL_RValue(cell), 7.0);
  QZObjectBase::Free(locals, false);
}

}  // namespace
