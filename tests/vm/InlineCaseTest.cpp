// The release loop runs the common cases of its hottest instructions inline, while the loop under
// an instruction cap always goes through the handlers: each program here runs both ways and must
// leave the same result, variables and error, whether its instructions hit the inline cases or
// fall back to their handlers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "VMFixture.h"
#include "support/ConsoleCapture.h"
#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/CallBridge.h"
#include "core/Function_Type.h"
#include "core/Function_JavaScript.h"
#include "core/GarbageCollector.h"
#include "core/ObjectProperties.h"
#include "core/ScriptConversion.h"
#include "core/ScriptException.h"
#include "core/VariableBuiltIn.h"
#include "core/VariableNames.h"
#include "run/Code.h"
#include "vm/VMFastPaths.h"
#include "vm/VMLocals.h"
#include "vm/VMVariable.h"

using namespace bytecode;

namespace {

constexpr int kReal = 100001, kText = 100002, kArray = 100003;

Assembler& PushLocal(Assembler& a, int id) {
  return a.Raw(Word(kPushLocal, kVar, 0, 0) | kOperand).Raw(static_cast<uint32_t>(id));
}

// What a run leaves: the result and self's variables as text, and the error raised.
std::string Outcome(const OwnedRValue& result, CInstance* self, const std::string& error) {
  std::string out = error + " |";
  auto text = [&](const RValue* v) {
    OwnedRValue s;
    if (RValue_Kind(v) == VALUE_ARRAY) return std::string("array");
    if (F_JS_ToString(s, *v) != 0) return std::string("?");
    return std::to_string(RValue_Kind(v)) + ":" + (RValue_GetText(&s) != nullptr ? RValue_GetText(&s) : "");
  };
  out += " " + text(&result);
  for (int id : {kReal, kText, kArray}) {
    RValue v;
    RValue_SetUndefined(&v);
    Variable_GetValue_Direct(self, id, ARRAY_INDEX_NO_INDEX, &v, false, false);
    out += " " + text(&v);
    FREE_RValue(&v);
  }
  return out;
}

// Runs a program once through the release loop and once under an instruction cap (handlers only),
// each time on a self made fresh by fresh(); fails the test when the two outcomes differ and
// answers the release loop's.
template <typename Fresh, typename RunOn>
std::string AgreeBothWays(const char* what, Fresh fresh, RunOn run) {
  std::string outcomes[2];
  for (int capped = 0; capped < 2; ++capped) {
    CInstance* self = fresh();
    g_VMInstructionCap = capped != 0 ? 1000000 : 0;
    OwnedRValue r;
    std::string error = RaisedBy([&] { run(self, r); });
    g_VMInstructionCap = 0;
    outcomes[capped] = Outcome(r, self, error);
  }
  EXPECT_EQ(outcomes[0], outcomes[1]) << what;
  return outcomes[0];
}

TEST(VMPlainNumber, OnlyKindsWithoutReferencesAreCopiedByTheFastStores) {
  for (uint32_t kind : std::initializer_list<uint32_t>{VALUE_REAL, VALUE_INT32, VALUE_INT64, VALUE_BOOL, VALUE_UNDEFINED})
    EXPECT_TRUE(VM_IsPlainNumber(kind)) << kind;
  // Kinds past 31 stand for no bit of the kind mask (VALUE_UNSET's low bits are 31).
  for (uint32_t kind :
       std::initializer_list<uint32_t>{VALUE_STRING, VALUE_ARRAY, VALUE_PTR, VALUE_OBJECT, VALUE_UNSET, 32, 32 + VALUE_INT32})
    EXPECT_FALSE(VM_IsPlainNumber(kind)) << kind;
}

TEST_F(VMTest, ForgottenLocalCellsStayForgottenWhenTheEpochComesRound) {
  QZObjectBase* locals = QZAllocLocalStackNew(8);
  RValue one = Real(1);
  SET_RValue(locals->InternalGetQZVar(3), &one, locals, ARRAY_INDEX_NO_INDEX);
  RValue* const cell = locals->OwnCell(3);
  RValue stale = Real(2);
  // A cell cached in epoch 5 (one that is not the variable's any more) is answered in epoch 5 only.
  const uint64_t epoch5 = uint64_t{5} << 32;
  g_VMLocalEpochKey = epoch5;
  g_VMLocalCells[3] = {VM_LocalCellKey(3), locals, &stale};
  EXPECT_EQ(VM_LocalCell(locals, 3), &stale);
  // From the last epoch the count comes round to 5 again: the cell must have been forgotten.
  g_VMLocalEpochKey = ~uint64_t{0} << 32;
  do VM_ForgetLocalCells();
  while (g_VMLocalEpochKey != epoch5);
  EXPECT_EQ(VM_LocalCell(locals, 3), cell);
  VM_ClearLocalCells();
  QZObjectBase::Free(locals, false);
}

TEST_F(VMTest, InlineCasesAgreeWithTheirHandlers) {
  int obj = AddObject("o");
  Link();
  struct Case {
    const char* what;
    Assembler code;
  };
  auto loop = [] {
    // s = 0; for (i = 0; i < 5; i = i + 1) s = s * 2 - i; return s
    Assembler a;
    a.PushValue(0).PopVar(Scope_Local, 2).PushValue(0).PopVar(Scope_Local, 1).Label("top");
    PushLocal(a, 1).PushValue(5).Raw(Word(kSet, kVar, kVar, 1 << 8)).Jump(kBranchFalse, "end");
    PushLocal(a, 2).PushValue(2).Raw(Word(kMul, kVar, kVar, 0));
    PushLocal(a, 1).Raw(Word(kSub, kVar, kVar, 0)).PopVar(Scope_Local, 2);
    PushLocal(a, 1).PushValue(1).Raw(Word(kAdd, kVar, kVar, 0)).PopVar(Scope_Local, 1).Jump(kBranch, "top");
    a.Label("end");
    return PushLocal(a, 2).Ret();
  };
  Assembler localText;
  localText.PushVar(Scope_Self, kText).PopVar(Scope_Local, 1);
  PushLocal(localText, 1).Ret();
  Assembler unsetLocal;
  PushLocal(unsetLocal, 6).Ret();
  // Fused runs: two reads then arithmetic and a store, or a comparison and a branch. Locals: 1 the
  // counter, 2 the sum, 3 the limit, 4 one, 5 true, 6 never set.
  auto withLocals = [] {
    Assembler a;
    a.PushValue(0).PopVar(Scope_Local, 1).PushValue(0).PopVar(Scope_Local, 2).PushValue(5).PopVar(Scope_Local, 3);
    a.PushValue(1).PopVar(Scope_Local, 4).PushBool(true).Raw(Word(kConv, kBool, kVar, 0)).PopVar(Scope_Local, 5);
    return a;
  };
  auto run = [](Assembler& a, int l, int r, uint32_t op, int store) -> Assembler& {
    PushLocal(a, l);
    PushLocal(a, r);
    return a.Raw(Word(op, kVar, kVar, 0)).PopVar(Scope_Local, store);
  };
  auto test = [](Assembler& a, int l, int r, int kind, uint32_t branch, const char* to) -> Assembler& {
    PushLocal(a, l);
    PushLocal(a, r);
    return a.Raw(Word(kSet, kVar, kVar, kind << 8)).Jump(branch, to);
  };
  // while (i < n) { s = s + i; s = s * one; i = i + one } s = s - one
  Assembler fusedLoop = withLocals();
  fusedLoop.Label("top");
  test(fusedLoop, 1, 3, 1, kBranchFalse, "end");
  run(fusedLoop, 2, 1, kAdd, 2);
  run(fusedLoop, 2, 4, kMul, 2);
  run(fusedLoop, 1, 4, kAdd, 1).Jump(kBranch, "top").Label("end");
  run(fusedLoop, 2, 4, kSub, 2);
  PushLocal(fusedLoop, 2).Ret();
  // Entered once in the middle of the run (after its first read), then from its start until
  // i >= 20, tested against the limit by a bool (true counts as 1 here: 1 <= 1).
  Assembler intoRun = withLocals();
  intoRun.PushValue(10).Jump(kBranch, "middle").Label("top");
  PushLocal(intoRun, 1).Label("middle");
  PushLocal(intoRun, 4).Raw(Word(kAdd, kVar, kVar, 0)).PopVar(Scope_Local, 1);
  PushLocal(intoRun, 1).PushValue(20).Raw(Word(kSet, kVar, kVar, 1 << 8)).Jump(kBranchTrue, "top");
  test(intoRun, 5, 4, 2, kBranchTrue, "done");
  intoRun.PushImm(0).Ret(kInt).Label("done");
  PushLocal(intoRun, 1).Ret();
  // self.real = self.real * self.real - one; a member tested against a local
  Assembler members = withLocals();
  members.PushVar(Scope_Self, kReal).PushVar(Scope_Self, kReal).Raw(Word(kMul, kVar, kVar, 0)).PopVar(Scope_Self, kReal);
  members.PushVar(Scope_Self, kReal).Raw(Word(kPushLocal, kVar, 0, 0) | kOperand).Raw(4u);
  members.Raw(Word(kSub, kVar, kVar, 0)).PopVar(Scope_Self, kReal);
  members.PushVar(Scope_Self, kReal).Raw(Word(kPushLocal, kVar, 0, 0) | kOperand).Raw(3u);
  members.Raw(Word(kSet, kVar, kVar, 6 << 8)).Jump(kBranchFalse, "small").PushImm(7).Ret(kInt).Label("small").PushImm(8).Ret(kInt);
  // Runs that cannot be fused as a whole: int64 operands, strings, an array to store over, an
  // unset read (its error names the read) and a text in arithmetic (its error names the Add).
  Assembler int64s = withLocals();
  int64s.PushLong(int64_t{1} << 40).Raw(Word(kConv, kLong, kVar, 0)).PopVar(Scope_Local, 1);
  run(int64s, 1, 1, kAdd, 2);
  test(int64s, 1, 2, 1, kBranchTrue, "less").PushImm(0).Ret(kInt).Label("less");
  PushLocal(int64s, 2).Ret();
  Assembler strings = withLocals();
  strings.PushVar(Scope_Self, kText).PushVar(Scope_Self, kText).Raw(Word(kAdd, kVar, kVar, 0)).PopVar(Scope_Self, kText);
  strings.PushVar(Scope_Self, kText).PushVar(Scope_Self, kText).Raw(Word(kSet, kVar, kVar, 3 << 8));
  strings.Jump(kBranchTrue, "same").PushImm(0).Ret(kInt).Label("same").PushImm(1).Ret(kInt);
  Assembler overArray = withLocals();
  overArray.PushVar(Scope_Self, kReal).Raw(Word(kPushLocal, kVar, 0, 0) | kOperand).Raw(4u);
  overArray.Raw(Word(kAdd, kVar, kVar, 0)).PopVar(Scope_Self, kArray).PushVar(Scope_Self, kArray).Ret();
  Assembler unsetRead = withLocals();
  run(unsetRead, 4, 6, kAdd, 2);
  PushLocal(unsetRead, 2).Ret();
  Assembler unsetTest = withLocals();
  test(unsetTest, 6, 4, 1, kBranchTrue, "end").Label("end").PushImm(0).Ret(kInt);
  Assembler textAdd = withLocals();
  textAdd.PushVar(Scope_Self, kText).Raw(Word(kPushLocal, kVar, 0, 0) | kOperand).Raw(4u);
  textAdd.Raw(Word(kAdd, kVar, kVar, 0)).PopVar(Scope_Local, 2).PushImm(0).Ret(kInt);
  // Loops whose step is followed by the jump back to their test, fused as one run; with nothing
  // else in the body the loop goes round inside that run. Locals as above.
  auto emptyLoop = [&](int step, uint32_t op, int limit, int kind) {
    Assembler a = withLocals();
    a.Label("top");
    test(a, 1, limit, kind, kBranchFalse, "end");
    run(a, 1, step, op, 1).Jump(kBranch, "top").Label("end");
    PushLocal(a, 1).Ret();
    return a;
  };
  // for (i = start; i <kind> limit; i = i <op> step), locals 7 and 8 the step and the limit
  auto counted = [&](double start, double step, uint32_t op, double limit, int kind) {
    Assembler a = withLocals();
    a.PushValue(start).PopVar(Scope_Local, 1).PushValue(step).PopVar(Scope_Local, 7);
    a.PushValue(limit).PopVar(Scope_Local, 8).Label("top");
    test(a, 1, 8, kind, kBranchFalse, "end");
    run(a, 1, 7, op, 1).Jump(kBranch, "top").Label("end");
    PushLocal(a, 1).Ret();
    return a;
  };
  // do i = i - one while (i > 3) from 10 (the test jumps back), then i doubled (added to itself)
  // while i < 5: 6.
  Assembler countDown = withLocals();
  countDown.PushValue(10).PopVar(Scope_Local, 1).PushValue(3).PopVar(Scope_Local, 2).Label("body");
  run(countDown, 1, 4, kSub, 1).Jump(kBranch, "test").Label("test");
  test(countDown, 1, 2, 6, kBranchTrue, "body");
  countDown.Label("doubling");
  run(countDown, 1, 1, kAdd, 1).Jump(kBranch, "check").Label("check");
  test(countDown, 1, 3, 1, kBranchTrue, "doubling");
  PushLocal(countDown, 1).Ret();
  // i counted to self.real (a member read in the test).
  Assembler toMember = withLocals();
  toMember.Label("top");
  PushLocal(toMember, 1).PushVar(Scope_Self, kReal).Raw(Word(kSet, kVar, kVar, 1 << 8)).Jump(kBranchFalse, "end");
  run(toMember, 1, 4, kAdd, 1);
  toMember.Jump(kBranch, "top").Label("end");
  PushLocal(toMember, 1).Ret();
  // while (s < n) { i = i + one; self.real = self.real + one; s = s + one }
  Assembler withBody = withLocals();
  withBody.Label("top");
  test(withBody, 2, 3, 1, kBranchFalse, "end");
  run(withBody, 1, 4, kAdd, 1);
  withBody.PushVar(Scope_Self, kReal).Raw(Word(kPushLocal, kVar, 0, 0) | kOperand).Raw(4u);
  withBody.Raw(Word(kAdd, kVar, kVar, 0)).PopVar(Scope_Self, kReal);
  run(withBody, 2, 4, kAdd, 2).Jump(kBranch, "top").Label("end");
  PushLocal(withBody, 1).Ret();
  // A store over a string stops the first round inside the run (later rounds store over a number
  // and go round); a body holding another instruction or nine runs is not fused with the loop.
  auto loopOf = [&](const std::function<void(Assembler&)>& body) {
    Assembler a = withLocals();
    a.Label("top");
    test(a, 1, 3, 1, kBranchFalse, "end");
    body(a);
    run(a, 1, 4, kAdd, 1).Jump(kBranch, "top").Label("end");
    PushLocal(a, 2).Ret();
    return a;
  };
  Assembler overString = loopOf([&](Assembler& a) {
    run(a, 2, 4, kAdd, 2);
    PushLocal(a, 2).PushVar(Scope_Self, kReal).Raw(Word(kMul, kVar, kVar, 0)).PopVar(Scope_Self, kText);
  });
  Assembler otherInBody = loopOf([&](Assembler& a) {
    run(a, 2, 4, kAdd, 2);
    a.PushVar(Scope_Self, kReal).PopVar(Scope_Self, kReal);
  });
  Assembler nineRuns = loopOf([&](Assembler& a) {
    for (int k = 0; k < 9; ++k) run(a, 2, 1, kAdd, 2);
  });
  // Would-be loops: an int64 limit (the step fuses, the test does not), an int64 counter (nothing
  // fuses), a limit never set (the test's read fails after the step) and a step never set.
  // The counted loop over locals 1 (counter), 3 (limit) and 4 (step), with one of them made int64.
  auto loopWithLong = [&](int local, int64_t value) {
    Assembler a = withLocals();
    a.PushLong(value).Raw(Word(kConv, kLong, kVar, 0)).PopVar(Scope_Local, local);
    a.Label("top");
    test(a, 1, 3, 1, kBranchFalse, "end");
    run(a, 1, 4, kAdd, 1).Jump(kBranch, "top").Label("end");
    PushLocal(a, 1).Ret();
    return a;
  };
  Assembler longLimit = loopWithLong(3, 3);
  Assembler longCounter = loopWithLong(1, 1);
  Assembler unsetLimit = withLocals();
  unsetLimit.Jump(kBranch, "step").Label("top");
  test(unsetLimit, 1, 6, 1, kBranchFalse, "end").Label("step");
  run(unsetLimit, 1, 4, kAdd, 1).Jump(kBranch, "top").Label("end");
  PushLocal(unsetLimit, 1).Ret();
  Assembler unsetStep = emptyLoop(6, kAdd, 3, 1);
  // Entered once in the middle of the step (one already pushed): i = one + one, then counted to n.
  Assembler intoStep = withLocals();
  PushLocal(intoStep, 4).Jump(kBranch, "middle").Label("top");
  test(intoStep, 1, 3, 1, kBranchFalse, "end");
  PushLocal(intoStep, 1).Label("middle");
  PushLocal(intoStep, 4).Raw(Word(kAdd, kVar, kVar, 0)).PopVar(Scope_Local, 1).Jump(kBranch, "top").Label("end");
  PushLocal(intoStep, 1).Ret();
  Case cases[] = {
      {"an empty counted loop", emptyLoop(4, kAdd, 3, 1)},
      {"an empty loop while i != limit", counted(0, 1, kAdd, 5, 4)},
      {"an empty loop by Sub while i >= limit", counted(3, 1, kSub, 0, 5)},
      {"an empty loop by Mul", counted(1, 2, kMul, 5, 1)},
      {"an empty loop of tenths, tested within the epsilon", counted(0, 0.1, kAdd, 1, 1)},
      {"an empty loop while i <= limit, from above", counted(7, 1, kAdd, 5, 2)},
      {"an empty loop up to a bool", emptyLoop(3, kAdd, 5, 2)},
      {"empty loops jumping back from their test", countDown},
      {"an empty loop up to a member", toMember},
      {"a loop with a body", withBody},
      {"a loop whose body stores over a string at first", overString},
      {"a loop whose body holds another instruction", otherInBody},
      {"a loop of nine runs", nineRuns},
      {"a loop to an int64 limit", longLimit},
      {"a loop of an int64 counter", longCounter},
      {"a loop to a limit never set", unsetLimit},
      {"a loop by a step never set", unsetStep},
      {"a jump into the middle of a loop's step", intoStep},
      {"fused runs of locals in a loop", fusedLoop},
      {"a branch into the middle of a fused run", intoRun},
      {"fused runs of members", members},
      {"int64 operands in would-be runs", int64s},
      {"string operands in would-be runs", strings},
      {"a fused run storing over an array", overArray},
      {"an unset local in a would-be run", unsetRead},
      {"an unset local in a would-be test", unsetTest},
      {"a text in a would-be run", textAdd},
      {"a counted loop of locals", loop()},
      {"member add", Assembler()
                         .PushVar(Scope_Self, kReal)
                         .PushValue(4)
                         .Raw(Word(kAdd, kVar, kVar, 0))
                         .PopVar(Scope_Self, kReal)
                         .PushVar(Scope_Self, kReal)
                         .Ret()},
      {"a string local", localText},
      {"a string added to a number",
       Assembler().PushVar(Scope_Self, kText).PushValue(1).Raw(Word(kAdd, kVar, kVar, 0)).Ret()},
      {"a number stored over a string", Assembler().PushValue(3).PopVar(Scope_Self, kText).PushImm(0).Ret(kInt)},
      {"a number stored over an array", Assembler().PushValue(3).PopVar(Scope_Self, kArray).PushImm(0).Ret(kInt)},
      {"an array read", Assembler().PushVar(Scope_Self, kArray).Ret()},
      {"reals against a string", Assembler()
                                     .PushVar(Scope_Self, kText)
                                     .PushValue(1)
                                     .Raw(Word(kSet, kVar, kVar, 3 << 8))
                                     .Jump(kBranchTrue, "yes")
                                     .PushImm(1)
                                     .Ret(kInt)
                                     .Label("yes")
                                     .PushImm(2)
                                     .Ret(kInt)},
      {"typed operands", Assembler().PushInt(6).PushInt(7).Raw(Word(kMul, kInt, kInt, 0)).Ret(kInt)},
      {"an unset local", unsetLocal},
      {"too few operands", Assembler().PushValue(1).Raw(Word(kAdd, kVar, kVar, 0)).Ret()},
      {"a branch with nothing to pop", Assembler().Jump(kBranchFalse, "end").Label("end")},
      // Code that runs off its end leaves its top value as the result, found from the last
      // instruction run: an inline read, a jump to the end, a fused run.
      {"the end after an inline read", Assembler().PushVar(Scope_Self, kReal)},
      {"a jump to the end", Assembler().PushVar(Scope_Self, kReal).Jump(kBranch, "end").PushImm(0).Label("end")},
      {"the end after a fused run", [&] {
         Assembler a = withLocals();
         a.PushVar(Scope_Self, kReal);
         return run(a, 4, 4, kAdd, 2);
       }()},
  };
  for (Case& c : cases) {
    CCode* code = Code(c.code);
    AgreeBothWays(
        c.what,
        [&] {
          CInstance* self = Add(obj);
          RValue v = Real(2.5);
          Variable_SetValue_Direct(self, kReal, ARRAY_INDEX_NO_INDEX, &v);
          QZCreateString(&v, "text");
          Variable_SetValue_Direct(self, kText, ARRAY_INDEX_NO_INDEX, &v);
          FREE_RValue(&v);
          SetNewArray(self, kArray);
          return self;
        },
        [&](CInstance* self, OwnedRValue& r) { Run(code, r, self); });
  }
}

// The instance with its real variable at 2.5, as the call tables' programs read it.
CInstance* WithReal(CInstance* self) {
  RValue v = Real(2.5);
  Variable_SetValue_Direct(self, kReal, ARRAY_INDEX_NO_INDEX, &v);
  return self;
}
// The instance with its text variable at "text".
CInstance* WithText(CInstance* self) {
  RValue v = TextValue("text");
  Variable_SetValue_Direct(self, kText, ARRAY_INDEX_NO_INDEX, &v);
  FREE_RValue(&v);
  return self;
}

// An int64 value, for argument arrays.
RValue Int64(int64_t n) {
  RValue v = Real(0);
  v.v64 = n;
  v.kind = VALUE_INT64;
  return v;
}

// AgreeBothWays with errors suppressed (mode 1) or the debugger's trace on (mode 2), that also
// compares what each way left besides its outcome, taken also when an error leaves the run: the
// error flag, the variable reads the trace printed (some when it is on), and the change in the
// count of text (a counted string, held by the caller) over the run.
template <typename Fresh, typename RunOn>
std::string AgreeWatched(const std::string& what, int mode, const RValue& text, Fresh fresh, RunOn run) {
  bool errored[2] = {};
  int reads[2] = {};
  int32_t textCounts[2] = {};
  int way = 0;
  const std::string outcome = AgreeBothWays(what.c_str(), fresh, [&](CInstance* self, OwnedRValue& r) {
    ConsoleCapture trace;
    struct Taken {
      bool& error;
      int& count;
      int32_t& textCount;
      const ConsoleCapture& trace;
      const RValue& string;
      const int32_t before = string.pRefString->m_refCount.load();
      ~Taken() {
        error = Code_Error_Occured;
        count = trace.Count("getting variable");
        textCount = string.pRefString->m_refCount.load() - before;
        g_fSuppressErrors = false;
        g_fVMDebug = false;
      }
    } taken{errored[way], reads[way], textCounts[way], trace, text};
    ++way;
    g_fSuppressErrors = mode == 1;
    g_fVMDebug = mode == 2;
    Code_Error_Occured = false;
    run(self, r);
  });
  EXPECT_EQ(errored[0], errored[1]) << what;
  EXPECT_EQ(reads[0], reads[1]) << what;
  EXPECT_EQ(textCounts[0], textCounts[1]) << what;
  if (mode == 2) {
    EXPECT_GE(reads[0], 1) << what;
  }
  return outcome;
}

// A fused run over locals, and a local read alone, keep the cells they found for their next runs.
// The same instructions here run in a caller, then in a callee whose locals object outlives the
// call (so its return starts no new epoch of cells), then in the caller again, which must find its
// own cells, not the callee's.
TEST_F(VMTest, KeptLocalCellsAreTheRunningCallsAfterACallRanTheSameCode) {
  int obj = AddObject("o");
  Link();
  const int arg0 = g_nStartGlobalVariables + 2;
  const int self = NextScriptId();
  // f(n): l1 = n; l2 = 10; l3 = 0; l4 = 20
  //   top: l1 = l1 + l2; l3 = l3 + l2; if (l3 >= l4) return l1; if (n > 0) f(n - 1); goto top
  Assembler f;
  f.PushVar(Scope_Argument, arg0).PopVar(Scope_Local, 1).PushValue(10).PopVar(Scope_Local, 2);
  f.PushValue(0).PopVar(Scope_Local, 3).PushValue(20).PopVar(Scope_Local, 4).Label("top");
  for (int sum : {1, 3}) PushLocal(PushLocal(f, sum), 2).Raw(Word(kAdd, kVar, kVar, 0)).PopVar(Scope_Local, sum);
  PushLocal(PushLocal(f, 3), 4).Raw(Word(kSet, kVar, kVar, 5 << 8)).Jump(kBranchTrue, "end");
  f.PushVar(Scope_Argument, arg0).PushValue(0).Raw(Word(kSet, kVar, kVar, 6 << 8)).Jump(kBranchFalse, "top");
  f.PushVar(Scope_Argument, arg0).PushValue(1).Raw(Word(kSub, kVar, kVar, 0));
  f.PushValue(0).PushValue(self).Raw(Word(kCall, kVar, 0, 1)).PopNull().Jump(kBranch, "top").Label("end");
  PushLocal(f, 1).Ret();
  ASSERT_EQ(Script(f, 1), self);
  CCode* code = Script_Data(self - 100000)->m_pCode;
  code->m_codeFlags |= VM_CODE_KEEPS_LOCALS;
  RValue two = Real(2);
  const std::string outcome = AgreeBothWays(
      "a fused run in a caller and its callee", [&] { return WithReal(Add(obj)); },
      [&](CInstance* instance, OwnedRValue& r) { Run(code, r, instance, 1, &two); });
  // f(2) = 2 + 10 + 10, its callees' sums left in their own locals.
  EXPECT_NE(outcome.find("| 0:22"), std::string::npos) << outcome;
}

// A comparison run over locals that it ran before takes its answer from its record by the side of
// the epsilon the difference lies on: every kind, each branch, each side, NaN, and a negative
// epsilon (where the sides overlap) must answer as the handlers do. Each program runs the run twice
// and counts the jumps.
TEST_F(VMTest, AComparisonOverKeptLocalsAnswersAsTheHandlers) {
  int obj = AddObject("o");
  Link();
  const double savedEpsilon = g_KQLMathEpsilon;
  struct Operands {
    double a, b, epsilon;
  } operands[] = {{1, 2, savedEpsilon},     {2, 1, savedEpsilon}, {1, 1 + savedEpsilon / 2, savedEpsilon},
                  {1, 1, savedEpsilon},     {NAN, 1, savedEpsilon}, {1, 1.25, -0.5},
                  {1, 1, 0}};
  for (const Operands& o : operands) {
    for (int kind = 1; kind <= 6; ++kind) {
      for (uint32_t branch : {kBranchTrue, kBranchFalse}) {
        // l1 = a; l2 = b; l5 jumps; l6 passes; l4 one; l7 two
        Assembler a;
        a.PushValue(o.a).PopVar(Scope_Local, 1).PushValue(o.b).PopVar(Scope_Local, 2).PushValue(0).PopVar(Scope_Local, 5);
        a.PushValue(0).PopVar(Scope_Local, 6).PushValue(1).PopVar(Scope_Local, 4).PushValue(2).PopVar(Scope_Local, 7);
        a.Label("top");
        PushLocal(PushLocal(a, 1), 2).Raw(Word(kSet, kVar, kVar, kind << 8)).Jump(branch, "jumped").Jump(kBranch, "next");
        a.Label("jumped");
        PushLocal(PushLocal(a, 5), 4).Raw(Word(kAdd, kVar, kVar, 0)).PopVar(Scope_Local, 5).Label("next");
        PushLocal(PushLocal(a, 6), 4).Raw(Word(kAdd, kVar, kVar, 0)).PopVar(Scope_Local, 6);
        PushLocal(PushLocal(a, 6), 7).Raw(Word(kSet, kVar, kVar, 1 << 8)).Jump(kBranchTrue, "top");
        PushLocal(a, 5).Ret();
        CCode* code = Code(a);
        const std::string what = "kind " + std::to_string(kind) + (branch == kBranchTrue ? " true " : " false ") +
                                 std::to_string(o.a) + " " + std::to_string(o.b) + " eps " + std::to_string(o.epsilon);
        g_KQLMathEpsilon = o.epsilon;
        AgreeBothWays(what.c_str(), [&] { return Add(obj); }, [&](CInstance* self, OwnedRValue& r) { Run(code, r, self); });
        g_KQLMathEpsilon = savedEpsilon;
      }
    }
  }
}

// minus(a, b) = a - b, so the order of the arguments shows (argument0 at arg0).
Assembler MinusCode(int arg0) {
  return Assembler().PushVar(Scope_Argument, arg0).PushVar(Scope_Argument, arg0 + 1).Raw(Word(kSub, kVar, kVar, 0)).Ret();
}

// Script calls by id and returns, which the release loop also runs inline: each program must give
// the same outcome both ways, and the expected result.
TEST_F(VMTest, InlineCallsAndReturnsAgreeWithTheirHandlers) {
  int obj = AddObject("o");
  Link();
  const int arg0 = g_nStartGlobalVariables + 2;
  int minus = Script(MinusCode(arg0), 2);
  // twice(a) = minus(a, -a) through a local of its own, which the caller's local of the same id
  // must not see.
  Assembler twiceCode;
  twiceCode.PushVar(Scope_Argument, arg0).PopVar(Scope_Local, 1).PushValue(0);
  PushLocal(twiceCode, 1).Raw(Word(kSub, kVar, kVar, 0));
  PushLocal(twiceCode, 1).Call(minus, 2).Ret();
  int twice = Script(twiceCode, 1);
  Script_Data(twice - 100000)->m_pCode->m_locals = 4;  // a script call's locals are its code's
  int offEnd = Script(Assembler().PushValue(5).PopVar(Scope_Self, kReal));
  // Off its end by a jump there, and with an item of its own left on the stack: both return 0.
  int jumpsToEnd = Script(Assembler().Jump(kBranch, "end").PushValue(9).Ret().Label("end"));
  int leavesItem = Script(Assembler().PushValue(7));
  int typed = Script(Assembler().PushInt(6).Ret(kInt));
  int failing = Script(Assembler().PushVar(Scope_Self, 100009).Ret());
  int refused = Script(Assembler().Raw((kBranch << 24) | 0x100));
  // minus declares two: given one, the other is undefined and the subtraction fails.
  int padded = Script(Assembler().PushValue(1).Call(minus, 1).Ret());
  // A return of two reads' arithmetic (minus above) leaves the call at once when both are reals;
  // so does self's variable times an argument, and an argument times itself through a local of
  // the callee's own. Two int64s and a frame's own return take the instructions one by one.
  Assembler scaledCode;
  scaledCode.PushVar(Scope_Self, kReal).PushVar(Scope_Argument, arg0).Raw(Word(kMul, kVar, kVar, 0)).Ret();
  int scaled = Script(scaledCode, 1);
  Assembler squareCode;
  squareCode.PushVar(Scope_Argument, arg0).PopVar(Scope_Local, 1);
  PushLocal(squareCode, 1).PushVar(Scope_Argument, arg0).Raw(Word(kMul, kVar, kVar, 0)).Ret();
  int square = Script(squareCode, 1);
  Script_Data(square - 100000)->m_pCode->m_locals = 4;
  struct Case {
    const char* what;
    Assembler code;
    std::string result;  // the result part of the outcome
  };
  Assembler nested;
  nested.PushValue(100).PopVar(Scope_Local, 1).PushValue(21).Call(twice, 1);
  PushLocal(nested, 1).Raw(Word(kAdd, kVar, kVar, 0)).Ret();
  Assembler loop;
  // s = 0; for (i = 0; i < 3; i = i + 1) s = minus(s, i); return s
  loop.PushValue(0).PopVar(Scope_Local, 2).PushValue(0).PopVar(Scope_Local, 1).Label("top");
  PushLocal(loop, 1).PushValue(3).Raw(Word(kSet, kVar, kVar, 1 << 8)).Jump(kBranchFalse, "end");
  PushLocal(loop, 1);
  PushLocal(loop, 2).Call(minus, 2).PopVar(Scope_Local, 2);
  PushLocal(loop, 1).PushValue(1).Raw(Word(kAdd, kVar, kVar, 0)).PopVar(Scope_Local, 1).Jump(kBranch, "top");
  loop.Label("end");
  PushLocal(loop, 2).Ret();
  Assembler topLevelRun;
  topLevelRun.PushValue(4).PopVar(Scope_Local, 1).PushValue(3).PopVar(Scope_Local, 2);
  PushLocal(topLevelRun, 1);
  PushLocal(topLevelRun, 2).Raw(Word(kSub, kVar, kVar, 0)).Ret();
  Assembler int64Difference;
  int64Difference.PushLong(5).Raw(Word(kConv, kLong, kVar, 0)).PushLong(7).Raw(Word(kConv, kLong, kVar, 0));
  int64Difference.Call(minus, 2).Ret();
  Case cases[] = {
      {"a call of a script by id", Assembler().PushValue(3).PushValue(10).Call(minus, 2).Ret(), "0:7"},
      {"nested calls keeping the caller's locals", nested, "0:142"},
      {"calls in a counted loop", loop, "0:-3"},
      {"a callee running off its end", Assembler().Call(offEnd, 0).Ret(), "0:0"},
      {"a callee jumping to its end", Assembler().Call(jumpsToEnd, 0).Ret(), "0:0"},
      // A call's end and the PopNull of its result are left together.
      {"a callee's end whose result is dropped",
       Assembler().Call(offEnd, 0).PopNull().PushValue(3).Call(leavesItem, 0).PopNull().Ret(), "0:3"},
      {"a callee's end whose result the frame's last instruction drops", Assembler().Call(offEnd, 0).PopNull(),
       "5:undefined"},
      {"a callee running off its end past an item",
       Assembler().Call(leavesItem, 0).PushValue(2).Raw(Word(kAdd, kVar, kVar, 0)).Ret(), "0:2"},
      {"a callee returning a typed item", Assembler().Call(typed, 0).Ret(), "0:6"},
      {"a callee given fewer arguments than it declares", Assembler().Call(padded, 0).Ret(), "5:undefined"},
      {"a callee whose read fails", Assembler().Call(failing, 0).Ret(), "5:undefined"},
      {"a callee whose block is refused", Assembler().Call(refused, 0).Ret(), "5:undefined"},
      {"a returned product of self's variable and an argument", Assembler().PushValue(-3).Call(scaled, 1).Ret(),
       "0:-7.5"},
      {"a returned product read through the callee's local", Assembler().PushValue(-3).Call(square, 1).Ret(), "0:9"},
      {"a returned difference of two int64s", int64Difference, std::to_string(VALUE_INT64) + ":2"},
      {"a frame's own return of two reads' difference", topLevelRun, "0:1"},
  };
  for (Case& c : cases) {
    CCode* code = Code(c.code);
    const std::string outcome = AgreeBothWays(
        c.what,
        [&] { return WithReal(Add(obj)); },
        [&](CInstance* self, OwnedRValue& r) { Run(code, r, self); });
    EXPECT_NE(outcome.find(std::string("| ") + c.result), std::string::npos) << c.what << ": " << outcome;
  }
}

// An own-property hook that answers 3 for "length" and nothing else.
void AnswersLengthThree(QZObjectBase*, RValue* out, const char* name) {
  if (std::string(name) == "length")
    *out = Real(3);
  else
    RValue_SetUnset(out);
}

// The value-call tests' callees and caller, for argument0 at arg0. plus(a) = self.real + a.
Assembler PlusCode(int arg0) {
  return Assembler().PushVar(Scope_Self, kReal).PushVar(Scope_Argument, arg0).Raw(Word(kAdd, kVar, kVar, 0)).Ret();
}
// move(d): self.real = self.real + d, running off its end (the real 0 is its result).
Assembler MoveCode(int arg0) {
  return Assembler()
      .PushVar(Scope_Self, kReal)
      .PushVar(Scope_Argument, arg0)
      .Raw(Word(kAdd, kVar, kVar, 0))
      .PopVar(Scope_Self, kReal);
}
// third() = self.real after reading argument2: an error unless the call was padded to three.
Assembler ThirdCode(int arg0) {
  return Assembler().PushVar(Scope_Argument, arg0 + 2).PopNull().PushVar(Scope_Self, kReal).Ret();
}
// callee(1), its result dropped, then callee(1) returned: the callee is the running code's
// argument 0, the value that gives self its argument 1.
Assembler CallsTwice(int arg0) {
  Assembler program;
  for (int k = 0; k < 2; ++k) {
    program.PushValue(1).PushVar(Scope_Argument, arg0 + 1).PushVar(Scope_Argument, arg0).Raw(Word(kCall, kVar, 0, 1));
    if (k == 0) program.PopNull();
  }
  return program.Ret();
}

// A new function object for script, bound to target (none for null).
RValue MethodOf(QZObjectBase* target, int script) {
  RValue args[2] = {ObjectValue(target), Real(script)};
  if (target == nullptr) RValue_SetUndefined(&args[0]);
  RValue m;
  RValue_SetUndefined(&m);
  F_Method(m, nullptr, nullptr, 2, args);
  return m;
}

// A struct with default hooks whose variable kReal holds x.
QZObjectBase* StructWithReal(double x) {
  QZObjectBase* o = QZAllocLocalStackNew(0);
  o->SetDefaultPropertyHooks();
  o->m_flags |= QZOBJECT_FLAG_EXTENSIBLE;
  RValue v = Real(x);
  SET_RValue(o->InternalGetQZVar(kReal), &v, o, ARRAY_INDEX_NO_INDEX);
  return o;
}

// Calls through function objects, which the release loop enters inline when nothing is to be added
// to the given arguments (no bound "[[BoundArgs]]" array, a "length" no larger than the count, both
// found through default hooks), and the PopNull that drops a result. The same two call
// instructions run every case in turn, each case both ways, so what a callee is at one call must
// not carry over to the next: its binding, bound arguments, "length", prototype and scope.
TEST_F(VMTest, InlineValueCallsAgreeWithTheirHandlers) {
  int obj = AddObject("o");
  Link();
  const int arg0 = g_nStartGlobalVariables + 2;
  int plus = Script(PlusCode(arg0), 1);
  int third = Script(ThirdCode(arg0));
  int move = Script(MoveCode(arg0), 1);
  QZObjectBase* bound = StructWithReal(100);
  QZObjectBase* boundWithArgs = StructWithReal(200);
  RValue boundArgs;
  CreateArray(&boundArgs, 1, 10.0);
  JS_Object_Put(boundWithArgs, &boundArgs, "[[BoundArgs]]", false);
  FREE_RValue(&boundArgs);
  QZObjectBase* hooked = QZAllocLocalStackNew(0);
  hooked->SetGetOwnPropertyHook(AnswersLengthThree);
  QZObjectBase* scope = StructWithReal(0);

  RValue unbound = MethodOf(nullptr, plus), toStruct = MethodOf(bound, plus), withArgs = MethodOf(boundWithArgs, plus);
  RValue scoped = MethodOf(nullptr, plus);
  static_cast<CScriptRef*>(scoped.pObj)->m_scope = ObjectValue(scope);
  RValue plain = MethodOf(nullptr, third), written = MethodOf(nullptr, third), truncated = MethodOf(nullptr, third);
  RValue inherited = MethodOf(nullptr, third), moving = MethodOf(nullptr, move);
  RValue three = Real(3), almostTwo = Real(1.9);
  JS_Object_Put(written.pObj, &three, "length", false);
  JS_Object_Put(truncated.pObj, &almostTwo, "length", false);
  inherited.pObj->m_pPrototype = hooked;

  CCode* code = Code(CallsTwice(arg0));
  struct Case {
    const char* what;
    RValue callee;
    bool selfByValue;  // self from the running instance's value, else from the id -4 (noone)
    const char* result;
  } cases[] = {
      {"an unbound method, self from the value", unbound, true, "0:3.5"},
      {"an unbound method, self the current one for an id naming none", unbound, false, "0:3.5"},
      {"a method bound to a struct", toStruct, true, "0:101"},
      {"bound arguments come first", withArgs, true, "0:210"},
      {"a method with a scope", scoped, true, "0:3.5"},
      {"the unbound method again", unbound, true, "0:3.5"},
      {"no length: nothing padded", plain, true, "5:undefined"},
      {"a length the script wrote pads", written, true, "0:2.5"},
      {"a length below the count pads nothing", truncated, true, "5:undefined"},
      {"a length from a hooked prototype pads", inherited, true, "0:2.5"},
      {"no length again", plain, true, "5:undefined"},
      {"a struct is not callable", ObjectValue(bound), true, "5:undefined"},
      {"a method running off its end", moving, true, "0:0"},
  };
  for (const Case& c : cases) {
    const std::string outcome = AgreeBothWays(
        c.what,
        [&] { return WithReal(Add(obj)); },
        [&](CInstance* self, OwnedRValue& r) {
          RValue args[2] = {c.callee, c.selfByValue ? ObjectValue(self) : Real(-4)};
          Run(code, r, self, 2, args);
        });
    EXPECT_NE(outcome.find(std::string("| ") + c.result), std::string::npos) << c.what << ": " << outcome;
  }
  // o.move(1) twice, the method fetched from the struct o each time (a member read of the object
  // on the stack), self the running instance: self.real goes from 2.5 to 4.5 both ways.
  // The member has a name of its own: freeing a struct runs its "dispose" member, and a fixed id
  // may be the one that name was given.
  const int moveId = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "move");
  QZObjectBase* holder = StructWithReal(0);
  SET_RValue(holder->InternalGetQZVar(moveId), &moving, holder, ARRAY_INDEX_NO_INDEX);
  Assembler memberCalls;
  for (int k = 0; k < 2; ++k) {
    memberCalls.PushValue(1).PushVar(Scope_Argument, arg0 + 1).PushVar(Scope_Argument, arg0);
    memberCalls.PushVar(Scope_StackTop, moveId).Raw(Word(kCall, kVar, 0, 1)).PopNull();
  }
  CCode* memberCode = Code(memberCalls.PushVar(Scope_Self, kReal).Ret());
  const std::string outcome = AgreeBothWays(
      "a method fetched from its struct",
      [&] { return WithReal(Add(obj)); },
      [&](CInstance* self, OwnedRValue& r) {
        RValue args[2] = {ObjectValue(holder), ObjectValue(self)};
        Run(memberCode, r, self, 2, args);
      });
  EXPECT_NE(outcome.find("| 0:4.5"), std::string::npos) << outcome;
  ScriptException_Reset();
  for (RValue* m : {&unbound, &toStruct, &withArgs, &scoped, &plain, &written, &truncated, &inherited, &moving})
    FREE_RValue(m);
  QZObjectBase::Free(holder, false);
  for (QZObjectBase* o : {bound, boundWithArgs, hooked, scope}) QZObjectBase::Free(o, false);
}

