// Runtime errors: suppression, the script exception's struct and long text, the text of an
// uncaught exception, the error window's layout, how an uncaught exception ends the process, the
// error text console, and the byte-code interpreter's reports through a running frame.
#include <cstdlib>

#include "core/Array.h"
#include "core/GarbageCollector.h"
#include "core/ObjectProperties.h"
#include "core/QZKQLException.h"
#include "core/ScriptCall.h"
#include "core/CallsTestUtil.h"
#include "run/MainLoop.h"
#include "run/Object.h"
#include "core/Interpreter.h"

namespace {

// Thrown by ThrowExit in place of ending the process, carrying the status that a test then checks.
struct ExitCalled {
  int status;
};
[[noreturn]] void ThrowExit(int status) { throw ExitCalled{status}; }

class ErrorTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    Object_Init();
    Object_Add();
    Object_Data(Object_Add())->SetName("oTest");
    // Step event 0 of object 1, which SetUp named oTest, produces the "of  Step Event0 for object
    // oTest" in the long texts.
    Current_Event_Type = 3;
    Current_Event_Number = 0;
    Current_Object = 1;
    Current_Action_Index = 0;
    // The exit hook is restored in TearDown; meanwhile uncaught errors "exit" by throwing
    // ExitCalled.
    savedExit_ = g_pErrorExit;
    g_pErrorExit = ThrowExit;
    // An abort left over from an earlier test would make Error_Show silent, as the -noerrors test
    // shows for its second call.
    aborterror = false;
    g_fNoErrorWindow = false;
    option_displayerrors = true;
  }
  void TearDown() override {
    g_pErrorExit = savedExit_;
    // Tests point this at stack locals that are gone once the test returns.
    g_ppQZStackTrace = nullptr;
    FREE_RValue(&g_unhandledException);
    aborterror = false;
    // An uncaught exception sets the room to ROOM_ABORTGAME; this puts it back.
    New_Room = ROOM_NONE;
    FINALIZE_Object_Main();
    CallsTest::TearDown();
  }
  ErrorExitFunc savedExit_ = nullptr;
  // Reads a member of an error struct.
  static const RValue* Member(const RValue& error, const char* name) {
    // A negative slot means the struct has no such member, and null is returned in that case.
    int id = Code_Variable_Find_Slot_From_Name(error.pObj, name);
    return id >= 0 ? error.pObj->InternalReadQZVar(id) : nullptr;
  }
};

TEST_F(ErrorTest, SuppressedReportOnlySetsTheFlag) {
  g_fSuppressErrors = true;
  // When suppressed, the report does not throw; it only records the flag and the formatted
  // message.
  QZError("quiet %d", 7);
  EXPECT_TRUE(Code_Error_Occured);
  EXPECT_STREQ("quiet 7", Error_LastMessage());
}

