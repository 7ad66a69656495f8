// Script-object semantics: property hooks and operations, constructors, native errors; see
// ObjectProperties.h.
#include "core/ObjectProperties.h"

#include <cstdlib>
#include <cstring>

#include "core/Array.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/Function_Type.h"
#include "core/GarbageCollector.h"
#include "core/InternalCheck.h"
#include "core/ObjectToString.h"
#include "core/OwnedRValue.h"
#include "core/ScriptCall.h"
#include "core/ScriptException.h"
#include "core/ValueConversion.h"
#include "core/VariableNames.h"
#include "core/Interpreter.h"

// These prototypes start null, are filled by setup functions, and JS_ResetStandardPrototypes sets
// them back to null.
QZObjectBase* g_pKQLPrototype = nullptr;
QZObjectBase* JS_Standard_Builtin_Function_Prototype = nullptr;
QZObjectBase* g_QZJSStandardBuiltInObjectPrototype = nullptr;
QZObjectBase* JS_Standard_Builtin_Error_Prototype = nullptr;
QZObjectBase* JS_Standard_Builtin_EvalError_Prototype = nullptr;
QZObjectBase* JS_Standard_Builtin_RangeError_Prototype = nullptr;
QZObjectBase* JS_Standard_Builtin_ReferenceError_Prototype = nullptr;
QZObjectBase* JS_Standard_Builtin_SyntaxError_Prototype = nullptr;
QZObjectBase* JS_Standard_Builtin_TypeError_Prototype = nullptr;
QZObjectBase* JS_Standard_Builtin_URIError_Prototype = nullptr;

namespace {

// A property created by JS_Object_Put on an object that lacks it gets all three flags.
constexpr uint32_t kFlagsAll = RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;

inline bool IsUnset(const RValue* v) { return RValue_Kind(v) == VALUE_UNSET; }
// Unset and undefined both count as "no property" for definition and for JS_CanPut.
inline bool IsAbsent(const RValue* v) { return IsUnset(v) || RValue_Kind(v) == VALUE_UNDEFINED; }

bool IsAccessorObject(const RValue* v) {
  return RValue_Kind(v) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_ACCESSOR;
}

// The hooks of obj, inherited along its own chain (the first object that has one supplies it).
GetOwnPropertyFunc FindGetOwnHook(QZObjectBase* obj) {
  // The search starts at obj itself, so an object's own hook wins over any on its prototypes.
  for (QZObjectBase* o = obj; o != nullptr; o = o->m_pPrototype)
    if (GetOwnPropertyFunc hook = o->GetOwnPropertyHook()) return hook;
  return nullptr;
}

DefineOwnPropertyFunc FindDefineHook(QZObjectBase* obj) {
  for (QZObjectBase* o = obj; o != nullptr; o = o->m_pPrototype)
    if (DefineOwnPropertyFunc hook = o->DefineOwnPropertyHook()) return hook;
  // With no hook anywhere on the chain, definition falls back to the plain internal routine.
  return JS_DefineOwnProperty_Internal;
}

void GetOwn(QZObjectBase* obj, RValue* out, const char* name) {
  // out is set to unset first, so a chain without a hook, or a hook that finds nothing, reports
  // the property as missing.
  RValue_SetUnset(out);
  GetOwnPropertyFunc hook = FindGetOwnHook(obj);
  if (hook != nullptr) hook(obj, out, name);
}

// The own cell of a name without allocating its id, or null.
RValue* FindOwnCell(QZObjectBase* obj, const char* name) {
  // The plain Find call does not allocate an id for a name that has none, unlike the FindAlloc
  // call used elsewhere.
  int id = Code_Variable_Find_Slot_From_Name(obj, name);
  return id >= 0 ? obj->InternalReadQZVar(id) : nullptr;
}

// A cell of an accessor object (0 getter, 1 setter) that holds a function, or null.
const RValue* AccessorPart(QZObjectBase* accessor, int which) {
  const RValue* cell = accessor->InternalReadQZVar(which);
  if (cell == nullptr || IsAbsent(cell)) return nullptr;
  return cell;
}

// The "same value" test of redefinition: numbers as doubles, strings by bytes, undefined and
// null always, objects by identity; bools and every other kind never.
bool SameValue(const RValue* a, const RValue* b) {
  uint32_t k = RValue_Kind(a);
  switch (k) {
    case VALUE_REAL:
    case VALUE_INT32:
    // Only a's kind picks the comparison; numbers compare as doubles, so int32 3 and real 3.0
    // match. Callers either check that the kinds are equal first or rely on that.
    case VALUE_INT64: return REAL_RValue(a) == REAL_RValue(b);
    case VALUE_STRING: {
      const char* x = RValue_GetText(a);
      const char* y = RValue_GetText(b);
      // A missing text compares as the empty string.
      return std::strcmp(x != nullptr ? x : "", y != nullptr ? y : "") == 0;
    }
    case VALUE_UNDEFINED:
    case VALUE_NULL: return true;
    case VALUE_OBJECT: return a->pObj == b->pObj;
    default: return false;
  }
}

void SetupStruct(QZObjectBase* obj, QZObjectBase* prototype) {
  obj->SetClassName("Object");
  obj->m_flags |= QZOBJECT_FLAG_EXTENSIBLE;
  obj->SetDefaultPropertyHooks();
  obj->SetPrototype(prototype);
  DeterminePotentialRoot(obj, prototype);
}

// A prototype struct of the given class holding "toString" (property flags 6), a global root.
QZObjectBase* MakeToStringPrototype(const char* className, TRoutine toString) {
  QZObjectBase* proto = QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  proto->m_pPrototype = nullptr;
  proto->SetClassName(className);
  proto->m_flags |= QZOBJECT_FLAG_EXTENSIBLE;
  proto->SetGetOwnPropertyHook(JS_DefaultGetOwnProperty);
  // The prototype is registered as a global root before its toString function is made and added.
  AddGlobalObject(proto);
  proto->Add("toString", static_cast<QZObjectBase*>(JS_SetupFunction(toString, 0, false)),
             RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE);
  return proto;
}

}  // namespace

