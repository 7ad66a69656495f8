// Layer order, dynamic layers, lookups, tear-down and room layer copies; see LayerManager.h.
//
// A room's layer list is in non-decreasing depth; a layer inserted or moved deeper goes after the
// layers of its new depth, one moved shallower before them.
#include <strings.h>

#include <cstring>

#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/ScriptObject.h"
#include "effects/EffectsManager.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "run/Instance.h"

// Walks past every layer whose depth is less than or equal to the new one, so a layer joins after
// the layers of its own depth. With depths 0, 10, 10, 20, a new layer at 10 lands between the
// second 10 and the 20. The lookup entry lets GetLayerFromID find it by id.
void CLayerManager::InsertLayerIntoActiveList(CRoom* room, CLayer* layer) {
  if (room == nullptr || layer == nullptr) return;
  CLayer* at = room->m_Layers.m_pFirst;
  while (at != nullptr && at->m_depth <= layer->m_depth) at = at->m_pNext;
  room->m_Layers.InsertBefore(at, layer);
  room->m_LayerLookup.Insert(layer->m_id, layer);
}

// The name is duplicated and marked owned, so RenameLayer and FreeLayer may release it later. The
// id comes from NewLayerID, so it never repeats an existing layer's id.
CLayer* CLayerManager::AddLayer(CRoom* room, int depth, const char* name) {
  if (room == nullptr) return nullptr;
  CLayer* layer = GetNewLayer();
  layer->m_id = NewLayerID();
  layer->m_depth = depth;
  layer->m_pName = QZStrDup(name);
  layer->m_nameOwned = true;
  InsertLayerIntoActiveList(room, layer);
  return layer;
}

// A dynamic layer has no name. RemoveInstanceFromLayer and RemoveStorageInstanceFromLayer remove
// it once its last element leaves, and ChangeLayerDepth may merge it into another dynamic layer.
CLayer* CLayerManager::AddDynamicLayer(CRoom* room, int depth) {
  CLayer* layer = AddLayer(room, depth, nullptr);
  if (layer != nullptr) layer->m_dynamic = 1;
  return layer;
}

void CLayerManager::RenameLayer(CLayer* layer, const char* name) {
  if (layer == nullptr) return;
  // Only an owned name is released. A borrowed pointer, such as one copied by DuplicateRoomLayers
  // from a layer with an unowned name, is left alone.
  if (layer->m_nameOwned) MemoryManager::Free(layer->m_pName);
  layer->m_pName = QZStrDup(name);
  layer->m_nameOwned = true;
}

namespace {

// Unlinks a layer from its room, forgets its id and returns it to the pool.
void DiscardLayer(CRoom* room, CLayer* layer) {
  // The layer is unlinked and its lookup entry removed before FreeLayer restores its defaults,
  // because m_id is still needed for the lookup removal.
  room->m_Layers.Remove(layer);
  room->m_LayerLookup.Remove(layer->m_id);
  CLayerManager::FreeLayer(layer);
}

}  // namespace

void CLayerManager::RemoveLayer(CRoom* room, int id, bool) {
  CLayer* layer = GetLayerFromID(room, id);
  // The m_deleting flag blocks re-entry. Removing an instance element can lead
  // RemoveInstanceFromLayer to call RemoveLayer again for an emptied dynamic layer, and that
  // nested call must return without discarding the layer twice.
  if (layer == nullptr || layer->m_deleting) return;
  layer->m_deleting = 1;
  while (layer->m_elements.m_pFirst != nullptr) RemoveElement(room, layer, layer->m_elements.m_pFirst, true);
  DiscardLayer(room, layer);
}

void CLayerManager::ChangeLayerDepth(CRoom* room, int id, int depth, bool mergeDynamic) {
  CLayer* layer = GetLayerFromID(room, id);
  if (layer != nullptr) ChangeLayerDepth(room, layer, depth, mergeDynamic);
}

