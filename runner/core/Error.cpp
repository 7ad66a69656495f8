// Runtime errors, the error window and script exceptions; see Error.h.
#include "core/Error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/CallBridge.h"
#include "core/Console.h"
#include "core/DebuggerTags.h"
#include "core/GarbageCollector.h"
#include "core/InternalCheck.h"
#include "core/ObjectProperties.h"
#include "core/MemoryManager.h"
#include "core/ObjectToString.h"
#include "core/QZKQLException.h"
#include "core/ScriptConversion.h"
#include "core/ScriptObject.h"
#include "core/ValueConversion.h"
#include "core/VariableNames.h"
#include "core/Interpreter.h"

bool g_fSuppressErrors = false;
bool Code_Error_Occured = false;
RefString* Display_Error_Message = nullptr;
bool Display_Error_Occurred = false;
bool aborterror = false;
bool option_displayerrors = true;
bool g_fNoErrorWindow = false;
bool option_aborterrors = false;
SErrorForm ErrorForm = {nullptr, false};
char* g_pszDebuggerErrorMsg = nullptr;
int g_DebugStepType = -1;
int Current_Event_Type = 0;
int Current_Event_Number = 0;
int Current_Object = 0;
int Current_Action_Index = 0;
int Current_Room = 0;
bool g_ShaderVorP = false;
const char* g_ShaderErrorName = nullptr;
int g_ReturnCode = 0;
SQZStackTrace** g_ppQZStackTrace = nullptr;
RValue g_unhandledException = {{0}, 0, VALUE_UNDEFINED};
RefString* Code_Error_String = nullptr;

