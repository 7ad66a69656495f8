// The room class: construction, clearing and destruction; see Room.h. The instance lists are
// run/RoomInstanceList.cpp, copies and creation storage RoomCopy.cpp, the per-step updates
// RoomStep.cpp, legacy tiles RoomTiles.cpp, the ROOM chunk reader RoomLoad.cpp, the room table
// RoomTable.cpp and RoomRunTime.cpp.
#include "room/Room.h"

#include <cstring>

#include "core/GarbageCollector.h"
#include "core/InternalCheck.h"
#include "core/MemoryManager.h"
#include "core/RuntimeMode.h"
#include "data/DataFileBase.h"
#include "physics/PhysicsWorld.h"
#include "room/LayerManager.h"
#include "room/RoomRecords.h"
#include "room/RoomRunTime.h"
#include "run/Code.h"
#include "run/CollisionIndex.h"
#include "run/RoomInstanceList.h"

CRoom* Run_Room = nullptr;

namespace {
bool RoomPresent() { return Run_Room != nullptr; }
// The collector takes its dynamic roots only while a room is current.
[[maybe_unused]] const bool g_roomPresenceSet = (g_pGCRoomPresent = RoomPresent, true);
}  // namespace
int room_maxid = 100000;
int room_maxtileid = 10000000;

int Room_Get_maxid() { return room_maxid; }
void Room_Set_maxid(int id) { room_maxid = id; }
int Room_Get_maxtileid() { return room_maxtileid; }
void Room_Set_maxtileid(int id) { room_maxtileid = id; }

bool MemoryInWad(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return g_pWADBaseAddress != nullptr && b >= g_pWADBaseAddress && b <= g_pWADEndAddress;
}

template <typename R>
CRoomRecordList<R>* CRoomRecordList<R>::Alloc(int64_t count) {
  size_t bytes = sizeof(int64_t) + sizeof(R*) * static_cast<size_t>(count);
  auto* list = static_cast<CRoomRecordList*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, true));
  list->m_count = count;
  return list;
}
template struct CRoomRecordList<QZRoomInstance>;
template struct CRoomRecordList<QZRoomTile>;

// ---- Id lists and the instance lists' depth runs -------------------------------------------------

// The instance lists themselves are kept by the run layer, which owns the instances they link
// (run/RoomInstanceList.cpp); the room frees their depth-run index with them.
SRoomInstanceList::~SRoomInstanceList() {
  MemoryManager::Free(m_pRuns);
}

void SRoomIdList::Add(int32_t id) {
  if (m_count == m_capacity) {
    int32_t capacity = m_capacity > 0 ? m_capacity * 2 : 1;
    m_pItems = static_cast<int32_t*>(
        MemoryManager::ReAlloc(m_pItems, sizeof(int32_t) * static_cast<size_t>(capacity), __FILE__, __LINE__, false));
    m_capacity = capacity;
  }
  m_pItems[m_count++] = id;
}

bool SRoomIdList::Contains(int32_t id) const {
  for (int32_t i = 0; i < m_count; ++i)
    if (m_pItems[i] == id) return true;
  return false;
}

void SRoomIdList::RemoveSwap(int32_t id) {
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_pItems[i] != id) continue;
    m_pItems[i] = m_pItems[--m_count];
    return;
  }
}

void SRoomIdList::Free() {
  MemoryManager::Free(m_pItems);
  m_pItems = nullptr;
  m_count = m_capacity = 0;
}

// ---- Construction and clearing ------------------------------------------------------------------

CRoom::CRoom()
    : m_lastTile(-1),
      m_caption(nullptr),
      m_code(nullptr),
      m_pCode(nullptr),
      m_pCreatedIDs(nullptr),
      m_numCreatedIDs(0),
      m_pWADRoom(nullptr),
      m_pWADBase(nullptr),
      m_pPhysicsWorld(nullptr),
      m_tileCount(0),
      m_tileCapacity(0),
      m_pTiles(nullptr),
      m_pStorageTiles(nullptr),
      m_pStorageInstances(nullptr),
      m_name(nullptr),
      m_isDuplicate(false),
      m_pLastElementLookedUp(nullptr) {
  for (CBackKQ*& b : m_pBackgrounds) b = new CBackKQ();
  for (CViewKQ*& v : m_pViews) v = new CViewKQ();
  m_Layers.m_DeleteType = eDeleteType_Delete;
  Clear();
}

