// Type tests, method values and weak-reference built-ins; see Function_Type.h.
#include "core/Function_Type.h"

#include <cmath>
#include <cstring>

#include "core/Array.h"
#include "core/BuiltinResult.h"
#include "core/CallBridge.h"
#include "core/CompiledCode.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/Function_JavaScript.h"
#include "core/GarbageCollector.h"
#include "core/InstanceSource.h"
#include "core/ObjectProperties.h"
#include "core/ObjectToString.h"
#include "core/ValueConversion.h"
#include "core/ScriptTable.h"

// Prototype shared by every method object. It stays null until MethodPrototype builds it on first
// use.
QZObjectBase* g_pQZKQLMethodPrototype = nullptr;

namespace {

// This high bit of m_codeIndex marks a constructor script and is masked off to get the compile
// index.
constexpr uint32_t kScriptConstructorBit = 0x80000000u;

// Compares the stored kind word itself, whereas the other tests read it through RValue_Kind.
inline bool KindWordIs(const RValue* v, uint32_t kind) { return v->kind == kind; }

void* CompiledFunctionOf(const CScript* script) {
  // Gives null when the script or its compiled record is missing.
  return script != nullptr && script->m_pCompiled != nullptr ? reinterpret_cast<void*>(script->m_pCompiled->pFunc)
                                                             : nullptr;
}

int ScriptIndexOf(const CScript* script) {
  // Searches from the end and gives -1 when the script is absent.
  for (int i = Script_Main_number - 1; i >= 0; --i)
    if (Script_Main_items[i] == script) return i;
  return -1;
}

// The script whose compile (code) index is index, or null.
CScript* ScriptByCompileIndex(int index) {
  for (int i = 0; i < Script_Main_number; ++i) {
    CScript* s = Script_Main_items[i];
    // The constructor bit is masked off before comparing, so constructor scripts are found by
    // their plain compile index. The first match in table order wins.
    if (s != nullptr && static_cast<int>(static_cast<uint32_t>(s->m_codeIndex) & ~kScriptConstructorBit) == index)
      return s;
  }
  return nullptr;
}

QZObjectBase* MethodPrototype() {
  if (g_pQZKQLMethodPrototype == nullptr) {
    // Built once: it has no prototype, is extensible, uses JavaScript-style own-property lookup,
    // is registered as a global object, and carries one configurable, writable toString.
    QZObjectBase* proto = QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    proto->m_pPrototype = nullptr;
    proto->SetClassName("[[Method]]");
    proto->m_flags |= QZOBJECT_FLAG_EXTENSIBLE;
    proto->SetGetOwnPropertyHook(JS_DefaultGetOwnProperty);
    AddGlobalObject(proto);
    proto->Add("toString", static_cast<QZObjectBase*>(JS_SetupFunction(F_KQL_Method_toString, 0, false)),
               RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE);
    g_pQZKQLMethodPrototype = proto;
  }
  return g_pQZKQLMethodPrototype;
}

// Steps 3 to 5 of `method`: the function object of a script, bound to target (null: unbound).
QZObjectBase* MethodForScript(CScript* script, QZObjectBase* target) {
  CScriptRef* function = new CScriptRef(0, VALUE_UNSET);
  function->SetClassName("method");
  function->m_flags |= QZOBJECT_FLAG_EXTENSIBLE;
  function->SetDefaultPropertyHooks();
  function->m_pHasInstance = HasInstance;
  // The static struct is shared by every method of the script (made once, named after it).
  QZObjectBase* stat = QZKQL_GetStaticObject(CALLABLE_SCRIPT_BASE + ScriptIndexOf(script));
  QZObjectBase* proto = MethodPrototype();
  function->m_pPrototype = proto;
  // DeterminePotentialRoot is called after each link from the new function to another object: its
  // prototype, its static struct and any bound target.
  DeterminePotentialRoot(function, proto);
  function->m_pNewPrototype = stat;
  DeterminePotentialRoot(function, stat);
  if ((static_cast<uint32_t>(script->m_codeIndex) & kScriptConstructorBit) != 0)
    function->m_flags |= QZOBJECT_FLAG_CONSTRUCTOR;
  if (target != nullptr) {
    function->m_boundSelf.pObj = target;
    function->m_boundSelf.flags = 0;
    function->m_boundSelf.kind = VALUE_OBJECT;
    DeterminePotentialRoot(function, target);
  }
  // Interpreted scripts, those with m_pCode, are stored directly. Otherwise only the compiled
  // entry point is kept.
  if (script->m_pCode != nullptr)
    function->m_pScript = script;
  else
    function->m_pCompiledFunction = reinterpret_cast<PFUNC_COMPILED>(CompiledFunctionOf(script));
  return function;
}

// Step 2 of `method` for a number: a built-in (done here) or the script it names.
CScript* ScriptFromIndex(RValue& result, int index) {
  // The low 24 bits pick a built-in when they fall under the_numb. That built-in is wrapped into
  // result here, and null is returned so the caller builds nothing. Otherwise, with bit 0x1000000
  // set (as in -1), the result is null. Indices below CALLABLE_SCRIPT_BASE are compile indices,
  // and higher ones pick Script_Data(index - CALLABLE_SCRIPT_BASE).
  if (index != -1 && (index & 0xFFFFFF) < the_numb) {
    const RFunction& entry = the_functions[index & 0xFFFFFF];
    Result_Object(result, JS_SetupFunction(entry.f_routine, entry.f_argnumb, false));
    return nullptr;
  }
  if ((index & 0x1000000) != 0) return nullptr;
  if (index < CALLABLE_SCRIPT_BASE) return ScriptByCompileIndex(index);
  return Script_Data(index - CALLABLE_SCRIPT_BASE);
}

CScriptRef* CallableFunction(RValue* v) {
  // Any callable object is treated as a CScriptRef.
  if (RValue_Kind(v) != VALUE_OBJECT || !JS_IsCallable(v)) return nullptr;
  return static_cast<CScriptRef*>(v->pObj);
}

// Tests return real 1 or 0, not a bool.
void ResultTest(RValue& result, bool b) { Result_Real(result, b ? 1.0 : 0.0); }

// A real read with errors suppressed; the error state is left as it was.
double QuietReal(RValue* args) {
  // Both flags are saved and restored, so a non-numeric argument to is_nan or is_infinity raises
  // no error and leaves Code_Error_Occured as it was.
  const bool suppress = g_fSuppressErrors;
  const bool occurred = Code_Error_Occured;
  g_fSuppressErrors = true;
  double d = QZGetReal(args, 0);
  g_fSuppressErrors = suppress;
  Code_Error_Occured = occurred;
  return d;
}

bool IsWeakRef(const RValue* v) {
  return RValue_Kind(v) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_WEAKREF;
}

}  // namespace