void CLayerManager::ChangeLayerDepth(CRoom* room, CLayer* layer, int depth, bool mergeDynamic) {
  // The depth is stored first. After that the list is repaired by walking only in the direction of
  // the move, so layers on the other side are never examined.
  if (room == nullptr || layer == nullptr || depth == layer->m_depth) return;
  bool deeper = depth > layer->m_depth;
  layer->m_depth = depth;
  LinkedList<CLayer>& layers = room->m_Layers;
  // Moving deeper places the layer before the first layer of greater depth. With depths A0, B10,
  // C10, D20, moving A to 10 walks past B and C and inserts A before D, giving B, C, A, D.
  if (deeper) {
    for (CLayer* other = layer->m_pNext; other != nullptr; other = other->m_pNext) {
      if (other->m_depth > depth) {
        if (layer->m_pNext != other) {
          layers.Remove(layer);
          layers.InsertBefore(other, layer);
        }
        return;
      }
      // A merge happens only when both layers are dynamic and an equal-depth dynamic layer is met
      // before any deeper one. The moved layer then gives up its elements and disappears.
      if (mergeDynamic && other->m_depth == depth && other->m_dynamic && layer->m_dynamic) {
        // Merge: this layer's elements follow the other layer's, then the deactivated instance
        // elements go back to the end.
        while (CLayerElementBase* element = layer->m_elements.m_pFirst) {
          layer->m_elements.Remove(element);
          other->m_elements.InsertLast(element);
          element->m_pLayer = other;
          if (element->m_type == eLayerElementType_Instance) {
            CInstance* instance = static_cast<CLayerInstanceElement*>(element)->m_pInstance;
            // Each instance moved in the merge takes the other layer's id and keeps its on-layer
            // flag.
            if (instance != nullptr) instance->SetLayer(other->m_id, instance->IsOnLayer());
          }
        }
        // Appending the elements in order can leave active instance elements behind deactivated
        // ones, so the deactivated run is restored at the end of the list.
        SortDeactivatedInstances(other);
        DiscardLayer(room, layer);
        return;
      }
    }
    // No deeper layer was found, so the layer goes last.
    layers.Remove(layer);
    layers.InsertLast(layer);
    return;
  }
  // Moving shallower places the layer after the nearest layer of smaller depth. With depths A0,
  // B10, C10, D20, moving D to 10 passes C and B and inserts D after A, giving A, D, B, C. If no
  // layer is shallower, the layer goes first.
  for (CLayer* other = layer->m_pPrev; other != nullptr; other = other->m_pPrev) {
    if (other->m_depth < depth) {
      if (layer->m_pPrev != other) {
        layers.Remove(layer);
        layers.InsertAfter(other, layer);
      }
      return;
    }
  }
  layers.Remove(layer);
  layers.InsertFirst(layer);
}

CLayer* CLayerManager::GetLayerFromID(CRoom* room, int id) {
  if (room == nullptr) return nullptr;
  CLayer** found = room->m_LayerLookup.Find(id);
  return found != nullptr ? *found : nullptr;
}

CLayer* CLayerManager::GetLayerFromName(CRoom* room, const char* name) {
  if (room == nullptr || name == nullptr) return nullptr;
  for (CLayer* layer = room->m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext)
    if (layer->m_pName != nullptr && strcasecmp(layer->m_pName, name) == 0) return layer;
  return nullptr;
}

int CLayerManager::GetLayerDepth(CRoom* room, int id) {
  CLayer* layer = GetLayerFromID(room, id);
  return layer != nullptr ? layer->m_depth : -1;
}

CLayer* CLayerManager::GetLayerWithDepth(CRoom* room, int depth, bool dynamicOnly) {
  if (room == nullptr) return nullptr;
  // Because the list is sorted by depth, the walk stops at the first deeper layer. With
  // dynamicOnly set, named layers of the same depth are skipped.
  for (CLayer* layer = room->m_Layers.m_pFirst; layer != nullptr && layer->m_depth <= depth; layer = layer->m_pNext)
    if (layer->m_depth == depth && (!dynamicOnly || layer->m_dynamic)) return layer;
  return nullptr;
}

int CLayerManager::GetNumLayersInRoom(CRoom* room) { return room != nullptr ? room->m_Layers.m_Count : 0; }

CLayer* CLayerManager::GetNthLayerInRoom(CRoom* room, int n) {
  if (room == nullptr || n < 0) return nullptr;
  CLayer* layer = room->m_Layers.m_pFirst;
  // An n past the last layer returns null.
  for (; layer != nullptr && n > 0; --n) layer = layer->m_pNext;
  return layer;
}

void CLayerManager::CleanRoomLayers(CRoom* room) {
  if (room == nullptr) return;
  while (CLayer* layer = room->m_Layers.m_pFirst) {
    while (layer->m_elements.m_pFirst != nullptr) RemoveElement(room, layer, layer->m_elements.m_pFirst, false);
    DiscardLayer(room, layer);
  }
  // Entries left behind (none when the lists were consistent) go with the storage; the maps keep
  // their capacity.
  room->m_LayerLookup.Clear();
  room->m_InstanceElementLookup.Clear();
  room->m_ElementLookup.Clear();
  room->m_pLastElementLookedUp = nullptr;
}

