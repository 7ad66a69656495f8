// Calling function objects from native code, running accessors, and arguments objects; see
// ScriptCall.h.
#include "core/ScriptCall.h"

#include <alloca.h>
#include <cstdlib>
#include <cstring>

#include "core/Array.h"
#include "core/CallBridge.h"
#include "core/GarbageCollector.h"
#include "core/InternalCheck.h"
#include "core/ObjectProperties.h"
#include "core/MemoryManager.h"
#include "core/ScriptException.h"
#include "core/ValueConversion.h"
#include "core/VariableNames.h"
#include "core/ScriptTable.h"
#include "core/Interpreter.h"

namespace {

inline CInstance* AsInstance(QZObjectBase* o) { return reinterpret_cast<CInstance*>(o); }

// A function's declared parameter count: its "length" property read along the chain.
int FunctionLength(CScriptRef* function) {
  // The length is read as a property, so it may come from the prototype chain; only numeric and
  // bool kinds count, and anything else (undefined, a string) gives 0. The read value is released
  // because the get may have copied a reference into it.
  RValue length;
  F_JS_Object_Get(function, &length, "length");
  int n = 0;
  uint32_t k = RValue_Kind(&length);
  if (k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL) n = INT32_RValue(&length);
  FREE_RValue(&length);
  return n;
}

// A digit-only name (the empty name counts as 0) as an element index, else -1.
long ElementIndex(const char* name) {
  // Every character must be a decimal digit: "07" gives 7, "1a" and "-1" give -1, and the empty
  // name gives 0 through atol.
  if (name == nullptr) return -1;
  for (const char* p = name; *p != '\0'; ++p)
    if (*p < '0' || *p > '9') return -1;
  return std::atol(name);
}

QZObjectBase* ElementStore(QZObjectBase* arguments) {
  // Slot 1 of an arguments object holds the element store that CreateArgumentsObject puts there;
  // anything but an object gives null, and callers then treat the name as an ordinary property.
  RValue* cell = arguments->InternalReadQZVar(1);
  return cell != nullptr && RValue_Kind(cell) == VALUE_OBJECT ? cell->pObj : nullptr;
}

// The locals object of a byte-code call, with the function's enclosing scope as its prototype.
QZObjectBase* MakeLocals(CScriptRef* function) {
  // The locals object gets g_nLocalVariables slots. When the function has an object scope, that
  // scope becomes its prototype, and DeterminePotentialRoot is told of the new link, as after the
  // other object links stored in this file.
  QZObjectBase* locals = QZAllocLocalStackNew(g_nLocalVariables);
  if (RValue_Kind(&function->m_scope) == VALUE_OBJECT && function->m_scope.pObj != nullptr) {
    locals->m_pPrototype = function->m_scope.pObj;
    DeterminePotentialRoot(locals, function->m_scope.pObj);
  }
  return locals;
}

void ReleaseLocals(QZObjectBase* locals) {
  // The root entry is removed before the object is freed.
  RemoveGCRoot(locals);
  QZObjectBase::Free(locals, false);
}

// Runs a byte-code body: locals, padded arguments, the arguments object when the code uses it.
void RunByteCode(CInstance* self, CInstance* other, RValue& result, CScriptRef* function, int argc, RValue* args) {
  CCode* code = function->m_pScript->m_pCode;
  const uint32_t flags = VM_CodeFlags(code);
  QZObjectBase* locals = MakeLocals(function);
  // n is the larger of the declared length and argc. With length 3 and one argument, padded holds
  // a copy of that argument and two undefined values. With length 3 and four arguments, args is
  // used as it is. Padded cells are counted copies, so each one is released after the call.
  int n = FunctionLength(function);
  if (n < argc) n = argc;
  RValue* padded = nullptr;
  RValue* callArgs = args;
  if (argc < n) {
    padded = static_cast<RValue*>(MemoryManager::Alloc(sizeof(RValue) * static_cast<size_t>(n), __FILE__, __LINE__, true));
    for (int i = 0; i < n; ++i) RValue_SetUndefined(&padded[i]);
    for (int i = 0; i < argc; ++i) COPY_RValue(&padded[i], &args[i]);
    callArgs = padded;
  }
  RValue argumentsObject;
  RValue_SetUndefined(&argumentsObject);
  if ((flags & VM_CODE_USES_ARGUMENTS) != 0) CreateArgumentsObject(&argumentsObject, function, n, callArgs, false);
  VM::Exec(code, reinterpret_cast<QZObjectBase*>(self), reinterpret_cast<QZObjectBase*>(other), &result, locals, n,
           callArgs, 0, RValue_Kind(&argumentsObject) == VALUE_OBJECT ? argumentsObject.pObj : nullptr);
  FREE_RValue(&argumentsObject);
  if (padded != nullptr) {
    for (int i = 0; i < n; ++i) FREE_RValue(&padded[i]);
    MemoryManager::Free(padded);
  }
  // When the code uses its arguments object or keeps its locals, the locals are not freed here and
  // are left to the collector.
  if ((flags & (VM_CODE_USES_ARGUMENTS | VM_CODE_KEEPS_LOCALS)) == 0) ReleaseLocals(locals);
}

// Runs an accessor part (getter: value null, setter: the one argument) on a byte-code body.
void RunAccessorByteCode(QZObjectBase* receiver, RValue* out, CScriptRef* function, RValue* value) {
  CCode* code = function->m_pScript->m_pCode;
  const uint32_t flags = VM_CodeFlags(code);
  QZObjectBase* locals = MakeLocals(function);
  RValue argumentsObject;
  RValue_SetUndefined(&argumentsObject);
  if ((flags & VM_CODE_USES_ARGUMENTS) != 0)
    CreateArgumentsObject(&argumentsObject, function, value != nullptr ? 1 : 0, value, false);
  GCContextScope context(receiver);
  RValue discarded;
  RValue_SetUndefined(&discarded);
  // A setter's result goes to a throwaway value, so out is written only by a getter.
  VM::Exec(code, receiver, receiver, value != nullptr ? &discarded : out, locals, value != nullptr ? 1 : 0, value, 0,
           RValue_Kind(&argumentsObject) == VALUE_OBJECT ? argumentsObject.pObj : nullptr);
  FREE_RValue(&discarded);
  FREE_RValue(&argumentsObject);
  if ((flags & VM_CODE_KEEPS_LOCALS) == 0) ReleaseLocals(locals);
}

// Calls a compiled function with pointers to the arguments.
void RunCompiled(PFUNC_COMPILED fn, CInstance* self, CInstance* other, RValue& result, int argc, RValue* args) {
  // Up to 16 argument pointers sit on the stack. More than that go to the heap, and the HeapArgs
  // destructor frees them however the call is left.
  constexpr int kInline = 16;
  RValue* inlineArgs[kInline];
  RValue** argv = inlineArgs;
  struct HeapArgs {
    RValue** p = nullptr;
    ~HeapArgs() { delete[] p; }
  } heap;
  if (argc > kInline) argv = heap.p = new RValue*[static_cast<size_t>(argc)];
  for (int i = 0; i < argc; ++i) argv[i] = &args[i];
  Call_Compiled(fn, self, other, result, argc, argv);
}

// The function object of an accessor part (0 getter, 1 setter), or null when there is none.
CScriptRef* AccessorFunction(QZObjectBase* accessor, int which) {
  // Slot 0 of an accessor object is the getter and slot 1 the setter. An unset, undefined or null
  // cell, or a kind other than accessor or object, gives null.
  RValue* cell = accessor->InternalReadQZVar(which);
  if (cell == nullptr) return nullptr;
  uint32_t k = RValue_Kind(cell);
  if (k == VALUE_UNSET || k == VALUE_UNDEFINED || cell->pObj == nullptr) return nullptr;
  if (k != VALUE_ACCESSOR && k != VALUE_OBJECT) return nullptr;
  return static_cast<CScriptRef*>(cell->pObj);
}

typedef void (*CppBuiltinAccessor)(QZObjectBase* receiver, int index, RValue* value);

// The accessor part is tried in this order: byte code, then a native handler (argc 1 with the
// value for a setter, argc 0 writing out for a getter), then a raw pointer stored as
// "[[Call_Cpp_Builtin]]". The raw pointer gets index 0 and either the value or out.
void RunAccessor(QZObjectBase* receiver, RValue* out, CScriptRef* function, RValue* value) {
  const bool isSetter = value != nullptr;
  if (function->m_pScript != nullptr && function->m_pScript->m_pCode != nullptr) {
    RunAccessorByteCode(receiver, out, function, value);
    return;
  }
  GCContextScope context(receiver);
  if (function->m_pNativeHandler != nullptr) {
    if (isSetter) {
      RValue discarded;
      RValue_SetUndefined(&discarded);
      function->m_pNativeHandler(discarded, AsInstance(receiver), AsInstance(receiver), 1, value);
      FREE_RValue(&discarded);
    } else {
      function->m_pNativeHandler(*out, AsInstance(receiver), AsInstance(receiver), 0, nullptr);
    }
    return;
  }
  RValue* raw = function->FindValue("[[Call_Cpp_Builtin]]");
  if (raw != nullptr && RValue_Kind(raw) == VALUE_PTR && raw->ptr != nullptr)
    reinterpret_cast<CppBuiltinAccessor>(raw->ptr)(receiver, 0, isSetter ? value : out);
}

}  // namespace

