// EncodeObject: the JSON form of a script struct; see JsonObjectEncode.h.
#include "data/JsonObjectEncode.h"

#include "core/ScriptObject.h"
#include "core/VariableNames.h"
#include "data/Json.h"
#include "data/JsonConvert.h"

json_object* EncodeObject(QZObjectBase* obj) {
  json_object* node = json_object_new_object();
  // A null struct still gives an empty JSON object, so callers always receive an object node.
  if (obj == nullptr) return node;
  obj->ForEachVar([node](int id, RValue* v) {
    uint32_t kind = RValue_Kind(v);
    if (kind == VALUE_UNSET) return;
    // Object values whose referenced object has kind OBJECT_KIND_SCRIPTREF are left out, like
    // unset variables.
    if (kind == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_SCRIPTREF) return;
    // The member name comes from the variable id's entry in the name table.
    json_object_object_add(node, Code_Variable_Find_Name(nullptr, -1, id), EncodeValue(v));
  });
  return node;
}