namespace {

// The size of g_lastError and of each formatted report: a longer message is cut to 1023 characters
// plus the terminator.
constexpr size_t kReportSize = 1024;
// Room for the composed header and message in Error_Show_Action; snprintf gets one byte less, so
// the buffer's last byte stays zero.
constexpr size_t kComposedSize = 32768;
constexpr size_t kUnhandledTextSize = 102400;
constexpr int kErrStreamInitialCapacity = 102400;
constexpr size_t kErrStreamScratchSize = 16384;
const char kHashLine[] =
    "############################################################################################\n";
// The 2 counts the line feed and the string's terminating zero.
static_assert(sizeof kHashLine == 92 + 2, "the frame line is 92 characters and a line feed");

// The last message formatted by QZError or VMError, kept even when the report is suppressed, so
// Error_LastMessage can return it.
char g_lastError[kReportSize];
// TErrStreamConsole's formatting scratch, shared by every instance (main thread only).
char g_errStreamScratch[kErrStreamScratchSize];

// Flushes both standard streams before exiting so that error text already written reaches its
// destination.
void DefaultErrorExit(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The own cell of a named variable of an object, or null.
const RValue* ReadMember(QZObjectBase* obj, const char* name) {
  int id = Code_Variable_Find_Slot_From_Name(obj, name);
  return id >= 0 ? obj->InternalReadQZVar(id) : nullptr;
}

const char* NoName(int) { return nullptr; }
const char* NoEventName(int, int) { return nullptr; }
void Nothing() {}
void MessageToStderr(const char* text) {
  std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
  std::fflush(stderr);
}

// Cuts text to at most max bytes.
void Cut(std::string& text, size_t max) {
  if (text.size() > max) text.resize(max);
}

}  // namespace

ErrorExitFunc g_pErrorExit = DefaultErrorExit;
// constinit fills the table at compile time, so a report made during static initialisation already
// finds callable defaults.
constinit SErrorHooks g_ErrorHooks = {NoName, NoName, NoName, NoEventName, Nothing, Nothing, MessageToStderr};

const char* Error_LastMessage() { return g_lastError; }

// ---- Script exceptions -----------------------------------------------------------------------

QZKQLException::QZKQLException(const RValue& value) {
  // m_value is made undefined before the copy, so COPY_RValue writes into a defined value.
  RValue_SetUndefined(&m_value);
  COPY_RValue(&m_value, &value);
}

QZKQLException::QZKQLException(QZObjectBase* /*self*/, QZObjectBase* /*other*/, const char* message,
                               const char* longMessage, const char* script, int line, const char* const* stack,
                               int stackCount) {
  RValue_SetUndefined(&m_value);

  // Each exception gets a fresh prototype of its own, with no prototype above it, holding only
  // toString.
  QZObjectBase* prototype = QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  prototype->SetClassName("[[QZKQLException]]");
  prototype->m_pPrototype = nullptr;
  prototype->m_flags |= QZOBJECT_FLAG_EXTENSIBLE;
  CScriptRef* toString = JS_SetupFunction(F_KQL_Object_prototype_toString, 0, false);
  prototype->Add("toString", static_cast<QZObjectBase*>(toString), RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE);

  QZObjectBase* error = QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  error->SetClassName("QZKQLException");
  error->m_flags |= QZOBJECT_FLAG_EXTENSIBLE;
  error->m_pPrototype = prototype;
  DeterminePotentialRoot(error, prototype);

  // Every member is stored before the struct is reachable from a value; keep it as the barrier's
  // holder meanwhile.
  GCContextScope scope(error);
  error->Add("message", OrEmpty(message), 0);
  error->Add("longMessage", OrEmpty(longMessage), 0);
  error->Add("script", OrEmpty(script), 0);
  error->Add("line", static_cast<double>(line), 0);

  RefDynamicArrayOfRValue* array = new RefDynamicArrayOfRValue();
  if (stackCount > 0) array->Resize(stackCount);
  // The array is sized first, and then each stack text becomes a string entry; with a stackCount
  // of 0 the array stays empty.
  for (int i = stackCount - 1; i >= 0; --i) QZCreateString(Array_GetEntry(array, i), OrEmpty(stack[i]));
  RValue arrayValue;
  arrayValue.pRefArray = array;
  arrayValue.flags = 0;
  arrayValue.kind = VALUE_ARRAY;
  error->Add("stacktrace", arrayValue, 0);

  // Only now is the struct reachable from m_value, after the scope above has covered the stores of
  // its members.
  m_value.pObj = error;
  m_value.kind = VALUE_OBJECT;
}

QZKQLException::QZKQLException(const QZKQLException& other) {
  RValue_SetUndefined(&m_value);
  COPY_RValue(&m_value, &other.m_value);
}

QZKQLException& QZKQLException::operator=(const QZKQLException& other) {
  COPY_RValue(&m_value, &other.m_value);
  return *this;
}

QZKQLException::~QZKQLException() { FREE_RValue(&m_value); }

// ---- Reports -------------------------------------------------------------------------------

void QZError(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  // The message is always recorded first, so Error_LastMessage sees it even when the report is
  // then suppressed.
  std::vsnprintf(g_lastError, sizeof g_lastError, fmt, args);
  va_end(args);
  if (g_fSuppressErrors) {
    Code_Error_Occured = true;
    return;
  }
  char text[kReportSize];
  // A local copy is passed on, so a report raised while the error is being composed cannot
  // overwrite the text in use.
  std::memcpy(text, g_lastError, sizeof text);
  Error_Show_Action(text, true, false);
}

extern "C" void QZErrorC(const char* text) { QZError("%s", OrEmpty(text)); }

void VMError(VMExec* exec, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(g_lastError, sizeof g_lastError, fmt, args);
  va_end(args);
  Code_Error_Occured = true;
  if (g_fSuppressErrors) {
    // End the frame's code: the loop stops after the current instruction, no script call open.
    if (exec != nullptr) {
      exec->offs = exec->bufferSize;
      exec->nextIndex = exec->pOffsetMap != nullptr ? exec->pOffsetMap[exec->bufferSize / 4] : 0;
      exec->retCount = 0;
    }
    return;
  }
  char text[kReportSize];
  std::memcpy(text, g_lastError, sizeof text);
  Error_Show_Action(text, true, false);
  // Error_Show_Action with show false always throws, so these lines run only if it ever comes
  // back; abort stops the failed code even if the exit hook returns.
  g_ReturnCode = -1;
  g_pErrorExit(-1);
  std::abort();
}

void Error_Show_Action(const char* text, bool abort, bool show) {
  text = OrEmpty(text);
  VMExec* exec = g_pCurrentExec;
  QZ_INTERNAL_CHECK(exec == nullptr || (exec->pBP != nullptr && exec->pBP->marker == VM_FRAME_MARKER));
  // The action index counts from 0, and the report numbers actions from 1.
  int actionNumber = Current_Action_Index + 1;
  int line = 0;

  // A byte-code frame with code names the failing source line and script; an object event's
  // script name ends in its action number.
  const bool frameHasCode = exec != nullptr && exec->pBuffer != nullptr;
  const VMRunningCode running = exec != nullptr ? VM_RunningCode(exec) : VMRunningCode{};
  VMDebugInfo* pair = nullptr;
  char* fileName = nullptr;  // owned copy from the debug information
  if (frameHasCode) {
    pair = VM::DebugInfo(running.debugInfo, exec->curOffs);
    line = VM::DebugLineNumber(pair, running.source, &fileName);
    // The digits at the end of the name become the action number: a name ending in 12 gives 12,
    // and a name with no trailing digits gives 0 from atoi.
    if (fileName != nullptr && std::strncmp(fileName, "kql_Object_", 10) == 0) {
      const char* digits = fileName + std::strlen(fileName);
      while (digits > fileName && digits[-1] >= '0' && digits[-1] <= '9') --digits;
      actionNumber = std::atoi(digits);
    }
  }
  std::string scriptName = OrEmpty(fileName);
  bool haveScriptName = fileName != nullptr;
  // The debug copy is freed here, because scriptName already holds its text.
  QZFree(fileName);

  // The call stack, innermost first; without a script name so far its innermost entry names it.
  std::vector<std::string> stackTexts;
  // Either g_ppQZStackTrace or the head it points at may be null; in both cases the walk yields no
  // entries.
  for (SQZStackTrace* e = g_ppQZStackTrace != nullptr ? *g_ppQZStackTrace : nullptr; e != nullptr; e = e->pNext) {
    if (!haveScriptName) {
      scriptName = OrEmpty(e->pName);
      haveScriptName = true;
    }
    char entry[1100];
    // A negative line means there is none, so only the name is written.
    if (e->line >= 0)
      std::snprintf(entry, sizeof entry, "%s (line %d)", OrEmpty(e->pName), e->line);
    else
      std::snprintf(entry, sizeof entry, "%s", OrEmpty(e->pName));
    stackTexts.emplace_back(entry);
  }

  std::vector<char> composed(kComposedSize, '\0');
  char* out = composed.data();
  const size_t size = kComposedSize - 1;
  // The header depends on the event type. 100000 is a timeline moment, using the time step from
  // Current_Event_Number and the timeline from Current_Object. -1 is shader compilation, -2 is
  // room creation code, and any other value is an object event.
  switch (Current_Event_Type) {
    case 100000:
      std::snprintf(out, size, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", "",
                    actionNumber, Current_Event_Number, OrEmpty(g_ErrorHooks.TimeLineName(Current_Object)), text);
      break;
    case -1:
      std::snprintf(out, size, "%s%s\n\n\n%s\n",
                    g_ShaderVorP ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                 : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ",
                    OrEmpty(g_ShaderErrorName), text);
      break;
    case -2:
      std::snprintf(out, size, "%sFATAL ERROR in Room Creation Code for room %s\n\n\n%s\n", "",
                    OrEmpty(g_ErrorHooks.RoomName(Current_Room)), text);
      break;
    default:
      std::snprintf(out, size, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", "", actionNumber,
                    OrEmpty(g_ErrorHooks.EventName(Current_Event_Type, Current_Event_Number)),
                    OrEmpty(g_ErrorHooks.ObjectName(Current_Object)), text);
      break;
  }

  // With a byte-code frame the long text also names where the frame stopped.
  std::optional<TErrStreamConsole> longText;
  const char* longMessage = out;
  if (exec != nullptr) {
    longText.emplace();
    longText->Output("%s\n", out);
    // A frame with code adds " at script (line n) - source line"; a frame without code only names
    // the running code.
    if (frameHasCode)
      longText->Output(" at %s (line %d) - %s\n", haveScriptName ? scriptName.c_str() : OrEmpty(running.name), line,
                      OrEmpty(VM::DebugLine(pair, running.source)));
    else
      longText->Output("at %s\n", OrEmpty(running.name));
    longMessage = longText->Text();
  }

  if (!show) {
    std::vector<const char*> stack;
    stack.reserve(stackTexts.size());
    for (const std::string& s : stackTexts) stack.push_back(s.c_str());
    // The script name comes first from the debug file name or the innermost stack entry, then from
    // the running code's name, and finally falls back to "unknown".
    const char* script = haveScriptName ? scriptName.c_str() : running.name != nullptr ? running.name : "unknown";
    // Outside a frame, both self and other are the global object.
    QZObjectBase* self = exec != nullptr ? exec->pSelf : g_pGlobal;
    QZObjectBase* other = exec != nullptr ? exec->pOther : g_pGlobal;
    throw QZKQLException(self, other, text, longMessage, script, line, stack.data(), static_cast<int>(stack.size()));
  }
  Error_Show(longMessage, abort);
}

void Error_Show(const char* text, bool abort) {
  // Once the game is being aborted, later errors are neither shown nor recorded.
  if (aborterror) return;
  text = OrEmpty(text);
  // The abort option makes every error fatal; otherwise, for a non-fatal error, the window's
  // answer decides whether the game aborts.
  if (option_aborterrors) abort = true;
  if (!g_fNoErrorWindow && option_displayerrors) {
    if (abort)
      ShowForm(text, false);
    else
      abort = ShowForm(text, true);
  }
  g_ErrorHooks.ClearInput();

  // The message is swapped under the RValue mutex, so a reader holding the lock sees either the
  // old string or the new one; the old reference is released after unlocking.
  LOCK_RVALUE_MUTEX();
  RefString* old = Display_Error_Message;
  Display_Error_Message = new RefString(text);
  UNLOCK_RVALUE_MUTEX();
  if (old != nullptr) old->dec();

  // Suppressed errors skip the log line but still set Display_Error_Occurred.
  if (!g_fSuppressErrors) rel_csol->Output("ERROR!!! :: %s\n", text);
  Display_Error_Occurred = true;

  // aborterror is set before AbortGame, so any error raised while the game is ending returns at
  // the top of this function.
  if (abort) {
    aborterror = true;
    g_ErrorHooks.AbortGame();
  }
}

bool ShowForm(const char* text, bool canContinue) {
  text = OrEmpty(text);
  // Line breaks become "\r\n"; any pair of CR / LF characters is one break; a tab is 7 blanks.
  std::string laid = "\r\n" + std::string(43, '_') + "\r\n";
  std::string current;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\t') {
      current.append(7, ' ');
    } else if (*p == '\r' || *p == '\n') {
      laid += current;
      laid += "\r\n";
      current.clear();
      // The second character of a pair is skipped, so CRLF, LFCR, two LFs or two CRs each make one
      // break; a third one in a row starts another break.
      if (p[1] == '\r' || p[1] == '\n') ++p;
    } else {
      current += *p;
    }
  }
  laid += current;

  // The previous window text is released before the new copy is stored; ErrorForm owns its text.
  QZFree(ErrorForm.m_pText);
  ErrorForm.m_pText = QZStrDup(laid.c_str());
  ErrorForm.m_canContinue = canContinue;
  if (DebuggerIsConnected()) {
    // The attached IDE shows the error; the game waits in its loop until the IDE lets it go on.
    g_pszDebuggerErrorMsg = ErrorForm.m_pText;
    g_pDebuggerErrorLoop();
    g_pszDebuggerErrorMsg = nullptr;
    return false;
  }
  // Code_Error::Show always answers 1, so without a debugger the window's result is to abort.
  return Code_Error::Show() != 0;
}