TEST_F(ErrorTest, ReportThrowsAnErrorStructNamingEventObjectAndStack) {
  SQZStackTrace outer{nullptr, "kql_Script_outer", 12};
  SQZStackTrace inner{&outer, "kql_Object_oTest_Step_0", -1};
  SQZStackTrace* head = &inner;
  g_ppQZStackTrace = &head;
  try {
    QZError("unable to add a number to string");
    FAIL() << "QZError returned";
  } catch (const QZKQLException& e) {
    ASSERT_EQ(VALUE_OBJECT, e.m_value.kind);
    EXPECT_STREQ("QZKQLException", e.m_value.pObj->ClassName());
    ASSERT_NE(nullptr, e.m_value.pObj->m_pPrototype);
    EXPECT_STREQ("[[QZKQLException]]", e.m_value.pObj->m_pPrototype->ClassName());
    EXPECT_STREQ("unable to add a number to string", RValue_GetText(Member(e.m_value, "message")));
    EXPECT_STREQ("ERROR in\naction number 1\nof  Step Event0\nfor object oTest:\n\n\nunable to add a number to string",
                 RValue_GetText(Member(e.m_value, "longMessage")));
    EXPECT_STREQ("kql_Object_oTest_Step_0", RValue_GetText(Member(e.m_value, "script")));
    const RValue* stack = Member(e.m_value, "stacktrace");
    ASSERT_NE(nullptr, stack);
    ASSERT_EQ(VALUE_ARRAY, stack->kind);
    ASSERT_EQ(2, Array_GetLength(stack->pRefArray));
    EXPECT_STREQ("kql_Object_oTest_Step_0", RValue_GetText(Array_GetEntry(stack->pRefArray, 0)));
    // Only an entry with a line number gets the "(line N)" suffix; the inner entry's -1 is printed
    // bare.
    EXPECT_STREQ("kql_Script_outer (line 12)", RValue_GetText(Array_GetEntry(stack->pRefArray, 1)));

    // The returned text has 92 hashes before the long text and after it, then one stack entry per
    // line; it is freed with QZFree.
    char* text = Error_UnhandledText(e.m_value);
    std::string hashes(92, '#');
    EXPECT_EQ(hashes + "\nERROR in\naction number 1\nof  Step Event0\nfor object oTest:\n\n\n"
                       "unable to add a number to string" + hashes +
                  "\nkql_Object_oTest_Step_0\nkql_Script_outer (line 12)\n",
              std::string(text));
    QZFree(text);
  }
}

TEST_F(ErrorTest, OtherContextsComposeTheirOwnTexts) {
  // With event type -2 the long text names room creation code instead of an object event, and the
  // script member is "unknown".
  Current_Event_Type = -2;
  try {
    QZError("boom");
  } catch (const QZKQLException& e) {
    EXPECT_STREQ("FATAL ERROR in Room Creation Code for room <undefined>\n\n\nboom\n",
                 RValue_GetText(Member(e.m_value, "longMessage")));
    EXPECT_STREQ("unknown", RValue_GetText(Member(e.m_value, "script")));
  }
}

TEST_F(ErrorTest, UncaughtExceptionIsShownLoggedAndEndsWithStatusOne) {
  RValue thrown = MakeString("abc");
  QZKQLException e(thrown);
  FREE_RValue(&thrown);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int status = -1;
  try {
    // With ThrowExit installed, the handler's exit arrives here as ExitCalled instead of ending
    // the test binary.
    QZCatchKQLException(e);
  } catch (const ExitCalled& exit) {
    status = exit.status;
  }
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(1, status);
  EXPECT_EQ(1, g_ReturnCode);
  EXPECT_NE(std::string::npos, out.find("ERROR!!! :: abc\n")) << out;
  EXPECT_NE(std::string::npos, err.find("abc")) << err;  // the error window's text
  // The display flag, message and abort are all left set, and the next room is the abort marker.
  EXPECT_TRUE(Display_Error_Occurred);
  EXPECT_STREQ("abc\n", Display_Error_Message->m_thing);
  EXPECT_TRUE(aborterror);
  EXPECT_EQ(ROOM_ABORTGAME, New_Room);
}

// Returns 3 only when called with exactly one argument, so a status of 3 also proves the handler
// was given one argument.
void F_ReturnThree(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  result = MakeReal(argc == 1 ? 3 : -1);
}