CRoom* CLayerManager::GetTargetRoomObj() {
  // A target room of -1, or one with no room data, falls back to the running room.
  if (m_nTargetRoom != -1) {
    CRoom* room = Room_Data(m_nTargetRoom);
    if (room != nullptr) return room;
  }
  return Run_Room;
}

// ---- Room layer copies -------------------------------------------------------------------------

namespace {

CLayerElementBase* CopyElement(CLayerElementBase* from) {
  CLayerElementBase* to = CLayerManager::GetNewElement(from->m_type);
  if (to == nullptr) return nullptr;
  // The copy keeps the source's element id. The name pointer is shared, not duplicated.
  to->m_id = from->m_id;
  to->m_pName = from->m_pName;
  switch (from->m_type) {
    case eLayerElementType_Background: {
      auto* src = static_cast<CLayerBackgroundElement*>(from);
      if (src->m_pBackground != nullptr)
        static_cast<CLayerBackgroundElement*>(to)->m_pBackground = new CBackKQ2(*src->m_pBackground);
      break;
    }
    case eLayerElementType_Instance:
      static_cast<CLayerInstanceElement*>(to)->m_instanceID = static_cast<CLayerInstanceElement*>(from)->m_instanceID;
      break;
    case eLayerElementType_OldTilemap: {
      auto* src = static_cast<CLayerOldTilemapElement*>(from);
      auto* dst = static_cast<CLayerOldTilemapElement*>(to);
      if (src->m_pTiles != nullptr) {
        // The tile block starts with an 8-byte header holding the count. Count pointers follow it,
        // then count records, and each pointer aims at its own record in the same block. For count
        // 3 the size is 8 + 3 pointers + 3 records.
        int32_t count = *static_cast<int32_t*>(src->m_pTiles);
        size_t pointers = sizeof(LayerRecordTile*) * static_cast<size_t>(count);
        size_t bytes = 8 + pointers + sizeof(LayerRecordTile) * static_cast<size_t>(count);
        auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, true));
        *reinterpret_cast<int32_t*>(block) = count;
        auto** items = reinterpret_cast<LayerRecordTile**>(block + 8);
        auto* records = reinterpret_cast<LayerRecordTile*>(block + 8 + pointers);
        auto** srcItems = reinterpret_cast<LayerRecordTile**>(static_cast<uint8_t*>(src->m_pTiles) + 8);
        for (int32_t i = 0; i < count; ++i) {
          if (srcItems[i] != nullptr) records[i] = *srcItems[i];
          items[i] = &records[i];
        }
        dst->m_pTiles = block;
        dst->m_numTiles = src->m_numTiles;
      }
      // Each source slab gets its own pooled slab, with all tiles and the tile count copied.
      for (CTileSlab* slab = src->m_slabs.m_pFirst; slab != nullptr; slab = slab->m_pNext) {
        LinkedList<CTileSlab> one = CLayerManager::GetTilesFromPool(1);
        CTileSlab* copy = one.m_pFirst;
        std::memcpy(copy->m_tiles, slab->m_tiles, sizeof slab->m_tiles);
        copy->m_numTiles = slab->m_numTiles;
        dst->m_slabs.InsertLast(copy);
        dst->m_runtimeDataBuilt = 1;
      }
      dst->m_slabs.m_DeleteType = eDeleteType_Leave;
      break;
    }
    case eLayerElementType_Sprite: {
      auto* src = static_cast<CLayerSpriteElement*>(from);
      auto* dst = static_cast<CLayerSpriteElement*>(to);
      dst->m_spriteIndex = src->m_spriteIndex;
      dst->m_imageIndex = src->m_imageIndex;
      dst->m_imageSpeed = src->m_imageSpeed;
      dst->m_speedType = src->m_speedType;
      dst->m_xscale = src->m_xscale;
      dst->m_yscale = src->m_yscale;
      dst->m_angle = src->m_angle;
      dst->m_blend = src->m_blend;
      dst->m_alpha = src->m_alpha;
      dst->m_x = src->m_x;
      dst->m_y = src->m_y;
      dst->m_sequencePos = src->m_imageIndex;
      break;
    }
    case eLayerElementType_Tilemap: {
      auto* src = static_cast<CLayerTilemapElement*>(from);
      auto* dst = static_cast<CLayerTilemapElement*>(to);
      dst->m_tilesetIndex = src->m_tilesetIndex;
      dst->m_x = src->m_x;
      dst->m_y = src->m_y;
      dst->m_mapWidth = src->m_mapWidth;
      dst->m_mapHeight = src->m_mapHeight;
      dst->m_frame = src->m_frame;
      // Negative dimensions count as 0. A 10 by 8 map gives 80 cells and 320 bytes of tile data,
      // owned by the copy. Without source tile data the copy keeps its defaults.
      size_t cells = static_cast<size_t>(src->m_mapWidth > 0 ? src->m_mapWidth : 0) *
                     static_cast<size_t>(src->m_mapHeight > 0 ? src->m_mapHeight : 0);
      if (cells > 0 && src->m_pTiledata != nullptr) {
        dst->m_pTiledata = static_cast<uint32_t*>(MemoryManager::Alloc(cells * 4, __FILE__, __LINE__, false));
        dst->m_tiledataOwned = true;
        std::memcpy(dst->m_pTiledata, src->m_pTiledata, cells * 4);
      }
      break;
    }
    case eLayerElementType_ParticleSystem:
      static_cast<CLayerParticleElement*>(to)->m_systemID = static_cast<CLayerParticleElement*>(from)->m_systemID;
      break;
    case eLayerElementType_Tile: {
      auto* dst = static_cast<CLayerTileElement*>(to);
      // The base part of the fresh element is saved after its id and name were set. The whole
      // source is then copied and the base part put back, so the copy keeps its own links and id.
      CLayerElementBase head = *dst;
      *dst = *static_cast<CLayerTileElement*>(from);
      static_cast<CLayerElementBase&>(*dst) = head;
      break;
    }
    case eLayerElementType_Sequence: {
      auto* src = static_cast<CLayerSequenceElement*>(from);
      auto* dst = static_cast<CLayerSequenceElement*>(to);
      dst->m_sequenceIndex = src->m_sequenceIndex;
      dst->m_instanceIndex = src->m_instanceIndex;
      dst->m_speedScale = src->m_speedScale;
      dst->m_speedType = src->m_speedType;
      dst->m_xscale = src->m_xscale;
      dst->m_yscale = src->m_yscale;
      dst->m_angle = src->m_angle;
      dst->m_blend = src->m_blend;
      dst->m_alpha = src->m_alpha;
      dst->m_x = src->m_x;
      dst->m_y = src->m_y;
      dst->m_headPosition = src->m_headPosition;
      break;
    }
    default:
      break;
  }
  return to;
}

}  // namespace

