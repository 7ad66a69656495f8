// Layer and element pools, ids, the layer's own storage, effect description copies and the
// consistency probes; see LayerManager.h.
#include <cstring>

#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "room/LayerGCProxy.h"
#include "room/LayerManager.h"
#include "room/Room.h"

// Each kind of layer object has its own static pool, given the starting sizes below by Init and
// emptied by Close; every GetNew... call goes through Take, which runs Init first when needed.
ObjectPool<CLayer> CLayerManager::m_LayerPool;
ObjectPool<CLayerBackgroundElement> CLayerManager::m_BackgroundElementPool;
ObjectPool<CLayerInstanceElement> CLayerManager::m_InstanceElementPool;
ObjectPool<CLayerOldTilemapElement> CLayerManager::m_OldTilemapElementPool;
ObjectPool<CLayerSpriteElement> CLayerManager::m_SpriteElementPool;
ObjectPool<CLayerTilemapElement> CLayerManager::m_TilemapElementPool;
ObjectPool<CLayerParticleElement> CLayerManager::m_ParticleElementPool;
ObjectPool<CLayerTileElement> CLayerManager::m_TileElementPool;
ObjectPool<CLayerSequenceElement> CLayerManager::m_SequenceElementPool;
ObjectPool<CTileSlab> CLayerManager::m_TilePool;

CInstance* CLayerManager::m_pScriptInstance = nullptr;
// NewLayerID never hands out an id at or below this watermark. SetLayerIndexWatermark is the only
// thing that sets it here.
int32_t CLayerManager::m_LayerIDWatermark = 0;
int32_t CLayerManager::m_CurrentLayerID = 0;
int32_t CLayerManager::m_CurrentElementID = 0;
bool CLayerManager::m_bInitialised = false;
int32_t CLayerManager::m_nTargetRoom = -1;
// Init writes this mask back to the same value on every call, even when the pools are already
// initialised.
uint32_t CLayerManager::m_TiledataMask = 0x7FFFFFFF;
bool CLayerManager::m_ForceDepth = false;
float CLayerManager::m_ForcedDepth = 0.0f;

// ---- Deleting list nodes as their own kind ----------------------------------------------------

namespace {

// Casting to the concrete type makes delete run that type's destructor. eDeleteType_Free goes
// through ::operator delete on a void pointer, which releases the storage without running any
// destructor.
template <typename T>
void DeleteAs(CLayerElementBase* node, eDeleteType kind) {
  T* typed = static_cast<T*>(node);
  if (kind == eDeleteType_Free) ::operator delete(static_cast<void*>(typed));
  else delete typed;
}

}  // namespace

// Dispatches on m_type. A type not listed is deleted, or freed, as the base type.
void LinkedList_DeleteNode(CLayerElementBase* node, eDeleteType kind) {
  switch (node->m_type) {
    case eLayerElementType_Background: DeleteAs<CLayerBackgroundElement>(node, kind); break;
    case eLayerElementType_Instance: DeleteAs<CLayerInstanceElement>(node, kind); break;
    case eLayerElementType_OldTilemap: DeleteAs<CLayerOldTilemapElement>(node, kind); break;
    case eLayerElementType_Sprite: DeleteAs<CLayerSpriteElement>(node, kind); break;
    case eLayerElementType_Tilemap: DeleteAs<CLayerTilemapElement>(node, kind); break;
    case eLayerElementType_ParticleSystem: DeleteAs<CLayerParticleElement>(node, kind); break;
    case eLayerElementType_Tile: DeleteAs<CLayerTileElement>(node, kind); break;
    case eLayerElementType_Sequence: DeleteAs<CLayerSequenceElement>(node, kind); break;
    default:
      if (kind == eDeleteType_Free) ::operator delete(static_cast<void*>(node));
      else delete node;
      break;
  }
}

// Layers are a single type, so there is nothing to dispatch on.
void LinkedList_DeleteNode(CLayer* node, eDeleteType kind) {
  if (kind == eDeleteType_Free) ::operator delete(static_cast<void*>(node));
  else delete node;
}

// ---- CLayer's own storage ------------------------------------------------------------------------

CLayer::CLayer() {
  // The three RValues are zeroed before SetDefaults writes them, so they never hold uninitialised
  // bits.
  m_beginScript.v64 = 0;
  m_endScript.v64 = 0;
  m_effect.v64 = 0;
  SetDefaults();
}

CLayer::~CLayer() {
  ReleaseOwned();
  // ReleaseOwned leaves the walk-list buffer alone, so a layer that is reset and pooled keeps its
  // buffer for reuse. Only the destructor frees it.
  delete[] m_walkList.m_pItems;
}