// ---- Default hooks -------------------------------------------------------------------------

void JS_DefaultGetOwnProperty(QZObjectBase* obj, RValue* out, const char* name) {
  RValue_SetUnset(out);
  // An object with no variables answers unset without looking the name up.
  if (obj->VarCount() == 0) return;
  // The FindAlloc call may give the name an id even when obj has no such property.
  int id = Code_Variable_FindAlloc_Slot_From_Name(obj, name);
  if (const RValue* cell = obj->OwnCell(id)) *out = *cell;
}

void JS_DeleteProperty(QZObjectBase* obj, RValue* out, const char* name, bool strict) {
  bool result = true;
  // A name counts as an index only when it is non-empty and made of digits alone; null and "" do
  // not.
  bool digits = name != nullptr && name[0] != '\0';
  for (const char* p = name; digits && *p != '\0'; ++p) digits = *p >= '0' && *p <= '9';
  // For an Arguments object, slot 1 holds the store whose slots are the elements; an index at or
  // past its slot count makes the delete fail.
  if (digits && obj->ClassName() != nullptr && std::strcmp(obj->ClassName(), "Arguments") == 0) {
    RValue* storeCell = obj->InternalReadQZVar(1);
    QZObjectBase* store = storeCell != nullptr && RValue_Kind(storeCell) == VALUE_OBJECT ? storeCell->pObj : nullptr;
    int index = std::atoi(name);
    result = false;
    if (store != nullptr && index >= 0 && static_cast<uint32_t>(index) < store->m_numSlots) {
      RValue* element = store->InternalGetQZVar(index);
      FREE_RValue(element);
      result = true;
    }
  } else {
    RValue* cell = name != nullptr ? FindOwnCell(obj, name) : nullptr;
    // Deleting a property that does not exist, or is already unset, still succeeds.
    if (cell != nullptr && !IsUnset(cell)) {
      if ((cell->flags & RVALUE_FLAG_CONFIGURABLE) != 0) {
        FREE_RValue(cell);
        // The kind is reset after the free so the cell reads as absent from then on.
        cell->kind = VALUE_UNSET;
      } else {
        result = false;
        if (strict) QZError("Trying to delete a non-configurable variable in a strict mode script.");
      }
    }
  }
  // out's old value is released before it becomes the bool 1.0 or 0.0.
  FREE_RValue__Pre(out);
  out->v64 = 0;
  out->val = result ? 1.0 : 0.0;
  out->flags = 0;
  out->kind = VALUE_BOOL;
}

