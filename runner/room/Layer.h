// Room layers and their elements: CLayer, the eight element kinds, the intrusive LinkedList that
// holds layers, elements and pooled objects, the effect description read from the data file and
// the legacy tile slabs.
//
// Layers and elements are never allocated one by one: they come from and go back to the pools of
// CLayerManager (LayerManager.h), which also holds every operation on them. An object is either in
// exactly one list of a room (a room's layer list, a layer's element list) or on its pool's free
// list; the same m_pNext / m_pPrev links serve both. Main thread only.
#pragma once

#include <cstdint>

#include "core/InternalCheck.h"
#include "core/RValue.h"

class CInstance;
class CLayer;
class IBuffer;
class Layer_GCProxy;

enum eLayerElementType : int32_t {
  eLayerElementType_Undefined = 0,
  eLayerElementType_Background = 1,
  eLayerElementType_Instance = 2,
  eLayerElementType_OldTilemap = 3,
  eLayerElementType_Sprite = 4,
  eLayerElementType_Tilemap = 5,
  eLayerElementType_ParticleSystem = 6,
  eLayerElementType_Tile = 7,
  eLayerElementType_Sequence = 8,
};

// The type word of a layer record; only 1 to 4 and 6 carry a payload.
enum eLayerType : int32_t {
  eLayerType_Unknown = 0,
  eLayerType_Background = 1,
  eLayerType_Instance = 2,
  eLayerType_Asset = 3,
  eLayerType_Tilemap = 4,
  eLayerType_Effect = 6,
};

// What LinkedList::Clear does with each node.
enum eDeleteType : int32_t {
  eDeleteType_Leave = 0,
  eDeleteType_Delete = 1,
  eDeleteType_Free = 2,
  eDeleteType_DestroyAndFree = 3,
};

// Releases one node of a list being cleared; overloaded for node types that need more than
// delete (elements are deleted as their own kind).
template <typename T>
void LinkedList_DeleteNode(T* node, eDeleteType kind) {
  if (kind == eDeleteType_Free) ::operator delete(static_cast<void*>(node));
  else delete node;
}

// An intrusive doubly linked list over nodes with m_pNext / m_pPrev links (which may be typed as
// a base of T). Removing from an empty list is an internal check failure.
template <typename T>
struct LinkedList {
  T* m_pFirst = nullptr;
  T* m_pLast = nullptr;
  int32_t m_Count = 0;
  eDeleteType m_DeleteType = eDeleteType_Delete;
  // Counts every link and unlink, so that what is built from the list can tell it is out of date.
  uint32_t m_Changes = 0;

  static T* Next(T* node) { return static_cast<T*>(node->m_pNext); }
  static T* Prev(T* node) { return static_cast<T*>(node->m_pPrev); }

  void InsertFirst(T* node) { InsertAfter(nullptr, node); }
  void InsertLast(T* node) { InsertBefore(nullptr, node); }
  // Links node just before at; at null appends.
  void InsertBefore(T* at, T* node) {
    T* prev = at != nullptr ? Prev(at) : m_pLast;
    node->m_pPrev = prev;
    node->m_pNext = at;
    if (prev != nullptr) prev->m_pNext = node;
    else m_pFirst = node;
    if (at != nullptr) at->m_pPrev = node;
    else m_pLast = node;
    ++m_Count;
    ++m_Changes;
  }
  // Links node just after at; at null inserts at the start.
  void InsertAfter(T* at, T* node) { InsertBefore(at != nullptr ? Next(at) : m_pFirst, node); }
  void Remove(T* node) {
    QZ_INTERNAL_CHECK(m_Count > 0);
    if (node->m_pPrev != nullptr) node->m_pPrev->m_pNext = node->m_pNext;
    else m_pFirst = Next(node);
    if (node->m_pNext != nullptr) node->m_pNext->m_pPrev = node->m_pPrev;
    else m_pLast = Prev(node);
    node->m_pNext = nullptr;
    node->m_pPrev = nullptr;
    --m_Count;
    ++m_Changes;
  }
  // Unlinks every node and releases it according to the delete kind (nothing for Leave).
  void Clear(eDeleteType kind) {
    for (T* node = m_pFirst; node != nullptr;) {
      T* next = Next(node);
      node->m_pNext = nullptr;
      node->m_pPrev = nullptr;
      if (kind != eDeleteType_Leave) LinkedList_DeleteNode(node, kind);
      node = next;
    }
    m_pFirst = m_pLast = nullptr;
    m_Count = 0;
    ++m_Changes;
  }
  void Clear() { Clear(m_DeleteType); }
};

// ---- Elements ---------------------------------------------------------------------------------

// The head of every element kind. The kind is fixed by the pool the element came from; the name
// is never owned (it points into the data file, at the layer's name, or at text kept elsewhere).
struct CLayerElementBase {
  int32_t m_type = eLayerElementType_Undefined;
  int32_t m_id = -1;
  uint8_t m_runtimeDataBuilt = 0;
  const char* m_pName = nullptr;
  CLayer* m_pLayer = nullptr;
  CLayerElementBase* m_pNext = nullptr;
  CLayerElementBase* m_pPrev = nullptr;
};

