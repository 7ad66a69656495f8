// The layers' walk lists: what a draw or animation walk of a layer acts on, so that a layer of
// many instances that draw nothing costs those walks nothing per instance; see Layer.h.
#include "room/LayerManager.h"
#include "run/Instance.h"
#include "room/RoomWorld.h"
#include "sprite/Sprite.h"

namespace {

bool UpToDate(const CLayerWalkList& list, const CLayer* layer) {
  return list.m_built && list.m_listChanges == layer->m_elements.m_Changes &&
         list.m_generation == g_RoomDrawGeneration && list.m_sprites == Sprite_Number();
}

void Append(CLayerWalkList& list, CLayerElementBase* element) {
  if (list.m_count == list.m_capacity) {
    const int32_t capacity = list.m_capacity < 16 ? 16 : list.m_capacity * 2;
    auto* items = new CLayerElementBase*[static_cast<size_t>(capacity)];
    for (int32_t i = 0; i < list.m_count; ++i) items[i] = list.m_pItems[i];
    delete[] list.m_pItems;
    list.m_pItems = items;
    list.m_capacity = capacity;
  }
  list.m_pItems[list.m_count++] = element;
}

void Build(CLayerWalkList& list, const CLayer* layer) {
  list.m_count = 0;
  for (CLayerElementBase* element = layer->m_elements.m_pFirst; element != nullptr; element = element->m_pNext) {
    if (element->m_type != eLayerElementType_Instance) {
      Append(list, element);
      continue;
    }
    CInstance* instance = static_cast<CLayerInstanceElement*>(element)->m_pInstance;
    if (instance == nullptr) continue;
    // The room's own test of deactivation, which the animation walk has always used.
    const bool deactivated = instance->IsDeactivated();
    if (!deactivated && RoomWorld_LayerInstanceAction(instance) != eRoomEvent_Perform) continue;
    Append(list, element);
    if (deactivated) break;
  }
  list.m_built = true;
  list.m_listChanges = layer->m_elements.m_Changes;
  list.m_generation = g_RoomDrawGeneration;
  list.m_sprites = Sprite_Number();
  ++list.m_builds;
}

}  // namespace

const CLayerWalkList& CLayerManager::WalkList(CLayer* layer) {
  CLayerWalkList& list = layer->m_walkList;
  if (!UpToDate(list, layer)) Build(list, layer);
  return list;
}

bool CLayerManager::WalkListCurrent(const CLayer* layer, uint32_t builds) {
  return layer->m_walkList.m_builds == builds && UpToDate(layer->m_walkList, layer);
}