int JS_DefineOwnProperty_Internal(QZObjectBase* obj, const char* name, RValue* descriptor, bool fThrow) {
  GCContextScope holder(obj);
  // The result is 1 for success and 0 for a rejection; it is 2 for a rejection when fThrow is set.
  const int reject = fThrow ? 2 : 0;
  RValue current;
  GetOwn(obj, &current, name);

  // A new property needs an extensible object and takes the descriptor's flags as they are.
  if (IsAbsent(&current)) {
    if (!obj->IsExtensible()) return reject;
    RValue* cell = obj->InternalGetQZVar(Code_Variable_FindAlloc_Slot_From_Name(obj, name));
    COPY_RValue(cell, descriptor);
    cell->flags = descriptor->flags;
    return 1;
  }
  if (IsUnset(descriptor)) return 1;
  // An identical kind, flags and value means there is nothing to change.
  if (current.kind == descriptor->kind && current.flags == descriptor->flags && SameValue(&current, descriptor))
    return 1;

  const uint32_t cur = current.flags;
  const uint32_t desc = descriptor->flags;
  // A non-configurable property can never become configurable, nor enumerable when it was not:
  // current flags 0 with a configurable descriptor are rejected.
  if ((cur & RVALUE_FLAG_CONFIGURABLE) == 0) {
    if ((desc & RVALUE_FLAG_CONFIGURABLE) != 0) return reject;
    if ((cur & RVALUE_FLAG_ENUMERABLE) == 0 && (desc & RVALUE_FLAG_ENUMERABLE) != 0) return reject;
  }

  uint32_t flags = desc;
  const bool curAccessor = IsAccessorObject(&current);
  const bool descAccessor = IsAccessorObject(descriptor);
  // Switching between data and accessor is allowed only when the property is configurable.
  // Enumerable and configurable then stay set only where both sides have them: current E|C with
  // descriptor C|W gives C|W.
  if (curAccessor != descAccessor) {
    if ((cur & RVALUE_FLAG_CONFIGURABLE) == 0) return reject;
    const uint32_t shared = RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_CONFIGURABLE;
    flags = (desc & ~shared) | (desc & cur & shared);
  } else if (curAccessor) {
    QZError("these are both accessors i guess??");
  } else if ((cur & (RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE)) == 0) {
    // A non-configurable, read-only data property accepts only a descriptor of the same kind and
    // value that stays read-only.
    if ((desc & RVALUE_FLAG_WRITABLE) != 0) return reject;
    if (RValue_Kind(&current) != RValue_Kind(descriptor)) return reject;
    if (!SameValue(&current, descriptor)) return reject;
  }

  // Add creates the slot when the name has no own id yet; otherwise the existing cell is
  // overwritten.
  int id = Code_Variable_Find_Slot_From_Name(obj, name);
  if (id < 0) {
    obj->Add(name, *descriptor, flags);
    return 1;
  }
  RValue* cell = obj->InternalGetQZVar(id);
  COPY_RValue(cell, descriptor);
  cell->flags = flags;
  return 1;
}

// ---- Property operations -------------------------------------------------------------------

void JS_GetProperty(QZObjectBase* obj, RValue* out, const char* name) {
  RValue_SetUnset(out);
  // Each object on the chain is asked through the first hook found from it onward; the walk ends
  // at the first result that is not unset.
  for (QZObjectBase* o = obj; o != nullptr; o = o->m_pPrototype) {
    GetOwnPropertyFunc hook = FindGetOwnHook(o);
    if (hook == nullptr) return;  // no object further along has one either
    hook(o, out, name);
    if (!IsUnset(out)) return;
  }
}

void F_JS_Object_Get(QZObjectBase* obj, RValue* out, const char* name) {
  RValue cell;
  JS_GetProperty(obj, &cell, name);
  if (!IsAccessorObject(&cell)) {
    *out = cell;
    // For reference kinds the bitwise copy is finished by COPY_RValue_do__Post.
    if (RValue_IsRefKind(out->kind)) COPY_RValue_do__Post(out, &cell);
    return;
  }
  // An accessor without a getter reads as undefined.
  if (AccessorPart(cell.pObj, 0) == nullptr) {
    RValue_SetUnset(out);
    out->kind = VALUE_UNDEFINED;
    return;
  }
  RValue_SetUndefined(out);
  Call_Accessor_Get(obj, out, &cell);
}

// An own accessor is writable when it has a setter, and an own data property when its writable
// flag is set. Otherwise the inherited property decides, and extensibility decides when nothing is
// inherited.
bool JS_CanPut(QZObjectBase* obj, const char* name) {
  RValue own;
  GetOwn(obj, &own, name);
  if (!IsAbsent(&own)) {
    if (IsAccessorObject(&own)) return AccessorPart(own.pObj, 1) != nullptr;
    return (own.flags & RVALUE_FLAG_WRITABLE) != 0;
  }
  if (obj->m_pPrototype == nullptr) return obj->IsExtensible();
  RValue found;
  JS_GetProperty(obj, &found, name);
  if (IsUnset(&found)) return obj->IsExtensible();
  // An inherited accessor defers to extensibility here; it does not look for a setter.
  if (RValue_Kind(&found) == VALUE_UNDEFINED || IsAccessorObject(&found)) return obj->IsExtensible();
  return (found.flags & RVALUE_FLAG_WRITABLE) != 0;
}

