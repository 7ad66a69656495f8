// Variable access by target: the global object, every active instance, an object's instances, an
// instance id; see core/VariableTarget.h. Also the value-target full paths of the inline member
// access (core/MemberAccess.h).
#include "core/VariableTarget.h"

#include <initializer_list>

#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/InstanceScope.h"
#include "core/MemberAccess.h"
#include "core/QZRValue.h"
#include "core/ArrayAccess.h"
#include "core/ValueConversion.h"
#include "core/VariableAccess.h"
#include "core/VariableNames.h"
#include "room/Room.h"
#include "run/Instance.h"
#include "run/Object.h"

// Set when a read finds no instance for its target. The reads clear it first, and
// ReportReadFailure picks its message from it.
bool g_fInstanceNotFound = false;

namespace {

// Targets from 0 up to this are object indices and larger ones are instance ids. The Scope_
// constants are compared before either range is tried.
constexpr int kMaxObjectIndex = 99999;

inline CInstance* AsInstance(QZObjectBase* o) { return static_cast<CInstance*>(o); }

// The read the compiled-code forms make on a candidate instance: own cell, prototype cell, or with
// prepare a new array cell.
// Neither an array nor an object: read and written as a plain copy, with no holder to record.
inline bool IsPlain(const RValue* v) {
  const uint32_t kind = RValue_Kind(v);
  return kind != VALUE_ARRAY && kind != VALUE_OBJECT;
}

// With prepare, a missing cell is made by Variable_MakeArrayCell instead of failing the read.
// g_pGetRValueContainer names the instance only for the span of GET_RValue.
bool ReadCandidate(CInstance* inst, int id, int arrayIndex, RValue* out, bool prepare, bool partOfSet) {
  RValue* cell = Variable_FindCell(inst, id);
  if (cell == nullptr && prepare) cell = Variable_MakeArrayCell(inst, id);
  if (cell == nullptr) return false;
  // A whole plain value is a copy (what the full read comes to for it).
  if (arrayIndex == ARRAY_INDEX_NO_INDEX && IsPlain(cell)) {
    COPY_RValue(out, cell);
    return true;
  }
  g_pGetRValueContainer = inst;
  bool result = GET_RValue(out, cell, inst, arrayIndex, prepare, partOfSet);
  g_pGetRValueContainer = nullptr;
  return result;
}

// Walks the nodes in order and returns the first active instance, or null when none is active.
CInstance* FirstActive(const SInstanceList& list) {
  for (SInstanceListNode* n = list.m_pFirst; n != nullptr; n = n->m_pNext)
    if (n->m_pInstance->IsActive()) return n->m_pInstance;
  return nullptr;
}

// Whether the instance's object or one of its ancestors has the index.
bool BelongsTo(const CInstance* inst, int object) {
  if (inst->i_objindex == object) return true;
  const CObjectKQ* o = Object_Data(inst->i_objindex);
  return o != nullptr && o->IsDecendentOf(object);
}

// With byAncestry, instances of child objects match too. For example, when object 3 has parent 1,
// a search for 1 finds an instance of 3 only by ancestry.
CInstance* FirstActiveIn(const SInstanceArray& array, int object, bool byAncestry) {
  for (int i = 0; i < array.m_count; ++i) {
    CInstance* inst = array.m_pItems[i];
    if (!inst->IsActive()) continue;
    if (byAncestry ? BelongsTo(inst, object) : inst->i_objindex == object) return inst;
  }
  return nullptr;
}

// The own cell of an instance, created, written with the instance as holder.
void WriteOwnCell(CInstance* inst, int id, int arrayIndex, RValue* value) {
  // A plain value over a plain value is a copy (what the full write comes to for them).
  if (arrayIndex == ARRAY_INDEX_NO_INDEX && IsPlain(value)) {
    // When the instance already has a plain own cell, the value is copied straight in. Copying a
    // cell onto itself is skipped.
    RValue* own = inst->OwnCell(id);
    if (own != nullptr && IsPlain(own)) {
      if (own != value) COPY_RValue(own, value);
      return;
    }
  }
  // Array and object values take the full path. The instance stays the collector's holder while
  // SET_RValue stores into its own cell.
  GCContextScope holder(inst);
  SET_RValue(inst->InternalGetQZVar(id), value, inst, arrayIndex);
}

// The failure report of the compiled-code reads, in the order of precedence.
void ReportReadFailure(int target, int id, int arrayIndex) {
  // Index-out-of-range wins over a missing instance, which wins over the generic message. Both
  // flags are left by the read that failed.
  if (g_fIndexOutOfRange) {
    QZError("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", g_nIndexOutOfRange1, g_nMaxIndexRange1, target,
            id, id, arrayIndex);
  } else if (g_fInstanceNotFound) {
    QZError("Unable to find any instance for object index '%d' name '%s'", target, Object_Name(target));
  } else {
    QZError("Variable Get %d (%d, %d)", target, id, arrayIndex);
  }
}

void ReportMissingObject(int object) {
  CObjectKQ* o = Object_Data(object);
  QZError("Unable to find any instance for object index '%d' name '%s'", object,
          o != nullptr && o->m_pName != nullptr ? o->m_pName : "(null)");
}

}  // namespace

