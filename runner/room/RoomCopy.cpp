// Room copies and creation storage (see Room.h): CRoom::Assign makes the running copy of a room
// resource at room start (and serves room_duplicate and room_assign), creating the instances and
// legacy tiles of the resource's creation records; rooms made at run time get a creation storage
// that stands in for the room record of the data file.
//
// Creation storage: a zero-filled 104-byte block shaped like a QZRoom record (speed word 30, or
// the source's speed for a duplicate). Its instance-list and tile-list words hold 88 and 96, which
// only mark the lists as present; the 8-byte slots at bytes 88 and 96 hold the two record lists.
// A record list built here is one block: a 64-bit count, count record pointers (null marks an
// empty entry), then the 48-byte records themselves. Main thread only.
#include <cstring>

#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/RuntimeMode.h"
#include "draw/Camera.h"
#include "draw/CameraManager.h"
#include "physics/PhysicsWorld.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/RoomRecords.h"
#include "room/RoomRunTime.h"
#include "run/RoomInstanceList.h"

namespace {

constexpr size_t kStorageSize = 104;
constexpr uint32_t kStorageInstanceSlot = 88;
constexpr uint32_t kStorageTileSlot = 96;

// A record list of count entries whose records live in the block; every pointer is null.
template <typename R>
CRoomRecordList<R>* AllocRecordBlock(int64_t count) {
  size_t bytes = sizeof(int64_t) + (sizeof(R*) + sizeof(R)) * static_cast<size_t>(count);
  auto* list = static_cast<CRoomRecordList<R>*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, true));
  list->m_count = count;
  return list;
}

// Where record i of a block made by AllocRecordBlock lives.
template <typename R>
R* BlockRecord(CRoomRecordList<R>* list, int64_t i) {
  return reinterpret_cast<R*>(reinterpret_cast<uint8_t*>(list->Records()) + sizeof(R*) * static_cast<size_t>(list->m_count)) + i;
}

// A new block of (source count + extra) entries holding copies of the source's records (null
// entries stay null); the extra entries point at their zeroed records.
template <typename R>
CRoomRecordList<R>* CopyRecordList(CRoomRecordList<R>* source, int64_t extra) {
  int64_t old = source != nullptr ? source->m_count : 0;
  CRoomRecordList<R>* list = AllocRecordBlock<R>(old + extra);
  R** records = list->Records();
  for (int64_t i = 0; i < old; ++i) {
    R* from = source->Records()[i];
    if (from == nullptr) continue;
    records[i] = BlockRecord(list, i);
    std::memcpy(records[i], from, sizeof(R));
  }
  for (int64_t i = old; i < old + extra; ++i) records[i] = BlockRecord(list, i);
  return list;
}

// The storage's list slots (8-byte aligned within the block).
void SetStorageSlot(void* storage, uint32_t at, void* list) {
  if (storage != nullptr) std::memcpy(static_cast<uint8_t*>(storage) + at, &list, sizeof(list));
}

void* NewStorage(int32_t speed) {
  void* storage = MemoryManager::Alloc(kStorageSize, __FILE__, __LINE__, true);
  QZRoom* record = static_cast<QZRoom*>(storage);
  record->speed = speed;
  record->instances = kStorageInstanceSlot;
  record->tiles = kStorageTileSlot;
  return storage;
}

RTile TileFromRecord(const QZRoomTile* record) {
  RTile tile{};
  if (record == nullptr) return tile;  // an empty entry: an invisible tile with no image
  tile.x = static_cast<float>(record->x);
  tile.y = static_cast<float>(record->y);
  tile.index = record->index;
  tile.xo = record->xo;
  tile.yo = record->yo;
  tile.w = record->w;
  tile.h = record->h;
  tile.depth = static_cast<float>(record->depth);
  tile.id = record->id;
  tile.xscale = record->xscale;
  tile.yscale = record->yscale;
  tile.blend = record->colour & 0xFFFFFF;
  tile.alpha = static_cast<float>(record->colour >> 24) / 255.0f;
  tile.visible = true;
  return tile;
}

}  // namespace

