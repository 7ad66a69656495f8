// Runtime errors: suppression, the script exception's struct and long text, the text of an
// uncaught exception, the error window's layout, and how an uncaught exception ends the process.
#include <cstdlib>

#include "core/Array.h"
#include "core/GarbageCollector.h"
#include "core/JavascriptCore.h"
#include "core/ScriptCall.h"
#include "core/CallsTestUtil.h"
#include "run/MainLoop.h"
#include "run/Object.h"

namespace {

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
    Current_Event_Type = 3;
    Current_Event_Number = 0;
    Current_Object = 1;
    Current_Action_Index = 0;
    savedExit_ = g_pErrorExit;
    g_pErrorExit = ThrowExit;
    aborterror = false;
    g_fNoErrorWindow = false;
    option_displayerrors = true;
  }
  void TearDown() override {
    g_pErrorExit = savedExit_;
    g_ppQZStackTrace = nullptr;
    FREE_RValue(&g_unhandledException);
    aborterror = false;
    New_Room = ROOM_NONE;
    FINALIZE_Object_Main();
    CallsTest::TearDown();
  }
  ErrorExitFunc savedExit_ = nullptr;
  // Reads a member of an error struct.
  static const RValue* Member(const RValue& error, const char* name) {
    int id = Code_Variable_Find_Slot_From_Name(error.pObj, name);
    return id >= 0 ? error.pObj->InternalReadQZVar(id) : nullptr;
  }
};

TEST_F(ErrorTest, SuppressedReportOnlySetsTheFlag) {
  g_fSuppressErrors = true;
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
    EXPECT_STREQ("QZKQLException", e.m_value.pObj->m_className);
    ASSERT_NE(nullptr, e.m_value.pObj->m_pPrototype);
    EXPECT_STREQ("[[QZKQLException]]", e.m_value.pObj->m_pPrototype->m_className);
    EXPECT_STREQ("unable to add a number to string", RValue_GetText(Member(e.m_value, "message")));
    EXPECT_STREQ("ERROR in\naction number 1\nof  Step Event0\nfor object oTest:\n\n\nunable to add a number to string",
                 RValue_GetText(Member(e.m_value, "longMessage")));
    EXPECT_STREQ("kql_Object_oTest_Step_0", RValue_GetText(Member(e.m_value, "script")));
    const RValue* stack = Member(e.m_value, "stacktrace");
    ASSERT_NE(nullptr, stack);
    ASSERT_EQ(VALUE_ARRAY, stack->kind);
    ASSERT_EQ(2, Array_GetLength(stack->pRefArray));
    EXPECT_STREQ("kql_Object_oTest_Step_0", RValue_GetText(Array_GetEntry(stack->pRefArray, 0)));
    EXPECT_STREQ("kql_Script_outer (line 12)", RValue_GetText(Array_GetEntry(stack->pRefArray, 1)));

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
  EXPECT_TRUE(Display_Error_Occurred);
  EXPECT_STREQ("abc\n", Display_Error_Message->m_thing);
  EXPECT_TRUE(aborterror);
  EXPECT_EQ(ROOM_ABORTGAME, New_Room);
}

void F_ReturnThree(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  result = MakeReal(argc == 1 ? 3 : -1);
}

TEST_F(ErrorTest, UnhandledExceptionHandlerDecidesTheStatusWithoutAWindow) {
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
  EXPECT_TRUE(ShowForm("a\r\nb\n\nc\td\n", false));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ("\r\n" + std::string(43, '_') + "\r\na\r\nb\r\nc       d\r\n", std::string(ErrorForm.m_pText));
  EXPECT_FALSE(ErrorForm.m_canContinue);
}

TEST(ErrorDeathTest, UncaughtExceptionExitsWithStatusOne) {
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
