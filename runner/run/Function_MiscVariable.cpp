// The variable_ built-ins of the misc family: variables of the global object, of instances and of
// structs read, written, tested, listed and removed by name. See Function_Misc.h.
//
// A name is looked up among the built-in variables first, then among the instance-variable names
// (the writing forms allocate a new id for a new name). The target is an object value, or a
// with-target number whose first yielded object is used.
#include <cstring>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/GarbageCollector.h"
#include "core/InternalCheck.h"
#include "core/MemoryManager.h"
#include "core/OwnedRValue.h"
#include "core/QZRValue.h"
#include "core/ScriptObject.h"
#include "core/VariableAccess.h"
#include "core/VariableBuiltIn.h"
#include "core/VariableNames.h"
#include "run/Function_Misc.h"
#include "run/Instance.h"
#include "run/Object.h"
#include "run/VariableGlobal.h"

namespace {

// Callers then mark the value VALUE_UNSET, so after a read they can tell whether the getter wrote
// anything into it.
RValue Undefined() {
  RValue v;
  RValue_SetUndefined(&v);
  return v;
}

// The id of a name: its built-in index, else its instance-variable id (-1 when none; allocated
// when alloc is set).
int VariableId(QZObjectBase* obj, const char* name, bool alloc) {
  // A built-in name wins over an instance variable with the same name.
  int id = Variable_BuiltIn_Find(name);
  if (id >= 0) return id;
  // Only the writing forms pass alloc; a read of an unknown name gets -1 and never creates an id.
  return alloc ? Code_Variable_FindAlloc_Slot_From_Name(obj, name) : Code_Variable_Find_Slot_From_Name(obj, name);
}

// The target object: an object value itself, else the first object a with-walk yields.
QZObjectBase* Target(const RValue* arg, CInstance* self, CInstance* other) {
  // The mask strips the flag bits from kind before the comparison; an object value is used as it
  // is, even when pObj is null.
  if ((arg->kind & MASK_KIND_RVALUE) == VALUE_OBJECT) return arg->pObj;
  // Any other value is read as a with-target number; when the walk yields nothing, the dereference
  // gives null and callers treat that as no target.
  WithObjIterator it(QZGetInt32(const_cast<RValue*>(arg), 0), self, other);
  return *it;
}

// The global object and ids up to g_nStartGlobalVariables go through the Variable_*_Direct
// accessors; every other id is read and written as a stored cell.
bool IsDirect(QZObjectBase* obj, int id) { return obj == g_pGlobal || id <= g_nStartGlobalVariables; }

// The cell of an own variable, else the prototype's; null when neither has it.
RValue* FindCell(QZObjectBase* obj, int id) {
  RValue* cell = obj->InternalReadQZVar(id);
  // The lookup goes only one prototype level up.
  if (cell == nullptr && obj->m_pPrototype != nullptr) cell = obj->m_pPrototype->InternalReadQZVar(id);
  return cell;
}

bool ObjectHas(QZObjectBase* obj, const char* name) {
  // Instances are checked through the direct getter: the name counts as present only when the
  // getter succeeds and replaces the VALUE_UNSET marker.
  if (obj->m_kind == OBJECT_KIND_INSTANCE) {
    int id = VariableId(obj, name, false);
    if (id < 0) return false;
    RValue v = Undefined();
    v.kind = VALUE_UNSET;
    bool ok = Variable_GetValue_Direct(obj, id, ARRAY_INDEX_NO_INDEX, &v, false, false);
    bool has = ok && v.kind != VALUE_UNSET;
    FREE_RValue(&v);
    return has;
  }
  // Other objects are checked by cell, the built-in index first and then the named slot; a cell
  // found on the prototype counts as well.
  int builtin = Variable_BuiltIn_Find(name);
  if (builtin >= 0 && FindCell(obj, builtin) != nullptr) return true;
  int id = Code_Variable_Find_Slot_From_Name(obj, name);
  return id >= 0 && FindCell(obj, id) != nullptr;
}

void Get(RValue& result, QZObjectBase* obj, const char* name) {
  // The result starts as undefined, so each early return yields undefined.
  Result_Undefined(result);
  if (obj == nullptr) return;
  int id = VariableId(obj, name, false);
  if (id < 0) return;
  if (IsDirect(obj, id)) {
    RValue v = Undefined();
    v.kind = VALUE_UNSET;
    if (Variable_GetValue_Direct(obj, id, ARRAY_INDEX_NO_INDEX, &v, false, false) && v.kind != VALUE_UNSET) {
      // v is assigned as it is and not freed on this path, so what it holds now belongs to result.
      result = v;
    } else {
      FREE_RValue(&v);
    }
    return;
  }
  RValue* cell = FindCell(obj, id);
  if (cell == nullptr || cell->kind == VALUE_UNSET) return;
  // g_pGetRValueContainer points at obj during GET_RValue; the guard restores the previous value
  // on every exit from the function.
  QZObjectBase* saved = g_pGetRValueContainer;
  g_pGetRValueContainer = obj;
  struct Restore {
    QZObjectBase* saved;
    ~Restore() { g_pGetRValueContainer = saved; }
  } restore{saved};
  GET_RValue(&result, cell, obj, ARRAY_INDEX_NO_INDEX, false, false);
  // A cell that reads back as unset is reported as undefined.
  if (result.kind == VALUE_UNSET) Result_Undefined(result);
}

void Set(QZObjectBase* obj, const char* name, RValue* value) {
  if (name != nullptr && std::strncmp(name, "@@", 2) == 0)
    QZError("illegal to use internal names (names that start with @@)");
  if (obj == nullptr) return;
  int id = VariableId(obj, name, true);
  // With alloc set, the lookup must yield an id; the check enforces it before the id is used as a
  // slot.
  QZ_INTERNAL_CHECK(id >= 0);
  if (IsDirect(obj, id)) {
    Variable_SetValue_Direct(obj, id, ARRAY_INDEX_NO_INDEX, value);
    return;
  }
  GCContextScope scope(obj);
  RValue* cell = obj->InternalGetQZVar(id);
  SET_RValue(cell, value, obj, ARRAY_INDEX_NO_INDEX);
}

const char* NameArg(RValue* args, int index) { return QZGetString(args, index); }

void F_VariableGlobalExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* name = NameArg(args, 0);
  bool has = false;
  // With no global object the answer is false.
  int id = g_pGlobal != nullptr ? VariableId(g_pGlobal, name, false) : -1;
  if (id >= 0) {
    RValue v = Undefined();
    v.kind = VALUE_UNSET;
    has = Variable_GetValue_Direct(g_pGlobal, id, ARRAY_INDEX_NO_INDEX, &v, false, false) && v.kind != VALUE_UNSET;
    FREE_RValue(&v);
  }
  Result_Bool(result, has);
}