void Method_Make(RValue& result, QZObjectBase* boundSelf, int functionIndex) {
  // For a built-in index the result has already been set and boundSelf is ignored. For an unknown
  // index the result is left untouched.
  CScript* script = ScriptFromIndex(result, functionIndex);
  if (script != nullptr) Result_Object(result, MethodForScript(script, boundSelf));
}

int MethodGetIndex(RValue* value) {
  CScriptRef* function = CallableFunction(value);
  if (function == nullptr) return -1;
  // Interpreted scripts are matched by pointer and compiled ones by entry point. The match gives
  // CALLABLE_SCRIPT_BASE plus its slot, the inverse of ScriptFromIndex.
  if (function->m_pScript != nullptr || function->m_pCompiledFunction != nullptr) {
    for (int i = Script_Main_number - 1; i >= 0; --i) {
      CScript* s = Script_Main_items[i];
      if (s == nullptr) continue;
      bool same = s->m_pCode != nullptr
                      ? s == function->m_pScript
                      : (function->m_pCompiledFunction != nullptr &&
                         CompiledFunctionOf(s) == reinterpret_cast<void*>(function->m_pCompiledFunction));
      if (same) return CALLABLE_SCRIPT_BASE + i;
    }
    return -1;
  }
  if (function->m_pNativeHandler != nullptr) {
    // A native handler gives its position in the_functions. Both scans run from the end, so the
    // last matching entry wins.
    for (int i = the_numb - 1; i >= 0; --i)
      if (the_functions[i].f_routine == function->m_pNativeHandler) return i;
  }
  return -1;
}