void CRoom::CreateWADStorage() {
  FreeStorage();
  m_pCreationStorage = NewStorage(30);
  m_pStorageInstances = AllocRecordBlock<QZRoomInstance>(0);
  m_pStorageTiles = AllocRecordBlock<QZRoomTile>(0);
  m_ownsInstanceList = m_ownsTileList = true;
  SetStorageSlot(m_pCreationStorage, kStorageInstanceSlot, m_pStorageInstances);
  SetStorageSlot(m_pCreationStorage, kStorageTileSlot, m_pStorageTiles);
  m_pWADRoom = static_cast<QZRoom*>(m_pCreationStorage);
  m_pWADBase = static_cast<unsigned char*>(m_pCreationStorage);
}

int CRoom::AddInstanceToStorage(float x, float y, int object) {
  CRoomRecordList<QZRoomInstance>* list = CopyRecordList(m_pStorageInstances, 1);
  // A list this room does not own (a copy shares its resource's) stays with its owner.
  if (m_ownsRecordLists || m_ownsInstanceList) MemoryManager::Free(m_pStorageInstances);
  m_pStorageInstances = list;
  m_ownsInstanceList = true;
  SetStorageSlot(m_pCreationStorage, kStorageInstanceSlot, list);

  QZRoomInstance* record = list->Records()[list->m_count - 1];
  record->x = static_cast<int32_t>(x);
  record->y = static_cast<int32_t>(y);
  record->object = object;
  record->id = ++room_maxid;
  // No creation or pre-create code: an index that selects no code entry.
  record->creationCode = -1;
  record->preCreateCode = -1;
  record->scaleX = 1.0f;
  record->scaleY = 1.0f;
  record->imageSpeed = 1.0f;
  record->imageIndex = 0;
  record->colour = 0xFFFFFFFF;
  record->rotation = 0.0f;
  return record->id;
}

int CRoom::AddTileToStorage(int background, int left, int top, int width, int height, int x, int y, int depth,
                            float xscale, float yscale, unsigned colour) {
  CRoomRecordList<QZRoomTile>* list = CopyRecordList(m_pStorageTiles, 1);
  if (m_ownsRecordLists || m_ownsTileList) MemoryManager::Free(m_pStorageTiles);
  m_pStorageTiles = list;
  m_ownsTileList = true;
  SetStorageSlot(m_pCreationStorage, kStorageTileSlot, list);

  QZRoomTile* record = list->Records()[list->m_count - 1];
  record->x = x;
  record->y = y;
  record->index = background;
  record->xo = left;
  record->yo = top;
  record->w = width;
  record->h = height;
  record->depth = depth;
  record->id = ++room_maxtileid;
  record->xscale = xscale;
  record->yscale = yscale;
  record->colour = colour;
  return record->id;
}

void CRoom::ClearStorageTiles() {
  if (m_ownsRecordLists || m_ownsTileList) MemoryManager::Free(m_pStorageTiles);
  m_pStorageTiles = AllocRecordBlock<QZRoomTile>(0);
  m_ownsTileList = true;
  SetStorageSlot(m_pCreationStorage, kStorageTileSlot, m_pStorageTiles);
}

bool CRoom::IsSharedBy(const CRoom* other) const {
  if (other == nullptr || other == this) return false;
  if (m_ownsCode && m_pCode != nullptr && other->m_pCode == m_pCode) return true;
  if ((m_ownsRecordLists || m_ownsInstanceList) && m_pStorageInstances != nullptr &&
      other->m_pStorageInstances == m_pStorageInstances)
    return true;
  if ((m_ownsRecordLists || m_ownsTileList) && m_pStorageTiles != nullptr && other->m_pStorageTiles == m_pStorageTiles)
    return true;
  return m_pCreationStorage != nullptr && other->m_pWADRoom == m_pCreationStorage;
}

