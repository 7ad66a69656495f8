// Source lines of byte code, breakpoints and single stepping in the debug loop.
#include <gtest/gtest.h>

#include <deque>

#include "VMFixture.h"
#include "core/Error.h"
#include "core/ObjectProperties.h"
#include "core/RuntimeMode.h"
#include "run/Function_GameRoom.h"
#include "vm/VMDebug.h"
#include "vm/VMVariable.h"

using namespace bytecode;

namespace {

// A debug-info block over pairs {code offset, source position}.
struct Pairs {
  explicit Pairs(std::vector<int32_t> flat) : words(std::move(flat)) {}
  VMBuffer Buffer() { return VMBuffer(reinterpret_cast<uint8_t*>(words.data()), static_cast<int>(words.size() * 4), 0, 0); }
  std::vector<int32_t> words;
};

TEST(SourceLines, LookupAndDirectives) {
  // Line 1 "a", line 2 " #line foo.kql 40" (a directive: it starts at the second character),
  // line 3 "next", line 4 "#line bar.kql 7" (not a directive: it starts at the first character).
  const char* source = "a\n #line foo.kql 40\nnext\n#line bar.kql 7\nend";
  Pairs pairs({8, 0, 16, 3, 24, 20, 32, 26});
  VMBuffer info = pairs.Buffer();
  EXPECT_EQ(VM::DebugInfo(&info, 4), nullptr);
  EXPECT_EQ(VM::DebugLineNumber(nullptr, source, nullptr), -1);
  EXPECT_STREQ(VM::DebugLine(nullptr, source), "<unknown source line>");

  struct Case {
    int offset;
    int line;
    const char* file;
    const char* text;
  } cases[] = {{8, 1, nullptr, "a"}, {20, 40, "foo.kql", " #line foo.kql 40"}, {24, 41, "foo.kql", "next"},
               {40, 42, "foo.kql", "#line bar.kql 7"}};
  for (const Case& c : cases) {
    VMDebugInfo* pair = VM::DebugInfo(&info, c.offset);
    ASSERT_NE(pair, nullptr) << c.offset;
    char* file = nullptr;
    EXPECT_EQ(VM::DebugLineNumber(pair, source, &file), c.line) << c.offset;
    if (c.file == nullptr) {
      EXPECT_EQ(file, nullptr);
    } else {
      ASSERT_NE(file, nullptr);
      EXPECT_STREQ(file, c.file);
    }
    QZFree(file);
    EXPECT_STREQ(VM::DebugLine(pair, source), c.text) << c.offset;
  }
}

TEST(SourceLines, DamagedRecordsReadNothingOutside) {
  Pairs shorter({8});
  VMBuffer a = shorter.Buffer();
  EXPECT_EQ(VM::DebugInfo(&a, 100), nullptr);
  // Out of order: the scan stops at the first pair that goes back.
  Pairs unordered({0, 0, 40, 5, 8, 9});
  VMBuffer b = unordered.Buffer();
  VMDebugInfo* pair = VM::DebugInfo(&b, 100);
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->codeOffset, 40);
}

class DebugLoopTest : public VMTest {
 protected:
  void SetUp() override {
    VMTest::SetUp();
    VM::ResetBreakpoints();
    g_pServer = &serverStandIn_;
    DebuggerMessageLoop = [] { Stops().push_back(g_pCurrentExec->curOffs); };
    Stops().clear();
  }
  void TearDown() override {
    g_pServer = nullptr;
    DebuggerMessageLoop = [] {};
    Debug_ExecuteBreakCondition = [](const uint8_t*, uint32_t) { return 1.0; };
    VM::ResetBreakpoints();
    g_isVesk = false;
    g_DebugStepType = -1;
    VMTest::TearDown();
  }
  static std::vector<int>& Stops() {
    static std::vector<int> stops;
    return stops;
  }
  int serverStandIn_ = 0;
};

