// Thrown script values, unwinding and the unhandled-exception handler; see ScriptException.h.
#include "core/ScriptException.h"

#include <cstring>

#include "core/CallBridge.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/Function_Type.h"
#include "core/GarbageCollector.h"
#include "core/InternalCheck.h"
#include "core/ObjectProperties.h"
#include "core/OwnedRValue.h"
#include "core/QZKQLException.h"
#include "core/ScriptConversion.h"
#include "core/ValueConversion.h"
#include "core/VariableNames.h"
#include "core/ScriptTable.h"
#include "core/Interpreter.h"

RValue g_exceptionVar = {{0}, 0, VALUE_UNDEFINED};
bool g_fThrownExceptionUnwinding = false;
bool g_fDoExceptionUnwind = false;
uint8_t* g_pExceptionSP = nullptr;
VMExec* g_caughtExec = nullptr;
RValue* g_caughtArg = nullptr;
int g_caughtArgCount = 0;

namespace {

// The frame header of a context, which must carry the frame marker.
VMCallFrame* CheckedFrame(VMExec* exec) {
  VMCallFrame* frame = exec->pBP;
  QZ_INTERNAL_CHECK(frame != nullptr && frame->marker == VM_FRAME_MARKER);
  return frame;
}

// No try record took the pending value: it travels on as a native exception or is reported.
void ReportUnhandled() {
  OwnedRValue thrown;
  COPY_RValue(&thrown, &g_exceptionVar);

  QZObjectBase* obj = RValue_Kind(&thrown) == VALUE_OBJECT ? thrown.pObj : nullptr;
  if (obj != nullptr && obj->ClassName() != nullptr && std::strcmp(obj->ClassName(), "QZKQLException") == 0)
    throw QZKQLException(thrown);

  OwnedRValue text;
  F_JS_ToString(text, thrown);
  const char* s = RValue_GetText(&text);
  if (s == nullptr) return;

  const RValue* callstack = nullptr;
  if (obj != nullptr) {
    int id = Code_Variable_Find_Slot_From_Name(obj, "callstack");
    if (id >= 0) callstack = obj->InternalReadQZVar(id);
    if (callstack != nullptr && RValue_Kind(callstack) == VALUE_UNSET) callstack = nullptr;
  }
  if (callstack != nullptr) {
    OwnedRValue stackText;
    F_JS_ToString(stackText, *callstack);
    const char* st = RValue_GetText(&stackText);
    QZError("Unable to find a handler for exception %s\n%s\n", s, st != nullptr ? st : "");
  } else {
    QZError("Unable to find a handler for exception %s\n", s);
  }
}

// A catch or finally target of the running code: an instruction start or the code's end; any
// other offset (byte code is outside input) counts as no target.
int32_t CodeTarget(const VMExec* exec, int32_t target) {
  if (target < 0 || (target & 3) != 0 || target > exec->bufferSize || exec->pOffsetMap == nullptr) return -1;
  return target == exec->bufferSize || exec->pOffsetMap[target / 4] >= 0 ? target : -1;
}

void SetHandlerRoot(const RValue& handler, bool add) {
  if (RValue_Kind(&handler) != VALUE_OBJECT || handler.pObj == nullptr) return;
  if (add)
    AddGlobalObject(handler.pObj);
  else
    RemoveGlobalObject(handler.pObj);
}

}  // namespace

void QZThrow(const RValue& value) {
  RValue copy;
  RValue_SetUndefined(&copy);
  COPY_RValue(&copy, &value);  // value may be g_exceptionVar itself or live inside it
  FREE_RValue(&g_exceptionVar);
  g_exceptionVar = copy;
  g_fThrownExceptionUnwinding = true;
  UnwindExceptionStack();
}

void UnwindExceptionStack() {
  // The frames change only when a try record will take the value: leaving script calls frees
  // their arguments and locals, and a frame left that way could not be restored for the native
  // exception that carries an untaken value on.
  if (!HasKQLExceptionHandler()) {
    g_fDoExceptionUnwind = false;
    ReportUnhandled();
    return;
  }
  for (VMExec* exec = g_pCurrentExec; exec != nullptr; exec = exec->pPrev) {
    VMCallFrame* frame = CheckedFrame(exec);
    VMCallFrame* taker = ExceptionTakingFrame(exec);
    // Each script call left releases what it held on the stack; a frame the search passes by
    // leaves its outermost code too (its loop ends without looking at its stack).
    while (frame != taker && exec->retCount > 0) {
      ReleaseUnwoundItems(exec, nullptr);
      PerformReturn(nullptr, exec);
      frame = CheckedFrame(exec);
    }
    g_fDoExceptionUnwind = true;
    if (frame != taker) {
      ReleaseUnwoundItems(exec, nullptr);
      g_pExceptionSP = reinterpret_cast<uint8_t*>(frame);
      continue;
    }
    VMTryBlock* record = frame->pTryBlock;
    int32_t target = record->catchOffset != -1 ? record->catchOffset : record->finallyOffset;
    // What the code pushed after the try point is dropped: the catch resumes at that point.
    g_pExceptionSP = exec->pStack + record->stackOffset;
    ReleaseUnwoundItems(exec, g_pExceptionSP);
    exec->offs = target;
    exec->nextIndex = exec->pOffsetMap != nullptr ? exec->pOffsetMap[target / 4] : 0;
    g_caughtExec = exec;
    g_caughtArgCount = record->argCount;
    g_caughtArg = reinterpret_cast<RValue*>(exec->pStack + record->argsOffset);
    return;
  }
}