void CLayerManager::DuplicateRoomLayers(CRoom* target, CRoom* source) {
  if (target == nullptr || source == nullptr) return;
  // The target's layers and effect layer ids are emptied first, so the copy replaces the room's
  // layers entirely.
  CleanRoomLayers(target);
  target->ClearEffectLayerIDs();
  for (CLayer* from = source->m_Layers.m_pFirst; from != nullptr; from = from->m_pNext) {
    CLayer* layer = GetNewLayer();
    // Layer ids are kept, so ids stored in the copied instance elements and effect lists still
    // resolve in the target room.
    layer->m_id = from->m_id;
    layer->m_depth = from->m_depth;
    layer->m_xoffset = from->m_xoffset;
    layer->m_yoffset = from->m_yoffset;
    layer->m_hspeed = from->m_hspeed;
    layer->m_vspeed = from->m_vspeed;
    layer->m_visible = from->m_visible;
    layer->SetBeginScript(&from->m_beginScript);
    layer->SetEndScript(&from->m_endScript);
    layer->m_effectEnabled = from->m_effectEnabled;
    layer->m_effectToBeEnabled = from->m_effectToBeEnabled;
    layer->SetEffect(&from->m_effect);
    layer->m_shaderID = from->m_shaderID;
    // A layer whose effect value is an effect is registered with the target room.
    if (g_EffectsManager.IsRValueAnEffect(&layer->m_effect)) target->AddEffectLayerID(layer->m_id);
    if (from->m_pEffectInfo != nullptr) layer->m_pEffectInfo = new CLayerEffectInfo(*from->m_pEffectInfo);
    EnsureScriptInstance(&layer->m_beginScript);
    EnsureScriptInstance(&layer->m_endScript);
    // An owned name is duplicated. An unowned one is shared and stays unowned.
    if (from->m_pName != nullptr) layer->m_pName = from->m_nameOwned ? QZStrDup(from->m_pName) : from->m_pName;
    layer->m_nameOwned = from->m_nameOwned;
    for (CLayerElementBase* element = from->m_elements.m_pFirst; element != nullptr; element = element->m_pNext) {
      CLayerElementBase* copy = CopyElement(element);
      if (copy != nullptr) AddElementToLayer(target, layer, copy, false);
    }
    // Source layers arrive in depth order, so appending them keeps the target list sorted without
    // InsertLayerIntoActiveList.
    target->m_Layers.InsertLast(layer);
    target->m_LayerLookup.Insert(layer->m_id, layer);
  }
}
