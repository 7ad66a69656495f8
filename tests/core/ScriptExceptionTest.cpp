// Thrown script values: unwinding to a try record, the report when no handler exists, the
// unhandled-exception handler, and an uncaught throw ending the game with status 1.
#include <new>
#include <string>

#include "core/BuiltinTestUtil.h"
#include "core/ObjectProperties.h"
#include "core/QZKQLException.h"
#include "core/ScriptException.h"
#include "datafile/DataFileWriter.h"
#include "datafile/Header.h"
#include "datafile/Scripts.h"
#include "support/Process.h"
#include "core/Interpreter.h"

namespace {

class ScriptException : public BuiltinTest {
 protected:
  void TearDown() override {
    ScriptException_Reset();
    FREE_RValue(&g_unhandledException);
    g_pCurrentExec = nullptr;
    BuiltinTest::TearDown();
  }
};

TEST_F(ScriptException, AThrowWithNoTryRecordIsReported) {
  EXPECT_EQ("Unable to find a handler for exception abc\n", Raised("@@throw@@", {Str("abc")}));
  EXPECT_FALSE(g_fDoExceptionUnwind);
  EXPECT_EQ("abc", Text(g_exceptionVar));

  // An error struct travels on as the native exception carrying the same struct.
  QZRValue error;
  JS_StandardBuiltInObjectConstructor(error, nullptr, nullptr, 0, nullptr);
  error.pObj->SetClassName("QZKQLException");
  try {
    Call("@@throw@@", {error});
    ADD_FAILURE() << "nothing was thrown";
  } catch (const QZKQLException& e) {
    EXPECT_EQ(error.pObj, e.m_value.pObj);
  }

  // A ReferenceError raised by a built-in becomes the pending value.
  g_fSuppressErrors = true;
  Call("@@instanceof@@", {Real(1), Kind(VALUE_UNSET)});
  ASSERT_EQ(static_cast<uint32_t>(VALUE_OBJECT), g_exceptionVar.kind);
  EXPECT_STREQ("Error", g_exceptionVar.pObj->ClassName());
  EXPECT_EQ("lhs of instanceof does not exist", Text(*g_exceptionVar.pObj->FindValue("message")));
  EXPECT_EQ("ReferenceError", Text(*g_exceptionVar.pObj->FindValue("name")));
}

TEST_F(ScriptException, UnwindingResumesAtTheNewestTryRecord) {
  alignas(16) uint8_t stack[512] = {};
  VMCallFrame& frame = *new (stack + 384) VMCallFrame{};
  frame.marker = VM_FRAME_MARKER;
  VMExec exec{};
  exec.pStack = stack;
  exec.stackSize = sizeof stack;
  exec.pBP = &frame;
  exec.pArgs = reinterpret_cast<RValue*>(stack + 256);
  exec.argCount = 2;
  int32_t offsetMap[64] = {};
  offsetMap[10] = 7;
  exec.pOffsetMap = offsetMap;
  exec.bufferSize = 200;
  g_pCurrentExec = &exec;

  // The hook's arguments lie on the frame's stack: the catch resumes where the stack was before
  // they were pushed.
  auto* hookArgs = reinterpret_cast<RValue*>(stack + 192);
  hookArgs[0] = {{40.0}, 0, VALUE_REAL};
  hookArgs[1] = {{-1.0}, 0, VALUE_REAL};
  RValue unused;
  F_JS_TryHook(unused, nullptr, nullptr, 2, hookArgs);
  ASSERT_NE(nullptr, frame.pTryBlock);
  EXPECT_EQ(192 + 32, frame.pTryBlock->stackOffset);
  Call("@@throw@@", {Str("boom")});
  EXPECT_EQ(&exec, g_caughtExec);
  EXPECT_EQ(40, exec.offs);
  EXPECT_EQ(7, exec.nextIndex);
  EXPECT_TRUE(g_fDoExceptionUnwind);
  EXPECT_TRUE(g_fThrownExceptionUnwinding);
  EXPECT_EQ(2, g_caughtArgCount);
  EXPECT_EQ(stack + 192 + 32, g_pExceptionSP);
  Call("@@finish_catch@@", {});
  EXPECT_FALSE(g_fThrownExceptionUnwinding);
  EXPECT_EQ(nullptr, g_caughtExec);
  Call("@@try_unhook@@", {});
  EXPECT_EQ(nullptr, frame.pTryBlock);
}

TEST_F(ScriptException, UnhandledHandlerIsReplacedAndReturned) {
  int absIndex = -1;
  ASSERT_TRUE(Code_Function_Find("abs", &absIndex));
  QZRValue previous = Call("exception_unhandled_handler", {Real(absIndex)});
  EXPECT_EQ(static_cast<uint32_t>(VALUE_UNDEFINED), previous.kind);
  ASSERT_TRUE(JS_IsCallable(&g_unhandledException));
  QZObjectBase* handler = g_unhandledException.pObj;
  previous = Call("exception_unhandled_handler", {Kind(VALUE_UNDEFINED)});
  EXPECT_EQ(handler, previous.pObj);
  EXPECT_EQ(static_cast<uint32_t>(VALUE_UNDEFINED), g_unhandledException.kind);

  EXPECT_EQ("attempting to call invalid function with script index 99999",
            Raised("exception_unhandled_handler", {Real(99999)}));
  EXPECT_EQ(99999.0, g_unhandledException.val);  // stored even though refused
  EXPECT_EQ("argument needs to be callable", Raised("exception_unhandled_handler", {Str("f")}));
}

// The whole runner: a throw that nothing catches ends the game with status 1.
TEST(ScriptExceptionGame, AnUncaughtThrowEndsTheGameWithStatusOne) {
  TempDir dir;
  datafile::Writer w;
  WriteHeader(w, datafile::Gen8Header{});
  datafile::WriteCodeIndexList(w, "GLOB", {0});
  ASSERT_TRUE(datafile::WriteFile(dir.File("t.ios"), w.Finish()));

  // Thrown by compiled code: the entry point shows the value's text and a line feed.
  ProcessResult r = RunTestGame("throw_abc", {"-game", dir.File("t.ios"), "-headless"}, dir.Path());
  EXPECT_EQ(1, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("ERROR!!! :: abc\n")) << r.output;

  // Thrown through "@@throw@@": no try record anywhere, so it is reported as a runtime error.
  r = RunTestGame("throw_abc_builtin", {"-game", dir.File("t.ios"), "-headless"}, dir.Path());
  EXPECT_EQ(1, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("Unable to find a handler for exception abc\n")) << r.output;
}

}  // namespace
