// Element placement, lookup, moves and removal, and the runtime data of elements; see
// LayerManager.h.
//
// Every layer's element list keeps three runs: instance elements whose instance is bound and
// active, then every other element, then instance elements whose instance is deactivated.
#include <strings.h>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/RuntimeMode.h"
#include "core/WorldConstants.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/RoomWorld.h"
#include "room/SequenceElements.h"
#include "run/Instance.h"
#include "run/RoomInstanceList.h"
#include "sequence/SequenceManager.h"

namespace {

// True only for an instance element that is bound to an instance that is not deactivated; such
// elements form the leading run of a layer's list.
bool IsBoundActiveInstance(const CLayerElementBase* element) {
  if (element->m_type != eLayerElementType_Instance) return false;
  const CInstance* instance = static_cast<const CLayerInstanceElement*>(element)->m_pInstance;
  return instance != nullptr && !instance->IsDeactivated();
}

}  // namespace

// atEnd appends with no ordering. Otherwise instance elements go to the front, and any other kind
// goes right after the leading run of bound active instances. For example, adding sprite S2 to
// [I1, I2, S1, Ideact] gives [I1, I2, S2, S1, Ideact].
void CLayerManager::AddElementToLayer(CRoom* room, CLayer* layer, CLayerElementBase* element, bool atEnd) {
  if (room == nullptr || layer == nullptr || element == nullptr) return;
  LinkedList<CLayerElementBase>& list = layer->m_elements;
  if (atEnd) {
    list.InsertLast(element);
  } else if (element->m_type == eLayerElementType_Instance) {
    list.InsertFirst(element);
  } else {
    CLayerElementBase* after = nullptr;
    for (CLayerElementBase* e = list.m_pFirst; e != nullptr && IsBoundActiveInstance(e); e = e->m_pNext) after = e;
    list.InsertAfter(after, element);
  }
  element->m_pLayer = layer;
  // The id lookup feeds GetElementFromID. Instance elements are also indexed by instance id, an
  // entry that RemoveElement checks before dropping it.
  room->m_ElementLookup.Insert(element->m_id, element);
  if (element->m_type == eLayerElementType_Instance) {
    auto* instanceElement = static_cast<CLayerInstanceElement*>(element);
    room->m_InstanceElementLookup.Insert(instanceElement->m_instanceID, instanceElement);
  }
}

// Returns -1 on null input. Any id the element already carried is overwritten by a fresh one from
// NewElementID. Runtime data is built only when asked for and not yet built.
int CLayerManager::AddNewElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool buildRuntimeData) {
  if (room == nullptr || layer == nullptr || element == nullptr) return -1;
  element->m_id = NewElementID();
  AddElementToLayer(room, layer, element, false);
  if (buildRuntimeData && !element->m_runtimeDataBuilt) BuildElementRuntimeData(room, layer, element);
  return element->m_id;
}

// With no layer at that depth, dynamicOnly creates a dynamic layer there; otherwise the call
// returns -1. If AddDynamicLayer yields null, AddNewElement returns -1.
int CLayerManager::AddNewElementAtDepth(CRoom* room, int depth, CLayerElementBase* element, bool buildRuntimeData,
                                        bool dynamicOnly) {
  if (room == nullptr || element == nullptr) return -1;
  CLayer* layer = GetLayerWithDepth(room, depth, dynamicOnly);
  if (layer == nullptr) {
    if (!dynamicOnly) return -1;
    layer = AddDynamicLayer(room, depth);
  }
  return AddNewElement(room, layer, element, buildRuntimeData);
}

// ---- Removal --------------------------------------------------------------------------------