int Call_RValue(CInstance* self, RValue& result, RValue* function, int argc, RValue* args) {
  // Returns 1 when function is not a callable object. Otherwise it returns Call_ScriptRef's
  // result, with self passed as both self and other.
  if (function == nullptr || RValue_Kind(function) != VALUE_OBJECT || !JS_IsCallable_Object(function->pObj)) return 1;
  return Call_ScriptRef(self, self, result, static_cast<CScriptRef*>(function->pObj), argc, args);
}

RValue* NativeArguments(const CScriptRef* function, int argc, RValue* args, RValue* room) {
  // room must have m_nativeArgs cells whenever argc is smaller. The cells are bitwise copies that
  // take no count, so they must not be released. Example: with 3 declared and argc 1, room[0] is
  // args[0] and room[1] and room[2] are undefined.
  if (argc >= function->m_nativeArgs) return args;
  for (int i = 0; i < function->m_nativeArgs; ++i) {
    if (i < argc) std::memcpy(&room[i], &args[i], sizeof(RValue));
    else RValue_SetUndefined(&room[i]);
  }
  return room;
}

int Call_ScriptRef(CInstance* self, CInstance* other, RValue& result, CScriptRef* function, int argc, RValue* args) {
  // A bound self replaces the self the caller gave.
  if (RValue_Kind(&function->m_boundSelf) == VALUE_OBJECT && function->m_boundSelf.pObj != nullptr)
    self = AsInstance(function->m_boundSelf.pObj);
  // Byte code comes before a native handler, which comes before a compiled function. A function
  // with none of them leaves result untouched. The return is 2 while an exception is unwinding,
  // else 0.
  if (function->m_pScript != nullptr && function->m_pScript->m_pCode != nullptr) {
    RunByteCode(self, other, result, function, argc, args);
  } else if (function->m_pNativeHandler != nullptr) {
    GCContextScope context(reinterpret_cast<QZObjectBase*>(self));
    // A built-in reads the arguments its declared count names whatever argc says; a reference
    // called with fewer gets undefined values in their place rather than whatever lies beyond.
    const size_t cells = argc < function->m_nativeArgs ? static_cast<size_t>(function->m_nativeArgs) : 0;
    // The padding lives on the stack until Call_ScriptRef returns, which covers the handler call.
    RValue* room = cells != 0 ? static_cast<RValue*>(alloca(sizeof(RValue) * cells)) : nullptr;
    function->m_pNativeHandler(result, self, other, argc, NativeArguments(function, argc, args, room));
  } else if (function->m_pCompiledFunction != nullptr) {
    GCContextScope context(reinterpret_cast<QZObjectBase*>(self));
    RunCompiled(function->m_pCompiledFunction, self, other, result, argc, args);
  }
  return g_fDoExceptionUnwind ? 2 : 0;
}

