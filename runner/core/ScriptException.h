// Thrown script values: the pending exception, the search for a try record in the interpreter's
// frames (UnwindExceptionStack), the try-statement built-ins the script compiler emits, and the
// user's unhandled-exception handler.
//
// A value thrown with "@@throw@@" or QZThrow becomes the pending exception (g_exceptionVar) and
// the frames are searched for a try record with a catch or finally block. When none takes it, an
// error struct of class "QZKQLException" travels on as a native QZKQLException; any other value
// is reported as "Unable to find a handler for exception <text>\n" through QZError. Compiled code
// catches and throws QZKQLException directly; an uncaught one reaches the runner's entry points
// (QZCatchKQLException). Main thread only; the state is not locked.
#pragma once

#include <cstdint>

#include "core/QZKQLException.h"
#include "core/RValue.h"
#include "core/ScriptObject.h"

struct VMExec;

extern RValue g_exceptionVar;             // the pending thrown value
extern bool g_fThrownExceptionUnwinding;  // a thrown value travels (cleared when a catch finishes)
extern bool g_fDoExceptionUnwind;         // the interpreter must unwind now
extern uint8_t* g_pExceptionSP;           // stack position to resume with
extern VMExec* g_caughtExec;              // the frame that caught
extern RValue* g_caughtArg;               // argument block and count restored for that frame
extern int g_caughtArgCount;

// Throws a value from native code: it becomes the pending exception and unwinding starts.
void QZThrow(const RValue& value);
// The search for a handler (see the file comment).
void UnwindExceptionStack();
// Forgets the pending exception (end of game).
void ScriptException_Reset();

// "@@try_hook@@"(catch, finally), "@@try_unhook@@"(), "@@throw@@"(value), "@@finish_catch@@"(),
// "@@finish_finally@@"(): the try statements of byte code.
void F_JS_TryHook(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_TryUnhook(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_Throw(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_FinishCatch(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_FinishFinally(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// exception_unhandled_handler(handler) -> the previous handler. A number is a function index
// (made into a method), undefined clears the handler; the handler is a global root while set.
void F_ExceptionUnhandledHandler(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
