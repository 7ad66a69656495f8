// The call instruction with its fast paths (built-ins, scripts by id), the uncommon ways into a
// byte-code script (VMScriptCall.h enters it inside the running frame), and the three branches.
// See VM.h.
#include <alloca.h>
#include <cstring>

#include "core/Array.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/Function_JavaScript.h"
#include "core/Function_Type.h"
#include "core/GarbageCollector.h"
#include "core/ObjectProperties.h"
#include "core/OwnedRValue.h"
#include "core/Profiler.h"
#include "core/ScriptCall.h"
#include "core/ScriptException.h"
#include "core/ScriptObject.h"
#include "core/ScriptTable.h"
#include "core/ValueConversion.h"
#include "core/VariableNames.h"
#include "run/Code.h"
#include "run/CommandLine.h"
#include "run/Function_Debug.h"
#include "run/VariableGlobalBuiltIn.h"
#include "core/ArrayAccess.h"
#include "core/CallBridge.h"
#include "vm/VM.h"
#include "vm/VMFastPaths.h"
#include "vm/VMLocals.h"
#include "vm/VMScriptCall.h"
#include "vm/VMStackShape.h"

namespace {

// While a native handler runs: the running built-in for argument messages, a call-stack node, and
// (optionally) a holder on the collector's context stack; all undone however the call ends.
class NativeCallScope {
 public:
  NativeCallScope(RFunction* function, bool pushContext) : m_saved(g_pFunction), m_pushed(pushContext && g_fGarbageCollection) {
    g_pFunction = function;
    if (g_ppQZStackTrace != nullptr) {
      m_node = {*g_ppQZStackTrace, function != nullptr ? function->f_name : "", -1};
      *g_ppQZStackTrace = &m_node;
      m_linked = true;
    }
    if (m_pushed) PushContextStack(nullptr);
  }
  ~NativeCallScope() {
    if (m_pushed) PopContextStack(1);
    g_pFunction = m_saved;
    if (m_linked) *g_ppQZStackTrace = m_node.pNext;
  }
  NativeCallScope(const NativeCallScope&) = delete;
  NativeCallScope& operator=(const NativeCallScope&) = delete;