void CLayerManager::RemoveElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool destroyInstance) {
  // A null room is allowed: the room lookups are left alone, but runtime data is still cleaned and
  // the element freed.
  if (layer == nullptr || element == nullptr) return;
  if (room != nullptr) {
    room->m_ElementLookup.Remove(element->m_id);
    // Drops the single-entry lookup cache so that GetElementFromID cannot hand back the element
    // after FreeElement.
    if (room->m_pLastElementLookedUp == element) room->m_pLastElementLookedUp = nullptr;
  }
  // Cleaning comes before the kind-specific removal, so an instance element's instance is already
  // unbound (layer -1) when RemoveInstanceElement runs.
  CleanElementRuntimeData(room, element);
  switch (element->m_type) {
    case eLayerElementType_Background: RemoveBackgroundElement(layer, static_cast<CLayerBackgroundElement*>(element)); break;
    case eLayerElementType_Instance: {
      auto* e = static_cast<CLayerInstanceElement*>(element);
      if (room != nullptr) {
        CLayerInstanceElement** indexed = room->m_InstanceElementLookup.Find(e->m_instanceID);
        // The instance-id entry is removed only if it still points at this element, since another
        // element may now hold that instance id.
        if (indexed != nullptr && *indexed == e) room->m_InstanceElementLookup.Remove(e->m_instanceID);
      }
      RemoveInstanceElement(layer, e, destroyInstance);
      break;
    }
    case eLayerElementType_OldTilemap: RemoveOldTilemapElement(layer, static_cast<CLayerOldTilemapElement*>(element)); break;
    case eLayerElementType_Sprite: RemoveSpriteElement(layer, static_cast<CLayerSpriteElement*>(element)); break;
    case eLayerElementType_Tilemap: RemoveTilemapElement(layer, static_cast<CLayerTilemapElement*>(element)); break;
    case eLayerElementType_ParticleSystem: RemoveParticleElement(layer, static_cast<CLayerParticleElement*>(element)); break;
    case eLayerElementType_Tile: RemoveTileElement(layer, static_cast<CLayerTileElement*>(element)); break;
    case eLayerElementType_Sequence: RemoveSequenceElement(layer, static_cast<CLayerSequenceElement*>(element)); break;
    default: break;
  }
  // Unlinks from the layer the element records, not from the layer argument.
  if (element->m_pLayer != nullptr) element->m_pLayer->m_elements.Remove(element);
  FreeElement(element);  // frees the kind's owned data (background record, tiles, own cells)
}

// The layer comes from the element found by id.
void CLayerManager::RemoveElement(CRoom* room, int id, bool removeEmptyDynamicLayer, bool destroyInstance) {
  CLayer* layer = nullptr;
  CLayerElementBase* element = GetElementFromID(room, id, &layer);
  if (element == nullptr || layer == nullptr) return;
  RemoveElement(room, layer, element, destroyInstance);
  // For example, removing the only element of a dynamic layer leaves m_Count at 0, so the layer
  // itself is removed when removeEmptyDynamicLayer is set.
  if (removeEmptyDynamicLayer && layer->m_dynamic && layer->m_elements.m_Count == 0) RemoveLayer(room, layer->m_id, false);
}

void CLayerManager::RemoveBackgroundElement(CLayer*, CLayerBackgroundElement*) {}

void CLayerManager::RemoveInstanceElement(CLayer*, CLayerInstanceElement* element, bool destroyInstance) {
  // Unbinds the instance from any layer before it is optionally destroyed.
  if (element->m_pInstance != nullptr) element->m_pInstance->SetLayer(-1, false);
  // Destroyed once, with its Destroy and Clean up events; the room deletes it at its next removal
  // pass.
  if (destroyInstance && element->m_instanceID != LAYER_INSTANCE_ID_NONE) RoomInstances_DestroyWithEvents(element->m_instanceID);
}

void CLayerManager::RemoveOldTilemapElement(CLayer*, CLayerOldTilemapElement*) {}
void CLayerManager::RemoveSpriteElement(CLayer*, CLayerSpriteElement*) {}
void CLayerManager::RemoveTilemapElement(CLayer*, CLayerTilemapElement*) {}
void CLayerManager::RemoveParticleElement(CLayer*, CLayerParticleElement*) {}
void CLayerManager::RemoveTileElement(CLayer*, CLayerTileElement*) {}
void CLayerManager::RemoveSequenceElement(CLayer*, CLayerSequenceElement*) {}

