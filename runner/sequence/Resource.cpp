// Asset lookup by name; see Resource.h.
#include "sequence/Resource.h"

#include "run/Object.h"
#include "core/ScriptTable.h"

int ResourceGetTypeIndex(const char* name, eAssetType& type) {
  type = eAssetType_None;
  if (name == nullptr) return -1;
  int index = Object_Find(name);
  if (index >= 0) {
    type = eAssetType_Object;
    return index;
  }
  index = Script_Find(name);
  if (index >= 0) {
    type = eAssetType_Script;
    return index + 100000;
  }
  return -1;
}
