// The compiled-code call bridges, with-iterators and objects of code; see CallBridge.h.
#include "core/CallBridge.h"

#include <alloca.h>
#include <cstring>
#include <vector>

#include "core/CompiledCode.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/GarbageCollector.h"
#include "core/InstanceScope.h"
#include "core/InstanceSource.h"
#include "core/MemoryManager.h"
#include "core/ObjectProperties.h"
#include "core/ObjectToString.h"
#include "core/ScriptCall.h"
#include "core/ValueConversion.h"
#include "core/ScriptTable.h"

// Read and written only through Code_Main_GET_Argument_Relative and
// Code_Main_SET_Argument_Relative below.
bool Argument_Relative = false;

namespace {

// Scripts by their index word (without the constructor bit), built on first use of the bridge.
struct ScriptTable {
  // Together with number, this records which main script table the functions were built from.
  // QZKQL_CallScriptFunction rebuilds whenever either differs from Script_Main_items or
  // Script_Main_number.
  CScript** items = nullptr;  // the script table it was built from
  int number = -1;
  std::vector<PFUNC_SCRIPT> functions;
} g_scriptTable;

// Static objects of scripts, by script index.
std::vector<QZObjectBase*> g_scriptStatics;

// The with-list: the instances one with-statement collects, in visiting order reversed.
std::vector<QZObjectBase*> g_withList;

// A bit in an object's m_flags set by QZKQL_SetObjectConstructorName, so that only the first name
// given to an object is kept.
constexpr uint32_t kConstructorNameSet = 0x8;
// The high bit of a script's m_codeIndex marks a constructor script. It is masked off to get the
// table index, and tested to set QZOBJECT_FLAG_CONSTRUCTOR.
constexpr uint32_t kScriptConstructorBit = 0x80000000u;

inline CInstance* AsInstance(QZObjectBase* o) { return reinterpret_cast<CInstance*>(o); }
inline QZObjectBase* AsObject(CInstance* o) { return reinterpret_cast<QZObjectBase*>(o); }

// Null when the script or its compiled code is missing, so table slots and compiled-function
// comparisons see null for such scripts.
PFUNC_SCRIPT ScriptFunction(const CScript* script) {
  if (script == nullptr || script->m_pCompiled == nullptr) return nullptr;
  return reinterpret_cast<PFUNC_SCRIPT>(reinterpret_cast<void (*)()>(script->m_pCompiled->pFunc));
}

// Slots are placed by each script's code index, not by its position in the script list. For
// example, m_codeIndex 0x80000003 clears to 3 and fills slot 3. Indices past the end are dropped,
// and slots no script names stay null.
void BuildScriptTable() {
  g_scriptTable.items = Script_Main_items;
  g_scriptTable.number = Script_Main_number;
  // A negative script count gives an empty table instead of a huge allocation.
  g_scriptTable.functions.assign(static_cast<size_t>(Script_Main_number > 0 ? Script_Main_number : 0), nullptr);
  for (int i = 0; i < Script_Main_number; ++i) {
    CScript* script = Script_Data(i);
    if (script == nullptr) continue;
    uint32_t index = static_cast<uint32_t>(script->m_codeIndex) & ~kScriptConstructorBit;
    if (index < g_scriptTable.functions.size()) g_scriptTable.functions[index] = ScriptFunction(script);
  }
}

// Restores g_pFunction when a built-in returns or a runtime error unwinds through it.
struct FunctionScope {
  RFunction* saved;
  explicit FunctionScope(RFunction* entry) : saved(g_pFunction) { g_pFunction = entry; }
  ~FunctionScope() { g_pFunction = saved; }
};

// Counted copies of the arguments, released (and left undefined) when the call ends, also when a
// runtime error unwinds through it.
struct CountedArgs {
  RValue* cells;
  int count;
  // Each cell is made undefined before the copy, because the alloca storage holds no valid value
  // yet.
  CountedArgs(RValue* storage, int argc, QZRValue** args) : cells(storage), count(argc) {
    for (int i = 0; i < argc; ++i) {
      RValue_SetUndefined(&cells[i]);
      COPY_RValue(&cells[i], args[i]);
    }
  }
  // Running on unwind as well means a runtime error inside the callee does not leak the counted
  // references taken above.
  ~CountedArgs() {
    for (int i = 0; i < count; ++i) FREE_RValue(&cells[i]);
  }
};

// The static object of a script, made on first use with the script's name as its class name.
QZObjectBase* ScriptStatic(int index) {
  // Statics are cached by script index and made once each. A missing script gives null and grows
  // nothing. CallBridge_ResetStatics empties the cache, so later calls make new statics.
  CScript* script = Script_Data(index);
  if (script == nullptr) return nullptr;
  // Grows on demand with null slots. For example, index 5 with 2 slots grows the vector to 6.
  if (g_scriptStatics.size() <= static_cast<size_t>(index)) g_scriptStatics.resize(static_cast<size_t>(index) + 1);
  QZObjectBase*& stat = g_scriptStatics[static_cast<size_t>(index)];
  if (stat == nullptr) {
    stat = Code_CreateStatic();
    if (script->m_pName != nullptr) stat->SetClassName(script->m_pName);
  }
  return stat;
}

// The unbound function object that a number names: a built-in or a script.
QZObjectBase* MethodFromIndex(int n) {
  // A valid built-in index gives a new function object for that routine. Any other number is taken
  // as a script number offset by CALLABLE_SCRIPT_BASE. QZKQL_CallMethod checks that such a script
  // exists before calling this, because its fields are read below.
  if (Function_IsValidIndex(n)) {
    const RFunction& entry = the_functions[n];
    return JS_SetupFunction(entry.f_routine, entry.f_argnumb, false);
  }
  int index = n - CALLABLE_SCRIPT_BASE;
  CScript* script = Script_Data(index);
  CScriptRef* function = new CScriptRef(0, VALUE_UNSET);
  function->SetClassName("method");
  function->m_pCompiledFunction = AsCompiledFunction(ScriptFunction(script));
  QZObjectBase* stat = ScriptStatic(index);
  function->m_pNewPrototype = stat;
  DeterminePotentialRoot(function, stat);
  if ((static_cast<uint32_t>(script->m_codeIndex) & kScriptConstructorBit) != 0)
    function->m_flags |= QZOBJECT_FLAG_CONSTRUCTOR;
  return function;
}

// Fills the iterator from the with-list (which is left empty) and makes self the last entry.
int TakeWithList(SWithIterator* it, QZObjectBase** self, QZObjectBase** other) {
  // The targets array is a null sentinel at slot 0, then the list at slots 1..count. self starts
  // at slot count and the cursor at count, so QZKQL_WithIteratorNext yields count-1 down to 1. For
  // example, list [A,B,C] gives [null,A,B,C]: self C, then B, A, then false.
  int count = static_cast<int>(g_withList.size());
  // An empty list allocates nothing and leaves self and other unchanged, so the with-body runs
  // zero times.
  if (count == 0) return 0;
  it->m_pTargets = static_cast<QZObjectBase**>(MemoryManager::Alloc(
      sizeof(QZObjectBase*) * static_cast<size_t>(count + 1), __FILE__, __LINE__, false));
  it->m_pTargets[0] = nullptr;
  std::memcpy(it->m_pTargets + 1, g_withList.data(), sizeof(QZObjectBase*) * static_cast<size_t>(count));
  // Cleared here so the next with-statement starts from an empty list.
  g_withList.clear();
  it->m_cursor = count;
  *self = it->m_pTargets[count];
  *other = it->m_pSavedSelf;
  return count;
}

// Replaces whatever the list held with the single target.
int OneTarget(SWithIterator* it, QZObjectBase** self, QZObjectBase** other, QZObjectBase* target) {
  g_withList.clear();
  g_withList.push_back(target);
  return TakeWithList(it, self, other);
}

}  // namespace