// ---- Compiled-code reads -------------------------------------------------------------------------

bool QZKQL_Variable_GetValue_OBJTYPE(int object, int id, int arrayIndex, RValue* out, bool prepare, bool partOfSet) {
  // The object's recursive list is searched first, then pending changes, then pending activations
  // and deactivations. Only the pending arrays are matched by exact object index, and the first
  // active instance found is read.
  CObjectKQ* o = Object_Data(object);
  CInstance* candidate = o != nullptr ? FirstActive(o->m_InstancesRecursive) : nullptr;
  if (candidate == nullptr) candidate = FirstActiveIn(g_InstanceChangeArray, object, false);
  if (candidate == nullptr) candidate = FirstActiveIn(g_InstanceActivateDeactive, object, false);
  if (candidate == nullptr) return false;
  return ReadCandidate(candidate, id, arrayIndex, out, prepare, partOfSet);
}

bool QZKQL_Variable_GetValue_INSTANCE_ID(int instanceId, int id, int arrayIndex, RValue* out, bool prepare,
                                         bool partOfSet) {
  CInstance* inst = CInstance::ms_ID2Instance.Find(instanceId);
  // A marked instance counts as not found.
  if (inst == nullptr || inst->IsMarked()) return false;
  return ReadCandidate(inst, id, arrayIndex, out, prepare, partOfSet);
}

bool QZKQL_Variable_GetValue(int target, int id, int arrayIndex, RValue* out, bool prepare, bool partOfSet) {
  // Both failure flags are cleared up front, so a report reflects only this read.
  g_fIndexOutOfRange = false;
  g_fInstanceNotFound = false;
  bool found = false;
  // The global object is read directly, and a failure here is not reported.
  if (target == Scope_Global) return Variable_GetValue_Direct(g_pGlobal, id, arrayIndex, out, prepare, partOfSet);
  // Scope_Noone always reads as undefined and succeeds.
  if (target == Scope_Noone) {
    RValue_SetUndefined(out);
    return true;
  }
  if (target == Scope_All) {
    if (Run_Room == nullptr) return false;
    // Every instance that has the variable is read, so out ends with the last one's value.
    for (CInstance* inst = Run_Room->m_Active.m_pFirst; inst != nullptr; inst = inst->i_pNext) {
      if (!inst->IsActive()) continue;
      RValue* cell = Variable_FindCell(inst, id);
      if (cell == nullptr) continue;
      // The previous instance's value is freed before the next read overwrites out.
      FREE_RValue(out);
      g_pGetRValueContainer = inst;
      GET_RValue(out, cell, inst, arrayIndex, prepare, partOfSet);
      g_pGetRValueContainer = nullptr;
      found = true;
    }
  } else if (target >= 0 && target <= kMaxObjectIndex) {
    found = QZKQL_Variable_GetValue_OBJTYPE(target, id, arrayIndex, out, prepare, partOfSet);
  } else if (target > kMaxObjectIndex) {
    found = QZKQL_Variable_GetValue_INSTANCE_ID(target, id, arrayIndex, out, prepare, partOfSet);
  }
  // A negative target that matches no scope constant falls through with found false and gets the
  // generic report.
  if (!found) ReportReadFailure(target, id, arrayIndex);
  return found;
}

bool QZKQL_Variable_GetValue(const QZRValue& target, int id, int arrayIndex, RValue* out, bool prepare,
                             bool partOfSet) {
  if (RValue_Kind(&target) == VALUE_OBJECT && target.pObj != nullptr) {
    QZObjectBase* obj = target.pObj;
    g_fIndexOutOfRange = false;
    if (Variable_GetValue_Direct(obj, id, arrayIndex, out, prepare, partOfSet)) return true;
    // For an instance, the report shows its object index; any other object shows -1.
    int shown = obj->m_kind == OBJECT_KIND_INSTANCE ? AsInstance(obj)->i_objindex : -1;
    if (g_fIndexOutOfRange)
      ReportReadFailure(shown, id, arrayIndex);
    else
      QZError("Unable to get variable %s from object %p\n", Code_Variable_Find_Name(nullptr, shown, id),
              static_cast<void*>(obj));
    return false;
  }
  // A target that is not an object is converted to an int and resolved like a compiled-code
  // target.
  return QZKQL_Variable_GetValue(INT32_RValue(&target), id, arrayIndex, out, prepare, partOfSet);
}

