// Instances on layers: placing an instance by its layer id or on the dynamic layer of its depth,
// taking it off, following depth changes and keeping its element in the active or deactivated run
// of its layer's list; see LayerManager.h.
//
// In layer mode every live instance of the running room sits on exactly one layer, held by an
// instance element; the instance carries the layer's id (i_layer) and the on-layer flag.
#include <cmath>

#include "core/Console.h"
#include "core/RuntimeMode.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/RoomWorld.h"
#include "run/Instance.h"

namespace {

CLayerInstanceElement* ElementOf(CRoom* room, int instanceId) {
  CLayerInstanceElement** found = room->m_InstanceElementLookup.Find(instanceId);
  return found != nullptr ? *found : nullptr;
}

// Deletes an instance element from the room's indexes, unlinks it and returns it to its pool.
void DiscardInstanceElement(CRoom* room, CLayer* layer, CLayerInstanceElement* element) {
  room->m_ElementLookup.Remove(element->m_id);
  room->m_InstanceElementLookup.Remove(element->m_instanceID);
  if (room->m_pLastElementLookedUp == element) room->m_pLastElementLookedUp = nullptr;
  layer->m_elements.Remove(element);
  CLayerManager::FreeElement(element);
}

}  // namespace

void CLayerManager::AddInstance(CRoom* room, CInstance* instance) {
  if (room == nullptr || instance == nullptr || !g_isVesk) return;
  if (instance->IsOnLayer()) return;
  if (instance->i_layer != -1) {
    if (CLayer* layer = GetLayerFromID(room, instance->i_layer)) {
      AddInstanceToLayer(room, layer, instance);
      return;
    }
  }
  int depth = static_cast<int>(instance->i_depth);
  CLayer* layer = GetLayerWithDepth(room, depth, true);
  if (layer == nullptr) layer = AddDynamicLayer(room, depth);
  AddInstanceToLayer(room, layer, instance);
}

void CLayerManager::AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance) {
  if (room == nullptr || layer == nullptr || instance == nullptr) return;
  if (instance->IsOnLayer()) return;
  const int id = instance->i_id;
  CLayerInstanceElement* element = ElementOf(room, id);
  bool reused = element != nullptr;
  if (reused && element->m_pInstance != nullptr) {
    dbg_csol->Output("Attempting to add instance %d multiple times to a layer\n", id);
    return;
  }
  if (!reused) {
    element = GetNewInstanceElement();
    element->m_id = NewElementID();
    element->m_instanceID = id;
  }
  element->m_pInstance = instance;
  RoomWorld_DrawablesChanged();
  instance->SetLayer(layer->m_id, true);
  instance->i_depth = static_cast<float>(layer->m_depth);
  element->m_runtimeDataBuilt = 1;
  // The room may not have moved a deactivated instance to its deactivated list yet.
  if (!reused) AddElementToLayer(room, layer, element, (instance->i_flags & INSTANCE_FLAG_IN_DEACTIVE_LIST) != 0);
  else if (instance->IsDeactivated()) UpdateInstanceActivation(room, instance);
}

void CLayerManager::RemoveInstance(CRoom* room, CInstance* instance) {
  if (instance == nullptr) return;
  if (!instance->IsOnLayer()) return;
  CLayer* layer = GetLayerFromID(room, instance->i_layer);
  if (layer == nullptr) {
    instance->SetLayer(-1, false);
    return;
  }
  RemoveInstanceFromLayer(room, layer, instance);
}

void CLayerManager::RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance) {
  if (room == nullptr || layer == nullptr || instance == nullptr) return;
  if (!instance->IsOnLayer()) return;
  CLayerInstanceElement* element = ElementOf(room, instance->i_id);
  if (element == nullptr || element->m_pLayer == nullptr) return;
  if (element->m_pLayer != layer) {
    dbg_csol->Output("Layer system integrity compromised, instance %d not on layer %d\n", instance->i_id, layer->m_id);
    return;
  }
  DiscardInstanceElement(room, layer, element);
  instance->SetLayer(-1, false);
  if (layer->m_dynamic && layer->m_elements.m_Count == 0) RemoveLayer(room, layer->m_id, false);
}

void CLayerManager::RemoveStorageInstanceFromLayer(CRoom* room, CLayer* layer, int instanceId) {
  if (room == nullptr || layer == nullptr || instanceId == -1) return;
  CLayerInstanceElement* element = ElementOf(room, instanceId);
  if (element == nullptr || element->m_pLayer == nullptr) return;
  if (element->m_pLayer != layer) {
    dbg_csol->Output("Layer system integrity compromised, instance %d not on layer %d\n", instanceId, layer->m_id);
    return;
  }
  DiscardInstanceElement(room, layer, element);
  if (layer->m_dynamic && layer->m_elements.m_Count == 0) RemoveLayer(room, layer->m_id, false);
}

void CLayerManager::ChangeInstanceDepth(CRoom* room, CInstance* instance) {
  if (room == nullptr || instance == nullptr) return;
  if (!instance->IsOnLayer()) return;
  CLayer* layer = GetLayerFromID(room, instance->i_layer);
  if (layer == nullptr) return;
  int depth = static_cast<int>(instance->i_depth);
  if (layer->m_depth == depth) return;
  if (std::fabs(static_cast<double>(instance->i_depth) - layer->m_depth) < 20.0 && layer->m_dynamic &&
      layer->m_elements.m_Count == 1) {
    // A lone instance carries its dynamic layer along (merging into one of the new depth).
    if (layer->m_elements.m_pFirst == ElementOf(room, instance->i_id)) ChangeLayerDepth(room, layer, depth, true);
    return;
  }
  RemoveInstanceFromLayer(room, layer, instance);
  // The layer id is forgotten (the flag stays as the removal left it), so that AddInstance places
  // the instance by its depth.
  instance->SetLayer(-1, instance->IsOnLayer());
  AddInstance(room, instance);
}

void CLayerManager::UpdateInstanceActivation(CRoom* room, CInstance* instance) {
  if (room == nullptr || instance == nullptr || !g_isVesk) return;
  if (!instance->IsOnLayer()) return;
  CLayer* layer = GetLayerFromID(room, instance->i_layer);
  CLayerInstanceElement* element = ElementOf(room, instance->i_id);
  if (layer == nullptr || element == nullptr || element->m_pLayer == nullptr) return;
  LinkedList<CLayerElementBase>& list = element->m_pLayer->m_elements;
  list.Remove(element);
  if (instance->IsDeactivated()) list.InsertLast(element);
  else list.InsertFirst(element);
}

void CLayerManager::SortDeactivatedInstances(CLayer* layer) {
  if (layer == nullptr) return;
  LinkedList<CLayerElementBase>& list = layer->m_elements;
  // Walking from the end towards the start, each deactivated instance element met goes to the end;
  // the walk never meets a moved element again.
  for (CLayerElementBase* e = list.m_pLast; e != nullptr;) {
    CLayerElementBase* prev = e->m_pPrev;
    if (e->m_type == eLayerElementType_Instance) {
      CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
      if (instance != nullptr && instance->IsDeactivated() && e != list.m_pLast) {
        list.Remove(e);
        list.InsertLast(e);
      }
    }
    e = prev;
  }
}

int CLayerManager::GetLayerIDForInstance(CRoom* room, int instanceId) {
  if (room == nullptr) return -1;
  CLayerInstanceElement* element = ElementOf(room, instanceId);
  return element != nullptr && element->m_pLayer != nullptr ? element->m_pLayer->m_id : -1;
}