void ScriptException_Reset() {
  FREE_RValue(&g_exceptionVar);
  g_fThrownExceptionUnwinding = false;
  g_fDoExceptionUnwind = false;
  g_pExceptionSP = nullptr;
  g_caughtExec = nullptr;
  g_caughtArg = nullptr;
  g_caughtArgCount = 0;
}

// ---- Try statements -----------------------------------------------------------------------------

void F_JS_TryHook(RValue&, CInstance* self, CInstance* other, int argc, RValue* args) {
  VMExec* exec = g_pCurrentExec;
  if (exec == nullptr || exec->pBP == nullptr) return;
  VMCallFrame* frame = CheckedFrame(exec);
  VMTryBlock* record = new VMTryBlock{};
  record->pNext = frame->pTryBlock;
  record->pSelf = reinterpret_cast<QZObjectBase*>(self);
  record->pOther = reinterpret_cast<QZObjectBase*>(other);
  // The catch resumes with the stack as it was before this call's arguments were pushed; called
  // with arguments that are not on the frame's stack, at the script call's empty stack.
  auto* at = reinterpret_cast<uint8_t*>(args);
  auto* above = reinterpret_cast<uint8_t*>(frame);
  if (argc >= 0 && at >= exec->pStack && at + 16 * static_cast<int64_t>(argc) <= above) above = at + 16 * argc;
  record->stackOffset = static_cast<int32_t>(above - exec->pStack);
  record->catchOffset = argc > 0 ? CodeTarget(exec, QZGetInt32(args, 0)) : -1;
  record->finallyOffset = argc > 1 ? CodeTarget(exec, QZGetInt32(args, 1)) : -1;
  record->argCount = exec->argCount;
  record->argsOffset = reinterpret_cast<uint8_t*>(exec->pArgs) - exec->pStack;
  // Byte code is outside input: a target that would resume with a stack its code does not expect
  // refuses the code.
  if (!CatchTargetFits(exec, record->stackOffset, record->catchOffset) ||
      !CatchTargetFits(exec, record->stackOffset, record->finallyOffset)) {
    delete record;
    const char* name = VM_RunningCode(exec).name;
    VMError(exec, "Malformed byte code in %s", name != nullptr ? name : "<unknown>");
    return;
  }
  frame->pTryBlock = record;
}

void F_JS_TryUnhook(RValue&, CInstance*, CInstance*, int, RValue*) {
  VMExec* exec = g_pCurrentExec;
  if (exec == nullptr || exec->pBP == nullptr) return;
  VMCallFrame* frame = CheckedFrame(exec);
  VMTryBlock* record = frame->pTryBlock;
  if (record == nullptr) return;
  frame->pTryBlock = record->pNext;
  exec->pSelf = record->pSelf;
  exec->pOther = record->pOther;
  delete record;
}

void F_JS_Throw(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  RValue undefined;
  RValue_SetUndefined(&undefined);
  QZThrow(argc > 0 ? args[0] : undefined);
}

void F_JS_FinishCatch(RValue&, CInstance*, CInstance*, int, RValue*) {
  g_fThrownExceptionUnwinding = false;
  g_caughtExec = nullptr;
}

void F_JS_FinishFinally(RValue& result, CInstance*, CInstance*, int, RValue*) {
  if (!g_fThrownExceptionUnwinding) return;
  UnwindExceptionStack();
  result = g_exceptionVar;  // a raw copy: the pending value keeps its reference
}

// ---- Unhandled-exception handler ----------------------------------------------------------------

void F_ExceptionUnhandledHandler(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  OwnedRValue handler;
  if (argc > 0) COPY_RValue(&handler, &args[0]);

  // The reports come after the store: the value is kept even when it is refused.
  bool invalid = false;
  int invalidIndex = 0;
  bool notCallable = false;
  bool unhandledKind = false;
  switch (RValue_Kind(&handler)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: {
      int n = INT32_RValue(&handler);
      bool valid = (n >= 0 && n < the_numb) || (n >= CALLABLE_SCRIPT_BASE && Script_Exists(n));
      if (!valid) {
        invalid = true;
        invalidIndex = n;
        break;
      }
      RValue method;
      RValue_SetUndefined(&method);
      Method_Make(method, nullptr, n);
      FREE_RValue(&handler);
      static_cast<RValue&>(handler) = method;  // the reference moves
      break;
    }
    case VALUE_UNDEFINED: break;
    case VALUE_OBJECT: notCallable = !JS_IsCallable_Object(handler.pObj); break;
    case VALUE_STRING:
    case VALUE_NULL:
    case VALUE_UNSET: notCallable = true; break;
    default: unhandledKind = notCallable = true; break;
  }

  SetHandlerRoot(g_unhandledException, false);
  SetHandlerRoot(handler, true);
  FREE_RValue(&result);
  result = g_unhandledException;  // the old handler's reference moves into the result
  RValue_SetUndefined(&g_unhandledException);
  COPY_RValue(&g_unhandledException, &handler);

  if (invalid) QZError("attempting to call invalid function with script index %d", invalidIndex);
  if (unhandledKind) QZError("unhandled type for JS_IsCallable %d", static_cast<int>(RValue_Kind(&handler)));
  if (notCallable) QZError("argument needs to be callable");
}
