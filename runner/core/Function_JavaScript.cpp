// The internal "@@...@@" built-ins and their compiled-code forms; see Function_JavaScript.h.
#include "core/Function_JavaScript.h"

#include <alloca.h>

#include <cstring>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/CallBridge.h"
#include "core/CompiledCode.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/Function_Type.h"
#include "core/GarbageCollector.h"
#include "core/ObjectProperties.h"
#include "core/OwnedRValue.h"
#include "core/ScriptCall.h"
#include "core/ScriptException.h"
#include "core/ValueConversion.h"
#include "core/VariableNames.h"
#include "core/ScriptTable.h"

namespace {

inline QZObjectBase* AsObject(CInstance* o) { return reinterpret_cast<QZObjectBase*>(o); }
// Both casts rely on an instance and its object base sharing one address.
inline CInstance* AsInstance(QZObjectBase* o) { return reinterpret_cast<CInstance*>(o); }

// Every property made by @@NewObject@@ gets all three flags.
constexpr uint32_t kFlagsAll = RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;

// The value of a script's constructor function, made as method(-1, script) and published on the
// global object under the script's name (property flags 0) the first time.
bool ScriptConstructorValue(CInstance* self, int scriptId, RValue* out) {
  // Callable script ids are offset by CALLABLE_SCRIPT_BASE; the script table is indexed without
  // the offset.
  CScript* script = Script_Data(scriptId - CALLABLE_SCRIPT_BASE);
  if (script == nullptr) return false;
  const char* name = script->m_pCompiled != nullptr && script->m_pCompiled->pName != nullptr
                         ? script->m_pCompiled->pName
                         : script->m_pName;
  if (name == nullptr) return false;
  // Names of 11 characters or fewer are used whole.
  if (std::strlen(name) > 11) name += 11;  // the "kql_Script_" prefix
  if (g_pGlobal != nullptr) {
    RValue* existing = g_pGlobal->FindValue(name);
    // A global already set under that name is reused, so repeated `new` on one script shares one
    // constructor value and Method_Make runs only the first time.
    if (existing != nullptr && RValue_Kind(existing) != VALUE_UNSET) {
      COPY_RValue(out, existing);
      return true;
    }
  }
  Method_Make(*out, AsObject(self), scriptId);
  // If Method_Make yields no object, nothing is published and the caller falls back to the raw
  // argument.
  if (RValue_Kind(out) != VALUE_OBJECT) return false;
  if (g_pGlobal != nullptr) g_pGlobal->Add(name, *out, 0);
  return true;
}

// The class name a struct made with `new` takes from its constructor's script.
const char* ConstructorScriptName(CScriptRef* function) {
  CScript* script = function->m_pScript;
  // A reference with only compiled code is matched back to its script through the code pointer.
  if (script == nullptr && function->m_pCompiledFunction != nullptr)
    script = Script_FindCallQZC(reinterpret_cast<void*>(function->m_pCompiledFunction));
  if (script == nullptr) return nullptr;
  if (script->m_pCompiled != nullptr && script->m_pCompiled->pName != nullptr) return script->m_pCompiled->pName;
  return script->m_pName;
}

void F_JSThis(RValue& r, CInstance* self, CInstance*, int, RValue*) { Result_Object(r, AsObject(self)); }
void F_JSGlobal(RValue& r, CInstance*, CInstance*, int, RValue*) { Result_Object(r, g_pGlobal); }
void F_JSOther(RValue& r, CInstance*, CInstance* other, int, RValue*) { Result_Object(r, AsObject(other)); }
void F_JSNull(RValue& r, CInstance*, CInstance*, int, RValue*) { Result_Null(r); }
// Unlike @@Null@@, this yields an object-kind value with no object behind it.
void F_JSNullObject(RValue& r, CInstance*, CInstance*, int, RValue*) { Result_Object(r, nullptr); }
// The global scope chain starts at the global object; nothing in this runner pushes scopes.
void F_JSGlobalScope(RValue& r, CInstance*, CInstance*, int, RValue*) { Result_Object(r, g_pGlobal); }

void F_JSGetInstance(RValue& r, CInstance* self, CInstance* other, int, RValue* args) {
  // The id is resolved as a `with` target relative to self and other; only the first object found
  // is returned.
  Result_Object(r, QZKQL_GetObject(self, other, QZGetInt32(args, 0)));
}

void F_JSPrint(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  dbg_csol->Output("%s", argc > 0 ? QZGetString(args, 0) : "");
}

void F_JSError(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  QZError("%s", argc > 0 ? QZGetString(args, 0) : "");
}

}  // namespace