CRoom::~CRoom() {
  // The room is the running room while it is torn down: the Clean up events and the instance
  // releases below address it.
  CRoom* previous = Run_Room;
  Run_Room = this;
  // Persistent instances carried out of this room live on: they leave it before Clear destroys
  // what is left.
  RoomInstances_End(this, g_isVesk && !m_noCleanUpEvents);
  Clear();
  MemoryManager::Free(m_name);
  m_name = nullptr;
  for (CBackKQ*& b : m_pBackgrounds) {
    delete b;
    b = nullptr;
  }
  for (CViewKQ*& v : m_pViews) {
    delete v;
    v = nullptr;
  }
  delete m_pPhysicsWorld;
  m_pPhysicsWorld = nullptr;
  if (m_ownsCode) delete m_pCode;
  m_pCode = nullptr;
  m_SeqInstances.Free();
  m_EffectLayerIDs.Free();
  // Destroying the running room leaves no running room. Clear rebuilt the collision index from
  // this room; another running room gets its own back.
  Run_Room = previous == this ? nullptr : previous;
  if (Run_Room != nullptr) RebuildTree(false);
}

void CRoom::DeleteWithoutEvents(CRoom* room) {
  if (room == nullptr) return;
  room->m_noCleanUpEvents = true;
  delete room;
}

void CRoom::ResetSlots() {
  for (CBackKQ* b : m_pBackgrounds) *b = CBackKQ();
  for (CViewKQ* v : m_pViews) {
    int surface = v->surfaceId;
    int camera = v->cameraId;
    *v = CViewKQ();
    v->surfaceId = surface;
    if (!g_isVesk) v->cameraId = camera;
  }
}

void CRoom::FreeStorage() {
  // A loaded resource owns its record lists (the records themselves stay in the data file); a
  // room made or duplicated at run time owns its creation storage and the lists it built; a
  // running copy shares its resource's instance list and owns nothing here.
  if (m_ownsRecordLists || m_ownsInstanceList) MemoryManager::Free(m_pStorageInstances);
  if (m_ownsRecordLists || m_ownsTileList) MemoryManager::Free(m_pStorageTiles);
  m_ownsRecordLists = m_ownsInstanceList = m_ownsTileList = false;
  if (m_pCreationStorage != nullptr) {
    if (m_pWADRoom == m_pCreationStorage) {
      m_pWADRoom = nullptr;
      m_pWADBase = nullptr;
    }
    MemoryManager::Free(m_pCreationStorage);
    m_pCreationStorage = nullptr;
  }
  m_pStorageInstances = nullptr;
  m_pStorageTiles = nullptr;
}

void CRoom::Clear() {
  MemoryManager::Free(m_caption);
  m_caption = nullptr;
  MemoryManager::Free(m_code);
  m_code = nullptr;
  FreeStorage();
  m_speed = 30;
  m_width = 640;
  m_height = 480;
  m_persistent = false;
  m_colour = 0xC0C0C0;
  m_showColour = true;
  m_enableViews = false;
  m_clearViewBackground = false;
  m_clearDisplayBuffer = false;
  m_physicsWorld = false;
  m_physicsGravityX = 0;
  m_physicsGravityY = 0;
  m_physicsPixToMeters = 0.0f;
  ResetSlots();

  ClearInstances();
  ClearDeactiveInstances();
  MemoryManager::Free(m_pCreatedIDs);
  m_pCreatedIDs = nullptr;
  m_numCreatedIDs = 0;
  MemoryManager::Free(m_pTiles);
  m_pTiles = nullptr;
  m_tileCapacity = 0;
  m_tileCount = 0;
  m_lastTile = -1;

  CLayerManager::CleanRoomLayers(this);
  m_LayerLookup.Clear();
  m_ElementLookup.Clear();
  m_pLastElementLookedUp = nullptr;
  m_InstanceElementLookup.Clear();
  m_SeqInstances.m_count = 0;

  // The collision index follows the cleared room; instances of every object no longer stay in it.
  RebuildTree(true);
  g_fast_collision_add_all_objects = false;
}

void CRoom::SetPhysicsWorld(CPhysicsWorld* world) {
  QZ_INTERNAL_CHECK(m_pPhysicsWorld == NULL);
  m_pPhysicsWorld = world;
}