void F_VariableGlobalGet(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* name = NameArg(args, 0);
  int builtin = Variable_BuiltIn_Find(name);
  // Built-ins below g_nStartGlobalVariables are not global variables: with that start at 10, a
  // name whose built-in index is 2 reads as undefined.
  if (builtin >= 0 && builtin < g_nStartGlobalVariables) {
    Result_Undefined(result);
    return;
  }
  Get(result, g_pGlobal, name);
}

void F_VariableGlobalSet(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const char* name = NameArg(args, 0);
  int builtin = Variable_BuiltIn_Find(name);
  // An unknown name gets a new global slot; a built-in at or above the start index is written
  // directly; a built-in below it is ignored.
  if (builtin < 0) {
    Variable_Global_SetVar(Code_Variable_FindAlloc_Slot_From_Name(g_pGlobal, name), ARRAY_INDEX_NO_INDEX, &args[1]);
  } else if (builtin >= g_nStartGlobalVariables && g_pGlobal != nullptr) {
    Variable_SetValue_Direct(g_pGlobal, builtin, ARRAY_INDEX_NO_INDEX, &args[1]);
  }
}

void F_VariableInstanceExists(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  const char* name = NameArg(args, 1);
  // An object value tests that one object; a null pObj answers false.
  if ((args[0].kind & MASK_KIND_RVALUE) == VALUE_OBJECT) {
    Result_Bool(result, args[0].pObj != nullptr && ObjectHas(args[0].pObj, name));
    return;
  }
  bool has = false;
  // A with-target walks every yielded instance and stops at the first that has the name.
  for (WithObjIterator it(QZGetInt32(args, 0), self, other); *it != nullptr && !has; it.Next()) {
    CInstance* inst = *it;
    // Instances that are marked or deactivated are skipped, so their variables never count.
    if (inst->m_kind == OBJECT_KIND_INSTANCE && (inst->i_flags & (INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED)) != 0)
      continue;
    has = ObjectHas(inst, name);
  }
  Result_Bool(result, has);
}

void F_VariableInstanceGet(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  Get(result, Target(&args[0], self, other), NameArg(args, 1));
}

void F_VariableInstanceSet(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
  Set(Target(&args[0], self, other), NameArg(args, 1), &args[2]);
}

void F_VariableInstanceSetPre(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  Set(Target(&args[0], self, other), NameArg(args, 1), &args[2]);
  // set_pre answers the assigned value.
  Result_Copy(result, &args[2]);
}