QZObjectBase* QZKQL_GetObject(CInstance* self, CInstance* other, int id) {
  QZObjectBase* s = AsObject(self);
  QZObjectBase* o = AsObject(other);
  SWithIterator it{};
  QZRValue target(static_cast<double>(id));
  QZObjectBase* found = nullptr;
  // A positive count means the iterator has moved s to the first match; with no match the result
  // stays nullptr.
  if (QZKQL_NewWithIterator(&it, &s, &o, target) > 0) found = s;
  // The iterator is deleted on both paths, after found has been taken.
  QZKQL_DeleteWithIterator(&it, &s, &o);
  return found;
}

void QZKQL_CopyStatic(CInstance*, QZObjectBase* destination, QZObjectBase* source) {
  if (destination == nullptr || source == nullptr || source->VarCount() == 0) return;
  RValue* marker = destination->InternalReadQZVar(g_staticSlotIndex);
  // A set static-slot marker on the destination means statics were already copied, so each
  // destination is filled once.
  if (marker != nullptr && RValue_Kind(marker) != VALUE_UNSET) return;
  // The destination is held for the collector while copies into it may allocate.
  GCContextScope holder(destination);
  source->ForEachVar([destination](int id, RValue* value) {
    // The marker slot itself is never copied from the source.
    if (id != g_staticSlotIndex) COPY_RValue(destination->InternalGetQZVar(id), value);
  });
}

// ---- Construction ----------------------------------------------------------------------------

void F_JSNewKQLObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  // The empty object is made first, so the result holds it even on the error exits below.
  JS_StandardBuiltInObjectConstructor(result, self, other, 0, nullptr);
  QZObjectBase* made = result.pObj;

  OwnedRValue constructor;
  RValue_SetUndefined(&constructor);
  // With no arguments arg0 points at the undefined local, which takes the reference-error path.
  const RValue* arg0 = argc > 0 ? &args[0] : &constructor;
  uint32_t kind = RValue_Kind(arg0);
  if (kind == VALUE_UNSET) {
    JSThrowReferenceError("Trying to find a constructor which does not exist");
    return;
  }
  bool resolved = false;
  if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL) {
    // A number at or above CALLABLE_SCRIPT_BASE is a script id and is turned into that script's
    // constructor value; if that fails, the number itself is copied and then fails the function
    // check.
    int64_t n = INT64_RValue(arg0);
    if (n >= CALLABLE_SCRIPT_BASE) resolved = ScriptConstructorValue(self, static_cast<int>(n), &constructor);
  }
  if (!resolved) COPY_RValue(&constructor, arg0);

  if (RValue_Kind(&constructor) != VALUE_OBJECT || constructor.pObj == nullptr ||
      constructor.pObj->m_kind != OBJECT_KIND_SCRIPTREF) {
    QZError("Trying to construct something that isn't a function");
    return;
  }
  CScriptRef* function = static_cast<CScriptRef*>(constructor.pObj);
  if ((function->m_flags & QZOBJECT_FLAG_CONSTRUCTOR) == 0) QZError("target function for 'new' must be a constructor");

  // Each store of one object into another is followed by DeterminePotentialRoot with the holder
  // first.
  made->m_pPrototype = function->m_pNewPrototype;
  DeterminePotentialRoot(made, function->m_pNewPrototype);
  // The constructor's bound self now points at the new object, and its previous bound value is
  // released first.
  FREE_RValue__Pre(&function->m_boundSelf);
  function->m_boundSelf.pObj = made;
  function->m_boundSelf.flags = 0;
  function->m_boundSelf.kind = VALUE_OBJECT;
  // The proof of its calls covered the object bound before.
  function->m_callStamp = 0;
  DeterminePotentialRoot(function, made);
  if (const char* name = ConstructorScriptName(function)) made->SetClassName(name);

  // Arguments after the constructor are passed by pointer; argc 3 gives n 2 with pointers[0] =
  // &args[1], and alloca always reserves at least one slot.
  const int n = argc > 1 ? argc - 1 : 0;
  QZRValue** pointers = static_cast<QZRValue**>(alloca(sizeof(QZRValue*) * static_cast<size_t>(n > 0 ? n : 1)));
  for (int i = 0; i < n; ++i) pointers[i] = static_cast<QZRValue*>(&args[i + 1]);
  GCContextScope holder(made);
  QZRValue discarded;
  // The constructor's return value is dropped; the result stays the new object.
  QZKQL_CallMethod(AsInstance(made), self, discarded, n, static_cast<const QZRValue&>(static_cast<const RValue&>(constructor)), pointers);
}