// ---- Compiled-code writes ------------------------------------------------------------------------

bool QZKQL_Variable_SetValue(int target, int id, int arrayIndex, RValue* value) {
  // These writes never report. A missing room, object or instance still returns true; only a
  // negative target that is not Scope_All returns false.
  if (target == Scope_All) {
    if (Run_Room == nullptr) return true;
    for (CInstance* inst = Run_Room->m_Active.m_pFirst; inst != nullptr; inst = inst->i_pNext)
      if (inst->IsActive()) WriteOwnCell(inst, id, arrayIndex, value);
    return true;
  }
  if (target < 0) return false;
  if (target <= kMaxObjectIndex) {
    if (CObjectKQ* o = Object_Data(target)) {
      // Active instances in the recursive list are written, then active instances of exactly this
      // object waiting in g_InstanceChangeArray. g_InstanceActivateDeactive is not visited here.
      for (SInstanceListNode* n = o->m_InstancesRecursive.m_pFirst; n != nullptr; n = n->m_pNext)
        if (n->m_pInstance->IsActive()) WriteOwnCell(n->m_pInstance, id, arrayIndex, value);
    }
    for (int i = 0; i < g_InstanceChangeArray.m_count; ++i) {
      CInstance* inst = g_InstanceChangeArray.m_pItems[i];
      if (inst->IsActive() && inst->i_objindex == target) WriteOwnCell(inst, id, arrayIndex, value);
    }
    return true;
  }
  CInstance* inst = CInstance::ms_ID2Instance.Find(target);
  if (inst != nullptr && !inst->IsMarked()) WriteOwnCell(inst, id, arrayIndex, value);
  return true;
}

bool QZKQL_Variable_SetValue(const QZRValue& target, int id, int arrayIndex, RValue* value) {
  if (RValue_Kind(&target) == VALUE_OBJECT && target.pObj != nullptr)
    return Variable_SetValue_Direct(target.pObj, id, arrayIndex, value);
  return QZKQL_Variable_SetValue(INT32_RValue(&target), id, arrayIndex, value);
}

// A whole-value member read with no preparation; failures are reported by QZKQL_Variable_GetValue.
bool qz_member::GetFromValue(const QZRValue& target, int id, RValue* out) {
  return QZKQL_Variable_GetValue(target, id, ARRAY_INDEX_NO_INDEX, out, false, false);
}

bool qz_member::SetInValue(const QZRValue& target, int id, RValue* value) {
  return QZKQL_Variable_SetValue(target, id, ARRAY_INDEX_NO_INDEX, value);
}

// ---- Error-checking reads and the interpreter's reads ----------------------------------------------

bool Variable_GetValue_OBJTYPE(int object, int id, int arrayIndex, RValue* out, bool prepare, bool partOfSet) {
  CObjectKQ* o = Object_Data(object);
  CInstance* inst = o != nullptr ? FirstActive(o->m_InstancesRecursive) : nullptr;
  // Unlike the compiled-code form, the pending arrays are matched by ancestry. A miss sets
  // g_fInstanceNotFound for the caller's report.
  if (inst == nullptr) inst = FirstActiveIn(g_InstanceChangeArray, object, true);
  if (inst == nullptr) inst = FirstActiveIn(g_InstanceActivateDeactive, object, true);
  if (inst == nullptr) {
    g_fInstanceNotFound = true;
    return false;
  }
  return Variable_GetValue_Direct(inst, id, arrayIndex, out, prepare, partOfSet);
}

bool Variable_GetValue(int target, int id, int arrayIndex, RValue* out, bool prepare, bool partOfSet) {
  g_fInstanceNotFound = false;
  CInstance* inst = nullptr;
  if (target == Scope_All) {
    // Scope_All resolves to the room's first active instance. With no room, or no active instance,
    // inst stays null and the flag is set below.
    if (Run_Room != nullptr)
      for (inst = Run_Room->m_Active.m_pFirst; inst != nullptr && !inst->IsActive(); inst = inst->i_pNext) {}
  } else if (target >= 0 && target <= kMaxObjectIndex) {
    return Variable_GetValue_OBJTYPE(target, id, arrayIndex, out, prepare, partOfSet);
  } else if (target > kMaxObjectIndex) {
    inst = CInstance::ms_ID2Instance.Find(target);
    if (inst != nullptr && inst->IsMarked()) inst = nullptr;
  }
  if (inst == nullptr) {
    g_fInstanceNotFound = true;
    return false;
  }
  return Variable_GetValue_Direct(inst, id, arrayIndex, out, prepare, partOfSet);
}

