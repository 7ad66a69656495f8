// Particle systems' elements on the current room's layers, and layer lookups in the target room of
// the layer functions; see ParticleWorld.h.
#include "particles/ParticleWorld.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "room/Room.h"

namespace {

// Takes an element from the layer manager's pool and tags it with the system's id. The caller owns
// it until a layer accepts it, so every failure path after this must hand it back with
// FreeElement.
CLayerParticleElement* NewElement(int system) {
  CLayerParticleElement* element = CLayerManager::GetNewParticleElement();
  element->m_systemID = system;
  return element;
}

// Adds a fresh element to a layer of the current room; -1 (and the element back to its pool) when
// the layer refuses it.
int AddTo(CLayer* layer, int system) {
  CLayerParticleElement* element = NewElement(system);
  const int id = CLayerManager::AddNewElement(Run_Room, layer, element, false);
  if (id == -1) CLayerManager::FreeElement(element);
  return id;
}

}  // namespace

// Unlike the other adders, this one goes through AddNewElementAtDepth, which picks or makes the
// layer from the depth alone. A refused element is freed here so that it does not stay taken from
// the pool.
int ParticleWorld_AddAtDepth(int system, int depth) {
  if (Run_Room == nullptr) return -1;
  CLayerParticleElement* element = NewElement(system);
  const int id = CLayerManager::AddNewElementAtDepth(Run_Room, depth, element, false, true);
  if (id == -1) CLayerManager::FreeElement(element);
  return id;
}

// The layer is looked up before the rooms are compared, so an id missing from another room gives
// NoLayer, not OtherRoom. *element and *depth are written only on Placed and are left as they were
// otherwise.
ParticleLayerPlacement ParticleWorld_AddToLayer(int system, int layerId, int* element, int* depth) {
  CRoom* target = CLayerManager::GetTargetRoomObj();
  CLayer* layer = target != nullptr ? CLayerManager::GetLayerFromID(target, layerId) : nullptr;
  if (layer == nullptr) return ParticleLayerPlacement::NoLayer;
  if (target != Run_Room) return ParticleLayerPlacement::OtherRoom;
  const int id = AddTo(layer, system);
  if (id == -1) return ParticleLayerPlacement::Refused;
  *element = id;
  *depth = layer->m_depth;
  return ParticleLayerPlacement::Placed;
}

// This searches the current room, not the target room that ParticleWorld_AddToLayer uses. A name
// that is not found makes a new layer at depth, and a null from AddLayer gives -1 without taking
// an element.
int ParticleWorld_AddToNamedLayer(int system, const char* name, int depth) {
  if (Run_Room == nullptr) return -1;
  CLayer* layer = CLayerManager::GetLayerFromName(Run_Room, name);
  if (layer == nullptr) layer = CLayerManager::AddLayer(Run_Room, depth, name);
  return layer != nullptr ? AddTo(layer, system) : -1;
}

void ParticleWorld_RemoveElement(int element) {
  // Without a current room nothing is removed and nothing is reported.
  if (Run_Room != nullptr) CLayerManager::RemoveElement(Run_Room, element, true, false);
}

bool ParticleWorld_ElementLayer(int element, ParticleLayerInfo* out) {
  if (Run_Room == nullptr) return false;
  CLayer* layer = nullptr;
  // Both the element and the layer reported for it must be found, and out is written only when
  // true is returned.
  if (CLayerManager::GetElementFromID(Run_Room, element, &layer) == nullptr || layer == nullptr) return false;
  *out = ParticleLayerInfo{layer->m_id, layer->m_depth, layer->m_dynamic != 0, layer->m_pName};
  return true;
}

int ParticleWorld_FindLayer(const char* name, int id) {
  CRoom* target = CLayerManager::GetTargetRoomObj();
  if (target == nullptr) return -1;
  // A non-null name wins and id is then ignored; id is used only when name is null.
  CLayer* layer = name != nullptr ? CLayerManager::GetLayerFromName(target, name) : CLayerManager::GetLayerFromID(target, id);
  return layer != nullptr ? layer->m_id : -1;
}