 private:
  RFunction* m_saved;
  bool m_pushed;
  bool m_linked = false;
  SQZStackTrace m_node{};
};

// Releases n argument cells at args (kinds whose references a call consumes) and leaves them
// undefined.
void ReleaseArguments(RValue* args, int n) {
  for (int i = 0; i < n; ++i) {
    FREE_RValue(&args[i]);
    RValue_SetUndefined(&args[i]);
  }
}

// Puts the result in place of the n consumed cells at sp and returns its address.
unsigned char* PlaceResult(unsigned char* sp, int n, RValue* result) {
  unsigned char* cell = n > 0 ? sp + 16 * (n - 1) : sp - 16;
  std::memcpy(cell, result, 16);
  return cell;
}

void TraceResult(const RValue* result) {
  if (!g_fVMDebug) return;
  const char* text = RValue_GetText(result);
  dbg_csol->Output("result == %s\n", text != nullptr ? text : "");
}

unsigned char* CallBuiltin(int id, int n, unsigned char* sp, VMExec* exec, bool pushContext) {
  if (!VM_CanPop(exec, sp, 16 * n)) return sp;
  if (!Function_IsValidIndex(id)) {
    VMError(exec, "DoCall :: function index %d out of range", id);
    return sp;
  }
  RValue result;
  RValue_SetUndefined(&result);
  RFunction* function = &the_functions[id];
  {
    ProfileScope profile(TYPE_FUNCTION, id);
    NativeCallScope scope(function, pushContext);
    try {
      function->f_routine(result, reinterpret_cast<CInstance*>(exec->pSelf), reinterpret_cast<CInstance*>(exec->pOther),
                          n, reinterpret_cast<RValue*>(sp));
    } catch (...) {
      // The arguments are this call's to release, also when an error leaves the built-in.
      FREE_RValue(&result);
      ReleaseArguments(reinterpret_cast<RValue*>(sp), n);
      throw;
    }
  }
  g_pCurrentExec = exec;
  NurseryReset();
  // The arguments are released also when the built-in threw a script value: the catch resumes
  // above them.
  ReleaseArguments(reinterpret_cast<RValue*>(sp), n);
  if (g_fDoExceptionUnwind) {
    FREE_RValue(&result);
    return sp;
  }
  TraceResult(&result);
  return PlaceResult(sp, n, &result);
}

unsigned char* CallExtension(int id, int n, unsigned char* sp, VMExec* exec) {
  if (!VM_CanPop(exec, sp, 16 * n)) return sp;
  RValue result;
  RValue_SetUndefined(&result);
  try {
    g_FunctionSources.ExtensionCall(reinterpret_cast<CInstance*>(exec->pSelf),
                                    reinterpret_cast<CInstance*>(exec->pOther), id - CALLABLE_EXTENSION_BASE, n,
                                    reinterpret_cast<RValue*>(sp), &result);
  } catch (...) {
    FREE_RValue(&result);
    ReleaseArguments(reinterpret_cast<RValue*>(sp), n);
    throw;
  }
  g_pCurrentExec = exec;
  ReleaseArguments(reinterpret_cast<RValue*>(sp), n);
  return PlaceResult(sp, n, &result);
}

unsigned char* CallScriptById(int id, int n, unsigned char* sp, VMExec* exec) {
  if (!VM_CanPop(exec, sp, 16 * n)) return sp;
  if (id == 499999) {
    if (n < 1) {
      VMError(exec, "call to non-existent script\n");
      return sp;
    }
    id = QZGetInt32(reinterpret_cast<RValue*>(sp), 0);
    FREE_RValue(VM_Cell(sp));
    RValue_SetUndefined(VM_Cell(sp));
    sp += 16;
    --n;
  }
  return DoCallScript(Script_Data(id - CALLABLE_SCRIPT_BASE), n, sp, exec, nullptr, nullptr);
}

// The object a function object is bound to, or null.
inline QZObjectBase* BoundSelf(const CScriptRef* function) {
  return RValue_Kind(&function->m_boundSelf) == VALUE_OBJECT ? function->m_boundSelf.pObj : nullptr;
}

// The self a function object's call runs with when it is bound to nothing: the value under the
// callee.
QZObjectBase* SelfFromValue(RValue* selfValue, VMExec* exec, bool reportMissing) {
  uint32_t kind = RValue_Kind(selfValue);
  if (kind == VALUE_OBJECT || kind == VALUE_PTR) return selfValue->pObj;
  int id = INT32_RValue(selfValue);
  QZObjectBase* found =
      QZKQL_GetObject(reinterpret_cast<CInstance*>(exec->pSelf), reinterpret_cast<CInstance*>(exec->pOther), id);
  if (found != nullptr) return found;
  if (reportMissing) {
    QZError("Unable to get object for index %d\n", id);
    return nullptr;
  }
  return exec->pSelf;
}

// What an object's own get-own-property hook is to a call's reads. Every call through a function
// object asks along two chains, so what each hooks byte gives is remembered (a hooks byte always
// names the same hooks: the table behind them only grows).
enum : uint8_t { kHookNotSeen, kHookDefault, kHookNone, kHookOther };
uint8_t g_hooksSeen[256];

[[gnu::noinline]] uint8_t SeeOwnGetHook(const QZObjectBase* o) {
  GetOwnPropertyFunc hook = o->GetOwnPropertyHook();
  const uint8_t seen = hook == JS_DefaultGetOwnProperty ? kHookDefault : hook == nullptr ? kHookNone : kHookOther;
  g_hooksSeen[o->m_hooks] = seen;
  return seen;
}

[[gnu::always_inline]] inline uint8_t OwnGetHook(const QZObjectBase* o) {
  const uint8_t seen = g_hooksSeen[o->m_hooks];
  return seen != kHookNotSeen ? seen : SeeOwnGetHook(o);
}

// A name a call reads from function objects on every call, with its variable id kept between
// calls.
struct FixedName {
  const char* text;
  CachedVariableId id;
};
FixedName g_lengthName{"length", {}};
FixedName g_boundArgsName{"[[BoundArgs]]", {}};

enum class FixedLookup : uint8_t { kAbsent, kFound, kGeneral };

// How a fixed-name lookup may go. The entering fast path makes no call, so nothing around it is
// saved for one: a hooks byte not seen yet or a name id not at hand sends the call the general way,
// whose lookup asks (and remembers) both.
enum class LookupMode : uint8_t { kMayCall, kNoCalls };

template <LookupMode kMode>
[[gnu::always_inline]] inline uint8_t HookOf(const QZObjectBase* o) {
  if constexpr (kMode == LookupMode::kNoCalls)
    return g_hooksSeen[o->m_hooks];
  else
    return OwnGetHook(o);
}

// The cell F_JS_Object_Get of a fixed name would read on obj, found without a name lookup per
// object: an object along the chain whose own-property hook is the default one is asked for its
// cell by id, as that hook would ask after looking the name up (an object without a hook of its
// own takes the first one along its prototypes). kGeneral when another hook, or an accessor found,
// decides: the caller asks F_JS_Object_Get (also, without calls, when a hook or the id is not at
// hand). The cell is read in place (not copied): nothing runs between the lookup and the caller's
// use of it.
template <LookupMode kMode>
[[gnu::always_inline]] inline FixedLookup FindFixedCell(QZObjectBase* obj, FixedName& name, const RValue*& found) {
  int id = -1;
  for (QZObjectBase* o = obj; o != nullptr; o = o->m_pPrototype) {
    uint8_t hook = HookOf<kMode>(o);
    for (QZObjectBase* p = o->m_pPrototype; p != nullptr && hook == kHookNone; p = p->m_pPrototype)
      hook = HookOf<kMode>(p);
    if (hook == kHookNone) return FixedLookup::kAbsent;
    if (hook != kHookDefault) return FixedLookup::kGeneral;
    if (o->VarCount() == 0) continue;
    if (id < 0) {
      if constexpr (kMode == LookupMode::kNoCalls) {
        id = Code_Variable_Cached_Id(name.id);
        if (id < 0) return FixedLookup::kGeneral;
      } else {
        id = Code_Variable_Find_Slot_Cached(name.text, name.id);
        if (id < 0) id = Code_Variable_FindAlloc_Slot_From_Name(o, name.text);
      }
    }
    const RValue* cell = o->OwnCell(id);
    if (cell == nullptr || RValue_Kind(cell) == VALUE_UNSET) continue;
    if (RValue_Kind(cell) == VALUE_OBJECT && cell->pObj != nullptr && cell->pObj->m_kind == OBJECT_KIND_ACCESSOR)
      return FixedLookup::kGeneral;
    found = cell;
    return FixedLookup::kFound;
  }
  return FixedLookup::kAbsent;
}

// Whether a fixed-name lookup along obj's chain finds nothing, and goes on finding nothing until
// the chain's objects, marked here, change (ScriptObject.h): each takes the default get-own-property
// hook or none, and no object that a lookup reads by id (those up to the last with the default
// hook; past it no object takes a hook) has a cell under id. Without an id (-1: the name is not
// registered) such an object must have no variables: at one that has, the general way registers
// the name, as it always has.
bool ChainFreeOf(QZObjectBase* obj, int id) {
  QZObjectBase* lastDefault = nullptr;
  for (QZObjectBase* o = obj; o != nullptr; o = o->m_pPrototype) {
    const uint8_t hook = OwnGetHook(o);
    if (hook == kHookDefault)
      lastDefault = o;
    else if (hook != kHookNone)
      return false;
  }
  for (QZObjectBase* o = obj; lastDefault != nullptr; o = o->m_pPrototype) {
    if (o->VarCount() != 0 && (id < 0 || o->OwnCell(id) != nullptr)) return false;
    if (o == lastDefault) break;
  }
  for (QZObjectBase* o = obj; o != nullptr; o = o->m_pPrototype) o->m_flags |= QZOBJECT_FLAG_CALL_WATCHED;
  return true;
}

// Proves (once per count of g_callChainsVersion) that calls of function find no "length" along its
// chain and no "[[BoundArgs]]" along its bound object's, and stamps the function with the answer.
[[gnu::noinline]] bool ProveCallChains(CScriptRef* function, QZObjectBase* bound) {
  const int lengthId = Code_Variable_Find_Slot_Cached(g_lengthName.text, g_lengthName.id);
  const int boundArgsId = Code_Variable_Find_Slot_Cached(g_boundArgsName.text, g_boundArgsName.id);
  g_callChainIds[0] = lengthId;
  g_callChainIds[1] = boundArgsId;
  const bool proved = ChainFreeOf(function, lengthId) && (bound == nullptr || ChainFreeOf(bound, boundArgsId));
  function->m_callStamp = g_callChainsVersion + (proved ? 0 : 1);
  return proved;
}

// Whether a call of function may skip both fixed-name lookups: proved before with nothing changed
// since, or proved now (not tried again at the same count after a failed proof).
[[gnu::always_inline]] inline bool CallChainsProved(CScriptRef* function, QZObjectBase* bound) {
  const uint64_t version = g_callChainsVersion;
  if (function->m_callStamp == version) [[likely]]
    return true;
  return function->m_callStamp != version + 1 && ProveCallChains(function, bound);
}

// The cells of the bound object's "[[BoundArgs]]" array, placed below the given arguments; returns
// the new first argument and the new count.
[[gnu::noinline]] unsigned char* PlaceBoundArguments(QZObjectBase* bound, const RValue* array, unsigned char* args,
                                                     int& n, VMExec* exec) {
  OwnedRValue held;
  if (array == nullptr) {
    F_JS_Object_Get(bound, &held, g_boundArgsName.text);
    array = &held;
  }
  if (RValue_Kind(array) != VALUE_ARRAY || array->pRefArray == nullptr) return args;
  // The count keeps the array alive while the stack grows.
  OwnedRValue kept;
  COPY_RValue(&kept, array);
  RefDynamicArrayOfRValue* elements = kept.pRefArray;
  const int count = elements->m_length;
  if (count <= 0) return args;
  args = VM_GrowStack(exec, args, 16 * static_cast<int64_t>(count) + 2048);
  args -= 16 * count;
  for (int i = 0; i < count; ++i) {
    RValue_SetUndefined(VM_Cell(args + 16 * i));
    COPY_RValue(VM_Cell(args + 16 * i), &elements->m_pArray[i]);
  }
  n += count;
  return args;
}

// What a "length" value gives as a declared argument count: a number truncated, else 0.
int LengthOf(const RValue* length) {
  uint32_t k = RValue_Kind(length);
  return (k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL) ? INT32_RValue(length) : 0;
}

[[gnu::noinline]] int GeneralFunctionLength(CScriptRef* function) {
  OwnedRValue length;
  F_JS_Object_Get(function, &length, g_lengthName.text);
  return LengthOf(&length);
}

inline int FunctionLength(CScriptRef* function) {
  const RValue* cell = nullptr;
  switch (FindFixedCell<LookupMode::kMayCall>(function, g_lengthName, cell)) {
    case FixedLookup::kAbsent: return 0;
    case FixedLookup::kFound: return LengthOf(cell);
    case FixedLookup::kGeneral: break;
  }
  return GeneralFunctionLength(function);
}

// Places the bound object's bound arguments (when it has any) below the given ones.
inline unsigned char* AddBoundArguments(QZObjectBase* bound, unsigned char* args, int& n, VMExec* exec) {
  const RValue* cell = nullptr;
  switch (FindFixedCell<LookupMode::kMayCall>(bound, g_boundArgsName, cell)) {
    case FixedLookup::kAbsent: return args;
    case FixedLookup::kFound:
      if (RValue_Kind(cell) != VALUE_ARRAY) return args;
      return PlaceBoundArguments(bound, cell, args, n, exec);
    case FixedLookup::kGeneral: break;
  }
  return PlaceBoundArguments(bound, nullptr, args, n, exec);
}

// A value call that calls nothing consumes the callee, the self value and the n arguments at sp
// like any call, releasing them before its report (which may leave the handler as an error), and
// gives undefined, so the stack keeps the shape the instruction promises.
void NoReport(const char*) {}

unsigned char* FailedCall(unsigned char* sp, int n, void (*report)(const char*), const char* text) {
  ReleaseArguments(reinterpret_cast<RValue*>(sp), n + 2);
  report(text);
  RValue undefined;
  RValue_SetUndefined(&undefined);
  return PlaceResult(sp + 32, n, &undefined);
}

// The locals object of a function object's script call: made here (chained to the function's
// scope) unless the script has none or, with no scope to chain to and not kept after the call, it
// is made on first use (owed).
struct CallLocals {
  QZObjectBase* locals;
  bool owed;
};

inline CallLocals MakeCallLocals(const CScriptRef* function, const CCode* code) {
  const bool scoped = RValue_Kind(&function->m_scope) == VALUE_OBJECT;
  CallLocals l{nullptr, code != nullptr && (code->m_codeFlags & (VM_CODE_KEEPS_LOCALS | 4)) == 0 && !scoped};
  if (!l.owed && (code == nullptr || (code->m_codeFlags & 4) == 0)) [[unlikely]] {
    l.locals = QZAllocLocalStackNew(g_nLocalVariables);
    if (scoped) l.locals->m_pPrototype = function->m_scope.pObj;
  }
  return l;
}

// After the call entered: who owns its locals, and the self it runs with.
inline void SettleEnteredCall(VMExec* exec, CallLocals l, const CCode* code, QZObjectBase* self) {
  if (l.owed)
    exec->localsShared = VM_LOCALS_OWED_RUNNER;
  else if (l.locals != nullptr && (code->m_codeFlags & VM_CODE_KEEPS_LOCALS) == 0)
    exec->localsShared = 0;
  exec->pSelf = self;
  g_CurrentArrayOwner = reinterpret_cast<intptr_t>(self);
}

// A function object running a script: its locals, self, bound arguments and declared count, then
// the script call.
unsigned char* CallScriptFunction(CScriptRef* function, RValue* selfValue, int n, unsigned char* args, VMExec* exec) {
  CCode* code = function->m_pScript->m_pCode;
  const CallLocals locals = MakeCallLocals(function, code);
  QZObjectBase* const bound = BoundSelf(function);
  QZObjectBase* self = bound;
  if (bound != nullptr)
    args = AddBoundArguments(bound, args, n, exec);
  else
    self = SelfFromValue(selfValue, exec, false);
  int m = FunctionLength(function);
  if (m < n) m = n;
  if (n < m) [[unlikely]] {
    args = VM_GrowStack(exec, args, 16 * static_cast<int64_t>(m - n) + 2048);
    std::memmove(args - 16 * (m - n), args, 16 * static_cast<size_t>(n));
    args -= 16 * (m - n);
    for (int i = n; i < m; ++i) RValue_SetUndefined(VM_Cell(args + 16 * i));
  }
  unsigned char* header = DoCallScript(function->m_pScript, m, args, exec, locals.locals, nullptr);
  // A call that did not enter (errors suppressed) leaves the caller's state as it was.
  if (reinterpret_cast<unsigned char*>(exec->pBP) != header) return header;
  SettleEnteredCall(exec, locals, code, self);
  return header;
}

// A function object with a native handler: the result in place of the arguments.
[[gnu::noinline]] unsigned char* CallNativeFunction(CScriptRef* function, RValue* callee, RValue* selfValue, int n,
                                                    unsigned char* sp, VMExec* exec) {
  QZObjectBase* const bound = BoundSelf(function);
  unsigned char* args = sp + 32;
  QZObjectBase* self = bound != nullptr ? bound : SelfFromValue(selfValue, exec, true);
  if (bound != nullptr) args = AddBoundArguments(bound, args, n, exec);
  RValue result;
  result.v64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNSET;
  {
    NativeCallScope scope(nullptr, true);
    try {
      // Fewer arguments than the built-in declares: it reads undefined values for the rest, not
      // what lies beyond them on the stack.
      const size_t cells = n < function->m_nativeArgs ? static_cast<size_t>(function->m_nativeArgs) : 0;
      RValue* room = cells != 0 ? static_cast<RValue*>(alloca(sizeof(RValue) * cells)) : nullptr;
      function->m_pNativeHandler(result, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(exec->pOther),
                                 n, NativeArguments(function, n, reinterpret_cast<RValue*>(args), room));
    } catch (...) {
      FREE_RValue(&result);
      ReleaseArguments(reinterpret_cast<RValue*>(args), n);
      if (args == sp + 32) ReleaseArguments(reinterpret_cast<RValue*>(sp), 2);  // not overlaid by bound ones
      throw;
    }
  }
  g_pCurrentExec = exec;
  FREE_RValue(callee);
  FREE_RValue(selfValue);
  ReleaseArguments(reinterpret_cast<RValue*>(args), n);
  if (g_fDoExceptionUnwind) {
    FREE_RValue(&result);
    return sp + 32;
  }
  TraceResult(&result);
  return PlaceResult(args, n, &result);
}

// The value call of callee (the cell at sp, or the function object a number there became) with the
// self value above it and n arguments above that.
unsigned char* CallCallee(RValue* callee, int n, unsigned char* sp, VMExec* exec) {
  RValue* selfValue = VM_Cell(sp + 16);
  const uint32_t kind = RValue_Kind(callee);
  if (kind == VALUE_OBJECT && callee->pObj != nullptr && callee->pObj->m_kind == OBJECT_KIND_SCRIPTREF) {
    auto* function = static_cast<CScriptRef*>(callee->pObj);
    if (function->m_pScript != nullptr) return CallScriptFunction(function, selfValue, n, sp + 32, exec);
    if (function->m_pNativeHandler != nullptr) return CallNativeFunction(function, callee, selfValue, n, sp, exec);
    return FailedCall(sp, n, JSThrowTypeError, "Invalid callv target #1");
  }
  if (kind == VALUE_UNSET) return FailedCall(sp, n, JSThrowReferenceError, "Invalid callv target");
  return FailedCall(sp, n, g_fJSIgnoreBadRefs ? NoReport : JSThrowTypeError, "Invalid callv target #2");
}

// A number as the callee: a built-in's or script's index becomes an unbound function object for
// the call (released after it).
[[gnu::noinline]] unsigned char* CallByIndex(int n, unsigned char* sp, VMExec* exec) {
  RValue* callee = VM_Cell(sp);
  const int index = INT32_RValue(callee);
  if (!Function_IsValidIndex(index) && !(index >= CALLABLE_SCRIPT_BASE && Script_Exists(index))) {
    ReleaseArguments(reinterpret_cast<RValue*>(sp), n + 2);
    QZError("attempting to call invalid function with script index %d", index);
    return FailedCall(sp, n, g_fJSIgnoreBadRefs ? NoReport : JSThrowTypeError, "Invalid callv target #2");
  }
  OwnedRValue temporary;
  RValue methodArgs[2];
  RValue_SetUndefined(&methodArgs[0]);
  methodArgs[1].val = index;
  methodArgs[1].flags = 0;
  methodArgs[1].kind = VALUE_REAL;
  F_Method(temporary, reinterpret_cast<CInstance*>(exec->pSelf), reinterpret_cast<CInstance*>(exec->pOther), 2,
           methodArgs);
  return CallCallee(&temporary, n, sp, exec);
}

unsigned char* CallValue(unsigned int instr, unsigned char* sp, VMExec* exec) {
  const int n = static_cast<int>(instr & 0xFFFF);
  if (!VM_CanPop(exec, sp, 32 + 16 * n)) return sp;
  const uint32_t kind = RValue_Kind(VM_Cell(sp));
  if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL) [[unlikely]]
    return CallByIndex(n, sp, exec);
  return CallCallee(VM_Cell(sp), n, sp, exec);
}

}  // namespace