// Two or three local reads right before a call push its arguments at once in the release loop
// (and a method call's self and callee, also when a member read fetches the callee). Each program
// copies the code's arguments into locals 1-3 and calls with reads of them: the order of the
// arguments, the kinds the run copies and those it leaves to the reads one at a time (a counted
// string, an unset local), and a jump landing on the second read must give the same outcome both
// ways, with errors raised and with errors suppressed.
TEST_F(VMTest, LocalReadsBeforeACallAgreeWithTheirHandlers) {
  int obj = AddObject("o");
  Link();
  const int arg0 = g_nStartGlobalVariables + 2;
  int minus = Script(MinusCode(arg0), 2);
  // three(a, b, c) = a - b - c.
  Assembler threeCode;
  threeCode.PushVar(Scope_Argument, arg0).PushVar(Scope_Argument, arg0 + 1).Raw(Word(kSub, kVar, kVar, 0));
  int three = Script(threeCode.PushVar(Scope_Argument, arg0 + 2).Raw(Word(kSub, kVar, kVar, 0)).Ret(), 3);
  int second = Script(Assembler().PushVar(Scope_Argument, arg0 + 1).Ret(), 2);
  RValue plus = MethodOf(nullptr, Script(PlusCode(arg0), 1));
  RValue moving = MethodOf(nullptr, Script(MoveCode(arg0), 1));
  const int moveId = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "move");
  QZObjectBase* holder = StructWithReal(0);
  SET_RValue(holder->InternalGetQZVar(moveId), &moving, holder, ARRAY_INDEX_NO_INDEX);
  RValue text = TextValue("text");
  RValue undefined;
  RValue_SetUndefined(&undefined);

  // Copies the code's n arguments into locals 1 to n.
  auto intoLocals = [&](int n) {
    Assembler a;
    for (int k = 0; k < n; ++k) a.PushVar(Scope_Argument, arg0 + k).PopVar(Scope_Local, k + 1);
    return a;
  };
  auto reads = [](Assembler a, std::initializer_list<int> ids) {
    for (int id : ids) PushLocal(a, id);
    return a;
  };
  // Local 2 = minus(local 2, 7) entered at the second read, then minus(local 2, local 1) from the
  // first: the jump lands inside the run, the loop comes back to its start.
  Assembler jumpIn = intoLocals(2).PushValue(0).PopVar(Scope_Local, 3).PushValue(7).Jump(kBranch, "mid");
  jumpIn.Label("top");
  PushLocal(jumpIn, 1).Label("mid");
  PushLocal(jumpIn, 2).Call(minus, 2).PopVar(Scope_Local, 2);
  PushLocal(jumpIn, 3).PushValue(1).Raw(Word(kAdd, kVar, kVar, 0)).PopVar(Scope_Local, 3);
  PushLocal(jumpIn, 3).PushValue(2).Raw(Word(kSet, kVar, kVar, 1 << 8)).Jump(kBranchTrue, "top");
  PushLocal(jumpIn, 2).Ret();
  // Local 2 = minus(6, 20) through a jump onto the call after two reads, then minus(local 1,
  // local 2) through the reads: the call runs both as a jump target and straight after them.
  Assembler jumpOnCall = intoLocals(2).PushValue(0).PopVar(Scope_Local, 3).PushValue(20).PushValue(6);
  jumpOnCall.Jump(kBranch, "call").Label("top");
  PushLocal(jumpOnCall, 2);
  PushLocal(jumpOnCall, 1).Label("call").Call(minus, 2).PopVar(Scope_Local, 2);
  PushLocal(jumpOnCall, 3).PushValue(1).Raw(Word(kAdd, kVar, kVar, 0)).PopVar(Scope_Local, 3);
  PushLocal(jumpOnCall, 3).PushValue(2).Raw(Word(kSet, kVar, kVar, 1 << 8)).Jump(kBranchTrue, "top");
  PushLocal(jumpOnCall, 2).Ret();
  // depth(n, d) = n <= 0 ? d : depth(n - 1, d + 1), its arguments pushed from its locals: deep
  // enough to outgrow the first stack area through calls that follow their reads at once.
  Assembler depthCode = intoLocals(2);
  PushLocal(depthCode, 1).PushValue(0).Raw(Word(kSet, kVar, kVar, 2 << 8)).Jump(kBranchFalse, "deeper");
  PushLocal(depthCode, 2).Ret().Label("deeper");
  PushLocal(depthCode, 1).PushValue(1).Raw(Word(kSub, kVar, kVar, 0)).PopVar(Scope_Local, 1);
  PushLocal(depthCode, 2).PushValue(1).Raw(Word(kAdd, kVar, kVar, 0)).PopVar(Scope_Local, 2);
  const int depth = NextScriptId();
  Script(reads(depthCode, {2, 1}).Call(depth, 2).Ret(), 2);
  Script_Data(depth - 100000)->m_pCode->m_locals = 2;
  // lastOfThree(a, b, c) = c, declaring none.
  int lastOfThree = Script(Assembler().PushVar(Scope_Argument, arg0 + 2).Ret());
  // second(a, b, c) = b, called with two.
  int secondOfThree = Script(Assembler().PushVar(Scope_Argument, arg0 + 1).Ret(), 3);
  Assembler member = reads(intoLocals(3), {1, 2, 3});
  member.PushVar(Scope_StackTop, moveId).Raw(Word(kCall, kVar, 0, 1)).PopNull().PushVar(Scope_Self, kReal).Ret();

  struct Case {
    const char* what;
    Assembler code;
    std::function<std::vector<RValue>(CInstance*)> args;
    const char* outcome;  // a part of it, with errors raised
  } cases[] = {
      {"two reals, the last read argument 0", reads(intoLocals(2), {1, 2}).Call(minus, 2).Ret(),
       [](CInstance*) { return std::vector<RValue>{Real(10), Real(3)}; }, "| 0:-7"},
      {"three reals", reads(intoLocals(3), {1, 2, 3}).Call(three, 3).Ret(),
       [](CInstance*) { return std::vector<RValue>{Real(1), Real(2), Real(20)}; }, "| 0:17"},
      {"a counted string", reads(intoLocals(2), {1, 2}).Call(second, 2).Ret(),
       [&](CInstance*) { return std::vector<RValue>{text, Real(1)}; }, "| 1:text"},
      {"undefined", reads(intoLocals(2), {1, 2}).Call(second, 2).Ret(),
       [&](CInstance*) { return std::vector<RValue>{undefined, Real(1)}; }, "| 5:undefined"},
      {"a local never set", reads(intoLocals(1), {1, 4}).Call(minus, 2).Ret(),
       [](CInstance*) { return std::vector<RValue>{Real(1)}; }, "not set before reading it. | 5:undefined"},
      {"a local holding an unset value", reads(intoLocals(1).Call(UnsetId(), 0).PopVar(Scope_Local, 2), {1, 2}).Call(minus, 2).Ret(),
       [](CInstance*) { return std::vector<RValue>{Real(1)}; }, "not set before reading it. | 5:undefined"},
      {"a jump onto the second read", jumpIn, [](CInstance*) { return std::vector<RValue>{Real(10), Real(4)}; },
       "| 0:-13"},
      {"a jump onto the call", jumpOnCall, [](CInstance*) { return std::vector<RValue>{Real(10), Real(4)}; },
       "| 0:24"},
      {"a third argument pushed before the reads", reads(intoLocals(2).PushValue(100), {1, 2}).Call(lastOfThree, 3).Ret(),
       [](CInstance*) { return std::vector<RValue>{Real(1), Real(2)}; }, "| 0:100"},
      {"a callee declaring more arguments", reads(intoLocals(2), {1, 2}).Call(secondOfThree, 2).Ret(),
       [](CInstance*) { return std::vector<RValue>{Real(1), Real(2)}; }, "| 0:1"},
      {"recursion outgrowing the stack area", reads(intoLocals(2), {2, 1}).Call(depth, 2).Ret(),
       [](CInstance*) { return std::vector<RValue>{Real(3000), Real(0)}; }, "| 0:3000"},
      {"a method call's argument, self and callee",
       reads(intoLocals(3), {1, 2, 3}).Raw(Word(kCall, kVar, 0, 1)).Ret(),
       [&](CInstance* self) { return std::vector<RValue>{Real(1), ObjectValue(self), plus}; }, "| 0:3.5"},
      {"a method fetched from its struct", member,
       [&](CInstance* self) { return std::vector<RValue>{Real(1), ObjectValue(self), ObjectValue(holder)}; },
       "| 0:3.5"},
  };
  for (bool suppressed : {false, true}) {
    for (const Case& c : cases) {
      CCode* code = Code(c.code);
      const std::string what = std::string(c.what) + (suppressed ? ", errors suppressed" : "");
      // Each way's error flag and the string's count, taken also when an error leaves the run.
      bool errored[2] = {};
      int32_t textCounts[2] = {};
      int way = 0;
      struct Taken {
        bool& error;
        int32_t& count;
        const RValue& string;
        ~Taken() {
          error = Code_Error_Occured;
          count = string.pRefString->m_refCount.load();
          g_fSuppressErrors = false;
        }
      };
      const std::string outcome = AgreeBothWays(
          what.c_str(), [&] { return WithReal(Add(obj)); },
          [&](CInstance* self, OwnedRValue& r) {
            Taken taken{errored[way], textCounts[way], text};
            ++way;
            g_fSuppressErrors = suppressed;
            Code_Error_Occured = false;
            std::vector<RValue> args = c.args(self);
            Run(code, r, self, static_cast<int>(args.size()), args.data());
          });
      if (!suppressed) {
        EXPECT_NE(outcome.find(c.outcome), std::string::npos) << what << ": " << outcome;
      }
      EXPECT_EQ(errored[0], errored[1]) << what;
      // Ours and the result's (a result holding it) or ours alone: the same both ways.
      // What each way left of the string's count (a result holding it, or nothing).
      EXPECT_EQ(textCounts[0], textCounts[1]) << what;
    }
  }
  FREE_RValue(&text);
  for (RValue* m : {&plus, &moving}) FREE_RValue(m);
  QZObjectBase::Free(holder, false);
}