int Code_Error::Show() {
  g_ErrorHooks.ShowMessage(OrEmpty(ErrorForm.m_pText));
  return 1;
}

char* Error_UnhandledText(const RValue& thrown) {
  std::string text;
  // Only an object of class QZKQLException gets the framed form; any other value, including an
  // object of another class, is turned into text by F_JS_ToString.
  QZObjectBase* obj = RValue_Kind(&thrown) == VALUE_OBJECT ? thrown.pObj : nullptr;
  if (obj != nullptr && obj->ClassName() != nullptr && std::strcmp(obj->ClassName(), "QZKQLException") == 0) {
    text += kHashLine;
    const RValue* longMessage = ReadMember(obj, "longMessage");
    if (longMessage != nullptr) text += OrEmpty(RValue_GetText(longMessage));
    text += kHashLine;
    const RValue* stack = ReadMember(obj, "stacktrace");
    // A missing stacktrace, or one that is not an array, just leaves the stack lines out.
    if (stack != nullptr && RValue_Kind(stack) == VALUE_ARRAY && stack->pRefArray != nullptr) {
      RefDynamicArrayOfRValue* array = stack->pRefArray;
      for (int i = 0; i < Array_GetLength(array); ++i) {
        text += OrEmpty(RValue_GetText(Array_GetEntry(array, i)));
        text += "\n";
      }
    }
  } else {
    RValue s;
    RValue_SetUndefined(&s);
    F_JS_ToString(s, thrown);
    text += OrEmpty(RValue_GetText(&s));
    text += "\n";
    FREE_RValue(&s);
  }
  // Cut to 102399 bytes, so the copy and its terminator fit in 102400.
  Cut(text, kUnhandledTextSize - 1);
  return QZStrDup(text.c_str());
}

