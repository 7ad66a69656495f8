// CLayerManager: every operation on room layers and their elements, the pools they come from, the
// id counters, and the shared instance layer scripts run as. Never instantiated: static members
// only.
//
// Files: LayerPools.cpp (pools, ids, effect copies, consistency probes), LayerBuild.cpp (layer
// records of the room chunk), LayerOrder.cpp (layer list order, dynamic layers, room layer copies),
// LayerElements.cpp (element placement, lookup, removal and runtime data), LayerInstances.cpp
// (instances on layers), LayerScripts.cpp (script values and the collector proxy).
//
// Every operation does nothing (or answers -1 / null) for a null room, layer or element. Layer
// placement of instances and runtime data happen only in layer mode (g_isVesk). The layers read and
// change an instance's layer id, on-layer flag and depth directly (run/Instance.h). Main thread
// only.
#pragma once

#include <cstdint>

#include "room/Layer.h"

class CRoom;
class CInstance;
class IBuffer;
struct QZRoomLayers;

// A pool of ready-made objects of one kind. Objects are never given back to the memory manager
// while the run lasts; each refill builds m_growBy objects and doubles it.
template <typename T>
struct ObjectPool {
  LinkedList<T> m_free;
  int32_t m_growBy = 0;

  // Empties the pool (delete kind 3) and builds its first batch.
  void Init(int firstBatch);
  // One object with its defaults, detached.
  T* GetFromPool();
  // Pushes an object whose defaults are restored at the front of the free list.
  void ReturnToPool(T* object) { m_free.InsertFirst(object); }
  void Close() { m_free.Clear(); }
};

class CLayerManager {
 public:
  CLayerManager() = delete;

  // ---- Pools and ids (LayerPools.cpp) ----
  static void Init();
  static void Close();
  static void SetLayerIndexWatermark(int watermark);
  static int NewLayerID();
  static int NewElementID() { return m_CurrentElementID++; }

  static CLayerBackgroundElement* GetNewBackgroundElement();
  static CLayerInstanceElement* GetNewInstanceElement();
  static CLayerOldTilemapElement* GetNewOldTilemapElement();
  static CLayerSpriteElement* GetNewSpriteElement();
  static CLayerTilemapElement* GetNewTilemapElement();
  static CLayerParticleElement* GetNewParticleElement();
  static CLayerTileElement* GetNewTileElement();
  static CLayerSequenceElement* GetNewSequenceElement();
  // A new element of a kind (null for an unknown kind).
  static CLayerElementBase* GetNewElement(int type);
  // ⌈n / 32⌉ slabs in order (delete kind 0); empty for n <= 0.
  static LinkedList<CTileSlab> GetTilesFromPool(int n);
  static CLayer* GetNewLayer();
  // Frees what the layer owns, restores its defaults and returns it to the pool.
  static void FreeLayer(CLayer* layer);
  // Frees the element's owned data, restores its defaults and returns it to its pool.
  static void FreeElement(CLayerElementBase* element);
  static void FreeTileSlab(CTileSlab* slab);

  // ---- Layer records (LayerBuild.cpp) ----
  // Builds the room's layers from a layer list of the room chunk. The list was checked against
  // the data file by ValidateRoomLayers; false (nothing more built) when it does not fit.
  static bool BuildRoomLayers(CRoom* room, QZRoomLayers* list);
  // True when the layer list and every record it reaches lie inside the loaded data file; reason
  // receives a description otherwise.
  static bool ValidateRoomLayers(const QZRoomLayers* list, const char** reason);