namespace {

// A call DoCallScript does not enter: no script, a compiled one, or byte code that cannot start
// there. The arguments are released before an error is reported (it may leave the handler).
[[gnu::noinline]] unsigned char* CallNotEntered(CScript* script, int argc, unsigned char* pArgs, VMExec* exec) {
  ReleaseArguments(reinterpret_cast<RValue*>(pArgs), argc);
  CCode* code = script != nullptr ? script->m_pCode : nullptr;
  if (script == nullptr) {
    VMError(exec, "call to non-existent script\n");
    return pArgs;
  }
  if (code == nullptr || code->m_pVMCode == nullptr) {
    // A compiled script is not run from byte code: the call gives undefined in place of its
    // arguments, keeping the stack balanced.
    RValue undefined;
    RValue_SetUndefined(&undefined);
    return PlaceResult(pArgs, argc, &undefined);
  }
  VMError(exec, "Malformed byte code in %s", code->m_pName != nullptr ? code->m_pName : "<unknown>");
  return pArgs;
}

// Makes room below the arguments at pArgs for the padding cells of a call given fewer arguments
// than the callee declares and for the call header, growing the stack area when needed, and
// pads; pArgs follows the area when it moves. False when the area could not grow (errors
// suppressed: the frame has ended).
[[gnu::noinline]] bool PadArguments(CCode* code, int& argc, unsigned char*& pArgs, VMExec* exec) {
  const int declared = code->m_args;
  const int pad = argc < declared ? declared - argc : 0;
  const int64_t room = 16 * static_cast<int64_t>(pad) + VM_HEADER_SIZE + VM_CALL_RESERVE;
  if (pArgs - exec->pStack < room) {
    try {
      pArgs = VM_GrowStack(exec, pArgs, room);
    } catch (...) {
      // The area stays where it was when it cannot grow.
      ReleaseArguments(reinterpret_cast<RValue*>(pArgs), argc);
      throw;
    }
  }
  if (pArgs - exec->pStack < 16 * static_cast<int64_t>(pad) + VM_HEADER_SIZE) return false;
  if (pad > 0) {
    std::memmove(pArgs - 16 * pad, pArgs, 16 * static_cast<size_t>(argc));
    pArgs -= 16 * pad;
    for (int i = argc; i < declared; ++i) RValue_SetUndefined(VM_Cell(pArgs + 16 * i));
    argc = declared;
  }
  return true;
}

void TraceCall(CCode* code) {
  if (g_fVMTrace) dbg_csol->Output("script call = %s\n", code->m_pName != nullptr ? code->m_pName : "");
}

void TraceCallText(CCode* code) {
  if (g_fVMDebug && code->GetText() != nullptr) dbg_csol->Output("%s\n", code->GetText());
}

// The uncommon ways into a call, in order: a call that cannot enter (its result is returned),
// tracing, padding and stack growth. Null when the call enters, with argc and pArgs as they are then.
[[gnu::noinline]] unsigned char* PrepareUncommonCall(CScript* script, int& argc, unsigned char*& pArgs,
                                                     VMExec* exec) {
  CCode* code = script != nullptr ? script->m_pCode : nullptr;
  VMBuffer* buffer = code != nullptr ? code->m_pVMCode : nullptr;
  if (buffer == nullptr || !VM_CanEnter(*buffer, code->m_startOffset)) return CallNotEntered(script, argc, pArgs, exec);
  if (g_fVMTrace) TraceCall(code);
  if (argc < code->m_args || pArgs - exec->pStack < VM_HEADER_SIZE + VM_CALL_RESERVE) {
    if (!PadArguments(code, argc, pArgs, exec)) return pArgs;
  }
  if (g_fVMDebug) TraceCallText(code);
  return nullptr;
}

}  // namespace