// ---- Type tests ----------------------------------------------------------------------------

void F_IsBool(RValue& r, CInstance*, CInstance*, int, RValue* a) { ResultTest(r, KindWordIs(&a[0], VALUE_BOOL)); }
void F_IsReal(RValue& r, CInstance*, CInstance*, int, RValue* a) { ResultTest(r, KindWordIs(&a[0], VALUE_REAL)); }
void F_IsString(RValue& r, CInstance*, CInstance*, int, RValue* a) { ResultTest(r, KindWordIs(&a[0], VALUE_STRING)); }
void F_IsArray(RValue& r, CInstance*, CInstance*, int, RValue* a) { ResultTest(r, KindWordIs(&a[0], VALUE_ARRAY)); }
void F_IsUndefined(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  ResultTest(r, KindWordIs(&a[0], VALUE_UNDEFINED));
}
void F_IsInt32(RValue& r, CInstance*, CInstance*, int, RValue* a) { ResultTest(r, KindWordIs(&a[0], VALUE_INT32)); }
void F_IsInt64(RValue& r, CInstance*, CInstance*, int, RValue* a) { ResultTest(r, KindWordIs(&a[0], VALUE_INT64)); }
void F_IsPtr(RValue& r, CInstance*, CInstance*, int, RValue* a) { ResultTest(r, KindWordIs(&a[0], VALUE_PTR)); }
void F_IsVec3(RValue& r, CInstance*, CInstance*, int, RValue* a) { ResultTest(r, KindWordIs(&a[0], VALUE_VEC3)); }
void F_IsVec4(RValue& r, CInstance*, CInstance*, int, RValue* a) { ResultTest(r, KindWordIs(&a[0], VALUE_VEC4)); }

void F_IsNumeric(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  uint32_t k = RValue_Kind(&a[0]);
  // Bools count as numeric here, unlike in is_matrix.
  ResultTest(r, k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL);
}

void F_IsMatrix(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // A matrix is a VEC44 value, or an array of exactly 16 elements that are all real, int32 or
  // int64.
  bool matrix = RValue_Kind(&a[0]) == VALUE_VEC44;
  if (!matrix && RValue_Kind(&a[0]) == VALUE_ARRAY && a[0].pRefArray != nullptr &&
      a[0].pRefArray->m_length == 16) {
    matrix = true;
    for (int i = 0; i < 16 && matrix; ++i) {
      uint32_t k = RValue_Kind(&a[0].pRefArray->m_pArray[i]);
      matrix = k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64;
    }
  }
  ResultTest(r, matrix);
}

void F_IsStruct(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // Any object except an instance counts as a struct, methods and weak references included.
  ResultTest(r, KindWordIs(&a[0], VALUE_OBJECT) && a[0].pObj != nullptr && a[0].pObj->m_kind != OBJECT_KIND_INSTANCE);
}

void F_IsMethod(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  ResultTest(r, KindWordIs(&a[0], VALUE_OBJECT) && JS_IsCallable(&a[0]));
}

void F_IsNaN(RValue& r, CInstance*, CInstance*, int, RValue* a) { ResultTest(r, std::isnan(QuietReal(a))); }
void F_IsInf(RValue& r, CInstance*, CInstance*, int, RValue* a) { ResultTest(r, std::isinf(QuietReal(a))); }