TEST_F(DebugLoopTest, BreakpointTableKeepsTheFirstEntryAndIsBounded) {
  std::vector<uint32_t> code(300, 0);
  uint8_t a = 1, b = 2;
  VM::SetBreakpoint(&code[0], 1, &a);
  VM::SetBreakpoint(&code[0], 1, &b);
  ASSERT_NE(VM::GetBreakpoint(&code[0]), nullptr);
  EXPECT_EQ(VM::GetBreakpoint(&code[0])->pCondition[0], 1);
  for (int i = 1; i < 300; ++i) VM::SetBreakpoint(&code[i], 0, nullptr);
  EXPECT_NE(VM::GetBreakpoint(&code[254]), nullptr);
  EXPECT_EQ(VM::GetBreakpoint(&code[255]), nullptr);

  // Written and lifted; not written while the game restarts.
  code[1] = 0x12345678;
  VM::ClearBreakpoint(&code[1]);
  VM::SetBreakpoint(&code[1], 0, nullptr);
  g_DebuggerRestartingGame = true;
  VM::WriteBreakpointsToMemory();
  g_DebuggerRestartingGame = false;
  EXPECT_EQ(code[1], 0x12345678u);
  VM::WriteBreakpointsToMemory();
  EXPECT_EQ(code[1], VM_BREAKPOINT_WORD);
  VM::ClearBreakpointsFromMemory();
  EXPECT_EQ(code[1], 0x12345678u);
}

TEST_F(DebugLoopTest, ConditionBelowTheThresholdRunsTheInstructionWithoutStopping) {
  g_isVesk = true;
  Debug_ExecuteBreakCondition = [](const uint8_t*, uint32_t) { return 0.5; };
  Assembler a;
  a.PushValue(1).Call(RecordId(), 0).PopNull().Ret();
  CCode* code = Code(a);
  auto* words = reinterpret_cast<uint32_t*>(code->m_pVMCode->pCode);
  uint32_t* call = words + 4;  // PushDouble (3 words), Conv, then the call
  uint32_t original = *call;
  ASSERT_TRUE(code->m_pVMCode->convertBuffer());  // breakpoints go into code that has run
  uint8_t condition = 7;
  VM::SetBreakpoint(call, 1, &condition);
  VM::WriteBreakpointsToMemory();
  OwnedRValue r;
  Run(code, r);
  EXPECT_TRUE(Stops().empty());
  EXPECT_EQ(vmtest::Recorded().size(), 1u);
  EXPECT_EQ(*call, VM_BREAKPOINT_WORD);
  VM::ClearBreakpointsFromMemory();
  EXPECT_EQ(*call, original);
}

TEST_F(DebugLoopTest, ATrapWordWithAnOperandIsNotRunAgain) {
  // 0xFF000000 has the operand bit and type 0: an 8-byte operand follows (here the words of a
  // push of 7, which must not run as the instruction the trap covers). The Add then finds only 5.
  Assembler a;
  a.Raw(0xFF000000u).Raw(0).PushImm(7).PushImm(5).Raw(Word(kAdd, kInt, kInt, 0)).Ret(kInt);
  EXPECT_EQ(RaisedBy([&] { Exec(Code(a)); }), "Stack underflow");
}

TEST_F(DebugLoopTest, StepOverACallStopsAtTheCallersNextLine) {
  // The callee has its own source; it must not stop there.
  static const char* calleeSource = "x\ny\n";
  int callee = Script(Assembler().PushImm(1).PopNull(kInt).PushImm(2).PopNull(kInt));
  Script_Data(callee - 100000)->m_pCode->m_pText = calleeSource;
  static std::vector<int32_t> calleePairs = {0, 0, 4, 2};
  Script_Data(callee - 100000)->m_pCode->m_pVMDebugInfo =
      new VMBuffer(reinterpret_cast<uint8_t*>(calleePairs.data()), 16, 0, 0);

  // Caller: line 1 calls (offsets 0-8), line 2 at offset 12.
  static const char* source = "call\nafter\n";
  CCode* caller = Code(Assembler().Call(callee, 0).PopNull().PushImm(5).PopNull(kInt));
  caller->m_pText = source;
  static std::vector<int32_t> pairs = {0, 0, 12, 5};
  caller->m_pVMDebugInfo = new VMBuffer(reinterpret_cast<uint8_t*>(pairs.data()), 16, 0, 0);

  g_DebugStepType = 1;
  g_SingleStepCurrentScript = source;
  g_SingleStepCurrentLine = 1;
  g_SingleStepRetCount = 1;
  OwnedRValue r;
  Run(caller, r);
  EXPECT_EQ(Stops(), (std::vector<int>{12}));
}