void F_JSNewKQLArray(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
  FREE_RValue__Pre(&result);
  result.pRefArray = array;
  result.flags = 0;
  result.kind = VALUE_ARRAY;
  const int64_t savedOwner = g_CurrentArrayOwner;
  // Elements are stored with no current array owner, and the destructor below restores the saved
  // owner on every exit.
  g_CurrentArrayOwner = 0;
  struct RestoreOwner {
    int64_t owner;
    ~RestoreOwner() { g_CurrentArrayOwner = owner; }
  } restore{savedOwner};
  GCContextScope holder(AsObject(self));
  // Writes start at the highest index: argc 3 writes index 2, then 1, then 0.
  for (int i = argc - 1; i >= 0; --i) SET_RValue_Array(&result, &args[i], AsObject(self), i);
}

void F_JSNewObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  JS_StandardBuiltInObjectConstructor(result, self, other, 0, nullptr);
  QZObjectBase* obj = result.pObj;
  GCContextScope holder(obj);
  // Arguments come in name/value pairs and an odd trailing name is ignored; argc 5 sets two
  // properties from (0,1) and (2,3) and skips args[4].
  for (int i = 0; i + 1 < argc; i += 2) {
    const char* name = QZGetString(args, i);
    RValue* cell = obj->InternalGetQZVar(Code_Variable_FindAlloc_Slot_From_Name(obj, name));
    COPY_RValue(cell, &args[i + 1]);
    // The flags are set after the copy, so any flags the copy brought along are replaced.
    cell->flags = kFlagsAll;
  }
}

void F_JSNewProperty(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  QZObjectBase* accessor = JS_NewAccessorObject();
  for (int part = 0; part < 2; ++part) {
    // Cell 0 takes the getter (argument 1), cell 1 the setter (argument 0).
    const int argIndex = part == 0 ? 1 : 0;
    // A missing, non-object or null argument leaves its cell unset, so an accessor can have only a
    // getter or only a setter.
    if (argIndex >= argc || RValue_Kind(&args[argIndex]) != VALUE_OBJECT || args[argIndex].pObj == nullptr) continue;
    RValue* cell = accessor->InternalGetQZVar(part);
    cell->pObj = args[argIndex].pObj;
    cell->flags = 0;
    cell->kind = VALUE_ACCESSOR;
    DeterminePotentialRoot(accessor, args[argIndex].pObj);
  }
  Result_Object(result, accessor);
}

// ---- Operators ---------------------------------------------------------------------------------

void F_JSTypeof(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const RValue* v = &args[0];
  const char* name;
  // Null reports "object", callable objects report "function", and any kind not listed gives
  // "[[unknown]]".
  switch (RValue_Kind(v)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: name = "number"; break;
    case VALUE_STRING: name = "string"; break;
    case VALUE_UNDEFINED:
    case VALUE_UNSET: name = "undefined"; break;
    case VALUE_OBJECT: name = JS_IsCallable_Object(v->pObj) ? "function" : "object"; break;
    case VALUE_NULL: name = "object"; break;
    case VALUE_BOOL: name = "boolean"; break;
    default: name = "[[unknown]]"; break;
  }
  QZCreateString(&result, name);
}

void F_JSInstanceof(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The result is preset to false, so every error exit below returns false.
  Result_Bool(result, false);
  RValue unset;
  unset.v64 = 0;
  unset.flags = 0;
  unset.kind = VALUE_UNSET;
  RValue* constructor = argc > 0 ? &args[0] : &unset;
  RValue* value = argc > 1 ? &args[1] : &unset;
  // The left-hand value (argument 1) is checked before the constructor (argument 0).
  if (RValue_Kind(value) == VALUE_UNSET) {
    JSThrowReferenceError("lhs of instanceof does not exist");
    return;
  }
  if (RValue_Kind(constructor) == VALUE_UNSET) {
    JSThrowReferenceError("rhs of instanceof does not exist");
    return;
  }
  if (RValue_Kind(constructor) != VALUE_OBJECT) {
    QZError("Trying to look for instances of something which isn't an object");
    return;
  }
  // A null constructor object gives false without a report.
  if (constructor->pObj == nullptr) return;
  if (constructor->pObj->m_kind != OBJECT_KIND_SCRIPTREF) {
    QZError("Trying to find instances of something which isn't a function (2)");
    return;
  }
  CScriptRef* function = static_cast<CScriptRef*>(constructor->pObj);
  if (function->m_pHasInstance == nullptr) {
    QZError("Trying to find instances of something which isn't a function (1)");
    return;
  }
  // The hook answers 1 for a match and 2 for a non-object left-hand side; any other answer is
  // false.
  int found = function->m_pHasInstance(function, value);
  if (found == 2) {
    QZError("Left-hand side of instanceof is not an object");
    return;
  }
  Result_Bool(result, found == 1);
}