// Overwrites every field without freeing anything. It must follow ReleaseOwned (as in Reset) or
// run on a freshly constructed layer, or owned memory is lost.
void CLayer::SetDefaults() {
  m_id = -1;
  m_depth = 0;
  m_xoffset = m_yoffset = 0.0f;
  m_hspeed = m_vspeed = 0.0f;
  m_visible = 1;
  m_deleting = 0;
  m_dynamic = 0;
  m_pName = nullptr;
  m_nameOwned = false;
  // EnsureScriptInstance treats a negative number as needing no script instance.
  RValue_SetReal(&m_beginScript, -1.0);
  RValue_SetReal(&m_endScript, -1.0);
  m_effectEnabled = 1;
  m_effectToBeEnabled = 1;
  m_effect.v64 = 0;
  m_effect.flags = 0;
  m_effect.kind = VALUE_UNDEFINED;
  m_pEffectInfo = nullptr;
  m_shaderID = -1;
  m_elements.m_pFirst = m_elements.m_pLast = nullptr;
  m_elements.m_Count = 0;
  m_elements.m_DeleteType = eDeleteType_Delete;
  // Clearing m_built makes the next WalkList call rebuild. The items buffer and its capacity are
  // kept.
  m_walkList.m_built = false;
  m_walkList.m_count = 0;
  m_pNext = m_pPrev = nullptr;
  m_pGCProxy = nullptr;
}

void CLayer::ReleaseOwned() {
  // The name is freed only when the layer owns it; otherwise only the pointer is dropped.
  if (m_nameOwned) MemoryManager::Free(m_pName);
  m_pName = nullptr;
  m_nameOwned = false;
  delete m_pEffectInfo;
  m_pEffectInfo = nullptr;
  // The proxy is detached, not deleted. Detach clears its layer pointer, so Mark4GC stops reading
  // this layer's values, and it takes the proxy out of the global objects.
  if (m_pGCProxy != nullptr) {
    m_pGCProxy->Detach();
    m_pGCProxy = nullptr;
  }
  FREE_RValue(&m_beginScript);
  FREE_RValue(&m_endScript);
  FREE_RValue(&m_effect);
  m_elements.Clear();
}

// FreeLayer calls this before the layer goes back to the pool, so a pooled layer holds no owned
// memory and has default values.
void CLayer::Reset() {
  ReleaseOwned();
  SetDefaults();
}

// ---- Effect descriptions ------------------------------------------------------------------------

CLayerEffectInfo::CLayerEffectInfo(CLayerEffectInfo& other)
    : m_pName(QZStrDup(other.m_pName)), m_numParams(other.m_numParams), m_bAffectsSingleLayerOnly(other.m_bAffectsSingleLayerOnly) {
  // With no parameters, nothing beyond the name and the two scalars is copied.
  if (m_numParams <= 0) return;
  m_pParams = new LayerEffectParam[static_cast<size_t>(m_numParams)];
  for (int i = 0; i < m_numParams; ++i) {
    const LayerEffectParam& from = other.m_pParams[i];
    LayerEffectParam& to = m_pParams[i];
    to.m_pName = QZStrDup(from.m_pName);
    to.m_type = from.m_type;
    to.m_count = from.m_count;
    // A parameter with no data keeps its name, type and count but gets no buffer of its own.
    if (from.m_count <= 0 || from.m_pData == nullptr) continue;
    size_t n = static_cast<size_t>(from.m_count);
    switch (from.m_type) {
      case eLayerEffectParam_Float:
      case eLayerEffectParam_Int:
        // Float and int values take 4 bytes each. For example, a count of 3 copies 12 bytes.
        to.m_pData = MemoryManager::Alloc(n * 4, __FILE__, __LINE__, false);
        std::memcpy(to.m_pData, from.m_pData, n * 4);
        break;
      case eLayerEffectParam_Bool:
        // Bool values are copied one byte per entry.
        to.m_pData = MemoryManager::Alloc(n, __FILE__, __LINE__, false);
        std::memcpy(to.m_pData, from.m_pData, n);
        break;
      case eLayerEffectParam_String: {
        // Strings become an array of pointers with each text duplicated, so the copy owns all of
        // its texts. The destructor frees each text and then the array.
        auto** texts = static_cast<char**>(MemoryManager::Alloc(n * sizeof(char*), __FILE__, __LINE__, true));
        for (size_t k = 0; k < n; ++k) texts[k] = QZStrDup(static_cast<char**>(from.m_pData)[k]);
        to.m_pData = texts;
        break;
      }
      default:
        // For an unknown type no data is copied. A count of 0 keeps the copy from claiming entries
        // it does not hold.
        to.m_count = 0;
        break;
    }
  }
}

