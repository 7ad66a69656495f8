// The out-of-line full paths of the inline member access; see MemberAccess.h. The value-target
// paths (GetFromValue, SetInValue) read and write by target, so they are defined with the
// by-target entries in run (run/VariableTarget.cpp); nothing in core calls them.
#include "core/MemberAccess.h"

namespace qz_member {

bool GetDirect(QZObjectBase* obj, int id, RValue* out) {
  return Variable_GetValue_Direct(obj, id, ARRAY_INDEX_NO_INDEX, out, false, false);
}

bool SetDirect(QZObjectBase* obj, int id, RValue* value) {
  return Variable_SetValue_Direct(obj, id, ARRAY_INDEX_NO_INDEX, value);
}

}  // namespace qz_member
