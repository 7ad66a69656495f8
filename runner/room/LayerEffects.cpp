// Layer effects of rooms; see LayerEffects.h.
#include "room/LayerEffects.h"

#include <cstring>

#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "effects/EffectInfo.h"
#include "effects/EffectInstance.h"
#include "effects/EffectsManager.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "room/Room.h"

namespace {

// Only the first seven characters are compared, case-sensitively: "effect_blur" and "filter_x"
// match, while "Effect_blur" and a bare "effect" do not.
bool NamesAnEffect(const char* name) {
  return name != nullptr && (std::strncmp(name, "effect_", 7) == 0 || std::strncmp(name, "filter_", 7) == 0);
}

// Wraps the instance in an object-kind RValue, with the payload zeroed before the pointer is set.
// It then stores that value as the layer's effect and records the layer id in the room's effect
// layer list, which LayerEffects_Clear walks.
void Attach(CRoom* room, CLayer* layer, EffectInstance* effect) {
  RValue value;
  value.v64 = 0;
  value.pObj = effect;
  value.flags = 0;
  value.kind = VALUE_OBJECT;
  layer->SetEffect(&value);
  room->AddEffectLayerID(layer->m_id);
}

template <typename F>
void ForRooms(CRoom* room, bool allRooms, F&& f) {
  if (!allRooms) {
    if (room == nullptr) room = Run_Room;
    if (room != nullptr) f(room);
    return;
  }
  for (int i = 0; i < Room_Number(); ++i)
    if (CRoom* r = Room_Data(i)) f(r);
}

}  // namespace

void LayerEffects_SetupLayer(CRoom* room, CLayer* layer) {
  if (const CLayerEffectInfo* record = layer->m_pEffectInfo) {
    // The record's single-layer mode is passed at creation and again after the parameters are set.
    EffectInstance* effect = g_EffectsManager.CreateNewEffectInstance(record->m_pName, record->m_bAffectsSingleLayerOnly != 0);
    if (effect == nullptr) return;
    Attach(room, layer, effect);
    for (int i = 0; i < record->m_numParams; ++i) {
      const LayerEffectParam& p = record->m_pParams[i];
      effect->SetParam(p.m_pName, p.m_type, p.m_count, p.m_pData);
    }
    effect->SetAffectsSingleLayer(record->m_bAffectsSingleLayerOnly != 0);
    return;
  }
  // A layer without a record keeps any effect it already holds; only a layer whose effect slot is
  // undefined gets a name-derived instance.
  if (!NamesAnEffect(layer->m_pName) || RValue_Kind(&layer->m_effect) != VALUE_UNDEFINED) return;
  char* type = EffectInfo_Concat("_", layer->m_pName);
  EffectInstance* effect = g_EffectsManager.CreateNewEffectInstance(type, false);
  // The concatenated type name is freed here whether or not creation succeeded.
  MemoryManager::Free(type);
  if (effect == nullptr) return;
  Attach(room, layer, effect);
  effect->SetAffectsSingleLayer(false);
}

void LayerEffects_Setup(CRoom* room, bool allRooms) {
  ForRooms(room, allRooms, [](CRoom* r) {
    for (CLayer* layer = r->m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext) LayerEffects_SetupLayer(r, layer);
  });
}

void LayerEffects_Clear(CRoom* room, bool allRooms) {
  ForRooms(room, allRooms, [](CRoom* r) {
    RValue none;
    RValue_SetUndefined(&none);
    for (int i = 0; i < r->m_EffectLayerIDs.m_count; ++i)
      if (CLayer* layer = CLayerManager::GetLayerFromID(r, r->m_EffectLayerIDs.m_pItems[i])) layer->SetEffect(&none);
    r->ClearEffectLayerIDs();
  });
}