CLayerEffectInfo::~CLayerEffectInfo() {
  MemoryManager::Free(m_pName);
  // String texts are freed before the pointer array that holds them. Other types free only their
  // data buffer.
  for (int i = 0; i < m_numParams && m_pParams != nullptr; ++i) {
    LayerEffectParam& p = m_pParams[i];
    MemoryManager::Free(p.m_pName);
    if (p.m_type == eLayerEffectParam_String && p.m_pData != nullptr)
      for (int k = 0; k < p.m_count; ++k) MemoryManager::Free(static_cast<char**>(p.m_pData)[k]);
    MemoryManager::Free(p.m_pData);
  }
  delete[] m_pParams;
}

// ---- Pools ------------------------------------------------------------------------------------

void CLayerManager::Init() {
  // The pools are set up only once until Close clears m_bInitialised.
  if (!m_bInitialised) {
    m_LayerPool.Init(32);
    m_BackgroundElementPool.Init(32);
    m_InstanceElementPool.Init(256);
    m_OldTilemapElementPool.Init(32);
    m_SpriteElementPool.Init(64);
    m_TilemapElementPool.Init(32);
    m_ParticleElementPool.Init(32);
    m_TileElementPool.Init(1024);
    m_SequenceElementPool.Init(32);
    m_TilePool.Init(32);
    // Any script instance left from before is freed, so a re-initialised manager starts without
    // one.
    FreeScriptInstance();
    // Close never unregisters the root, so this function-level flag keeps the address from being
    // added again across Close/Init cycles.
    static bool s_rootRegistered = false;
    if (!s_rootRegistered) {
      // The collector is given the address of the pointer, so it reads whichever instance the
      // pointer holds at the time, or null.
      GC_AddDynamicRootSource(reinterpret_cast<QZObjectBase**>(&m_pScriptInstance));
      s_rootRegistered = true;
    }
    m_bInitialised = true;
  }
  m_TiledataMask = 0x7FFFFFFF;
}

// Clearing m_bInitialised makes the next Take run Init again.
void CLayerManager::Close() {
  m_LayerPool.Close();
  m_BackgroundElementPool.Close();
  m_InstanceElementPool.Close();
  m_OldTilemapElementPool.Close();
  m_SpriteElementPool.Close();
  m_TilemapElementPool.Close();
  m_ParticleElementPool.Close();
  m_TileElementPool.Close();
  m_SequenceElementPool.Close();
  m_TilePool.Close();
  FreeScriptInstance();
  m_bInitialised = false;
}

void CLayerManager::SetLayerIndexWatermark(int watermark) { m_LayerIDWatermark = watermark; }

int CLayerManager::NewLayerID() {
  // The new id is one past the larger of the last id and the watermark. With last 3 and watermark
  // 10 it returns 11; the next call returns 12.
  m_CurrentLayerID = (m_CurrentLayerID > m_LayerIDWatermark ? m_CurrentLayerID : m_LayerIDWatermark) + 1;
  return m_CurrentLayerID;
}

namespace {

template <typename T>
T* Take(ObjectPool<T>& pool) {
  // Init runs lazily, so elements can be requested before any explicit Init call.
  if (!CLayerManager::m_bInitialised) CLayerManager::Init();
  return pool.GetFromPool();
}

}  // namespace

CLayer* CLayerManager::GetNewLayer() { return Take(m_LayerPool); }
CLayerBackgroundElement* CLayerManager::GetNewBackgroundElement() { return Take(m_BackgroundElementPool); }
CLayerInstanceElement* CLayerManager::GetNewInstanceElement() { return Take(m_InstanceElementPool); }
CLayerOldTilemapElement* CLayerManager::GetNewOldTilemapElement() { return Take(m_OldTilemapElementPool); }
CLayerSpriteElement* CLayerManager::GetNewSpriteElement() { return Take(m_SpriteElementPool); }
CLayerTilemapElement* CLayerManager::GetNewTilemapElement() { return Take(m_TilemapElementPool); }
CLayerParticleElement* CLayerManager::GetNewParticleElement() { return Take(m_ParticleElementPool); }
CLayerTileElement* CLayerManager::GetNewTileElement() { return Take(m_TileElementPool); }
CLayerSequenceElement* CLayerManager::GetNewSequenceElement() { return Take(m_SequenceElementPool); }

// Returns null for a type that is not listed, and takes nothing from any pool.
CLayerElementBase* CLayerManager::GetNewElement(int type) {
  switch (type) {
    case eLayerElementType_Background: return GetNewBackgroundElement();
    case eLayerElementType_Instance: return GetNewInstanceElement();
    case eLayerElementType_OldTilemap: return GetNewOldTilemapElement();
    case eLayerElementType_Sprite: return GetNewSpriteElement();
    case eLayerElementType_Tilemap: return GetNewTilemapElement();
    case eLayerElementType_ParticleSystem: return GetNewParticleElement();
    case eLayerElementType_Tile: return GetNewTileElement();
    case eLayerElementType_Sequence: return GetNewSequenceElement();
    default: return nullptr;
  }
}