// Two fused runs over arguments and self's variables take ways of their own in the release loop:
// a return of the arithmetic of a call's two arguments, in order, when they are its only arguments
// and both reals, and an arithmetic run that stores into the self variable it reads first,
// `self.x = self.x op y` with y an argument or self's own variable. Each program runs in the frame
// with the given arguments (self's real 2.5, its text "text"); a caller passes its own arguments
// on (the count of a counted string among them shows what a return releases). Calls with two
// reals, a third argument, one, an int64, to a callee that reads them the other way round; self
// updates over reals in the right order, a variable or an argument that is not a real, one that is
// missing, and a jump onto the run's second read: each must give the same outcome both ways, with
// errors raised and suppressed, and with the debugger's trace on (every read traced both ways).
TEST_F(VMTest, ArgumentAndSelfRunsAgreeWithTheirHandlers) {
  int obj = AddObject("o");
  Link();
  const int arg0 = g_nStartGlobalVariables + 2;
  const int minus = Script(MinusCode(arg0), 2);
  Assembler reversedCode;
  reversedCode.PushVar(Scope_Argument, arg0 + 1).PushVar(Scope_Argument, arg0).Raw(Word(kSub, kVar, kVar, 0)).Ret();
  const int reversed = Script(reversedCode, 2);
  // callee(the frame's first n arguments), pushed last to first.
  auto passing = [&](int callee, int n) {
    Assembler a;
    for (int k = n - 1; k >= 0; --k) a.PushVar(Scope_Argument, arg0 + k);
    return a.Call(callee, n).Ret();
  };
  constexpr int kMissing = 100009;
  auto update = [&](int id, int right, uint32_t op) {
    Assembler a;
    a.PushVar(Scope_Self, id).PushVar(right > 9999 ? Scope_Self : Scope_Argument, right).Raw(Word(op, kVar, kVar, 0));
    return a.PopVar(Scope_Self, id).PushVar(Scope_Self, id).Ret();
  };
  // self.real = 10 + argument0, entered at the argument's read.
  Assembler jumpIn;
  jumpIn.PushValue(10).Jump(kBranch, "mid").PushVar(Scope_Self, kReal).Label("mid").PushVar(Scope_Argument, arg0);
  jumpIn.Raw(Word(kAdd, kVar, kVar, 0)).PopVar(Scope_Self, kReal).PushVar(Scope_Self, kReal).Ret();
  RValue text = TextValue("s");
  struct Case {
    const char* what;
    Assembler code;
    std::vector<RValue> args;
    const char* outcome;  // a part of it, with errors raised
  } cases[] = {
      {"two reals", passing(minus, 2), {Real(3), Real(10)}, "| 0:-7"},
      {"a third argument, a string", passing(minus, 3), {Real(3), Real(10), text}, "| 0:-7"},
      {"a string second", passing(minus, 2), {Real(3), text}, nullptr},
      {"one argument", passing(minus, 1), {Real(3)}, "| 5:undefined"},
      {"an int64 first", passing(minus, 2), {Int64(3), Real(10)}, "| 0:-7"},
      {"read the other way round", passing(reversed, 2), {Real(3), Real(10)}, "| 0:7"},
      {"self minus an argument", update(kReal, arg0, kSub), {Real(1), Real(7)}, "| 0:1.5 0:1.5"},
      {"self times the second argument", update(kReal, arg0 + 1, kMul), {Real(1), Real(4)}, "| 0:10 0:10"},
      {"self times itself", update(kReal, kReal, kMul), {}, "| 0:6.25 0:6.25"},
      {"self plus a text", update(kReal, kText, kAdd), {}, "| 5:undefined 0:2.5"},
      {"a text plus an argument's text", update(kText, arg0, kAdd), {text}, "| 1:texts 0:2.5 1:texts"},
      {"a text plus a real", update(kText, arg0, kAdd), {Real(1)}, nullptr},
      {"self plus an int64 argument", update(kReal, arg0, kAdd), {Int64(2)}, "| 0:4.5 0:4.5"},
      {"an argument not given", update(kReal, arg0 + 1, kAdd), {Real(1)}, nullptr},
      {"a self variable never set", update(kMissing, arg0, kAdd), {Real(1)}, "not set before reading it."},
      {"a jump onto the second read", jumpIn, {Real(1)}, "| 0:11 0:11"},
  };
  for (int mode = 0; mode < 3; ++mode) {
    for (Case& c : cases) {
      CCode* code = Code(c.code);
      const std::string what = std::string(c.what) + (mode == 1 ? ", errors suppressed" : mode == 2 ? ", traced" : "");
      const std::string outcome = AgreeWatched(
          what, mode, text, [&] { return WithText(WithReal(Add(obj))); },
          [&](CInstance* self, OwnedRValue& r) { Run(code, r, self, static_cast<int>(c.args.size()), c.args.data()); });
      if (mode == 0 && c.outcome != nullptr) {
        EXPECT_NE(outcome.find(c.outcome), std::string::npos) << what << ": " << outcome;
      }
    }
  }
  FREE_RValue(&text);
}

