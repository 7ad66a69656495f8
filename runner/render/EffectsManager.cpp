// Effect value recognition; see EffectsManager.h.
#include "render/EffectsManager.h"

#include "core/RValue.h"
#include "core/ScriptObject.h"

EffectsManager g_EffectsManager;

bool EffectsManager::IsRValueAnEffect(const RValue* value) const {
  return value != nullptr && RValue_Kind(value) == VALUE_OBJECT && value->pObj != nullptr &&
         value->pObj->m_kind == OBJECT_KIND_EFFECTINSTANCE;
}