// Takes ceil(n / kTiles) slabs. n = 0 gives none, and n = 2*kTiles + 1 gives 3. The list is marked
// eDeleteType_Leave, unlike the Delete used for layers; slabs go back through FreeTileSlab.
LinkedList<CTileSlab> CLayerManager::GetTilesFromPool(int n) {
  LinkedList<CTileSlab> slabs;
  slabs.m_DeleteType = eDeleteType_Leave;
  for (int i = 0; i < (n + CTileSlab::kTiles - 1) / CTileSlab::kTiles; ++i) slabs.InsertLast(Take(m_TilePool));
  return slabs;
}

// The slab is overwritten with a default one, so a reused slab starts blank.
void CLayerManager::FreeTileSlab(CTileSlab* slab) {
  *slab = CTileSlab();
  m_TilePool.ReturnToPool(slab);
}

void CLayerManager::FreeLayer(CLayer* layer) {
  layer->Reset();
  m_LayerPool.ReturnToPool(layer);
}

namespace {

// Assigning a fresh T puts the pooled element back to its defaults. The assignment drops any
// pointers the element held, so FreeElement frees owned buffers first.
template <typename T>
void Recycle(ObjectPool<T>& pool, CLayerElementBase* element) {
  T* typed = static_cast<T*>(element);
  *typed = T();
  pool.ReturnToPool(typed);
}

}  // namespace

// Instance, sprite, particle, tile and sequence elements have nothing freed here beyond the reset.
// An unknown type is neither freed nor pooled.
void CLayerManager::FreeElement(CLayerElementBase* element) {
  switch (element->m_type) {
    case eLayerElementType_Background: {
      auto* e = static_cast<CLayerBackgroundElement*>(element);
      delete e->m_pBackground;
      Recycle(m_BackgroundElementPool, element);
      break;
    }
    case eLayerElementType_Instance: Recycle(m_InstanceElementPool, element); break;
    case eLayerElementType_OldTilemap: {
      auto* e = static_cast<CLayerOldTilemapElement*>(element);
      MemoryManager::Free(e->m_pTiles);
      // Each next pointer is saved before FreeTileSlab overwrites the slab with a default one.
      for (CTileSlab* slab = e->m_slabs.m_pFirst; slab != nullptr;) {
        CTileSlab* next = slab->m_pNext;
        FreeTileSlab(slab);
        slab = next;
      }
      Recycle(m_OldTilemapElementPool, element);
      break;
    }
    case eLayerElementType_Sprite: Recycle(m_SpriteElementPool, element); break;
    case eLayerElementType_Tilemap: {
      auto* e = static_cast<CLayerTilemapElement*>(element);
      // Tile data is freed only when the element owns it; otherwise only the pointer is reset.
      if (e->m_tiledataOwned) MemoryManager::Free(e->m_pTiledata);
      Recycle(m_TilemapElementPool, element);
      break;
    }
    case eLayerElementType_ParticleSystem: Recycle(m_ParticleElementPool, element); break;
    case eLayerElementType_Tile: Recycle(m_TileElementPool, element); break;
    case eLayerElementType_Sequence: Recycle(m_SequenceElementPool, element); break;
    default: break;
  }
}

// ---- Consistency probes --------------------------------------------------------------------------

bool IsLayerListInOrder(CRoom* room) {
  // A null room counts as in order. Depths must not decrease along the list; equal depths are
  // allowed. For example, 0, 100, 100 passes, while 100, 0 fails.
  if (room == nullptr) return true;
  for (CLayer* layer = room->m_Layers.m_pFirst; layer != nullptr && layer->m_pNext != nullptr; layer = layer->m_pNext)
    if (layer->m_pNext->m_depth < layer->m_depth) return false;
  return true;
}

// Uses two pointers, slow moving one step and fast two, with fast starting one node ahead. For a,
// b where b links back to a: slow is a and fast is b; they differ, so slow moves to b and fast
// moves to a's next, which is b; they meet and the function returns true. A single node whose next
// is null returns false, and a node that links to itself returns true at once.
bool ElementsHaveLoop(LinkedList<CLayerElementBase>* list) {
  if (list == nullptr || list->m_pFirst == nullptr) return false;
  CLayerElementBase* slow = list->m_pFirst;
  CLayerElementBase* fast = slow->m_pNext;
  while (fast != nullptr) {
    if (fast == slow) return true;
    if (fast->m_pNext == nullptr) return false;
    slow = slow->m_pNext;
    fast = fast->m_pNext->m_pNext;
  }
  return false;
}