void JS_Object_Put(QZObjectBase* obj, RValue* value, const char* name, bool fThrow) {
  if (!JS_CanPut(obj, name)) {
    if (fThrow) QZError("NoMessage");
    return;
  }
  RValue own;
  GetOwn(obj, &own, name);
  // An existing own data property keeps its flags; only the value is redefined, through the
  // Arguments put for Arguments objects.
  if (!IsUnset(&own) && !IsAccessorObject(&own)) {
    RValue withFlags = *value;  // the definition takes its own counted copy
    withFlags.flags = own.flags;
    if (obj->ClassName() != nullptr && std::strcmp(obj->ClassName(), "Arguments") == 0)
      JS_Argument_Put(obj, &withFlags, name);
    else
      FindDefineHook(obj)(obj, name, &withFlags, fThrow);
    return;
  }
  RValue found;
  JS_GetProperty(obj, &found, name);
  // An inherited accessor's setter runs with obj as the receiver.
  if (IsAccessorObject(&found)) {
    Call_Accessor_Set(obj, value, &found);
    return;
  }
  // A new own property is defined with every flag set.
  RValue fresh = *value;
  fresh.flags = kFlagsAll;
  FindDefineHook(obj)(obj, name, &fresh, fThrow);
}

void JSArrayGet(RValue* object, RValue* _pIndex, RValue* out) {
  // Only obj's own cells are read, with no hooks or prototypes; out is left untouched when the
  // name is missing.
  QZ_INTERNAL_CHECK(_pIndex->kind == VALUE_STRING);
  if (RValue_Kind(object) != VALUE_OBJECT || object->pObj == nullptr) return;
  const char* name = RValue_GetText(_pIndex);
  if (name == nullptr) return;
  RValue* cell = FindOwnCell(object->pObj, name);
  if (cell != nullptr) COPY_RValue(out, cell);
}

// ---- Predicates ----------------------------------------------------------------------------

bool JS_IsCallable_Object(QZObjectBase* obj) { return obj != nullptr && obj->m_kind == OBJECT_KIND_SCRIPTREF; }

bool JS_IsCallable(const RValue* value) {
  switch (RValue_Kind(value)) {
    case VALUE_OBJECT: return JS_IsCallable_Object(value->pObj);
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
    case VALUE_UNSET: return false;
    default:
      QZError("unhandled type for JS_IsCallable %d", static_cast<int>(RValue_Kind(value)));
      return false;
  }
}

int HasInstance(CScriptRef* function, RValue* value) {
  // Non-objects are never instances (0), and 2 reports that the function's slot 0 holds no
  // prototype object.
  if (RValue_Kind(value) != VALUE_OBJECT || value->pObj == nullptr) return 0;
  const RValue* protoCell = reinterpret_cast<QZObjectBase*>(function)->InternalReadQZVar(0);
  if (protoCell == nullptr || RValue_Kind(protoCell) != VALUE_OBJECT || protoCell->pObj == nullptr) return 2;
  // The walk starts at value's prototype, so an object is never an instance through itself.
  for (QZObjectBase* o = value->pObj->m_pPrototype; o != nullptr; o = o->m_pPrototype)
    if (o == protoCell->pObj) return 1;
  return 0;
}

// ---- Constructors --------------------------------------------------------------------------

void JS_StandardBuiltInObjectConstructor(RValue& out, CInstance*, CInstance*, int, RValue*) {
  FREE_RValue__Pre(&out);
  QZSetInstance(&out);
  out.flags = 0;
  SetupStruct(out.pObj, g_QZJSStandardBuiltInObjectPrototype);
}

void JS_GenericObjectConstructor(RValue& out, CInstance*, CInstance*, int, RValue*) {
  QZObjectBase* obj = out.pObj;
  if (RValue_Kind(&out) != VALUE_OBJECT || obj == nullptr) return;
  // The shared prototype is made on first use and reused for every later object.
  if (g_pKQLPrototype == nullptr) {
    // Made while obj is not yet reachable from a root: keep it as the barrier's holder meanwhile.
    GCContextScope holder(obj);
    g_pKQLPrototype = MakeToStringPrototype("[[Object]]", F_KQL_Object_prototype_toString);
  }
  SetupStruct(obj, g_pKQLPrototype);
}