void Call_Accessor_Get(QZObjectBase* receiver, RValue* out, RValue* cell) {
  // A cell that is not an accessor leaves out as it was. An accessor with no getter frees out,
  // which leaves it undefined.
  if (RValue_Kind(cell) != VALUE_OBJECT || cell->pObj == nullptr || cell->pObj->m_kind != OBJECT_KIND_ACCESSOR) return;
  CScriptRef* getter = AccessorFunction(cell->pObj, 0);
  if (getter == nullptr) {
    FREE_RValue(out);
    return;
  }
  RunAccessor(receiver, out, getter, nullptr);
}

void Call_Accessor_Set(QZObjectBase* receiver, RValue* value, RValue* cell) {
  if (RValue_Kind(cell) != VALUE_OBJECT || cell->pObj == nullptr || cell->pObj->m_kind != OBJECT_KIND_ACCESSOR) return;
  CScriptRef* setter = AccessorFunction(cell->pObj, 1);
  // An accessor with no setter ignores the assignment.
  if (setter == nullptr) return;
  QZObjectBase* obj = setter;
  QZ_INTERNAL_CHECK(obj->m_kind == OBJECT_KIND_SCRIPTREF);
  RunAccessor(receiver, nullptr, setter, value);
}

// ---- Arguments objects -----------------------------------------------------------------------