void CRoom::Assign(CRoom* source, bool clear, bool instantiate) {
  if (clear) Clear();
  // A room copied onto itself is already that copy.
  if (source == nullptr || source == this) return;

  // ---- Settings, backgrounds, views ----
  MemoryManager::Free(m_caption);
  m_caption = QZStrDup(source->m_caption);
  MemoryManager::Free(m_code);
  m_code = QZStrDup(source->m_code);
  m_width = source->m_width;
  m_height = source->m_height;
  m_speed = source->m_speed;
  m_persistent = source->m_persistent;
  m_colour = source->m_colour;
  m_showColour = source->m_showColour;
  // Shared. A creation code this room loaded itself stays alive: copies made from the room may
  // hold it.
  m_pCode = source->m_pCode;
  m_ownsCode = false;
  m_physicsWorld = source->m_physicsWorld;
  m_physicsGravityX = source->m_physicsGravityX;
  m_physicsGravityY = source->m_physicsGravityY;
  m_physicsPixToMeters = source->m_physicsPixToMeters;
  for (int i = 0; i < 8; ++i) *m_pBackgrounds[i] = *source->m_pBackgrounds[i];
  m_enableViews = source->m_enableViews;
  m_clearViewBackground = source->m_clearViewBackground;
  m_clearDisplayBuffer = source->m_clearDisplayBuffer;
  for (int i = 0; i < 8; ++i) {
    CViewKQ* view = m_pViews[i];
    const int surface = view->surfaceId;
    const int camera = view->cameraId;
    *view = *source->m_pViews[i];
    view->surfaceId = surface;
    view->cameraId = camera;
    if (g_isVesk) {
      CCamera* clone = g_CM.CloneCamera(source->m_pViews[i]->cameraId);
      view->cameraId = clone != nullptr ? clone->GetID() : -1;
    }
  }

  if (source->m_pPhysicsWorld != nullptr) {
    delete m_pPhysicsWorld;
    m_pPhysicsWorld = nullptr;
    SetPhysicsWorld(new CPhysicsWorld(source->m_pPhysicsWorld));
  }

  CLayerManager::DuplicateRoomLayers(this, source);

  // ---- Creation records ----
  if (m_isDuplicate) {
    FreeStorage();
    const int32_t speed = source->m_pWADRoom != nullptr ? source->m_pWADRoom->speed : 30;
    m_pCreationStorage = NewStorage(speed);
    m_pWADRoom = static_cast<QZRoom*>(m_pCreationStorage);
    m_pWADBase = static_cast<unsigned char*>(m_pCreationStorage);
    if (source->m_pStorageInstances != nullptr) {
      m_pStorageInstances = CopyRecordList(source->m_pStorageInstances, 0);
      m_ownsInstanceList = true;
      SetStorageSlot(m_pCreationStorage, kStorageInstanceSlot, m_pStorageInstances);
    }
    if (source->m_pStorageTiles != nullptr) {
      m_pStorageTiles = CopyRecordList(source->m_pStorageTiles, 0);
      m_ownsTileList = true;
      SetStorageSlot(m_pCreationStorage, kStorageTileSlot, m_pStorageTiles);
    }
  } else {
    FreeStorage();  // whatever this room owned; what it now shares stays with the source
    m_pWADRoom = source->m_pWADRoom;
    m_pWADBase = source->m_pWADBase;
    m_pStorageInstances = source->m_pStorageInstances;
    // The tile records are shared too, so that a copy made by room_assign still has the source's
    // tiles when it starts.
    m_pStorageTiles = source->m_pStorageTiles;
  }

  if (instantiate && source->m_pWADRoom != nullptr) {
    // ---- Instances from the creation records (no events run: the room start runs them) ----
    RoomInstances_Create(this, source);

    // ---- Legacy tiles from the creation records ----
    CRoomRecordList<QZRoomTile>* tiles = source->m_pStorageTiles;
    const int count = (source->m_pWADRoom->tiles != 0 && tiles != nullptr) ? static_cast<int>(tiles->m_count) : 0;
    ClearTiles();
    if (count > 0) {
      m_pTiles = static_cast<RTile*>(
          MemoryManager::Alloc(sizeof(RTile) * static_cast<size_t>(count), __FILE__, __LINE__, true));
      m_tileCapacity = count;
      for (int i = 0; i < count; ++i) m_pTiles[i] = TileFromRecord(tiles->Records()[i]);
    }
    m_tileCount = count;
  } else if (!m_isDuplicate) {
    ClearTiles();
    // A resource records only its tile count; its runtime array is empty.
    const int count = source->m_pTiles != nullptr ? source->m_tileCount : 0;
    if (count > 0) {
      m_pTiles = static_cast<RTile*>(
          MemoryManager::Alloc(sizeof(RTile) * static_cast<size_t>(count), __FILE__, __LINE__, false));
      std::memcpy(m_pTiles, source->m_pTiles, sizeof(RTile) * static_cast<size_t>(count));
      m_tileCapacity = count;
    }
    m_tileCount = count;
  } else {
    // A duplicate counts its tile records; its runtime array stays empty until it runs.
    m_tileCount = m_pStorageTiles != nullptr ? static_cast<int32_t>(m_pStorageTiles->m_count) : 0;
  }

  // ---- Copies of the source's live instances, ids included ----
  RoomInstances_Copy(this, source);
}