// A local store alone keeps its cell in its record and moves a number into it. Each program runs
// its stores several times (so that later runs take the kept cell): the first store into a fresh
// locals object of each call (an unset variable), a call whose locals object has no variables,
// strings stored over numbers and back, and a store with an index, which take the general store;
// both ways must agree.
TEST_F(VMTest, LocalStoresAloneAgreeWithTheirHandlers) {
  int obj = AddObject("o");
  Link();
  const int arg0 = g_nStartGlobalVariables + 2;
  // viaLocal(a, b): local 1 = a; return local 1 - b.
  auto viaLocal = [&](int locals) {
    Assembler a;
    a.PushVar(Scope_Argument, arg0).PopVar(Scope_Local, 1);
    PushLocal(a, 1).PushVar(Scope_Argument, arg0 + 1).Raw(Word(kSub, kVar, kVar, 0)).Ret();
    const int id = Script(a, 2);
    Script_Data(id - 100000)->m_pCode->m_locals = locals;
    return id;
  };
  // s = 0; for (i = 0; i < 3; i = i + 1) { local 3 = argument 0; local 3 = i; s = f(s, i) } return s
  auto loop = [&](int f) {
    Assembler a;
    a.PushValue(0).PopVar(Scope_Local, 2).PushValue(0).PopVar(Scope_Local, 1).Label("top");
    PushLocal(a, 1).PushValue(3).Raw(Word(kSet, kVar, kVar, 1 << 8)).Jump(kBranchFalse, "end");
    a.PushVar(Scope_Argument, arg0).PopVar(Scope_Local, 3);
    PushLocal(a, 1).PopVar(Scope_Local, 3);
    PushLocal(a, 1);
    PushLocal(a, 2).Call(f, 2).PopVar(Scope_Local, 2);
    PushLocal(a, 1).PushValue(1).Raw(Word(kAdd, kVar, kVar, 0)).PopVar(Scope_Local, 1).Jump(kBranch, "top");
    a.Label("end");
    PushLocal(a, 2).Ret();
    return a;
  };
  RValue text = TextValue("text");
  // local 1 = 0; local 1[0] = 7 (the index on the stack): the general store.
  Assembler indexed;
  indexed.PushValue(0).PopVar(Scope_Local, 1).PushValue(7).PushInt(0).PopVar(Scope_Local, 1, kVar, kVar, 0);
  PushLocal(indexed, 1).Ret();
  struct Case {
    const char* what;
    Assembler code;
    const char* outcome;
  } cases[] = {
      {"into a fresh locals object at each call", loop(viaLocal(4)), "| 0:-3"},
      {"into a locals object without variables", loop(viaLocal(0)), " |"},
      {"an element of a local", indexed, "| array"},
  };
  for (const Case& c : cases) {
    CCode* code = Code(c.code);
    const std::string outcome = AgreeBothWays(
        c.what, [&] { return WithReal(Add(obj)); },
        [&](CInstance* self, OwnedRValue& r) { Run(code, r, self, 1, &text); });
    EXPECT_NE(outcome.find(c.outcome), std::string::npos) << c.what << ": " << outcome;
    EXPECT_EQ(text.pRefString->m_refCount.load(), 1) << c.what;
  }
  FREE_RValue(&text);
}