void CreateArgumentsObject(RValue* out, CScriptRef* function, int argc, RValue* args, bool strict) {
  JS_StandardBuiltInObjectConstructor(*out, nullptr, nullptr, 0, nullptr);
  QZObjectBase* arguments = out->pObj;
  arguments->SetClassName("Arguments");
  arguments->m_flags |= QZOBJECT_FLAG_EXTENSIBLE;
  arguments->SetGetOwnPropertyHook(JS_Argument_Get);
  GCContextScope holder(arguments);
  // "length" is the argc actually passed, not the padded size. A function of length 3 called with
  // one argument shows length 1 and has a store of 3 slots. The property is configurable and
  // writable but not enumerable.
  arguments->Add("length", argc, RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE);

  int size = function != nullptr ? FunctionLength(function) : 0;
  if (size < argc) size = argc;
  // Every slot of the store starts undefined, so the slots past argc read as undefined.
  QZObjectBase* store = QZObjectBase::Alloc(size, VALUE_UNDEFINED, OBJECT_KIND_STRUCT, false);
  RValue* storeCell = arguments->InternalGetQZVar(1);
  // Slot 1 is released before the store pointer is written over it.
  FREE_RValue__Pre(storeCell);
  storeCell->pObj = store;
  storeCell->flags = 0;
  storeCell->kind = VALUE_OBJECT;
  DeterminePotentialRoot(arguments, store);

  GCContextScope storeHolder(store);
  // Each element is a counted copy marked enumerable, configurable and writable.
  for (int i = argc - 1; i >= 0; --i) {
    RValue* element = store->InternalGetQZVar(i);
    COPY_RValue(element, &args[i]);
    element->flags = RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;
  }
  // Non-strict arguments objects also get "callee", the function itself, as a configurable,
  // writable property.
  if (!strict && function != nullptr) {
    RValue callee;
    callee.pObj = function;
    callee.flags = RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;
    callee.kind = VALUE_OBJECT;
    JS_DefineOwnProperty_Internal(arguments, "callee", &callee, false);
  }
}

void JS_Argument_Get(QZObjectBase* arguments, RValue* out, const char* name) {
  // out starts unset, so a name that neither the store nor the default lookup finds leaves it
  // unset.
  out->v64 = 0;
  out->flags = 0;
  out->kind = VALUE_UNSET;
  long index = ElementIndex(name);
  QZObjectBase* store = ElementStore(arguments);
  // A digit name inside the store's slot count reads the element. With 3 slots and one argument,
  // "2" gives undefined and "5" falls back to the object's own properties.
  if (index >= 0 && store != nullptr && static_cast<unsigned long>(index) < store->m_numSlots) {
    RValue* element = store->InternalGetQZVar(static_cast<int>(index));
    // Setting the kind to undefined over the zero payload means COPY_RValue finds nothing in out
    // to release.
    out->kind = VALUE_UNDEFINED;
    COPY_RValue(out, element);
    return;
  }
  JS_DefaultGetOwnProperty(arguments, out, name);
}

void JS_Argument_Put(QZObjectBase* arguments, RValue* value, const char* name) {
  long index = ElementIndex(name);
  QZObjectBase* store = ElementStore(arguments);
  // A digit name writes the element directly, and the element keeps the value's own flags. Any
  // other name becomes an ordinary own property.
  if (index >= 0 && store != nullptr) {
    GCContextScope holder(arguments);
    GCContextScope storeHolder(store);
    RValue* element = store->InternalGetQZVar(static_cast<int>(index));
    uint32_t flags = value->flags;
    COPY_RValue(element, value);
    element->flags = flags;
    return;
  }
  JS_DefineOwnProperty_Internal(arguments, name, value, false);
}