void VM_EnterStatics(CCode* code, QZObjectBase* self) {
  if (code->m_pStatic == nullptr) code->m_pStatic = Code_CreateStatic();
  self->SetPrototype(code->m_pStatic);
}

void VM_PushProfiledCall(CCode* code) { g_Profiler.Push(TYPE_SCRIPT, code->m_index); }

unsigned char* DoCallScript(CScript* script, int argc, unsigned char* pArgs, VMExec* exec, QZObjectBase* locals,
                            QZObjectBase*) {
  CCode* code = script != nullptr ? script->m_pCode : nullptr;
  VMBuffer* buffer = code != nullptr ? code->m_pVMCode : nullptr;
  if (!VM_EntersDirectly(code, buffer, argc, pArgs, exec)) [[unlikely]] {
    if (unsigned char* notEntered = PrepareUncommonCall(script, argc, pArgs, exec)) return notEntered;
  }
  return VM_EnterScript(code, buffer, buffer->entryIndex, argc, pArgs, exec, locals);
}

namespace {

// VM_CallValueDirectly's way when the call needs more than entering: an entry not proved yet, a
// chain to look along, a locals object to make, a self to look up, statics or the profiler.
// The caller has checked the rest of VM_EntersDirectly's conditions.
[[gnu::noinline]] unsigned char* CallValueEntering(CScriptRef* function, CCode* code, VMBuffer* buffer, int n,
                                                   unsigned char* sp, VMExec* exec) {
  unsigned char* args = sp + 32;
  if (!VM_CanEnter(*buffer, code->m_startOffset)) return nullptr;
  // Bound arguments and padding take CallValue's way.
  QZObjectBase* const bound = BoundSelf(function);
  if (!CallChainsProved(function, bound)) [[unlikely]] {
    const RValue* cell = nullptr;
    if (bound != nullptr) {
      const FixedLookup boundArgs = FindFixedCell<LookupMode::kNoCalls>(bound, g_boundArgsName, cell);
      if (boundArgs == FixedLookup::kGeneral || (boundArgs == FixedLookup::kFound && RValue_Kind(cell) == VALUE_ARRAY))
        return nullptr;
    }
    switch (FindFixedCell<LookupMode::kNoCalls>(function, g_lengthName, cell)) {
      case FixedLookup::kAbsent: break;
      case FixedLookup::kFound:
        if (LengthOf(cell) > n) return nullptr;
        break;
      case FixedLookup::kGeneral: return nullptr;
    }
  }
  const CallLocals locals = MakeCallLocals(function, code);
  QZObjectBase* const self = bound != nullptr ? bound : SelfFromValue(VM_Cell(sp + 16), exec, false);
  unsigned char* header = VM_EnterScript(code, buffer, buffer->entryIndex, n, args, exec, locals.locals);
  SettleEnteredCall(exec, locals, code, self);
  return header;
}

// Enters a callee without statics for self. (The code entry is read only here, through code alone:
// so the compiler sees that the header's stores leave its flags as tested, and drops the statics
// step with its call, which would make the caller keep registers for it.)
[[gnu::always_inline]] inline unsigned char* EnterWithoutStatics(CCode* __restrict code, VMBuffer* buffer, int n,
                                                                 unsigned char* args, VMExec* exec,
                                                                 QZObjectBase* self) {
  if (static_cast<int32_t>(code->m_codeFlags) < 0) __builtin_unreachable();
  unsigned char* header = VM_EnterScript(code, buffer, buffer->entryIndex, n, args, exec, nullptr);
  // Locals owed to the call (the entering's word for none made) are made by the runner's way.
  if (exec->localsShared == VM_LOCALS_OWED) exec->localsShared = VM_LOCALS_OWED_RUNNER;
  exec->pSelf = self;
  g_CurrentArrayOwner = reinterpret_cast<intptr_t>(self);
  return header;
}

}  // namespace