// Does nothing when the element is already on target. The instance's layer id is switched before
// the element is re-added, so UpdateInstanceActivation then evaluates it against the new layer.
// Re-adding also re-registers the element's existing id in the room lookups.
void CLayerManager::MoveElement(CRoom* room, CLayerElementBase* element, CLayer* target) {
  if (room == nullptr || element == nullptr || target == nullptr || element->m_pLayer == target) return;
  if (element->m_pLayer != nullptr) element->m_pLayer->m_elements.Remove(element);
  CInstance* instance = nullptr;
  if (element->m_type == eLayerElementType_Instance) {
    instance = static_cast<CLayerInstanceElement*>(element)->m_pInstance;
    if (instance != nullptr) instance->SetLayer(target->m_id, true);
  }
  AddElementToLayer(room, target, element, false);
  if (instance != nullptr) UpdateInstanceActivation(room, instance);
}

// ---- Lookup ---------------------------------------------------------------------------------

CLayerElementBase* CLayerManager::GetElementFromID(CRoom* room, int id, CLayer** outLayer) {
  // The last element found is tried first. The cache changes only on a successful lookup, so a
  // miss leaves it untouched.
  if (room == nullptr) return nullptr;
  CLayerElementBase* element = room->m_pLastElementLookedUp;
  if (element == nullptr || element->m_id != id) {
    CLayerElementBase** found = room->m_ElementLookup.Find(id);
    element = found != nullptr ? *found : nullptr;
    if (element != nullptr) room->m_pLastElementLookedUp = element;
  }
  // When outLayer is given it is always written, with null on a miss.
  if (outLayer != nullptr) *outLayer = element != nullptr ? element->m_pLayer : nullptr;
  return element;
}

// Scans one layer linearly and touches neither the room's lookup nor its cache.
CLayerElementBase* CLayerManager::GetElementFromID(CLayer* layer, int id) {
  if (layer == nullptr) return nullptr;
  for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
    if (e->m_id == id) return e;
  return nullptr;
}

// Names are compared case-insensitively, and unnamed elements are skipped. The first match in list
// order wins.
CLayerElementBase* CLayerManager::GetElementFromName(CLayer* layer, const char* name) {
  if (layer == nullptr || name == nullptr) return nullptr;
  for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
    if (e->m_pName != nullptr && strcasecmp(e->m_pName, name) == 0) return e;
  return nullptr;
}

// Layers are searched in room order. A name repeated on a later layer is never returned while an
// earlier layer holds it.
CLayerElementBase* CLayerManager::GetElementFromName(CRoom* room, const char* name, CLayer** outLayer) {
  if (room == nullptr || name == nullptr) return nullptr;
  for (CLayer* layer = room->m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext) {
    if (CLayerElementBase* e = GetElementFromName(layer, name)) {
      if (outLayer != nullptr) *outLayer = layer;
      return e;
    }
  }
  return nullptr;
}

// ---- Runtime data ---------------------------------------------------------------------------

void CLayerManager::BuildRoomLayerRuntimeData(CRoom* room) {
  // Does nothing unless g_isVesk is set.
  if (room == nullptr || !g_isVesk) return;
  for (CLayer* layer = room->m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext) {
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr;) {
      CLayerElementBase* next = e->m_pNext;  // building an instance element may move others
      if (!e->m_runtimeDataBuilt) BuildElementRuntimeData(room, layer, e);
      e = next;
    }
  }
  // Instances are placed only after every element is built. Each layer's deactivated instances are
  // then sorted last, restoring the trailing run.
  RoomInstances_PlaceAll(room);
  for (CLayer* layer = room->m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext) SortDeactivatedInstances(layer);
}

void CLayerManager::BuildElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element) {
  // Each builder sets m_runtimeDataBuilt, so repeat calls do nothing until CleanElementRuntimeData
  // clears the flag. Elements of unknown kinds stay unbuilt.
  if (room == nullptr || layer == nullptr || element == nullptr || element->m_runtimeDataBuilt) return;
  switch (element->m_type) {
    case eLayerElementType_Background: BuildBackgroundElementRuntimeData(room, layer, element); break;
    case eLayerElementType_Instance: BuildInstanceElementRuntimeData(room, layer, element); break;
    case eLayerElementType_OldTilemap: BuildOldTilemapElementRuntimeData(room, layer, element); break;
    case eLayerElementType_Sprite: BuildSpriteElementRuntimeData(room, layer, element); break;
    case eLayerElementType_Tilemap: BuildTilemapElementRuntimeData(room, layer, element); break;
    case eLayerElementType_ParticleSystem: BuildParticleElementRuntimeData(room, layer, element); break;
    case eLayerElementType_Tile: BuildTileElementRuntimeData(room, layer, element); break;
    case eLayerElementType_Sequence: BuildSequenceElementRuntimeData(room, layer, element); break;
    default: break;
  }
}