// ---- Call bridges ---------------------------------------------------------------------------------

QZRValue& QZKQL_CallLegacyFunction(CInstance* self, CInstance* other, QZRValue& result, int argc, int index,
                                   QZRValue** args) {
  // At least one cell is reserved, so argc 0 still gets usable storage. These are bit copies, not
  // counted ones, and nothing is released after the call.
  RValue* values = static_cast<RValue*>(alloca(sizeof(RValue) * static_cast<size_t>(argc > 0 ? argc : 1)));
  // Field by field: the caller has just written each argument's fields apart, and one 16-byte
  // load of them would wait for those stores to retire rather than take them forwarded.
  for (int i = 0; i < argc; ++i) {
    values[i].v64 = args[i]->v64;
    values[i].flags = args[i]->flags;
    values[i].kind = args[i]->kind;
  }
  // The old result is released before either the error or the built-in writes into it.
  FREE_RValue(&result);
  if (!Function_IsValidIndex(index)) {
    QZError("unable to call built-in function: index %d names no built-in", index);
    return result;
  }
  RFunction* entry = &the_functions[index];
  // The built-in runs with g_pFunction pointing at its own entry, restored on return or unwind.
  FunctionScope scope(entry);
  entry->f_routine(result, self, other, argc, values);
  return result;
}