// The usual method call takes only what is at hand: everything that could make a call (a proof, a
// lookup, an allocation, statics, the profiler) sends it to CallValueEntering, a tail call, so that
// this way keeps nothing in registers across a call and saves only the few it runs out of.
[[gnu::noinline]] unsigned char* VM_CallValueDirectly(unsigned int instr, unsigned char* sp, VMExec* exec) {
  const int n = static_cast<int>(instr & 0xFFFF);
  if (!VM_HasItems(exec, sp, 32 + 16 * n)) return nullptr;
  const RValue* callee = VM_Cell(sp);
  if (RValue_Kind(callee) != VALUE_OBJECT || callee->pObj == nullptr || callee->pObj->m_kind != OBJECT_KIND_SCRIPTREF)
    return nullptr;
  auto* function = static_cast<CScriptRef*>(callee->pObj);
  CScript* script = function->m_pScript;
  CCode* code = script != nullptr ? script->m_pCode : nullptr;
  VMBuffer* buffer = code != nullptr ? code->m_pVMCode : nullptr;
  unsigned char* args = sp + 32;
  if (buffer == nullptr || n < code->m_args || args - exec->pStack < VM_HEADER_SIZE + VM_CALL_RESERVE ||
      (g_fVMTrace | g_fVMDebug))
    return nullptr;
  const uint32_t flags = code->m_codeFlags;
  // A start proved before, chains proved, and locals that are none or owed.
  if (buffer->entryOffs != code->m_startOffset || buffer->entryVersion != g_VMTablesVersion ||
      function->m_callStamp != g_callChainsVersion || static_cast<int32_t>(flags) < 0 || g_bProfile ||
      ((flags & 4) == 0 && ((flags & VM_CODE_KEEPS_LOCALS) != 0 || RValue_Kind(&function->m_scope) == VALUE_OBJECT)))
    [[unlikely]]
    return CallValueEntering(function, code, buffer, n, sp, exec);
  QZObjectBase* self = BoundSelf(function);
  if (self == nullptr) {
    const RValue* selfValue = VM_Cell(sp + 16);
    const uint32_t kind = RValue_Kind(selfValue);
    if (kind != VALUE_OBJECT && kind != VALUE_PTR) [[unlikely]]
      return CallValueEntering(function, code, buffer, n, sp, exec);
    self = selfValue->pObj;
  }
  return EnterWithoutStatics(code, buffer, n, args, exec, self);
}