// These kinds need no runtime data beyond the built flag.
void CLayerManager::BuildBackgroundElementRuntimeData(CRoom*, CLayer*, CLayerElementBase* e) { e->m_runtimeDataBuilt = 1; }
void CLayerManager::BuildSpriteElementRuntimeData(CRoom*, CLayer*, CLayerElementBase* e) { e->m_runtimeDataBuilt = 1; }
void CLayerManager::BuildTilemapElementRuntimeData(CRoom*, CLayer*, CLayerElementBase* e) { e->m_runtimeDataBuilt = 1; }
void CLayerManager::BuildParticleElementRuntimeData(CRoom*, CLayer*, CLayerElementBase* e) { e->m_runtimeDataBuilt = 1; }
void CLayerManager::BuildTileElementRuntimeData(CRoom*, CLayer*, CLayerElementBase* e) { e->m_runtimeDataBuilt = 1; }

void CLayerManager::BuildInstanceElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element) {
  auto* e = static_cast<CLayerInstanceElement*>(element);
  // A negative id, or an id with no live instance, leaves the element unbuilt, so a later build
  // pass tries again.
  if (e->m_instanceID < 0) return;
  CInstance* instance = CInstance::ms_ID2Instance.Find(e->m_instanceID);
  if (instance == nullptr) return;
  // When the instance is already on a layer, the first other instance element on that layer
  // holding the same instance is unlinked, dropped from the id lookup and cache, and freed. This
  // element then takes over the instance.
  if (instance->IsOnLayer()) {
    // An element elsewhere that already holds this instance gives way to this one.
    if (CLayer* other = GetLayerFromID(room, instance->i_layer)) {
      for (CLayerElementBase* x = other->m_elements.m_pFirst; x != nullptr; x = x->m_pNext) {
        if (x == element || x->m_type != eLayerElementType_Instance ||
            static_cast<CLayerInstanceElement*>(x)->m_pInstance != instance)
          continue;
        other->m_elements.Remove(x);
        room->m_ElementLookup.Remove(x->m_id);
        if (room->m_pLastElementLookedUp == x) room->m_pLastElementLookedUp = nullptr;
        FreeElement(x);
        break;
      }
    }
  }
  // The drawables change is signalled before the instance moves to this layer.
  e->m_pInstance = instance;
  RoomWorld_DrawablesChanged();
  instance->SetLayer(layer->m_id, true);
  e->m_runtimeDataBuilt = 1;
}

void CLayerManager::BuildOldTilemapElementRuntimeData(CRoom*, CLayer*, CLayerElementBase* element) {
  auto* e = static_cast<CLayerOldTilemapElement*>(element);
  // The blob begins with a 32-bit tile count. A null blob means zero tiles and no records are
  // read.
  e->m_numTiles = e->m_pTiles != nullptr ? *static_cast<int32_t*>(e->m_pTiles) : 0;
  e->m_slabs = GetTilesFromPool(e->m_numTiles);
  if (e->m_numTiles > 0) {
    auto** records = reinterpret_cast<LayerRecordTile**>(static_cast<uint8_t*>(e->m_pTiles) + 8);
    CTileSlab* slab = e->m_slabs.m_pFirst;
    for (int32_t i = 0; i < e->m_numTiles && slab != nullptr; ++i) {
      // Each slab is filled up to CTileSlab::kTiles before moving on, so tile number kTiles
      // (counting from 0) is the first one written to the second slab.
      if (slab->m_numTiles == CTileSlab::kTiles) slab = slab->m_pNext;
      const LayerRecordTile& r = *records[i];
      CTileSlabTile& t = slab->m_tiles[slab->m_numTiles++];
      t.x = static_cast<float>(r.x);
      t.y = static_cast<float>(r.y);
      t.depth = static_cast<float>(r.depth);
      t.index = r.index;
      t.xo = r.xo;
      t.yo = r.yo;
      t.w = r.w;
      t.h = r.h;
      t.id = r.id;
      t.xscale = r.xscale;
      t.yscale = r.yscale;
      // The top byte of colour holds alpha and the low 24 bits hold blend: 0x80FF0000 gives blend
      // 0xFF0000 and alpha 128/255, about 0.502.
      t.blend = r.colour & 0xFFFFFF;
      t.alpha = static_cast<float>(r.colour >> 24) / 255.0f;
      t.visible = 1;
    }
  }
  e->m_runtimeDataBuilt = 1;
}