QZRValue& QZKQL_CallMethod(CInstance* self, CInstance* other, QZRValue& result, int argc, const QZRValue& method,
                           QZRValue** args) {
  const RValue* m = &method;
  RValue made;
  uint32_t kind = RValue_Kind(m);
  if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL) {
    int n = INT32_RValue(m);
    // Negative numbers skip the built-in check. The script case requires the script to exist,
    // which MethodFromIndex relies on. For example, n = CALLABLE_SCRIPT_BASE + 2 names script 2.
    if ((n >= 0 && Function_IsValidIndex(n)) || (n >= CALLABLE_SCRIPT_BASE && Script_Data(n - CALLABLE_SCRIPT_BASE))) {
      made.pObj = MethodFromIndex(n);
      made.flags = 0;
      made.kind = VALUE_OBJECT;
      m = &made;
    } else {
      QZError("attempting to call invalid function with script index %d", n);
    }
  }
  if (RValue_Kind(m) != VALUE_OBJECT || m->pObj == nullptr || m->pObj->m_kind != OBJECT_KIND_SCRIPTREF) {
    QZError("argument is not a method, unable to call");
    return result;
  }
  FREE_RValue(&result);
  CScriptRef* function = static_cast<CScriptRef*>(m->pObj);
  // Compiled functions get the caller's argument pointers directly and no copies. A bound self,
  // when it is a non-null object, replaces the caller's self.
  if (function->m_pCompiledFunction != nullptr) {
    const RValue& bound = function->m_boundSelf;
    CInstance* callSelf = (RValue_Kind(&bound) == VALUE_OBJECT && bound.pObj != nullptr) ? AsInstance(bound.pObj) : self;
    Call_Compiled(function->m_pCompiledFunction, callSelf, other, result, argc, reinterpret_cast<RValue**>(args));
    return result;
  }
  // Script references that are not compiled receive counted copies, released when the call ends.
  RValue* storage = static_cast<RValue*>(alloca(sizeof(RValue) * static_cast<size_t>(argc > 0 ? argc : 1)));
  CountedArgs copies(storage, argc, args);
  Call_ScriptRef(self, other, result, function, argc, copies.cells);
  return result;
}

QZRValue& QZKQL_CallScriptFunction(CInstance* self, CInstance* other, QZRValue& result, int argc, int id,
                                   QZRValue** args) {
  // The table is rebuilt lazily, on the first call after the main script table's pointer or count
  // changes.
  if (g_scriptTable.items != Script_Main_items || g_scriptTable.number != Script_Main_number) BuildScriptTable();
  // Ids below CALLABLE_SCRIPT_BASE are used as the table index directly.
  int index = id >= CALLABLE_SCRIPT_BASE ? id - CALLABLE_SCRIPT_BASE : id;
  // An unknown index or an empty slot returns the result untouched, not even released.
  if (index < 0 || index >= static_cast<int>(g_scriptTable.functions.size())) return result;
  PFUNC_SCRIPT fn = g_scriptTable.functions[static_cast<size_t>(index)];
  if (fn == nullptr) return result;
  // The result is preset to real 0, so a script that sets nothing returns 0. The script's returned
  // reference is passed through.
  FREE_RValue(&result);
  result.val = 0.0;
  result.kind = VALUE_REAL;
  return fn(self, other, result, argc, args);
}

QZRValue& QZKQL_CallExtensionFunction(CInstance* self, CInstance* other, QZRValue& result, int argc, int id,
                                      QZRValue** args) {
  // The extension number is the id minus CALLABLE_EXTENSION_BASE. Arguments are counted copies,
  // released after the call.
  int n = id - CALLABLE_EXTENSION_BASE;
  RValue* storage = static_cast<RValue*>(alloca(sizeof(RValue) * static_cast<size_t>(argc > 0 ? argc : 1)));
  CountedArgs copies(storage, argc, args);
  g_FunctionSources.ExtensionCall(self, other, n, argc, copies.cells, &result);
  return result;
}

