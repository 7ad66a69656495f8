// The interpreter's scope chain; see VariableScope.h.
#include "run/VariableScope.h"

#include "core/ArrayAccess.h"
#include "core/GarbageCollector.h"
#include "core/ScriptCall.h"
#include "core/ScriptObject.h"
#include "core/ValueConversion.h"

// Innermost scope object. While it is null every read leaves out unset, every store does nothing
// and every delete returns true.
QZObjectBase* g_pScopeHead = nullptr;

namespace {

// A slot count of 0 marks a scope object without variables, and every walk below skips it.
bool HoldsVariables(const QZObjectBase* scope) { return scope->m_numSlots != 0; }

bool IsAccessor(const RValue* v) {
  return RValue_Kind(v) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_ACCESSOR;
}

// The first scope object whose cell for id is set, and that cell; null when none holds it.
QZObjectBase* FindHolder(int id, RValue*& cell) {
  for (QZObjectBase* scope = g_pScopeHead; scope != nullptr; scope = scope->m_pPrototype) {
    if (!HoldsVariables(scope)) continue;
    RValue* c = scope->InternalReadQZVar(id);
    if (c != nullptr && RValue_Kind(c) != VALUE_UNSET) {
      cell = c;
      return scope;
    }
  }
  cell = nullptr;
  return nullptr;
}

}  // namespace

// The two trailing flags are ignored. When a cell reads as unset the walk moves on, so on a miss
// the result is whatever the last read returned.
bool Variable_Scope_GetVar(int id, int arrayIndex, RValue* out, bool, bool) {
  out->v64 = 0;
  out->flags = 0;
  out->kind = VALUE_UNSET;
  bool result = false;
  for (QZObjectBase* scope = g_pScopeHead; scope != nullptr; scope = scope->m_pPrototype) {
    if (!HoldsVariables(scope)) continue;
    RValue* cell = scope->InternalGetQZVar(id);
    result = GET_RValue(out, cell, scope, arrayIndex, false, false);
    if (RValue_Kind(out) == VALUE_UNSET) continue;
    if (IsAccessor(out)) {
      // The accessor is copied aside and out is cleared before the call, because the getter writes
      // its result into out. The copy is freed afterwards.
      RValue accessor = *out;
      RValue_SetUndefined(out);
      Call_Accessor_Get(scope, out, &accessor);
      FREE_RValue(&accessor);
    }
    return true;
  }
  return result;
}

void Variable_Scope_SetVar(int id, int arrayIndex, RValue* value) {
  RValue* cell = nullptr;
  QZObjectBase* scope = FindHolder(id, cell);
  if (scope == nullptr) {
    scope = g_pScopeHead;
    if (scope == nullptr || !HoldsVariables(scope)) return;
    cell = scope->InternalGetQZVar(id);
  }
  if (IsAccessor(cell)) {
    Call_Accessor_Set(scope, value, cell);
    return;
  }
  // A new cell gets flags 7, which include the configurable bit DeleteVar checks. An existing
  // cell's flags are put back after the store, so a write never changes them.
  uint32_t flags = RValue_Kind(cell) == VALUE_UNSET ? 7u : cell->flags;
  GCContextScope context(scope);
  SET_RValue(cell, value, scope, arrayIndex);
  cell->flags = flags;
}

bool Variable_Scope_DeleteVar(int id, int) {
  RValue* cell = nullptr;
  QZObjectBase* scope = FindHolder(id, cell);
  if (scope == nullptr) return true;
  // Without the configurable bit the cell is kept and the delete reports false.
  if ((cell->flags & RVALUE_FLAG_CONFIGURABLE) == 0) return false;
  RValue unset;
  unset.v64 = 0;
  unset.flags = 0;
  unset.kind = VALUE_UNSET;
  GCContextScope context(scope);
  SET_RValue(cell, &unset, scope, ARRAY_INDEX_NO_INDEX);
  return true;
}