// An own-property hook no other code installs, so its hooks byte is new to the call's lookups: it
// answers 3 for "length".
void OnlyHereAnswersLengthThree(QZObjectBase*, RValue* out, const char* name) {
  if (std::string(name) == "length")
    *out = Real(3);
  else
    RValue_SetUnset(out);
}

// The same function objects called again after each change to them or to what they are bound to:
// every change shows at the next call, both ways, also once the release loop has entered them
// inline before (each run calls twice).
TEST_F(VMTest, AFunctionObjectChangedBetweenCallsShowsTheChangeAtTheNextCall) {
  int obj = AddObject("o");
  Link();
  const int arg0 = g_nStartGlobalVariables + 2;
  int plus = Script(PlusCode(arg0), 1);
  int third = Script(ThirdCode(arg0));
  QZObjectBase* first = StructWithReal(100);
  QZObjectBase* second = StructWithReal(200);
  RValue bound = MethodOf(first, plus), padded = MethodOf(nullptr, third);
  auto* boundFunction = static_cast<CScriptRef*>(bound.pObj);
  auto putArray = [](QZObjectBase* o, const char* name, double element) {
    RValue array;
    CreateArray(&array, 1, element);
    JS_Object_Put(o, &array, name, false);
    FREE_RValue(&array);
  };
  auto putLength = [&](double length) {
    RValue v = Real(length);
    JS_Object_Put(padded.pObj, &v, "length", false);
  };
  CCode* code = Code(CallsTwice(arg0));
  struct Step {
    const char* what;
    std::function<void()> change;
    const RValue* callee;
    const char* result;
  } steps[] = {
      {"bound, no bound arguments", [] {}, &bound, "0:101"},
      {"bound arguments put on the bound struct", [&] { putArray(first, "[[BoundArgs]]", 10); }, &bound, "0:110"},
      {"the bound arguments replaced", [&] { putArray(first, "[[BoundArgs]]", 20); }, &bound, "0:120"},
      {"bound to another struct", [&] { boundFunction->m_boundSelf = ObjectValue(second); }, &bound, "0:201"},
      {"unbound: self from the value", [&] { RValue_SetUnset(&boundFunction->m_boundSelf); }, &bound, "0:3.5"},
      {"no length", [] {}, &padded, "5:undefined"},
      {"a length written", [&] { putLength(3); }, &padded, "0:2.5"},
      {"the length lowered", [&] { putLength(1); }, &padded, "5:undefined"},
      {"a hook of its own answers the length",
       [&] { padded.pObj->SetGetOwnPropertyHook(OnlyHereAnswersLengthThree); }, &padded, "0:2.5"},
  };
  for (const Step& step : steps) {
    step.change();
    const std::string outcome = AgreeBothWays(
        step.what,
        [&] { return WithReal(Add(obj)); },
        [&](CInstance* self, OwnedRValue& r) {
          RValue args[2] = {*step.callee, ObjectValue(self)};
          Run(code, r, self, 2, args);
        });
    EXPECT_NE(outcome.find(std::string("| ") + step.result), std::string::npos) << step.what << ": " << outcome;
  }
  ScriptException_Reset();
  FREE_RValue(&bound);
  FREE_RValue(&padded);
  for (QZObjectBase* o : {first, second}) QZObjectBase::Free(o, false);
}

