// The script exception: what a thrown script value or a runtime error carries as it unwinds
// through compiled code (a C++ exception holding one counted value), the game's unhandled-exception
// handler, and the runner's handling of an exception no script caught. See core/Error.h for how
// errors become exceptions. Main thread only.
#pragma once

#include "core/RValue.h"

class QZObjectBase;

// The handler set by exception_unhandled_handler (undefined when none).
extern RValue g_unhandledException;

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

// The runner's handler for an exception no script caught: the unhandled-exception handler's
// result, or the error window and status 1, ends the process. Never returns.
[[noreturn]] void QZCatchKQLException(const QZKQLException& e);
// The long text QZCatchKQLException shows and logs for a thrown value (cut to 102400 bytes):
// for an error struct the "#" framed longMessage and the stack lines, else the value's text and
// a line feed. The caller frees the text (QZFree).
char* Error_UnhandledText(const RValue& thrown);