  // Reads a layer record of a saved game into the room (run/RoomSerialise.cpp); false when it
  // is damaged.
  static bool DeSerializeLayer(CRoom* room, IBuffer* buffer);
  // ---- Layer order (LayerOrder.cpp) ----
  static void InsertLayerIntoActiveList(CRoom* room, CLayer* layer);
  static CLayer* AddLayer(CRoom* room, int depth, const char* name);
  static CLayer* AddDynamicLayer(CRoom* room, int depth);
  static void RenameLayer(CLayer* layer, const char* name);
  static void RemoveLayer(CRoom* room, int id, bool unused);
  static void ChangeLayerDepth(CRoom* room, CLayer* layer, int depth, bool mergeDynamic);
  static void ChangeLayerDepth(CRoom* room, int id, int depth, bool mergeDynamic);
  static CLayer* GetLayerFromID(CRoom* room, int id);
  static CLayer* GetLayerFromName(CRoom* room, const char* name);
  static int GetLayerDepth(CRoom* room, int id);
  static CLayer* GetLayerWithDepth(CRoom* room, int depth, bool dynamicOnly);
  static int GetNumLayersInRoom(CRoom* room);
  static CLayer* GetNthLayerInRoom(CRoom* room, int n);
  static void CleanRoomLayers(CRoom* room);
  static void DuplicateRoomLayers(CRoom* target, CRoom* source);
  static void OnRoomStart() {}
  static CRoom* GetTargetRoomObj();

  // ---- Built-ins (Function_Layer.cpp) ----
  // Registers the layer built-in family (Function_LayerTable.h) in its fixed order.
  static void InitLayerFunctions();

  // ---- Elements (LayerElements.cpp) ----
  static void AddElementToLayer(CRoom* room, CLayer* layer, CLayerElementBase* element, bool atEnd);
  static int AddNewElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool buildRuntimeData);
  static int AddNewElementAtDepth(CRoom* room, int depth, CLayerElementBase* element, bool buildRuntimeData,
                                  bool dynamicOnly);
  static void RemoveElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool destroyInstance);
  static void RemoveElement(CRoom* room, int id, bool removeEmptyDynamicLayer, bool destroyInstance);
  static void RemoveBackgroundElement(CLayer* layer, CLayerBackgroundElement* element);
  static void RemoveInstanceElement(CLayer* layer, CLayerInstanceElement* element, bool destroyInstance);
  static void RemoveOldTilemapElement(CLayer* layer, CLayerOldTilemapElement* element);
  static void RemoveSpriteElement(CLayer* layer, CLayerSpriteElement* element);
  static void RemoveTilemapElement(CLayer* layer, CLayerTilemapElement* element);
  static void RemoveParticleElement(CLayer* layer, CLayerParticleElement* element);
  static void RemoveTileElement(CLayer* layer, CLayerTileElement* element);
  static void RemoveSequenceElement(CLayer* layer, CLayerSequenceElement* element);
  static void MoveElement(CRoom* room, CLayerElementBase* element, CLayer* target);
  static CLayerElementBase* GetElementFromID(CRoom* room, int id, CLayer** outLayer);
  static CLayerElementBase* GetElementFromID(CLayer* layer, int id);
  static CLayerElementBase* GetElementFromName(CLayer* layer, const char* name);
  static CLayerElementBase* GetElementFromName(CRoom* room, const char* name, CLayer** outLayer);

  static void BuildRoomLayerRuntimeData(CRoom* room);
  static void BuildElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element);
  static void BuildBackgroundElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element);
  static void BuildInstanceElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element);
  static void BuildOldTilemapElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element);
  static void BuildSpriteElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element);
  static void BuildTilemapElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element);
  static void BuildParticleElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element);
  static void BuildTileElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element);
  static void BuildSequenceElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element);

  static void CleanRoomLayerRuntimeData(CRoom* room);
  static void CleanElementRuntimeData(CRoom* room, CLayerElementBase* element);
  static void CleanBackgroundElementRuntimeData(CRoom*, CLayerElementBase*) {}
  static void CleanInstanceElementRuntimeData(CRoom* room, CLayerElementBase* element);
  static void CleanOldTilemapElementRuntimeData(CRoom* room, CLayerElementBase* element);
  static void CleanSpriteElementRuntimeData(CRoom*, CLayerElementBase*) {}
  static void CleanTilemapElementRuntimeData(CRoom*, CLayerElementBase*) {}
  static void CleanParticleElementRuntimeData(CRoom*, CLayerElementBase*) {}
  static void CleanTileElementRuntimeData(CRoom*, CLayerElementBase*) {}
  static void CleanSequenceElementRuntimeData(CRoom* room, CLayerElementBase* element);

  // ---- Instances on layers (LayerInstances.cpp) ----
  static void AddInstance(CRoom* room, CInstance* instance);
  static void AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance);
  static void RemoveInstance(CRoom* room, CInstance* instance);
  static void RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance);
  static void RemoveStorageInstanceFromLayer(CRoom* room, CLayer* layer, int instanceId);
  static void ChangeInstanceDepth(CRoom* room, CInstance* instance);
  static void UpdateInstanceActivation(CRoom* room, CInstance* instance);
  static void SortDeactivatedInstances(CLayer* layer);

  // ---- Walk lists (LayerWalkList.cpp) ----
  // The layer's walk list (Layer.h), built first when out of date. The items stay valid until
  // the list is next built: a walk that runs events checks WalkListCurrent after each item.
  static const CLayerWalkList& WalkList(CLayer* layer);
  // Whether the walk list is up to date and was built `builds` builds ago at the latest.
  static bool WalkListCurrent(const CLayer* layer, uint32_t builds);
  static int GetLayerIDForInstance(CRoom* room, int instanceId);

  // ---- Layer scripts (LayerScripts.cpp) ----
  // Makes the shared script instance when a checked script value needs it: a number of 0 or
  // more, or a method.
  static void EnsureScriptInstance(const RValue* value);
  // Destroys the shared script instance (only while the collector is off; otherwise it is just
  // forgotten and left to the collector) and clears m_pScriptInstance.
  static void FreeScriptInstance();

  // ---- State ----
  static ObjectPool<CLayer> m_LayerPool;
  static ObjectPool<CLayerBackgroundElement> m_BackgroundElementPool;
  static ObjectPool<CLayerInstanceElement> m_InstanceElementPool;
  static ObjectPool<CLayerOldTilemapElement> m_OldTilemapElementPool;
  static ObjectPool<CLayerSpriteElement> m_SpriteElementPool;
  static ObjectPool<CLayerTilemapElement> m_TilemapElementPool;
  static ObjectPool<CLayerParticleElement> m_ParticleElementPool;
  static ObjectPool<CLayerTileElement> m_TileElementPool;
  static ObjectPool<CLayerSequenceElement> m_SequenceElementPool;
  static ObjectPool<CTileSlab> m_TilePool;

  static CInstance* m_pScriptInstance;
  static int32_t m_LayerIDWatermark;
  static int32_t m_CurrentLayerID;
  static int32_t m_CurrentElementID;
  static bool m_bInitialised;
  static int32_t m_nTargetRoom;
  static uint32_t m_TiledataMask;
  static bool m_ForceDepth;
  static float m_ForcedDepth;
};