void F_VariableInstanceSetPost(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  QZObjectBase* obj = Target(&args[0], self, other);
  // The read comes before the write, so set_post answers the old value: with x at 5, setting it to
  // 7 answers 5 and leaves 7.
  Get(result, obj, NameArg(args, 1));
  Set(obj, NameArg(args, 1), &args[2]);
}

void Remove(QZObjectBase* obj, const char* name) {
  // An object with no variables has nothing to remove.
  if (obj == nullptr || obj->VarCount() == 0) return;
  int builtin = Variable_BuiltIn_Find(name);
  // The built-in index is used only when the object has its own cell for it; otherwise the named
  // slot is removed, and the prototype is never touched.
  int id = builtin >= 0 && obj->OwnCell(builtin) != nullptr ? builtin : Code_Variable_Find_Slot_From_Name(obj, name);
  if (id < 0) return;
  RValue* cell = obj->RemoveVar(id);
  if (cell == nullptr) return;
  // The cell's contents are released first, then the detached cell itself.
  FREE_RValue(cell);
  FreeRValue(cell, nullptr);
}

void F_VariableInstanceRemove(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
  Remove(Target(&args[0], self, other), NameArg(args, 1));
}

void F_VariableInstanceNamesCount(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  QZObjectBase* obj = Target(&args[0], self, other);
  // -1 means no target; otherwise the object's variable count.
  if (obj == nullptr) Result_Real(result, -1.0);
  else Result_Real(result, obj->VarCount());
}

void F_VariableInstanceGetNames(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  QZObjectBase* obj = Target(&args[0], self, other);
  // The array is built before the target check, so a missing target answers an empty array.
  RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
  FREE_RValue(&result);
  result.pRefArray = array;
  result.flags = 0;
  result.kind = VALUE_ARRAY;
  if (obj == nullptr) return;
  int index = 0;
  obj->ForEachVar([&](int id, RValue*) {
    // Each id is turned back into its name, and names fill the array from index 0 in ForEachVar's
    // order.
    QZRValue text(Code_Variable_Find_Name(nullptr, -1, id));
    SET_RValue_Array(&result, &text, nullptr, index++);
  });
}

struct Entry {
  const char* name;
  TRoutine handler;
  int argc;
};

// The struct rows share the instance handlers; the set_pre, set_post and remove forms are
// registered only under struct names.
const Entry kVariableRows[] = {
    {"variable_global_exists", F_VariableGlobalExists, 1},
    {"variable_global_get", F_VariableGlobalGet, 1},
    {"variable_global_set", F_VariableGlobalSet, 2},
    {"variable_instance_exists", F_VariableInstanceExists, 2},
    {"variable_instance_get", F_VariableInstanceGet, 2},
    {"variable_instance_set", F_VariableInstanceSet, 3},
    {"variable_instance_get_names", F_VariableInstanceGetNames, 1},
    {"variable_instance_names_count", F_VariableInstanceNamesCount, 1},
    {"variable_struct_exists", F_VariableInstanceExists, 2},
    {"variable_struct_get", F_VariableInstanceGet, 2},
    {"variable_struct_set", F_VariableInstanceSet, 3},
    {"variable_struct_set_pre", F_VariableInstanceSetPre, 3},
    {"variable_struct_set_post", F_VariableInstanceSetPost, 3},
    {"variable_struct_get_names", F_VariableInstanceGetNames, 1},
    {"variable_struct_names_count", F_VariableInstanceNamesCount, 1},
    {"variable_struct_remove", F_VariableInstanceRemove, 2},
};

}  // namespace

void InitMiscVariableFunctions() {
  for (const Entry& e : kVariableRows) Function_Add(e.name, e.handler, e.argc, true);
}

void QZKQL_variable_struct_set(CInstance* self, CInstance* other, QZRValue& target, const QZRValue& name,
                               const QZRValue& value) {
  OwnedRValue copy;
  // Set takes a mutable RValue while value is const, so the value is copied into an owned local
  // first.
  COPY_RValue(&copy, &value);
  // A name that is not a string, or has no string, is used as "".
  const char* text = name.kind == VALUE_STRING && name.pRefString != nullptr ? name.pRefString->get() : "";
  Set(Target(&target, self, other), text, &copy);
}

void QZKQL_variable_struct_remove(CInstance* self, CInstance* other, const QZRValue& target, const QZRValue& name) {
  const char* text = name.kind == VALUE_STRING && name.pRefString != nullptr ? name.pRefString->get() : "";
  Remove(Target(&target, self, other), text);
}