void F_JSNew(RValue& result, CInstance*, CInstance* other, int argc, RValue* args) {
  if (argc < 1 || RValue_Kind(&args[0]) == VALUE_UNSET) {
    JSThrowReferenceError("Trying to find a constructor which does not exist");
    return;
  }
  if (RValue_Kind(&args[0]) != VALUE_OBJECT) {
    QZError("Trying to construct something which isn't an object");
    return;
  }
  QZObjectBase* obj = args[0].pObj;
  if (obj == nullptr || obj->m_kind != OBJECT_KIND_SCRIPTREF) {
    QZError("Trying to construct something that isn't a function");
    return;
  }
  CScriptRef* function = static_cast<CScriptRef*>(obj);
  if (function->m_pConstruct == nullptr) {
    QZError("Trying to construct something that does not have a constructor");
    return;
  }
  // The function is held for the collector while its construct hook runs with the arguments after
  // it.
  GCContextScope holder(function);
  function->m_pConstruct(result, AsInstance(function), other, argc - 1, args + 1);
}

void F_JSDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The argument is freed in place and the expression's value is undefined.
  if (argc > 0) FREE_RValue(&args[0]);
  Result_Undefined(result);
}

void F_JSCopyStatic(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  int n = QZGetInt32(args, 0);
  // Both a raw script index and a CALLABLE_SCRIPT_BASE-offset id are accepted; base+4 and 4 both
  // name script 4.
  if (n >= CALLABLE_SCRIPT_BASE) n -= CALLABLE_SCRIPT_BASE;
  if (self == nullptr || Script_Data(n) == nullptr) return;
  // Statics go from the script's static object into self's prototype, not into self.
  QZKQL_CopyStatic(self, AsObject(self)->m_pPrototype, QZKQL_GetStaticObject(CALLABLE_SCRIPT_BASE + n));
}

// ---- Registration ------------------------------------------------------------------------------

void InitJavaScriptFunctions() {
  // Every entry is added with true as its last argument; $FAIL, $ERROR, ERROR and testFailed all
  // share one handler.
  Function_Add("@@NewKQLObject@@", F_JSNewKQLObject, 0, true);
  Function_Add("@@NewKQLArray@@", F_JSNewKQLArray, 0, true);
  Function_Add("@@This@@", F_JSThis, 0, true);
  Function_Add("@@Global@@", F_JSGlobal, 0, true);
  Function_Add("@@try_hook@@", F_JS_TryHook, 2, true);
  Function_Add("@@try_unhook@@", F_JS_TryUnhook, 0, true);
  Function_Add("@@throw@@", F_JS_Throw, 1, true);
  Function_Add("@@finish_catch@@", F_JS_FinishCatch, 0, true);
  Function_Add("@@finish_finally@@", F_JS_FinishFinally, 0, true);
  Function_Add("$PRINT", F_JSPrint, 1, true);
  Function_Add("$FAIL", F_JSError, 1, true);
  Function_Add("$ERROR", F_JSError, 1, true);
  Function_Add("ERROR", F_JSError, 1, true);
  Function_Add("testFailed", F_JSError, 1, true);
  Function_Add("@@typeof@@", F_JSTypeof, 1, true);
  Function_Add("@@new@@", F_JSNew, 1, true);
  Function_Add("@@delete@@", F_JSDelete, 1, true);
  Function_Add("exception_unhandled_handler", F_ExceptionUnhandledHandler, 1, true);
  Function_Add("@@instanceof@@", F_JSInstanceof, 2, true);
  Function_Add("@@Null@@", F_JSNull, 0, true);
  Function_Add("@@NullObject@@", F_JSNullObject, 0, true);
  Function_Add("@@Other@@", F_JSOther, 0, true);
  Function_Add("@@GetInstance@@", F_JSGetInstance, 1, true);
  Function_Add("@@GlobalScope@@", F_JSGlobalScope, 0, true);
  Function_Add("@@NewObject@@", F_JSNewObject, 0, true);
  Function_Add("@@NewProperty@@", F_JSNewProperty, 0, true);
  Function_Add("@@CopyStatic@@", F_JSCopyStatic, 1, true);
}