// A push copies an object (a method call's self and callee) as its bytes, and passes the barrier
// only while the context stack names a holder: then an old holder's young object is filed as a
// root of its generation; without a holder, or under a native call's null entry, nothing is filed.
TEST_F(VMTest, AnObjectPushedUnderAHolderPassesTheBarrier) {
  const bool savedCollection = g_fGarbageCollection;
  g_fGarbageCollection = true;
  QZObjectBase* holder = QZAllocLocalStackNew(0);
  QZObjectBase* young = QZAllocLocalStackNew(0);
  holder->m_gen = 2;
  young->m_gen = 0;
  const RValue value = ObjectValue(young);
  struct Case {
    const char* what;
    std::vector<QZObjectBase*> context;
    bool filed;
  } cases[] = {
      {"no holder", {}, false},
      {"a native call's null entry on top", {holder, nullptr}, false},
      {"an old holder", {holder}, true},
  };
  for (const Case& c : cases) {
    g_GCGens[0].RemoveRoot(young);
    for (QZObjectBase* o : c.context) PushContextStack(o);
    alignas(16) unsigned char stack[32] = {};
    unsigned char* sp = VM_PushCopy(stack + 32, &value);
    PopContextStack(static_cast<int>(c.context.size()));
    EXPECT_EQ(sp, stack + 16) << c.what;
    EXPECT_EQ(std::memcmp(sp, &value, 16), 0) << c.what;
    EXPECT_EQ(g_GCGens[0].IsRoot(young), c.filed) << c.what;
  }
  g_GCGens[0].RemoveRoot(young);
  g_fGarbageCollection = savedCollection;
  for (QZObjectBase* o : {holder, young}) QZObjectBase::Free(o, false);
}

