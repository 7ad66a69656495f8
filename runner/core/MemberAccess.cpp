// The out-of-line full paths of the inline member access; see MemberAccess.h.
#include "core/MemberAccess.h"

namespace qz_member {

bool GetDirect(QZObjectBase* obj, int id, RValue* out) {
  return Variable_GetValue_Direct(obj, id, ARRAY_INDEX_NO_INDEX, out, false, false);
}

bool SetDirect(QZObjectBase* obj, int id, RValue* value) {
  return Variable_SetValue_Direct(obj, id, ARRAY_INDEX_NO_INDEX, value);
}

bool GetFromValue(const QZRValue& target, int id, RValue* out) {
  return QZKQL_Variable_GetValue(target, id, ARRAY_INDEX_NO_INDEX, out, false, false);
}

bool SetInValue(const QZRValue& target, int id, RValue* value) {
  return QZKQL_Variable_SetValue(target, id, ARRAY_INDEX_NO_INDEX, value);
}

}  // namespace qz_member