void QZCatchKQLException(const QZKQLException& e) {
  // The handler counts only when it is a script reference object; anything else falls through to
  // the error window and status 1.
  if (RValue_Kind(&g_unhandledException) == VALUE_OBJECT && g_unhandledException.pObj != nullptr &&
      g_unhandledException.pObj->m_kind == OBJECT_KIND_SCRIPTREF) {
    QZRValue result;
    QZRValue argument;
    COPY_RValue(&argument, &e.m_value);
    QZRValue* args[1] = {&argument};
    CInstance* global = reinterpret_cast<CInstance*>(g_pGlobal);
    QZRValue handler;
    COPY_RValue(&handler, &g_unhandledException);
    QZKQL_CallMethod(global, global, result, 1, handler, args);
    // Errors are suppressed from here on, so a failure on the way out is not reported again.
    g_fSuppressErrors = true;
    // An undefined result exits with 0; any other result is converted to a 32-bit status.
    int status = RValue_Kind(&result) == VALUE_UNDEFINED ? 0 : INT32_RValue(&result);
    g_ReturnCode = status;
    g_pErrorExit(status);
    std::abort();  // an exit hook that returns must not resume the failed code
  }
  // Without a handler, the text is shown as fatal and the process exits with 1.
  char* text = Error_UnhandledText(e.m_value);
  Error_Show(text, true);
  QZFree(text);
  g_ReturnCode = 1;
  g_pErrorExit(1);
  std::abort();
}