// A run of local reads before a call copies an object as its bytes only while the context stack
// names no holder: under an old holder, a young object read from a local is filed as a root of its
// generation, as its read alone files it.
TEST_F(VMTest, LocalReadsBeforeACallPassTheBarrierUnderAHolder) {
  const bool savedCollection = g_fGarbageCollection;
  g_fGarbageCollection = true;
  const int arg0 = g_nStartGlobalVariables + 2;
  int minus = Script(MinusCode(arg0), 2);
  Assembler a;
  a.PushVar(Scope_Argument, arg0).PopVar(Scope_Local, 1).PushValue(1).PopVar(Scope_Local, 2);
  PushLocal(a, 2);
  PushLocal(a, 1).Call(minus, 2).PopNull().PushValue(0).Ret();
  CCode* code = Code(a);
  QZObjectBase* holder = QZAllocLocalStackNew(0);
  QZObjectBase* young = QZAllocLocalStackNew(0);
  holder->m_gen = 2;
  young->m_gen = 0;
  RValue value = ObjectValue(young);
  for (bool underHolder : {false, true}) {
    g_GCGens[0].RemoveRoot(young);
    if (underHolder) PushContextStack(holder);
    OwnedRValue r;
    RaisedBy([&] { Run(code, r, nullptr, 1, &value); });
    if (underHolder) PopContextStack(1);
    EXPECT_EQ(g_GCGens[0].IsRoot(young), underHolder) << (underHolder ? "under a holder" : "without one");
  }
  g_GCGens[0].RemoveRoot(young);
  g_fGarbageCollection = savedCollection;
  for (QZObjectBase* o : {holder, young}) QZObjectBase::Free(o, false);
}