// The id the instance-element code treats as "no instance to destroy".
constexpr int LAYER_INSTANCE_ID_NONE = -14;

// The runtime type of an effect parameter file type (1 float for 0 float and 1 colour, 4 text for
// 2); with both pointers, the value size (8 for text, else 4) and count (4 for a colour, else 1).
int ConvertFileEffectParamType(int fileType, int* size, int* count);

// Consistency probes: the room's layers are in non-decreasing depth; an element list has a loop.
bool IsLayerListInOrder(CRoom* room);
bool ElementsHaveLoop(LinkedList<CLayerElementBase>* list);

// ---- Pool templates ----------------------------------------------------------------------------

template <typename T>
void ObjectPool<T>::Init(int firstBatch) {
  m_free.Clear();
  m_free.m_DeleteType = eDeleteType_DestroyAndFree;
  m_growBy = firstBatch;
  for (int i = 0; i < firstBatch; ++i) m_free.InsertFirst(new T());
}

template <typename T>
T* ObjectPool<T>::GetFromPool() {
  if (m_free.m_pFirst == nullptr) {
    for (int i = 0; i < m_growBy; ++i) m_free.InsertFirst(new T());
    m_growBy *= 2;
  }
  T* object = m_free.m_pFirst;
  m_free.Remove(object);
  return object;
}
