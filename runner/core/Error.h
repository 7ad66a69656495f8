// Runtime errors. Every runtime error of the runner and of compiled game code is reported through
// QZError. Unless errors are suppressed, the report becomes a script exception (QZKQLException, a
// C++ exception carrying a struct with "message", "longMessage", "script", "line" and
// "stacktrace") that unwinds through compiled code, which releases its temporaries on the way, up
// to a script try or to a runner entry point. Entry points hand an uncaught one to
// QZCatchKQLException, which runs the game's unhandled-exception handler (its result is the exit
// status) or else shows the text in the error window, logs "ERROR!!! :: <text>" and exits with
// status 1.
//
// Main thread only. The globals below are the error state that the error variables, event
// dispatch and the debugger read.
#pragma once

#include <cstdint>

#include "core/Console.h"
#include "core/RValue.h"

class CInstance;
class QZObjectBase;
struct VMExec;

// ---- Error state ---------------------------------------------------------------------------

// While true, QZError only sets Code_Error_Occured (and the caller returns its fallback).
extern bool g_fSuppressErrors;
// A runtime error happened while errors were suppressed (event dispatch resets and reads it).
extern bool Code_Error_Occured;
// Text of the last error shown (error_last), and whether one was shown (error_occurred).
extern RefString* Display_Error_Message;
extern bool Display_Error_Occurred;
// The game is being aborted after an error; later errors are not shown.
extern bool aborterror;
// Show the error window (off with "-noerrors"); no error window at all ("-headless"); treat every
// shown error as fatal (options).
extern bool option_displayerrors;
extern bool g_fNoErrorWindow;
extern bool option_aborterrors;

// The error window's record: the laid-out text and whether the window offers to continue.
struct SErrorForm {
  char* m_pText;
  bool m_canContinue;
};
extern SErrorForm ErrorForm;

// Text handed to a connected debugger, and its stepping mode (-1 while an error is shown).
extern char* g_pszDebuggerErrorMsg;
extern int g_DebugStepType;

// The running event's context, set by event dispatch: type (100000 a timeline moment, -1 shader
// compilation, -2 room creation code), subtype, object (or timeline) index, action index, room.
extern int Current_Event_Type;
extern int Current_Event_Number;
extern int Current_Object;
extern int Current_Action_Index;
extern int Current_Room;
// The failing shader's stage (true: fragment) and name, during shader compilation.
extern bool g_ShaderVorP;
extern const char* g_ShaderErrorName;

// The process exit status (game_end, the unhandled-exception handler, a fatal error).
extern int g_ReturnCode;

// The compiled code's call-stack chain, innermost first; g_ppQZStackTrace points at its head
// (the compiled code's SQZStackTrace::s_pStart, handed over in SLLVMVars) or is null.
struct SQZStackTrace {
  SQZStackTrace* pNext;
  const char* pName;
  int32_t line;  // negative when there is none
  static SQZStackTrace* s_pStart;
};
extern SQZStackTrace** g_ppQZStackTrace;

// The handler set by exception_unhandled_handler (undefined when none).
extern RValue g_unhandledException;

// ---- Script exceptions -----------------------------------------------------------------------

// What travels when a script exception is thrown: one value (a counted reference).
class QZKQLException {
 public:
  // From any thrown value (a counted copy).
  explicit QZKQLException(const RValue& value);
  // From an error: a struct of class "QZKQLException" (prototype "[[QZKQLException]]" with a
  // "toString") holding message, longMessage, script, line and stacktrace (one string per stack
  // text, innermost first).
  QZKQLException(QZObjectBase* self, QZObjectBase* other, const char* message, const char* longMessage,
                 const char* script, int line, const char* const* stack, int stackCount);
  QZKQLException(const QZKQLException& other);
  QZKQLException& operator=(const QZKQLException& other);
  ~QZKQLException();

  RValue m_value;
};

// ---- Reports -------------------------------------------------------------------------------

// The report: formats the message (cut to 1024 bytes) and raises it (Error_Show_Action with
// show false, which throws QZKQLException). With errors suppressed it only sets
// Code_Error_Occured and returns.
void QZError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
extern "C" void QZErrorC(const char* text);

// The byte-code interpreter's report for the frame exec: sets Code_Error_Occured; with errors
// suppressed it ends exec's script (its position moves to the end of its code, no call stays
// open) and returns; otherwise it raises the message (cut to 1024 bytes) as QZError does and never
// returns (the process exits with status -1 should the report ever come back).
void VMError(VMExec* exec, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Composes the long text (event, object, action, stack; with a running byte-code frame also where
// it stopped, and the exception's self, other and script come from the frame); throws a
// QZKQLException when show is false, else shows it through Error_Show. A frame whose header lacks
// its marker stops the process (internal check).
void Error_Show_Action(const char* text, bool abort, bool show);
// Shows (window, unless suppressed by the switches) and records an error; aborting sets
// aborterror and requests the end of the game.
void Error_Show(const char* text, bool abort);
// Lays the text out and shows it in the error window; true when the game is to be aborted.
bool ShowForm(const char* text, bool canContinue);

// The error window of ShowForm.
class Code_Error {
 public:
  // Shows ErrorForm's text (ShowMessage) and answers 1 (abort).
  static int Show();
  static void Create() {}
};

// The runner's handler for an exception no script caught: the unhandled-exception handler's
// result, or the error window and status 1, ends the process. Never returns.
[[noreturn]] void QZCatchKQLException(const QZKQLException& e);
// The long text QZCatchKQLException shows and logs for a thrown value (cut to 102400 bytes):
// for an error struct the "#" framed longMessage and the stack lines, else the value's text and
// a line feed. The caller frees the text (QZFree).
char* Error_UnhandledText(const RValue& thrown);
// How the process ends once an uncaught exception has been reported (exit by default); tests
// may replace it to observe the status.
typedef void (*ErrorExitFunc)(int status);
extern ErrorExitFunc g_pErrorExit;

// What an error report needs of the layers above: the names its header gives (null: not known),
// and what an error does to the running game. Each layer sets its own entries at start-up; until
// then there are no names, input and the game are left alone, and messages go to stderr.
struct SErrorHooks {
  const char* (*ObjectName)(int object);
  const char* (*RoomName)(int room);
  const char* (*TimeLineName)(int timeline);
  const char* (*EventName)(int type, int number);
  void (*ClearInput)();                   // forgets the keys and buttons held
  void (*AbortGame)();                    // ends the game at the next room change
  void (*ShowMessage)(const char* text);  // the error window
};
extern SErrorHooks g_ErrorHooks;

// A console that collects its text in a growing memory-manager block (starting empty with room
// for 102400 bytes): the error path composes the long text of a byte-code error through it.
class TErrStreamConsole : public tagIConsole {
 public:
  TErrStreamConsole();
  ~TErrStreamConsole() override;
  TErrStreamConsole(const TErrStreamConsole&) = delete;
  TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

  bool Create(const wchar_t* title, bool flag) override;  // does nothing
  // Formats into a shared 16384-byte scratch text (longer texts are cut) and appends it; when the
  // text, the new part and 2 bytes would reach the capacity, it grows by the part's length + 1024.
  void Output(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));

  const char* Text() const { return m_pText; }

  char* m_pText;
  int m_capacity;
};

// Formats a message onto the debug console.
void QZprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The text of the first compile error of a code text (a counted holder), or null. Nothing in this
// runner compiles code at run time, so it stays null.
extern RefString* Code_Error_String;

// The last message passed to QZError (also when suppressed); for tests and diagnostics.
const char* Error_LastMessage();