// The code a test built-in runs with its caller's arguments, as event code run from a built-in is.
CCode* g_nestedProbe = nullptr;

// A try-statement built-in's id (the runtime's internal built-ins are registered once).
int TryBuiltinId(const char* name) {
  int id = -1;
  if (!Code_Function_Find("@@throw@@", &id)) InitJavaScriptFunctions();
  Code_Function_Find(name, &id);
  return id;
}

// Handlers and what they call read the running call's arguments through the argument globals
// (argument_count, an argument read by the outer-argument scope at depth 0, code a built-in runs
// with its caller's arguments), inside a call and after its return, also after inline calls and
// returns, and after a catch across a call. Each probe answers count * 10000 + argument k; the frame
// runs with (method, self, 7).
TEST_F(VMTest, HandlersReadTheRunningCallsArgumentsAfterInlineCallsAndReturns) {
  int obj = AddObject("o");
  Link();
  const int arg0 = g_nStartGlobalVariables + 2;
  const int count = Variable_BuiltIn_Find("argument_count");
  ASSERT_GE(count, 0);
  auto probe = [&](Assembler& a, int k) -> Assembler& {
    a.PushVar(Scope_Builtin, count).PushValue(10000).Raw(Word(kMul, kVar, kVar, 0));
    return a.PushVar(Scope_OuterArgument, k).Raw(Word(kAdd, kVar, kVar, 0));
  };
  Assembler nested;
  g_nestedProbe = Code(probe(nested, 0).Ret());
  int nestedId = -1;
  if (!Code_Function_Find("vm_nested_probe", &nestedId)) {
    Function_Add("vm_nested_probe", [](RValue& r, CInstance* self, CInstance* other, int, RValue*) {
      Code_Execute(self, other, g_nestedProbe, &r, 0);
    }, 0, false);
    Code_Function_Find("vm_nested_probe", &nestedId);
  }
  // probes(a, b): its own probe of b plus 100000 times the nested probe of a.
  Assembler probesCode;
  probe(probesCode, 1).Call(nestedId, 0).PushValue(100000).Raw(Word(kMul, kVar, kVar, 0));
  int probes = Script(probesCode.Raw(Word(kAdd, kVar, kVar, 0)).Ret(), 2);
  // sum(a, b) = a + b, returned as a fused run; offEnd() runs off its end.
  int sum = Script(
      Assembler().PushVar(Scope_Argument, arg0).PushVar(Scope_Argument, arg0 + 1).Raw(Word(kAdd, kVar, kVar, 0)).Ret(),
      2);
  int offEnd = Script(Assembler().PushValue(5).PopVar(Scope_Self, kReal));
  int thrower = Script(Assembler().PushValue(9).Call(TryBuiltinId("@@throw@@"), 1).PopNull().PushValue(1).Ret(), 2);
  Assembler methodCode;
  int method = Script(probe(methodCode, 0).Ret(), 1);
  RValue methodValue = MethodOf(nullptr, method);
  // The method call of the frame's argument 0 for the self of its argument 1, given 6.
  auto callMethod = [&](Assembler& a) -> Assembler& {
    return a.PushValue(6).PushVar(Scope_Argument, arg0 + 1).PushVar(Scope_Argument, arg0).Raw(Word(kCall, kVar, 0, 1));
  };
  Assembler own, afterSum, afterEnd, afterMethod, inMethod;
  probe(own, 2).Ret();
  probe(afterSum.PushValue(5).PushValue(4).Call(sum, 2).PopNull(), 2).Ret();
  probe(afterEnd.Call(offEnd, 0).PopNull(), 2).Ret();
  callMethod(inMethod).Ret();
  probe(callMethod(afterMethod).PopNull(), 2).Ret();
  // try { thrower(4, 5) } catch { probe }: the catch resumes in the caller with its arguments.
  auto caught = [&](int catchAt, int* at) {
    Assembler a;
    a.PushValue(-1).PushValue(catchAt).Call(TryBuiltinId("@@try_hook@@"), 2).PopNull();
    a.PushValue(5).PushValue(4).Call(thrower, 2).PopNull().PushValue(0).Ret();
    *at = a.Here();
    a.PopNull().Call(TryBuiltinId("@@try_unhook@@"), 0).PopNull().Call(TryBuiltinId("@@finish_catch@@"), 0).PopNull();
    return probe(a, 2).Ret();
  };
  int catchAt = 0;
  caught(0, &catchAt);
  struct Case {
    const char* what;
    Assembler code;
    const char* result;
  } cases[] = {
      {"the frame's own", own, "0:30007"},
      {"inside a script call by id", Assembler().PushValue(5).PushValue(4).Call(probes, 2).Ret(), "0:2000420005"},
      {"after a fused return", afterSum, "0:30007"},
      {"after a call running off its end", afterEnd, "0:30007"},
      {"inside a method call", inMethod, "0:10006"},
      {"after a method call", afterMethod, "0:30007"},
      {"after a catch across a call", caught(catchAt, &catchAt), "0:30007"},
  };
  for (const Case& c : cases) {
    CCode* code = Code(c.code);
    const std::string outcome = AgreeBothWays(
        c.what,
        [&] { return WithReal(Add(obj)); },
        [&](CInstance* self, OwnedRValue& r) {
          RValue args[3] = {methodValue, ObjectValue(self), Real(7)};
          Run(code, r, self, 3, args);
        });
    EXPECT_NE(outcome.find(std::string("| ") + c.result), std::string::npos) << c.what << ": " << outcome;
  }
  ScriptException_Reset();
  FREE_RValue(&methodValue);
}

}  // namespace