void QZKQL_ErrCheck_Variable_GetValue(int target, int id, int arrayIndex, RValue* out) {
  g_fIndexOutOfRange = false;
  // Variable_GetValue only sets the flags; this path turns them into a report.
  if (!Variable_GetValue(target, id, arrayIndex, out, false, false)) ReportReadFailure(target, id, arrayIndex);
}

void QZKQL_ErrCheck_Variable_GetValue(const QZRValue& target, int id, int arrayIndex, RValue* out) {
  // An object target is read directly with no report. Kinds that are neither numeric nor object
  // leave out untouched.
  switch (RValue_Kind(&target)) {
    case VALUE_OBJECT:
      if (target.pObj != nullptr) Variable_GetValue_Direct(target.pObj, id, arrayIndex, out, false, false);
      return;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: QZKQL_ErrCheck_Variable_GetValue(INT32_RValue(&target), id, arrayIndex, out); return;
    default: return;
  }
}

// ---- Writes with reports -------------------------------------------------------------------------

bool Variable_SetValue(int target, int id, int arrayIndex, RValue* value) {
  if (target == Scope_All) {
    if (Run_Room == nullptr) return false;
    // result is that of the last instance written, so an earlier failure is hidden by a later
    // success.
    bool result = false;
    bool any = false;
    for (CInstance* inst = Run_Room->m_Active.m_pFirst; inst != nullptr; inst = inst->i_pNext) {
      if (!inst->IsActive()) continue;
      any = true;
      result = Variable_SetValue_Direct(inst, id, arrayIndex, value);
    }
    // This message prints the Scope_All constant as the object index.
    if (!any) QZError("Unable to find any instance for object index '%d'", target);
    return result;
  }
  if (target < 0) return false;
  if (target <= kMaxObjectIndex) {
    bool result = false;
    bool any = false;
    if (CObjectKQ* o = Object_Data(target)) {
      for (SInstanceListNode* n = o->m_InstancesRecursive.m_pFirst; n != nullptr; n = n->m_pNext) {
        if (!n->m_pInstance->IsActive()) continue;
        any = true;
        result = Variable_SetValue_Direct(n->m_pInstance, id, arrayIndex, value);
      }
    }
    // Both pending arrays are scanned with ancestry matching, unlike the compiled-code write,
    // which uses exact matching on the change array only.
    for (const SInstanceArray* array : {&g_InstanceChangeArray, &g_InstanceActivateDeactive}) {
      for (int i = 0; i < array->m_count; ++i) {
        CInstance* inst = array->m_pItems[i];
        if (!BelongsTo(inst, target)) continue;
        any = true;  // pending changes count whether or not the instance is active
        if (inst->IsActive()) result = Variable_SetValue_Direct(inst, id, arrayIndex, value);
      }
    }
    // With no instance anywhere, the object's name is reported and result stays false.
    if (!any) ReportMissingObject(target);
    return result;
  }
  CInstance* inst = CInstance::ms_ID2Instance.Find(target);
  // An unknown id is reported, while a marked instance fails without a report.
  if (inst == nullptr) {
    QZError("Unable to find any instance for object index '%d'", target);
    return false;
  }
  if (inst->IsMarked()) return false;
  return Variable_SetValue_Direct(inst, id, arrayIndex, value);
}

bool Variable_SetValue(const QZRValue& target, int id, int arrayIndex, RValue* value) {
  switch (RValue_Kind(&target)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: return Variable_SetValue(INT32_RValue(&target), id, arrayIndex, value);
    case VALUE_OBJECT:
      // A null object target fails without a report.
      return target.pObj != nullptr && Variable_SetValue_Direct(target.pObj, id, arrayIndex, value);
    default: return false;
  }
}

// ---- Target resolution ---------------------------------------------------------------------------

QZObjectBase* QZKQL_FindInstance(int target) {
  // Only targets up to the object limit are looked up as objects. When the object has an active
  // instance, a match from g_InstanceActivateDeactive is preferred, then one from
  // g_InstanceChangeArray, then the first in its list.
  CObjectKQ* o = target <= kMaxObjectIndex ? Object_Data(target) : nullptr;
  if (o != nullptr) {
    CInstance* first = FirstActive(o->m_InstancesRecursive);
    if (first != nullptr) {
      CInstance* inst = FirstActiveIn(g_InstanceActivateDeactive, target, true);
      if (inst == nullptr) inst = FirstActiveIn(g_InstanceChangeArray, target, true);
      return inst != nullptr ? inst : first;
    }
  }
  // Otherwise a non-negative target is tried as an instance id. The found instance is returned
  // without the IsMarked check the reads make.
  if (target >= 0) {
    if (CInstance* inst = CInstance::ms_ID2Instance.Find(target)) return inst;
  }
  // Any target left unresolved goes through the object-name message and yields null.
  ReportMissingObject(target);
  return nullptr;
}