// The background record a background element owns.
struct CBackKQ2 {
  uint8_t m_visible = 0;
  uint8_t m_foreground = 0;
  int32_t m_spriteIndex = 0;
  uint8_t m_htiled = 0;
  uint8_t m_vtiled = 0;
  float m_xscale = 1.0f;
  float m_yscale = 1.0f;
  uint8_t m_stretch = 0;
  int32_t m_blend = 0;
  float m_alpha = 0.0f;
  float m_imageIndex = 0.0f;
  float m_imageSpeed = 0.0f;
  int32_t m_speedType = 0;
};

struct CLayerBackgroundElement : CLayerElementBase {
  CLayerBackgroundElement() { m_type = eLayerElementType_Background; }
  CBackKQ2* m_pBackground = nullptr;  // owned
};

struct CLayerInstanceElement : CLayerElementBase {
  CLayerInstanceElement() { m_type = eLayerElementType_Instance; }
  int32_t m_instanceID = -1;
  CInstance* m_pInstance = nullptr;  // null until bound
};

// A legacy tile record on an assets layer (48 bytes, as in the data file).
struct LayerRecordTile {
  int32_t x, y, index, xo, yo, w, h, depth, id;
  float xscale, yscale;
  uint32_t colour;
};
static_assert(sizeof(LayerRecordTile) == 48, "LayerRecordTile is a 48-byte record");

struct CTileSlabTile {
  float x = 0.0f;
  float y = 0.0f;
  int32_t index = 0;
  int32_t xo = 0;
  int32_t yo = 0;
  int32_t w = 0;
  int32_t h = 0;
  float depth = 0.0f;
  int32_t id = 0;
  float xscale = 0.0f;
  float yscale = 0.0f;
  uint32_t blend = 0;
  float alpha = 0.0f;
  uint8_t visible = 0;
};

// A block of 32 runtime legacy tiles.
struct CTileSlab {
  static constexpr int kTiles = 32;
  CTileSlabTile m_tiles[kTiles];
  int32_t m_numTiles = 0;
  CTileSlab* m_pNext = nullptr;
  CTileSlab* m_pPrev = nullptr;
};

struct CLayerOldTilemapElement : CLayerElementBase {
  CLayerOldTilemapElement() { m_type = eLayerElementType_OldTilemap; }
  // int32 count (in an 8-byte head), then count pointers, then count LayerRecordTile records;
  // owned.
  void* m_pTiles = nullptr;
  int32_t m_numTiles = 0;
  LinkedList<CTileSlab> m_slabs;
};

struct CLayerSpriteElement : CLayerElementBase {
  CLayerSpriteElement() { m_type = eLayerElementType_Sprite; }
  int32_t m_spriteIndex = -1;
  float m_sequencePos = 0.0f;
  float m_sequenceDir = 1.0f;
  float m_imageIndex = 0.0f;
  float m_imageSpeed = 1.0f;
  int32_t m_speedType = 0;
  float m_xscale = 1.0f;
  float m_yscale = 1.0f;
  float m_angle = 0.0f;
  uint32_t m_blend = 0xFFFFFFFF;
  float m_alpha = 1.0f;
  float m_x = 0.0f;
  float m_y = 0.0f;
};

struct CLayerTilemapElement : CLayerElementBase {
  CLayerTilemapElement() { m_type = eLayerElementType_Tilemap; }
  int32_t m_tilesetIndex = -1;
  float m_x = 0.0f;
  float m_y = 0.0f;
  int32_t m_mapWidth = 0;
  int32_t m_mapHeight = 0;
  float m_frame = 0.0f;
  uint32_t* m_pTiledata = nullptr;  // row by row; in the data file or owned
  // Whether m_pTiledata was allocated for this map. Cells read in place from a data file are the
  // file's, whichever file is loaded when the map is freed.
  bool m_tiledataOwned = false;
  uint32_t m_tiledataMask = 0x7FFFFFFF;

  // Gives the map a new size (each side at least 1) keeping the overlapping cells; cells lying in
  // a data file are left there, owned ones freed.
  void Resize(int width, int height);
};

struct CLayerParticleElement : CLayerElementBase {
  CLayerParticleElement() { m_type = eLayerElementType_ParticleSystem; }
  int32_t m_systemID = -1;
};

struct CLayerTileElement : CLayerElementBase {
  CLayerTileElement() { m_type = eLayerElementType_Tile; }
  uint8_t m_tileVisible = 0;
  int32_t m_spriteIndex = -1;
  float m_x = 0.0f;
  float m_y = 0.0f;
  int32_t m_width = 0;
  int32_t m_height = 0;
  float m_xscale = 1.0f;
  float m_yscale = 1.0f;
  float m_angle = 0.0f;
  uint32_t m_blend = 0xFFFFFFFF;
  float m_alpha = 1.0f;
  int32_t m_xo = 0;
  int32_t m_yo = 0;
};