void CLayerManager::BuildSequenceElementRuntimeData(CRoom* room, CLayer*, CLayerElementBase* element) {
  auto* e = static_cast<CLayerSequenceElement*>(element);
  CSequenceInstance* instance = g_SequenceManager.GetNewInstance();
  // On failure the element stays unbuilt and is not added to the room's sequence list.
  if (instance == nullptr) {
    dbg_csol->Output("Couldn't create new sequence instance for layer element\n");
    return;
  }
  instance->m_sequenceIndex = e->m_sequenceIndex;
  instance->m_headPosition = e->m_headPosition;
  // The speed scale is copied only when the sequence id resolves; otherwise the new instance keeps
  // its own.
  if (g_SequenceManager.GetSequenceFromID(e->m_sequenceIndex) != nullptr) instance->m_speedScale = e->m_speedScale;
  // The room's list holds element ids, which SequenceElements_Ids returns, while m_instanceIndex
  // links the element to its sequence instance.
  room->AddSeqInstance(e->m_id);
  e->m_instanceIndex = instance->m_id;
  g_SequenceManager.HandleInstanceEvent(instance, ev_create, 0);
  e->m_runtimeDataBuilt = 1;
}

void CLayerManager::CleanRoomLayerRuntimeData(CRoom* room) {
  if (room != nullptr)
    for (CLayer* layer = room->m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext)
      for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) CleanElementRuntimeData(room, e);
  // FreeScriptInstance runs even when room is null.
  FreeScriptInstance();
}

void CLayerManager::CleanElementRuntimeData(CRoom* room, CLayerElementBase* element) {
  // Unbuilt elements are skipped, so a second clean does nothing. Kinds without a cleaner only
  // lose the built flag.
  if (element == nullptr || !element->m_runtimeDataBuilt) return;
  switch (element->m_type) {
    case eLayerElementType_Instance: CleanInstanceElementRuntimeData(room, element); break;
    case eLayerElementType_OldTilemap: CleanOldTilemapElementRuntimeData(room, element); break;
    case eLayerElementType_Sequence: CleanSequenceElementRuntimeData(room, element); break;
    default: break;
  }
  element->m_runtimeDataBuilt = 0;
}

void CLayerManager::CleanInstanceElementRuntimeData(CRoom*, CLayerElementBase* element) {
  auto* e = static_cast<CLayerInstanceElement*>(element);
  CInstance* instance = CInstance::ms_ID2Instance.Find(e->m_instanceID);
  // An instance is left on its layer when the element is bound to a different instance from the
  // one its id now finds.
  if (instance != nullptr && (e->m_pInstance == nullptr || e->m_pInstance == instance)) instance->SetLayer(-1, false);
  e->m_pInstance = nullptr;
}

void CLayerManager::CleanOldTilemapElementRuntimeData(CRoom*, CLayerElementBase* element) {
  auto* e = static_cast<CLayerOldTilemapElement*>(element);
  for (CTileSlab* slab = e->m_slabs.m_pFirst; slab != nullptr;) {
    CTileSlab* next = slab->m_pNext;
    FreeTileSlab(slab);
    slab = next;
  }
  // The slab list is emptied so a later build starts from a fresh pool request.
  e->m_slabs.m_pFirst = e->m_slabs.m_pLast = nullptr;
  e->m_slabs.m_Count = 0;
}

