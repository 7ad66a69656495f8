// The room class: construction, clearing and destruction; see Room.h. The instance lists are
// RoomInstanceList.cpp, copies and creation storage RoomCopy.cpp, the per-step updates
// RoomStep.cpp, legacy tiles RoomTiles.cpp, the ROOM chunk reader RoomLoad.cpp, the room table
// RoomTable.cpp and RoomRunTime.cpp.
#include "room/Room.h"

#include <cstring>

#include "core/GarbageCollector.h"
#include "core/InternalCheck.h"
#include "core/MemoryManager.h"
#include "motion/PhysicsWorld.h"
#include "room/LayerManager.h"
#include "room/RoomRecords.h"
#include "room/RoomRunTime.h"
#include "run/Code.h"
#include "run/CollisionIndex.h"
#include "run/DataFile.h"
#include "run/Event.h"
#include "run/Header.h"
#include "run/Instance.h"
#include "run/Object.h"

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

namespace {

// Whether the instance is linked into one of the room's lists (a walk: room ends only).
bool RoomHolds(CRoom* room, CInstance* instance) {
  for (SRoomInstanceList* list : {&room->m_Active, &room->m_Deactive})
    for (CInstance* inst = list->m_pFirst; inst != nullptr; inst = inst->i_pNext)
      if (inst == instance) return true;
  return false;
}

}  // namespace

CRoom::~CRoom() {
  // The room is the running room while it is torn down: the Clean up events and the instance
  // releases below address it.
  CRoom* previous = Run_Room;
  Run_Room = this;
  if (g_isVesk && !m_noCleanUpEvents) {
    constexpr uint32_t kSkip = INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_PERSISTENT;
    for (CInstance* inst = m_Active.m_pFirst; inst != nullptr;) {
      CInstance* next = inst->i_pNext;
      if ((inst->i_flags & kSkip) == 0) Perform_Event(inst, inst, 12, 0);
      inst = next;
    }
  }
  // Persistent instances carried out of this room live on: unlink them before Clear destroys
  // what is left.
  for (int i = 0; i < persnumb; ++i)
    if (persinst[i] != nullptr && RoomHolds(this, persinst[i])) RemovePersistentInstance(persinst[i]);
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

  RebuildTree(true);
  g_fast_collision_add_all_objects = false;
}

void CRoom::SetPhysicsWorld(CPhysicsWorld* world) {
  QZ_INTERNAL_CHECK(m_pPhysicsWorld == NULL);
  m_pPhysicsWorld = world;
}