void F_QZAsm(RValue&, CInstance*, CInstance*, int, RValue* a) {
  // Assembly text has no meaning to this runner: the lines are read and nothing is done.
  const char* text = QZGetString(a, 0);
  for (const char* line = text; line != nullptr && *line != '\0';) {
    const char* end = std::strchr(line, '\n');
    line = end != nullptr ? end + 1 : nullptr;
  }
}

void F_Typeof(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // An unset argument raises an error and leaves the result as it was.
  if (RValue_Kind(&a[0]) == VALUE_UNSET) {
    QZError("typeof : argument is unset");
    return;
  }
  QZCreateString(&r, KindName(&a[0]));
}

void F_Instanceof(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  // Exactly one argument is accepted. Non-objects give undefined.
  if (argc != 1) {
    QZError("too many arguments to instanceof");
    return;
  }
  if (RValue_Kind(&a[0]) != VALUE_OBJECT || a[0].pObj == nullptr) {
    Result_Undefined(r);
    return;
  }
  QZObjectBase* obj = a[0].pObj;
  switch (obj->m_kind) {
    case OBJECT_KIND_STRUCT: {
      const char* name = obj->ClassName();
      // A struct with no class name is "global" if it is the global object and "<unknown>"
      // otherwise.
      if (name == nullptr) {
        QZCreateString(&r, obj == g_pGlobal ? "global" : "<unknown>");
        return;
      }
      // A name starting with "kql_Script" loses 11 characters, its prefix plus the next one, so
      // "kql_Script_foo" gives "foo". Names starting with "___struct___" become "struct".
      if (std::strncmp(name, "kql_Script", 10) == 0 && std::strlen(name) >= 11) name += 11;
      QZCreateString(&r, std::strncmp(name, "___struct___", 12) == 0 ? "struct" : name);
      return;
    }
    case OBJECT_KIND_INSTANCE: QZCreateString(&r, "instance"); return;
    case OBJECT_KIND_ACCESSOR: QZCreateString(&r, "accessor"); return;
    case OBJECT_KIND_SCRIPTREF: QZCreateString(&r, "function"); return;
    case OBJECT_KIND_WEAKREF: QZCreateString(&r, "weakref"); return;
    default: Result_Undefined(r); return;
  }
}

// ---- Methods -------------------------------------------------------------------------------

void F_Method(RValue& r, CInstance* self, CInstance* other, int, RValue* a) {
  QZObjectBase* target = nullptr;
  // The target is an object as is, nothing when undefined, or else an instance id resolved through
  // QZKQL_GetObject. Only id -16 may resolve to null without an error, and it leaves the method
  // unbound.
  uint32_t targetKind = RValue_Kind(&a[0]);
  if (targetKind == VALUE_OBJECT) {
    target = a[0].pObj;
  } else if (targetKind != VALUE_UNDEFINED) {
    int id = QZGetInt32(a, 0);
    target = QZKQL_GetObject(self, other, id);
    if (target == nullptr && id != -16) {
      QZError("Unable to find instance for id %d", id);
      return;
    }
  }

  CScript* script = nullptr;
  // A function object gives its script, its compiled code looked up with Script_FindCallQZC. Other
  // objects leave the result untouched.
  if (RValue_Kind(&a[1]) == VALUE_OBJECT) {
    CScriptRef* function = a[1].pObj != nullptr && a[1].pObj->m_kind == OBJECT_KIND_SCRIPTREF
                               ? static_cast<CScriptRef*>(a[1].pObj)
                               : nullptr;
    if (function == nullptr) return;
    if (function->m_pScript != nullptr)
      script = function->m_pScript;
    else if (function->m_pCompiledFunction != nullptr)
      script = Script_FindCallQZC(reinterpret_cast<void*>(function->m_pCompiledFunction));
  } else {
    // A built-in index sets the result inside ScriptFromIndex and returns null, so the bound
    // target is dropped.
    script = ScriptFromIndex(r, QZGetInt32(a, 1));
  }
  if (script == nullptr) return;
  Result_Object(r, MethodForScript(script, target));
}