void CLayerManager::CleanSequenceElementRuntimeData(CRoom* room, CLayerElementBase* element) {
  auto* e = static_cast<CLayerSequenceElement*>(element);
  // The element leaves the room's sequence list before the cleanup event runs and the instance is
  // freed.
  if (room != nullptr) room->RemoveSeqInstance(e->m_id);
  CSequenceInstance* instance = g_SequenceManager.GetInstanceFromID(e->m_instanceIndex);
  g_SequenceManager.HandleInstanceEvent(instance, ev_cleanup, 0);
  g_SequenceManager.FreeInstance(instance);
}

// ---- The sequence layer a room's sequence list builds ---------------------------------------

void* SequenceElements_AddLayer(CRoom* room) {
  // Adds a layer named "Sequence" at depth 0 and raises the layer-id watermark to the new id when
  // that id is higher.
  CLayer* layer = CLayerManager::AddLayer(room, 0, "Sequence");
  if (layer != nullptr && CLayerManager::m_LayerIDWatermark < layer->m_id) CLayerManager::SetLayerIndexWatermark(layer->m_id);
  return layer;
}

// Runtime data is not built here, so no sequence instance exists yet; m_instanceIndex stays -1
// until a build pass creates one.
void SequenceElements_Add(CRoom* room, void* layer, int sequenceId) {
  CLayerSequenceElement* element = CLayerManager::GetNewSequenceElement();
  element->m_sequenceIndex = sequenceId;
  element->m_instanceIndex = -1;
  element->m_x = element->m_y = 0.0f;
  CLayerManager::AddNewElement(room, static_cast<CLayer*>(layer), element, false);
}

// Returns the room's own array of element ids, not a copy.
const int32_t* SequenceElements_Ids(CRoom* room, int* count) {
  *count = room->m_SeqInstances.m_count;
  return room->m_SeqInstances.m_pItems;
}

// Fails for unknown ids and for elements of other kinds. Blend is masked to 24 bits, and with no
// layer the view gets layer id -1 and zero offsets.
bool SequenceElements_View(CRoom* room, int id, SequenceElementView* out) {
  CLayer* layer = nullptr;
  CLayerElementBase* base = CLayerManager::GetElementFromID(room, id, &layer);
  if (base == nullptr || base->m_type != eLayerElementType_Sequence) return false;
  const auto* e = static_cast<CLayerSequenceElement*>(base);
  *out = SequenceElementView{e->m_id,
                             e->m_instanceIndex,
                             e->m_x,
                             e->m_y,
                             e->m_xscale,
                             e->m_yscale,
                             e->m_angle,
                             e->m_blend & 0xFFFFFFu,
                             e->m_alpha,
                             layer != nullptr ? layer->m_id : -1,
                             layer != nullptr ? layer->m_xoffset : 0.0f,
                             layer != nullptr ? layer->m_yoffset : 0.0f,
                             e->m_changeMask};
  return true;
}

// Unknown ids and elements that are not sequences are ignored.
void SequenceElements_ClearChanged(CRoom* room, int id) {
  CLayerElementBase* base = CLayerManager::GetElementFromID(room, id, nullptr);
  if (base != nullptr && base->m_type == eLayerElementType_Sequence)
    static_cast<CLayerSequenceElement*>(base)->m_changeMask = 0;
}

// Returns -1 when there is no running room or no element plays the instance. The cached element id
// is checked first; after that every layer of the running room is scanned in order and the first
// match is returned.
int SequenceElements_Playing(int instanceId, int cachedElementId) {
  if (Run_Room == nullptr) return -1;
  auto plays = [instanceId](const CLayerElementBase* e) {
    return e != nullptr && e->m_type == eLayerElementType_Sequence &&
           static_cast<const CLayerSequenceElement*>(e)->m_instanceIndex == instanceId;
  };
  if (cachedElementId != -1 && plays(CLayerManager::GetElementFromID(Run_Room, cachedElementId, nullptr)))
    return cachedElementId;
  for (CLayer* layer = Run_Room->m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext)
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
      if (plays(e)) return e->m_id;
  return -1;
}