unsigned char* DoCallLibrary(unsigned int instr, unsigned char* sp, const unsigned char* operand, VMExec* exec) {
  return CallBuiltin(VM_Read<int32_t>(operand), static_cast<int>(instr & 0xFFFF), sp, exec, true);
}

unsigned char* DoCallKQL(unsigned int instr, unsigned char* sp, const unsigned char* operand, VMExec* exec) {
  int n = static_cast<int>(instr & 0xFFFF);
  if (!VM_CanPop(exec, sp, 16 * n)) return sp;
  return DoCallScript(Script_Data(VM_Read<int32_t>(operand) - CALLABLE_SCRIPT_BASE), n, sp, exec, nullptr, nullptr);
}

unsigned char* DoCall(unsigned int instr, unsigned char* sp, const unsigned char* operand, VMExec* exec) {
  int type = static_cast<int>((instr >> 16) & 0xF);
  int n = static_cast<int>(instr & 0xFFFF);
  if (type == 2) {
    int id = VM_Read<int32_t>(operand);
    if (id < CALLABLE_SCRIPT_BASE) return CallBuiltin(id, n, sp, exec, false);
    if (id <= CALLABLE_EXTENSION_BASE) return CallScriptById(id, n, sp, exec);
    return CallExtension(id, n, sp, exec);
  }
  if (type == 5) return CallValue(instr, sp, exec);
  VMError(exec, "DoCall :: Execution Engine type error");
  return sp;
}

// ---- Branches ----------------------------------------------------------------------------------

namespace {

inline void Branch(unsigned int instr, VMExec* exec) {
  VM_Jump(exec, exec->curOffs + VM_BranchDistance(instr));
}

}  // namespace

unsigned char* DoBranch(unsigned int instr, unsigned char* sp, const unsigned char*, VMExec* exec) {
  Branch(instr, exec);
  return sp;
}

unsigned char* DoBranchTrue(unsigned int instr, unsigned char* sp, const unsigned char*, VMExec* exec) {
  if (!VM_CanPop(exec, sp, 4)) return sp;
  if (VM_Read<int32_t>(sp) != 0) Branch(instr, exec);
  return sp + 4;
}

unsigned char* DoBranchFalse(unsigned int instr, unsigned char* sp, const unsigned char*, VMExec* exec) {
  if (!VM_CanPop(exec, sp, 4)) return sp;
  if (VM_Read<int32_t>(sp) == 0) Branch(instr, exec);
  return sp + 4;
}