// After this, the next QZKQL_CallScriptFunction rebuilds whenever the main table's pointer or
// count differs from these values.
void CallBridge_ResetScriptTable() {
  g_scriptTable.items = nullptr;
  g_scriptTable.number = -1;
  g_scriptTable.functions.clear();
}

// ---- With-statements --------------------------------------------------------------------------

void WithList_Append(QZObjectBase* instance) { g_withList.push_back(instance); }

// Only the first earlier occurrence is removed, and the instance moves to the end. For example,
// [A,B,C] plus B gives [A,C,B], so B is visited first.
void WithList_AppendUnique(QZObjectBase* instance) {
  for (size_t i = 0; i < g_withList.size(); ++i) {
    if (g_withList[i] == instance) {
      g_withList.erase(g_withList.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  g_withList.push_back(instance);
}

void WithList_Clear() { g_withList.clear(); }
int WithList_Count() { return static_cast<int>(g_withList.size()); }

void AddActiveInstances(CObjectKQ* object) { g_InstanceSource.AddActive(object); }
void AddChangingInstances(CObjectKQ* object) { g_InstanceSource.AddChanging(object); }
void AddDeactivatingInstances(CObjectKQ* object) { g_InstanceSource.AddDeactivating(object); }

// self and other are saved for QZKQL_DeleteWithIterator to restore. The return value is the number
// of targets, 0 when there are none, and -1 for the noone, global and local keywords.
int QZKQL_NewWithIterator(SWithIterator* it, QZObjectBase** self, QZObjectBase** other, const QZRValue& target) {
  it->m_pSavedSelf = *self;
  it->m_pSavedOther = *other;
  it->m_pTargets = nullptr;
  it->m_cursor = 0;
  uint32_t kind = RValue_Kind(&target);
  switch (kind) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: {
      int n = INT32_RValue(&target);
      if (n == Scope_Self || n == Scope_Builtin) return OneTarget(it, self, other, it->m_pSavedSelf);
      if (n == Scope_Other) return OneTarget(it, self, other, it->m_pSavedOther);
      if (n == Scope_All) {
        // The list is emptied first so that only the room's instances are collected.
        g_withList.clear();
        g_InstanceSource.AddRoomInstances();
        return TakeWithList(it, self, other);
      }
      if (n == Scope_Noone || n == Scope_Global || n == Scope_Local) return -1;
      if (n < 0) return 0;  // -8 and below (-9 names no usable target either)
      // Numbers from 0 below CALLABLE_SCRIPT_BASE are object indices, handled by the Ex form.
      // Larger numbers are instance ids, used only when the instance is present.
      if (n < CALLABLE_SCRIPT_BASE) return QZKQL_NewWithIteratorEx(it, self, other, n);
      QZObjectBase* instance = g_InstanceSource.FindPresent(n);
      return instance != nullptr ? OneTarget(it, self, other, instance) : 0;
    }
    case VALUE_OBJECT:
      // A null object pointer falls through to the error.
      if (target.pObj != nullptr) return OneTarget(it, self, other, target.pObj);
      [[fallthrough]];
    default: QZError("invalid with reference"); return 0;
  }
}

int QZKQL_NewWithIteratorEx(SWithIterator* it, QZObjectBase** self, QZObjectBase** other, int object) {
  it->m_pSavedSelf = *self;
  it->m_pSavedOther = *other;
  it->m_pTargets = nullptr;
  it->m_cursor = 0;
  // An unknown object returns 0 before the list is touched.
  CObjectKQ* obj = g_InstanceSource.Object(object);
  if (obj == nullptr) return 0;
  g_withList.clear();
  // Visiting runs from the end of the list, so instances added by the later calls come before
  // those added by the earlier ones.
  AddActiveInstances(obj);
  AddChangingInstances(obj);
  AddDeactivatingInstances(obj);
  return TakeWithList(it, self, other);
}

bool QZKQL_WithIteratorNext(SWithIterator* it, QZObjectBase** self, QZObjectBase** /*other*/) {
  // An iterator with no targets, or one already run down to the sentinel, reports the end.
  if (it->m_pTargets == nullptr || it->m_cursor <= 0) return false;
  QZObjectBase* next = it->m_pTargets[--it->m_cursor];
  if (next == nullptr) return false;
  *self = next;
  return true;
}

void QZKQL_DeleteWithIterator(SWithIterator* it, QZObjectBase** self, QZObjectBase** other) {
  // Both the saved self and the saved other come back, so code after the with-statement sees the
  // scope it had before.
  MemoryManager::Free(it->m_pTargets);
  it->m_pTargets = nullptr;
  it->m_cursor = 0;
  *self = it->m_pSavedSelf;
  *other = it->m_pSavedOther;
}

// ---- Objects of code ----------------------------------------------------------------------------

QZObjectBase* Code_CreateStatic() {
  // The static has no prototype, is extensible, and gets a writable and configurable toString. It
  // is entered with AddGlobalObject.
  QZObjectBase* stat = QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  stat->m_pPrototype = nullptr;
  stat->SetClassName("[[Method]]");
  stat->m_flags |= QZOBJECT_FLAG_EXTENSIBLE;
  stat->SetGetOwnPropertyHook(JS_DefaultGetOwnProperty);
  CScriptRef* toString = JS_SetupFunction(F_KQL_Object_prototype_toString, 0, false);
  stat->Add("toString", static_cast<QZObjectBase*>(toString), RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE);
  AddGlobalObject(stat);
  return stat;
}

// Ids below CALLABLE_SCRIPT_BASE name no script and give null.
QZObjectBase* QZKQL_GetStaticObject(int id) {
  if (id < CALLABLE_SCRIPT_BASE) return nullptr;
  return ScriptStatic(id - CALLABLE_SCRIPT_BASE);
}

// An instance's static object is simply its prototype.
QZObjectBase* QZKQL_GetStaticObject(CInstance* o) { return o != nullptr ? AsObject(o)->m_pPrototype : nullptr; }

// DeterminePotentialRoot is called for the new link from the instance to its static, as for other
// links made in this file.
void QZKQL_SetStaticObject(CInstance* o, CInstance* s) {
  if (o == nullptr) return;
  AsObject(o)->SetPrototype(AsObject(s));
  DeterminePotentialRoot(AsObject(o), AsObject(s));
}

void QZKQL_SetObjectConstructorName(CInstance* o, const char* name) {
  if (o == nullptr) return;
  QZObjectBase* obj = AsObject(o);
  if ((obj->m_flags & kConstructorNameSet) != 0) return;
  obj->SetClassName(name);
  obj->m_flags |= kConstructorNameSet;
}

// After the one-argument form, v's object is used as the script reference. Scripts are scanned for
// the one whose compiled function is fn. The first match sets the constructor flag and the
// prototype for new objects, and with no match both stay unset.
void QZSetScriptRef(RValue* v, PFUNC_COMPILED fn, QZObjectBase* boundSelf) {
  QZSetScriptRef(v);
  CScriptRef* function = static_cast<CScriptRef*>(v->pObj);
  function->m_pCompiledFunction = fn;
  if (boundSelf != nullptr) {
    function->m_boundSelf.pObj = boundSelf;
    function->m_boundSelf.flags = 0;
    function->m_boundSelf.kind = VALUE_OBJECT;
    DeterminePotentialRoot(function, boundSelf);
  }
  for (int i = 0; i < Script_Main_number; ++i) {
    CScript* script = Script_Data(i);
    if (script == nullptr || AsCompiledFunction(ScriptFunction(script)) != fn) continue;
    if ((static_cast<uint32_t>(script->m_codeIndex) & kScriptConstructorBit) != 0)
      function->m_flags |= QZOBJECT_FLAG_CONSTRUCTOR;
    QZObjectBase* stat = ScriptStatic(i);
    function->m_pNewPrototype = stat;
    DeterminePotentialRoot(function, stat);
    break;
  }
}

// A struct of n cells with the class name "Locals" and no prototype.
QZObjectBase* QZAllocLocalStackNew(int n) {
  QZObjectBase* locals = QZObjectBase::Alloc(n, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  locals->SetClassName("Locals");
  locals->m_pPrototype = nullptr;
  return locals;
}

bool Code_Main_GET_Argument_Relative() { return Argument_Relative; }
// Only exactly 1 turns the flag on. For example, 2 turns it off.
void Code_Main_SET_Argument_Relative(int r) { Argument_Relative = r == 1; }
void FINALIZE_Code_Main() {}

// Later ScriptStatic calls make fresh statics, so function objects made afterwards link to new
// ones.
void CallBridge_ResetStatics() { g_scriptStatics.clear(); }