// ---- Error text console ---------------------------------------------------------------------

TErrStreamConsole::TErrStreamConsole()
    : m_pText(static_cast<char*>(MemoryManager::Alloc(kErrStreamInitialCapacity, __FILE__, __LINE__, true))),
      m_capacity(kErrStreamInitialCapacity) {}

TErrStreamConsole::~TErrStreamConsole() { MemoryManager::Free(m_pText); }

bool TErrStreamConsole::Create(const wchar_t* /*title*/, bool /*flag*/) { return true; }

void TErrStreamConsole::Output(const char* fmt, ...) {
  if (fmt == nullptr) return;
  va_list args;
  va_start(args, fmt);
  // Every instance shares the scratch buffer, so each Output finishes with it before the next
  // call; text beyond 16383 characters is cut.
  std::vsnprintf(g_errStreamScratch, sizeof g_errStreamScratch, fmt, args);
  va_end(args);
  // The new part is appended at the current terminator, so m_pText must start as an empty string.
  const size_t length = std::strlen(m_pText);
  const size_t part = std::strlen(g_errStreamScratch);
  // For example, with length 102300 and a part of 200, 102502 reaches 102400, so the capacity
  // becomes 102400 + 200 + 1024 = 103624 before the copy.
  if (length + part + 2 >= static_cast<size_t>(m_capacity)) {
    m_capacity += static_cast<int>(part) + 1024;
    m_pText = static_cast<char*>(MemoryManager::ReAlloc(m_pText, m_capacity, __FILE__, __LINE__, false));
  }
  // Copying part + 1 bytes brings the terminator along, keeping the text a valid string for the
  // next strlen.
  std::memcpy(m_pText + length, g_errStreamScratch, part + 1);
}

void QZprintf(const char* fmt, ...) {
  // Formats into 1024 bytes, so longer messages are cut; passing the result through "%s" prints
  // any percent sign in it as it is.
  char text[kReportSize];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  dbg_csol->Output("%s", text);
}
