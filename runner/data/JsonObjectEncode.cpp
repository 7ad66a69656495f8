// EncodeObject: the JSON form of a script struct; see JsonObjectEncode.h.
#include "data/JsonObjectEncode.h"

#include "core/ScriptObject.h"
#include "core/VariableNames.h"
#include "data/Json.h"
#include "data/JsonConvert.h"

json_object* EncodeObject(QZObjectBase* obj) {
  json_object* node = json_object_new_object();
  if (obj == nullptr || obj->m_pVars == nullptr) return node;
  CVarMap* map = obj->m_pVars;
  for (int i = 0; i < map->m_numBuckets; ++i) {
    const CVarMap::Element& e = map->m_pBuckets[i];
    if (e.hash == 0 || e.v == nullptr) continue;
    RValue* v = e.v;
    uint32_t kind = RValue_Kind(v);
    if (kind == VALUE_UNSET) continue;
    if (kind == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_SCRIPTREF) continue;
    json_object_object_add(node, Code_Variable_Find_Name(nullptr, -1, e.k), EncodeValue(v));
  }
  return node;
}