// The long text of the error that running code raises ("" when none is raised).
std::string LongMessageOf(CCode* code) {
  try {
    OwnedRValue r;
    VM::Exec(code, nullptr, nullptr, &r, nullptr, 0, nullptr, 0, nullptr);
  } catch (const QZKQLException& e) {
    int id = Code_Variable_Find_Slot_From_Name(e.m_value.pObj, "longMessage");
    const RValue* text = id >= 0 ? e.m_value.pObj->InternalReadQZVar(id) : nullptr;
    return text != nullptr && RValue_GetText(text) != nullptr ? RValue_GetText(text) : "";
  }
  return "";
}

// Gives code a source text and debug pairs ({code offset, source position} each), kept for the
// whole run (the debug-info block reads them in place).
void GiveSource(CCode* code, const char* source, const std::vector<int32_t>& pairs) {
  static std::deque<std::vector<int32_t>> kept;
  kept.push_back(pairs);
  code->m_pText = source;
  code->m_pVMDebugInfo = new VMBuffer(reinterpret_cast<const uint8_t*>(kept.back().data()),
                                      static_cast<int>(4 * pairs.size()), 0, 0);
}

TEST_F(DebugLoopTest, ErrorReportNamesTheSourceLine) {
  g_pServer = nullptr;
  CCode* code = Code(Assembler().PushImm(1).PopNull(kInt).Break(1));
  GiveSource(code, "first\nsecond line\n", {0, 0, 8, 6});
  const std::string longMessage = LongMessageOf(code);
  EXPECT_NE(longMessage.find("(line 2) - second line"), std::string::npos) << longMessage;
}

TEST_F(DebugLoopTest, ErrorReportInsideAScriptCallNamesTheCalleesLineAndAfterItsReturnTheCallers) {
  // The running code's source and debug pairs follow a script call and come back with its return,
  // through the release loop's call and return and through their handlers.
  g_pServer = nullptr;
  int failing = Script(Assembler().PushImm(1).PopNull(kInt).Break(1));
  GiveSource(Script_Data(failing - 100000)->m_pCode, "callee\ncallee fails\n", {0, 0, 8, 7});
  int returning = Script(Assembler().PushValue(3).Ret());
  GiveSource(Script_Data(returning - 100000)->m_pCode, "returns\nreturns 3\n", {0, 8});
  Assembler intoCallee;
  intoCallee.Call(failing, 0).PopNull();
  Assembler afterReturn;
  afterReturn.Call(returning, 0).PopNull();
  const auto failsAt = static_cast<int32_t>(4 * afterReturn.Words().size());
  CCode* callsFailing = Code(intoCallee);
  GiveSource(callsFailing, "caller\n", {0, 0});
  CCode* failsAfterReturn = Code(Assembler(afterReturn).Break(1));
  GiveSource(failsAfterReturn, "caller\ncaller fails\n", {0, 0, failsAt, 7});
  for (int64_t cap : {int64_t{0}, int64_t{1000000}}) {
    SCOPED_TRACE(cap);
    g_VMInstructionCap = cap;
    const std::string inCallee = LongMessageOf(callsFailing);
    const std::string inCaller = LongMessageOf(failsAfterReturn);
    g_VMInstructionCap = 0;
    EXPECT_NE(inCallee.find("(line 2) - callee fails"), std::string::npos) << inCallee;
    EXPECT_NE(inCaller.find("(line 2) - caller fails"), std::string::npos) << inCaller;
  }
}

}  // namespace
