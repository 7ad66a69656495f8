// Variable access on one object; see VariableAccess.h.
#include "core/VariableAccess.h"

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/ValueConversion.h"
#include "core/VariableBuiltIn.h"
#include "core/VariableNames.h"

namespace {

// Instances are script objects at offset 0: the built-in rows take them as CInstance.
inline CInstance* AsInstance(QZObjectBase* o) { return reinterpret_cast<CInstance*>(o); }

// Whether an id names an instance built-in for a read of obj.
inline bool IsBuiltInRead(const QZObjectBase* obj, int id) {
  return static_cast<uint32_t>(id) <= 9999 && obj->m_kind == OBJECT_KIND_INSTANCE && id < g_nStartGlobalVariables;
}

// ... and for a write: the lower bound is 0 on an instance and the first global row elsewhere, so
// no id qualifies on a non-instance.
inline bool IsBuiltInWrite(const QZObjectBase* obj, int id) {
  int lower = obj->m_kind == OBJECT_KIND_INSTANCE ? 0 : g_nStartGlobalVariables;
  return static_cast<uint32_t>(id) <= 9999 && id < g_nStartGlobalVariables && id >= lower;
}

}  // namespace

// A missing variable read with prepare becomes an empty array on the object.
RValue* Variable_MakeArrayCell(QZObjectBase* obj, int id) {
  RValue* cell = obj->InternalGetQZVar(id);
  RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
  cell->pRefArray = array;
  cell->flags = 0;
  cell->kind = VALUE_ARRAY;
  DeterminePotentialRoot(obj, reinterpret_cast<QZObjectBase*>(array));
  return cell;
}

// Own cell, else the prototype's cell; never creates.
RValue* Variable_FindCell(QZObjectBase* obj, int id) {
  RValue* cell = obj->InternalReadQZVar(id);
  if (cell == nullptr && obj->m_pPrototype != nullptr) cell = obj->m_pPrototype->InternalReadQZVar(id);
  return cell;
}


// ---- One object ----------------------------------------------------------------------------------

bool Variable_GetValue_Direct(QZObjectBase* obj, int id, int arrayIndex, RValue* out, bool prepare, bool partOfSet) {
  RValue_SetUnset(out);
  if (IsBuiltInRead(obj, id)) return builtin_variables[id].f_get(AsInstance(obj), arrayIndex, out);
  RValue* cell = obj->InternalReadQZVar(id);
  if (cell == nullptr && obj->m_pPrototype != nullptr) cell = obj->m_pPrototype->InternalReadQZVar(id);
  if (cell == nullptr && prepare) cell = Variable_MakeArrayCell(obj, id);
  bool result = false;
  if (cell != nullptr) {
    g_pGetRValueContainer = obj;
    result = GET_RValue(out, cell, obj, arrayIndex, prepare, partOfSet);
  }
  g_pGetRValueContainer = nullptr;
  return result;
}

bool Variable_SetValue_Direct(QZObjectBase* obj, int id, int arrayIndex, RValue* value) {
  if (IsBuiltInWrite(obj, id)) {
    const SBuiltinVariable& row = builtin_variables[id];
    if (!row.f_canSet) {
      QZError("unable to set built in variable %s\n", row.f_name);
      return false;
    }
    return row.f_set(AsInstance(obj), arrayIndex, value);
  }
  GCContextScope holder(obj);
  RValue* cell = obj->InternalReadQZVar(id);
  if (cell == nullptr) {
    RValue* inherited = obj->m_pPrototype != nullptr ? obj->m_pPrototype->InternalReadQZVar(id) : nullptr;
    bool property = inherited != nullptr && RValue_Kind(inherited) == VALUE_OBJECT && inherited->pObj != nullptr &&
                    inherited->pObj->m_kind == OBJECT_KIND_PROPERTY;
    cell = property ? inherited : obj->InternalGetQZVar(id);
  }
  SET_RValue(cell, value, obj, arrayIndex);
  return true;
}