TEST_F(ErrorTest, UnhandledExceptionHandlerDecidesTheStatusWithoutAWindow) {
  // The handler is a function object built around F_ReturnThree and declared with one argument.
  g_unhandledException.pObj = JS_SetupFunction(F_ReturnThree, 1, false);
  g_unhandledException.kind = VALUE_OBJECT;
  QZKQLException e(MakeReal(1));
  testing::internal::CaptureStderr();
  int status = -1;
  try {
    QZCatchKQLException(e);
  } catch (const ExitCalled& exit) {
    status = exit.status;
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(3, status);
  EXPECT_EQ(3, g_ReturnCode);
  EXPECT_TRUE(err.empty()) << err;
  EXPECT_TRUE(g_fSuppressErrors);  // every later error is suppressed
}

TEST_F(ErrorTest, NoErrorsSwitchLogsWithoutAWindow) {
  // Behaves like "-noerrors": no window, only the log line on standard output.
  option_displayerrors = false;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Error_Show("quiet failure", true);
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.empty()) << err;
  EXPECT_NE(std::string::npos, out.find("ERROR!!! :: quiet failure\n"));
  testing::internal::CaptureStdout();
  Error_Show("second", true);  // after an abort nothing more is shown
  EXPECT_TRUE(testing::internal::GetCapturedStdout().empty());
}

TEST_F(ErrorTest, WindowLayoutJoinsLineBreakPairsAndExpandsTabs) {
  testing::internal::CaptureStderr();
  // "\r\n" and "\n\n" each become a single CRLF, the tab pads "c" to an 8-column stop, and the
  // text is preceded by a CRLF and a 43-underscore rule; passing false leaves the window unable to
  // continue.
  EXPECT_TRUE(ShowForm("a\r\nb\n\nc\td\n", false));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ("\r\n" + std::string(43, '_') + "\r\na\r\nb\r\nc       d\r\n", std::string(ErrorForm.m_pText));
  EXPECT_FALSE(ErrorForm.m_canContinue);
}

TEST(ErrStreamConsole, CollectsTextAndGrowsByThePartPlus1024) {
  MemoryManager::Init();
  TErrStreamConsole console;
  EXPECT_STREQ("", console.Text());
  // The console starts with 102400 bytes of room.
  EXPECT_EQ(102400, console.m_capacity);
  console.Output("%s %d\n", "line", 1);
  console.Output("at %s\n", "kql_Script_x");
  EXPECT_STREQ("line 1\nat kql_Script_x\n", console.Text());

  // Parts are cut to the 16383 characters of the scratch text; six of them after the 23 bytes above
  // leave 102400 - 23 - 6 * 16383 = 4079 bytes, so the seventh reaches the capacity and grows it by
  // its length + 1024.
  std::string part(20000, 'x');
  for (int i = 0; i < 6; ++i) console.Output("%s", part.c_str());
  EXPECT_EQ(102400, console.m_capacity);
  console.Output("%s", part.c_str());
  EXPECT_EQ(102400 + 16383 + 1024, console.m_capacity);
  std::string text = console.Text();
  EXPECT_EQ(23u + 7u * 16383u, text.size());
  EXPECT_EQ(std::string(16383, 'x'), text.substr(text.size() - 16383));
}

// Byte-code reports through a frame of the interpreter.
class VMErrorTest : public ErrorTest {
 protected:
  void SetUp() override {
    ErrorTest::SetUp();
    // A valid marker; the last test clears it so that the report stops the process.
    frameHeader_.marker = VM_FRAME_MARKER;
    exec_.pBP = &frameHeader_;
    exec_.pName = "kql_Script_bytecode";
    exec_.bufferSize = 64;
    // These are not end values, so the suppressed report visibly rewrites offs, nextIndex and
    // retCount.
    exec_.offs = 12;
    exec_.nextIndex = 4;
    exec_.retCount = 2;
  }
  void TearDown() override {
    g_pCurrentExec = nullptr;
    ErrorTest::TearDown();
  }
  VMCallFrame frameHeader_{};
  VMExec exec_{};
};