CScriptRef* JS_SetupFunction(TRoutine handler, int length, bool constructible) {
  CScriptRef* function = new CScriptRef(0, VALUE_UNSET);
  function->m_pPrototype = JS_Standard_Builtin_Function_Prototype;
  DeterminePotentialRoot(function, JS_Standard_Builtin_Function_Prototype);
  function->SetClassName("Function");
  function->m_flags |= QZOBJECT_FLAG_EXTENSIBLE;
  function->SetDefaultPropertyHooks();
  function->m_pNativeHandler = handler;
  // A negative length gives 0 native arguments, while the "length" property keeps the value as
  // given.
  function->m_nativeArgs = length > 0 ? length : 0;
  function->m_pHasInstance = HasInstance;
  if (constructible) {
    // Constructible functions build plain standard objects and carry the constructor flag.
    function->m_pConstruct = JS_StandardBuiltInObjectConstructor;
    function->m_flags |= QZOBJECT_FLAG_CONSTRUCTOR;
  }
  function->Add("length", length, 0);
  return function;
}

void JS_SetupStandardBuiltinFunctionPrototype() {
  // The prototype is made only once until JS_ResetStandardPrototypes clears it.
  if (JS_Standard_Builtin_Function_Prototype != nullptr) return;
  JS_Standard_Builtin_Function_Prototype = MakeToStringPrototype("[[Method]]", F_KQL_Method_toString);
}

QZObjectBase* JS_NewAccessorObject() {
  // Slot 0 holds the getter and slot 1 the setter; the object has no prototype.
  QZObjectBase* accessor = QZObjectBase::Alloc(2, VALUE_UNSET, OBJECT_KIND_ACCESSOR, false);
  accessor->m_pPrototype = nullptr;
  return accessor;
}

// ---- Errors --------------------------------------------------------------------------------

void NativeErrorCall(const char* name, QZObjectBase* prototype, RValue& out, CInstance* self, CInstance* other,
                     int argc, RValue* args) {
  // With no arguments the message is the empty string.
  const char* message = argc > 0 ? QZGetString(args, 0) : "";
  JS_StandardBuiltInObjectConstructor(out, self, other, 0, nullptr);
  QZObjectBase* error = out.pObj;
  // The standard object prototype set by the constructor is replaced, and the root test runs again
  // for the new prototype.
  error->m_pPrototype = prototype;
  DeterminePotentialRoot(error, prototype);
  error->SetClassName("Error");
  // The holder keeps error tied to the barrier while the Add calls allocate.
  GCContextScope holder(error);
  error->Add("message", message, 0);
  error->Add("name", name, 0);
  error->Add("callstack", vmGetCallStack(), 0);

  // A companion object whose "constructor" points back at error is stored in error's slot 0, the
  // slot HasInstance reads as a prototype.
  RValue companionValue;
  QZSetInstance(&companionValue);
  QZObjectBase* companion = companionValue.pObj;
  companion->m_pPrototype = g_QZJSStandardBuiltInObjectPrototype;
  companion->m_flags |= QZOBJECT_FLAG_EXTENSIBLE;
  companion->Add("constructor", error, RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE);
  // The old slot value is released before the companion overwrites it.
  RValue* cell = error->InternalGetQZVar(0);
  FREE_RValue__Pre(cell);
  cell->pObj = companion;
  cell->flags = RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;
  cell->kind = VALUE_OBJECT;
  DeterminePotentialRoot(error, companion);
}

void JSThrowReferenceError(const char* message) {
  RValue text;
  RValue_SetUndefined(&text);
  QZCreateString(&text, message);
  // The message string is released once the error holds its own copy; the error is then thrown.
  OwnedRValue error;
  NativeErrorCall("ReferenceError", JS_Standard_Builtin_ReferenceError_Prototype, error, nullptr, nullptr, 1, &text);
  FREE_RValue(&text);
  QZThrow(error);
}

// The message is passed as a "%s" argument, so a '%' in it is not read as a format.
void JSThrowTypeError(const char* message) { QZError("%s", message); }

// Every prototype goes back to null so that the next setup builds new ones.
void JS_ResetStandardPrototypes() {
  g_QZJSStandardBuiltInObjectPrototype = nullptr;
  JS_Standard_Builtin_Function_Prototype = nullptr;
  g_pKQLPrototype = nullptr;
  JS_Standard_Builtin_Error_Prototype = nullptr;
  JS_Standard_Builtin_EvalError_Prototype = nullptr;
  JS_Standard_Builtin_RangeError_Prototype = nullptr;
  JS_Standard_Builtin_ReferenceError_Prototype = nullptr;
  JS_Standard_Builtin_SyntaxError_Prototype = nullptr;
  JS_Standard_Builtin_TypeError_Prototype = nullptr;
  JS_Standard_Builtin_URIError_Prototype = nullptr;
  g_pQZKQLMethodPrototype = nullptr;
}
