// Member access for compiled code: the read and the write of one named variable of a struct or
// other script object, with no array index, giving exactly what Variable_GetValue_Direct and
// Variable_SetValue_Direct give (and, for the value-target forms, what QZKQL_Variable_GetValue and
// QZKQL_Variable_SetValue give, reports included).
//
// The common case is done here, inline: the object's own cell for the id exists and holds a plain
// value (neither an array nor an object, so no property, no copy-on-write and no write barrier is
// involved), and, on a write, the value written is plain too. The own cell is found through the
// object's variable storage without a call (ScriptObject.h: OwnCell). Every other case, built-in
// ids of instances included, takes the full path. Main thread only.
#pragma once

#include <cstdint>

#include "core/ArrayAccess.h"
#include "core/QZRValue.h"
#include "core/RValue.h"
#include "core/ScriptObject.h"
#include "core/VariableAccess.h"
#include "core/VariableTarget.h"

namespace qz_member {

// Neither an array nor an object: copied as a plain value (strings are counted, not barriered).
inline bool IsPlain(const RValue* v) {
  const uint32_t kind = RValue_Kind(v);
  return kind != VALUE_ARRAY && kind != VALUE_OBJECT;
}

// The own cell the inline path may use: none for ids that may name an instance built-in.
inline RValue* InlineCell(QZObjectBase* obj, int id) {
  if (obj->m_kind == OBJECT_KIND_INSTANCE && static_cast<uint32_t>(id) <= 9999) return nullptr;
  return obj->OwnCell(id);
}

inline QZObjectBase* TargetObject(const QZRValue& target) {
  return RValue_Kind(&target) == VALUE_OBJECT ? target.pObj : nullptr;
}

// The full paths, called out of line: inlined (the whole program is optimised at link time) they
// would take registers the inline path needs in the caller's loop.
[[gnu::noinline]] bool GetDirect(QZObjectBase* obj, int id, RValue* out);
[[gnu::noinline]] bool SetDirect(QZObjectBase* obj, int id, RValue* value);
[[gnu::noinline]] bool GetFromValue(const QZRValue& target, int id, RValue* out);
[[gnu::noinline]] bool SetInValue(const QZRValue& target, int id, RValue* value);

}  // namespace qz_member

// Read of obj's variable id into out (written without releasing what it held, as the full read).
inline bool QZKQL_Member_Get(QZObjectBase* obj, int id, RValue* out) {
  RValue* cell = qz_member::InlineCell(obj, id);
  if (cell != nullptr && qz_member::IsPlain(cell)) {
    COPY_RValue_NoRelease(out, cell);
    return true;
  }
  return qz_member::GetDirect(obj, id, out);
}

// Write of value into obj's variable id.
inline bool QZKQL_Member_Set(QZObjectBase* obj, int id, RValue* value) {
  RValue* cell = qz_member::InlineCell(obj, id);
  if (cell != nullptr && qz_member::IsPlain(cell) && qz_member::IsPlain(value)) {
    COPY_RValue(cell, value);
    return true;
  }
  return qz_member::SetDirect(obj, id, value);
}

// The same with the object in a value: a value that holds no object goes the full way, which reads
// or writes by target number and reports a failed read.
inline bool QZKQL_Member_Get(const QZRValue& target, int id, RValue* out) {
  if (QZObjectBase* obj = qz_member::TargetObject(target)) {
    RValue* cell = qz_member::InlineCell(obj, id);
    if (cell != nullptr && qz_member::IsPlain(cell)) {
      COPY_RValue_NoRelease(out, cell);
      return true;
    }
  }
  return qz_member::GetFromValue(target, id, out);
}

inline bool QZKQL_Member_Set(const QZRValue& target, int id, RValue* value) {
  if (QZObjectBase* obj = qz_member::TargetObject(target)) return QZKQL_Member_Set(obj, id, value);
  return qz_member::SetInValue(target, id, value);
}