struct CLayerSequenceElement : CLayerElementBase {
  CLayerSequenceElement() { m_type = eLayerElementType_Sequence; }
  int32_t m_sequenceIndex = -1;
  int32_t m_instanceIndex = -1;
  float m_speedScale = 1.0f;
  int32_t m_speedType = 0;
  float m_xscale = 1.0f;
  float m_yscale = 1.0f;
  float m_angle = 0.0f;
  uint32_t m_blend = 0xFFFFFFFF;
  float m_alpha = 1.0f;
  float m_x = 0.0f;
  float m_y = 0.0f;
  float m_headPosition = 0.0f;
  // What the layer built-ins changed since the last step (position 0x4000, angle 0x100, scale
  // 0x8000): playback updates a changed element even when it is paused or finished, then clears it.
  uint32_t m_changeMask = 0;
};

// Deletes an element as its own kind (what clearing an element list with a deleting kind does).
void LinkedList_DeleteNode(CLayerElementBase* node, eDeleteType kind);
void LinkedList_DeleteNode(CLayer* node, eDeleteType kind);

// ---- Effect description -------------------------------------------------------------------------

enum eLayerEffectParamType : int32_t {
  eLayerEffectParam_Float = 1,
  eLayerEffectParam_Int = 2,
  eLayerEffectParam_Bool = 3,
  eLayerEffectParam_String = 4,
};

struct LayerEffectParam {
  char* m_pName = nullptr;  // owned
  int32_t m_type = 0;       // eLayerEffectParamType
  int32_t m_count = 0;
  void* m_pData = nullptr;  // owned: m_count floats, int32s, bytes or owned text pointers
};

class CLayerEffectInfo {
 public:
  CLayerEffectInfo() = default;
  CLayerEffectInfo(CLayerEffectInfo& other);  // deep copy
  ~CLayerEffectInfo();
  CLayerEffectInfo& operator=(const CLayerEffectInfo&) = delete;

  char* m_pName = nullptr;  // owned effect type name
  int32_t m_numParams = 0;
  LayerEffectParam* m_pParams = nullptr;  // owned
  uint8_t m_bAffectsSingleLayerOnly = 1;
};

// ---- Layer ------------------------------------------------------------------------------------

// The elements of a layer that a draw or an animation walk acts on, in list order: every element
// that is not an instance, the instance elements whose instance can draw something, and the
// element of the first deactivated instance, which ends both walks (nothing after it is
// reached). Built from the element list when it is out of date: when the list was linked or
// unlinked, when the drawing generation moved (an instance became able to draw, was deactivated,
// or an element was bound to another instance), or when the sprite table changed size.
struct CLayerWalkList {
  CLayerElementBase** m_pItems = nullptr;
  int32_t m_count = 0;
  int32_t m_capacity = 0;
  bool m_built = false;
  uint32_t m_listChanges = 0;
  uint64_t m_generation = 0;
  int32_t m_sprites = 0;
  // Counts builds, so that a walk notices a build made by an event it ran.
  uint32_t m_builds = 0;
};

class CLayer {
 public:
  CLayer();
  // Frees what the layer owns (name unless it lies in a data file, effect description, script
  // and effect values), detaches its collector proxy and clears its element list.
  ~CLayer();
  CLayer(const CLayer&) = delete;
  CLayer& operator=(const CLayer&) = delete;

  // Store a copy of a script value (a script index, a method, or -1), reporting "%s :: invalid
  // script reference" for a value that cannot be called; the value is stored all the same.
  void SetBeginScript(RValue* value);
  void SetEndScript(RValue* value);
  // Stores the layer's effect value the way the script setters do (no check).
  void SetEffect(RValue* value);
  // The layer's record in a saved game (run/RoomSerialise.cpp).
  void Serialize(IBuffer* buffer);

  int32_t m_id;
  int32_t m_depth;
  float m_xoffset;
  float m_yoffset;
  float m_hspeed;
  float m_vspeed;
  uint8_t m_visible;
  uint8_t m_deleting;
  uint8_t m_dynamic;
  char* m_pName;  // in a data file, or owned
  // Whether m_pName was allocated for this layer. Kept with the name rather than found from the
  // loaded file's bounds: a room copied from an earlier data file outlives that file's load.
  bool m_nameOwned;
  RValue m_beginScript;
  RValue m_endScript;
  uint8_t m_effectEnabled;
  uint8_t m_effectToBeEnabled;
  RValue m_effect;
  CLayerEffectInfo* m_pEffectInfo;  // owned
  int32_t m_shaderID;
  LinkedList<CLayerElementBase> m_elements;
  // The elements a walk of the layer acts on (CLayerManager::WalkList); owned, kept across resets.
  CLayerWalkList m_walkList;
  CLayer* m_pNext;
  CLayer* m_pPrev;
  Layer_GCProxy* m_pGCProxy;

  // Releases what the layer owns (the destructor's work) and gives every field its default back:
  // what returning a layer to its pool does.
  void Reset();

 private:
  void StoreValue(RValue* slot, RValue* value);
  void ReleaseOwned();
  void SetDefaults();
};