void F_MethodGetIndex(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // Non-callable values give undefined. Callable ones give an index, or -1 when none matches.
  if (CallableFunction(&a[0]) == nullptr) {
    Result_Undefined(r);
    return;
  }
  Result_Real(r, MethodGetIndex(&a[0]));
}

void F_MethodGetObject(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  CScriptRef* function = CallableFunction(&a[0]);
  // Unbound methods give undefined. An instance target gives its id as a real, and any other
  // target gives a copy of the bound value.
  if (function == nullptr || RValue_Kind(&function->m_boundSelf) != VALUE_OBJECT ||
      function->m_boundSelf.pObj == nullptr) {
    Result_Undefined(r);
    return;
  }
  QZObjectBase* bound = function->m_boundSelf.pObj;
  if (bound->m_kind == OBJECT_KIND_INSTANCE)
    Result_Real(r, g_InstanceSource.GetId(bound));
  else
    COPY_RValue(&r, &function->m_boundSelf);
}

// ---- Weak references -----------------------------------------------------------------------

void F_WeakRefCreate(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  // The result is preset to undefined, so every error path returns undefined.
  Result_Undefined(r);
  if (argc != 1) {
    QZError("incorrect number of arguments to weak_ref_create");
    return;
  }
  if (RValue_Kind(&a[0]) != VALUE_OBJECT || a[0].pObj == nullptr) {
    QZError("invalid argument passed to weak_ref_create");
    return;
  }
  CWeakRef* weak = new CWeakRef();
  // The weak reference and its target are linked both ways: the weak reference records the target,
  // and the target lists the weak reference.
  weak->SetReference(a[0].pObj);
  a[0].pObj->AddWeakReference(weak);
  Result_Object(r, weak);
}

void F_WeakRefAlive(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (argc != 1) {
    QZError("incorrect number of arguments to weak_ref_alive");
    return;
  }
  // Non-weakref values give undefined instead of an error.
  if (!IsWeakRef(&a[0])) {
    Result_Undefined(r);
    return;
  }
  Result_Bool(r, static_cast<CWeakRef*>(a[0].pObj)->LiveTarget() != nullptr);
}

void F_WeakRefAnyAlive(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (argc < 1 || argc > 3) {
    QZError("incorrect number of arguments to weak_ref_any_alive");
    return;
  }
  if (RValue_Kind(&a[0]) != VALUE_ARRAY) {
    QZError("first argument to weak_ref_any_alive is not an array");
    return;
  }
  RefDynamicArrayOfRValue* array = a[0].pRefArray;
  if (array == nullptr || array->m_pArray == nullptr) {
    QZError("array passed to weak_ref_any_alive is invalid");
    return;
  }
  const int length = array->m_length;
  // index and count are optional and default to the whole array.
  int index = argc > 1 ? QZGetInt32(a, 1) : 0;
  int count = argc > 2 ? QZGetInt32(a, 2) : length;
  int start = index > 0 ? index : 0;
  Result_Undefined(r);
  if (start >= length) return;
  // A negative index shortens count by the same amount. A range reaching the end is cut at length.
  // Example: length 10, index -3, count 5 checks elements 0 and 1. Index 4, count 100 checks
  // elements 4 to 9. The sum is taken in 64 bits to avoid overflow.
  if (static_cast<int64_t>(index) + count < length)
    count = count + (index < 0 ? index : 0);
  else
    count = length - start;
  if (count <= 0) return;
  if (start + count > length) count = length - start;
  bool alive = false;
  for (int i = start; i < start + count; ++i) {
    const RValue* e = &array->m_pArray[i];
    // Any element in the range that is not a weak reference makes the whole result undefined.
    if (!IsWeakRef(e)) {
      Result_Undefined(r);
      return;
    }
    if (static_cast<CWeakRef*>(e->pObj)->LiveTarget() != nullptr) alive = true;
  }
  Result_Bool(r, alive);
}