TEST_F(VMErrorTest, SuppressedReportEndsTheFramesCode) {
  // One entry per 4-byte step of the 64-byte buffer plus one; the suppressed report moves offs to
  // the buffer size and nextIndex to offsetMap[64 / 4], so the frame runs no more code.
  int32_t offsetMap[64 / 4 + 1] = {};
  offsetMap[64 / 4] = 9;  // the spare entry past the last instruction
  exec_.pOffsetMap = offsetMap;
  g_fSuppressErrors = true;
  VMError(&exec_, "DoAdd :%d: illegal array use", 1);
  EXPECT_TRUE(Code_Error_Occured);
  EXPECT_STREQ("DoAdd :1: illegal array use", Error_LastMessage());
  EXPECT_EQ(64, exec_.offs);
  EXPECT_EQ(9, exec_.nextIndex);
  EXPECT_EQ(0, exec_.retCount);

  exec_.pOffsetMap = nullptr;  // a block not yet decoded
  exec_.offs = 4;
  VMError(&exec_, "again");
  EXPECT_EQ(64, exec_.offs);
  // Without a map, nextIndex falls to 0 while offs still goes to the buffer size.
  EXPECT_EQ(0, exec_.nextIndex);
}

TEST_F(VMErrorTest, ReportNamesTheRunningFrame) {
  // Marks exec_ as the running frame, so QZError builds its texts from it.
  g_pCurrentExec = &exec_;
  // Without code the long text names the frame.
  try {
    VMError(&exec_, "DoCall :: Execution Engine type error");
    FAIL() << "VMError returned";
  } catch (const QZKQLException& e) {
    EXPECT_TRUE(Code_Error_Occured);
    EXPECT_STREQ("DoCall :: Execution Engine type error", RValue_GetText(Member(e.m_value, "message")));
    EXPECT_STREQ("ERROR in\naction number 1\nof  Step Event0\nfor object oTest:\n\n\n"
                 "DoCall :: Execution Engine type error\nat kql_Script_bytecode\n",
                 RValue_GetText(Member(e.m_value, "longMessage")));
    EXPECT_STREQ("kql_Script_bytecode", RValue_GetText(Member(e.m_value, "script")));
    // Without code the line member is 0.
    EXPECT_EQ(0.0, Member(e.m_value, "line")->val);
  }
  // With code but no debug information: the line and its text are unknown, and the call stack's
  // innermost entry names the script.
  static int fakeBlock;
  // Any non-null block marks the frame as having code, though it carries no debug information.
  exec_.pBuffer = reinterpret_cast<VMBuffer*>(&fakeBlock);
  SQZStackTrace inner{nullptr, "kql_Script_caller", 3};
  SQZStackTrace* head = &inner;
  g_ppQZStackTrace = &head;
  try {
    QZError("boom");
    FAIL() << "QZError returned";
  } catch (const QZKQLException& e) {
    EXPECT_STREQ("ERROR in\naction number 1\nof  Step Event0\nfor object oTest:\n\n\nboom\n"
                 " at kql_Script_caller (line -1) - <unknown source line>\n",
                 RValue_GetText(Member(e.m_value, "longMessage")));
    EXPECT_STREQ("kql_Script_caller", RValue_GetText(Member(e.m_value, "script")));
    // The line member is -1 once code exists but no line is known.
    EXPECT_EQ(-1.0, Member(e.m_value, "line")->val);
  }
}

TEST_F(VMErrorTest, BrokenFrameMarkerStopsTheProcess) {
  frameHeader_.marker = 0;
  g_pCurrentExec = &exec_;
  // A frame whose marker is wrong ends the process with a message naming VM_FRAME_MARKER, rather
  // than throwing.
  EXPECT_DEATH(QZError("boom"), "VM_FRAME_MARKER");
}

TEST(ErrorDeathTest, UncaughtExceptionExitsWithStatusOne) {
  // Runs in a child process with the real exit hook: the uncaught error exits with status 1 and
  // its text reaches standard error.
  EXPECT_EXIT(
      {
        MemoryManager::Init();
        Code_Variable_Init(0, 0, 0);
        try {
          QZError("fatal %s", "thing");
        } catch (const QZKQLException& e) {
          QZCatchKQLException(e);
        }
      },
      testing::ExitedWithCode(1), "fatal thing");
}

}  // namespace
