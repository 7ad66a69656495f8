// Rooms: the room class (a room resource read from the ROOM chunk, or the running room made as a
// copy of one), its legacy background slots and views, its instance lists and its layer indexes;
// the room table and the room order.
//
// Files: Room.cpp (construction, clearing, destruction), RoomCopy.cpp (running copies and creation
// storage), RoomStep.cpp (per-step layer updates), RoomTiles.cpp (legacy tiles), RoomLoad.cpp (the
// ROOM chunk reader), RoomTable.cpp (the room table and order; rooms made at run time and order
// navigation are in RoomRunTime.h). Layers are in Layer.h / LayerManager.h.
//
// The instance-list operations declared here are defined with the instance type
// (run/RoomInstanceList.cpp), which also makes, copies and ends a room's instances
// (run/RoomInstanceList.h).
//
// A room resource lives from the data-file load to Room_Free. Its record stays in the data file
// and is used in place: the instance and tile records are pointed at, not copied. Main thread only.
#pragma once

#include <cstdint>

#include "core/HashMap.h"
#include "core/ListSnapshot.h"
#include "core/TextTable.h"
#include "room/Layer.h"

class CCode;
class CInstance;
class IBuffer;
class CPhysicsWorld;
struct CLayerElementBase;
struct CLayerInstanceElement;
struct QZRoom;
struct QZRoomInstance;
struct QZRoomTile;

// A legacy background slot.
struct CBackKQ {
  bool visible = false;
  bool foreground = false;
  int32_t index = -1;
  float x = 0.0f;
  float y = 0.0f;
  bool htiled = true;
  bool vtiled = true;
  float hspeed = 0.0f;
  float vspeed = 0.0f;
  float xscale = 1.0f;
  float yscale = 1.0f;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1.0f;
};

// A view.
struct CViewKQ {
  bool visible = false;
  float viewX = 0.0f;
  float viewY = 0.0f;
  float viewW = 640.0f;
  float viewH = 480.0f;
  int32_t portX = 0;
  int32_t portY = 0;
  int32_t portW = 640;
  int32_t portH = 480;
  float angle = 0.0f;
  int32_t hborder = 32;
  int32_t vborder = 32;
  int32_t hspeed = -1;
  int32_t vspeed = -1;
  int32_t index = -1;      // object to follow
  int32_t surfaceId = -1;  // set at construction only
  int32_t cameraId = -1;

  // The port's far edges, summed wide: game code and saves may set any int32 position and size.
  int64_t PortRight() const { return static_cast<int64_t>(portX) + portW; }
  int64_t PortBottom() const { return static_cast<int64_t>(portY) + portH; }
};

// A legacy tile of a running room.
struct RTile {
  float x;
  float y;
  int32_t index;
  int32_t xo;
  int32_t yo;
  int32_t w;
  int32_t h;
  float depth;
  int32_t id;
  float xscale;
  float yscale;
  uint32_t blend;
  float alpha;
  bool visible;
};

// A record list of a room: a 64-bit count, then count record pointers (null for an empty entry),
// in one memory-manager block.
template <typename R>
struct CRoomRecordList {
  int64_t m_count;
  R** Records() { return reinterpret_cast<R**>(reinterpret_cast<uint8_t*>(this) + sizeof(int64_t)); }
  // A zeroed block for count records with its count set.
  static CRoomRecordList* Alloc(int64_t count);
};

// An instance list of a room: linked through each instance's i_pNext / i_pPrev.
struct SRoomInstanceList {
  CInstance* m_pFirst = nullptr;
  CInstance* m_pLast = nullptr;
  int32_t m_Count = 0;

  SRoomInstanceList() = default;
  ~SRoomInstanceList();
  SRoomInstanceList(const SRoomInstanceList&) = delete;
  SRoomInstanceList& operator=(const SRoomInstanceList&) = delete;

  // Inserts by depth: after the last instance whose sorted depth is at most the instance's depth
  // (so equal depths keep their order of arrival), else at the first end; the sorted depth
  // becomes the depth.
  void InsertByDepth(CInstance* instance);
  void Append(CInstance* instance);
  void Remove(CInstance* instance);

  // Counts every insert and removal.
  uint32_t m_Changes = 0;
  // The instances in list order as an array, rebuilt when the list changed since it was last
  // built; *count receives the length. Valid until the list next changes (ForEachInstance in
  // run/InstanceWalk.h walks it).
  CInstance* const* Snapshot(int32_t* count);

 private:
  ListSnapshot<CInstance*> m_snapshot;

  // The last instance of each sorted depth the list holds, in ascending depth, so an insert finds
  // its place by a binary search instead of a walk over every deeper instance. Kept while the list
  // is in depth order; an appended instance or a depth that does not compare (NaN) drops it until
  // the list is empty again, and inserts then walk.
  struct DepthRun {
    float depth;
    CInstance* last;
  };
  DepthRun* m_pRuns = nullptr;
  int32_t m_runCount = 0;
  int32_t m_runCapacity = 0;
  bool m_runsValid = true;
  CInstance* InsertPointWalking(float depth) const;
  void DropRuns();
};

// A small growable int32 array (capacity starts at 1 and doubles).
struct SRoomIdList {
  int32_t* m_pItems = nullptr;
  int32_t m_count = 0;
  int32_t m_capacity = 0;
  void Add(int32_t id);
  bool Contains(int32_t id) const;
  // Replaces the first equal entry by the last one; absent ids are ignored.
  void RemoveSwap(int32_t id);
  void Free();
};

class CRoom {
 public:
  CRoom();
  ~CRoom();
  CRoom(const CRoom&) = delete;
  CRoom& operator=(const CRoom&) = delete;
  // Destroys the room and everything it owns without running any Clean up event (shut-down).
  static void DeleteWithoutEvents(CRoom* room);

  // Back to the construction defaults: instances destroyed, tiles, layers and lookups emptied,
  // backgrounds and views reset, the collision index rebuilt.
  void Clear();
  // Fills a freshly constructed room from its record; false (with a message on the debug console)
  // when the record or what it points at does not lie inside the loaded data file, or it lists
  // more than 8 backgrounds or views.
  bool LoadFromChunk(QZRoom* record, unsigned char* fileBase);

  // ---- Instance lists (run/RoomInstanceList.cpp) ----
  // A new instance of the object at (x, y) with id room_maxid + 1, linked into the room's active
  // list, the id map, a layer and the collision index. No events run.
  CInstance* AddInstance(float x, float y, int object);
  // The same with the depth set before the instance is placed on a layer.
  CInstance* AddInstance(float x, float y, int object, int depth);
  // The same on the given layer (depth = the layer's depth); null and nothing made for no layer.
  CInstance* AddInstance(float x, float y, CLayer* layer, int object);
  // Links an existing instance into the room.
  void AddInstance(CInstance* instance);
  // Moves instances between the active and deactivated lists by their deactivated flag.
  void UpdateActive();
  // Deletes every instance marked for removal.
  void RemoveMarked();
  // Unlinks an instance from whichever list holds it.
  void RemoveDeadInstance(CInstance* instance);
  // Deletes every instance of the active list / of the deactivated list.
  void ClearInstances();
  void ClearDeactiveInstances();

  // ---- Sequence element ids and effect layer ids ----
  void AddSeqInstance(int id) { m_SeqInstances.Add(id); }
  void RemoveSeqInstance(int id) { m_SeqInstances.RemoveSwap(id); }
  void AddEffectLayerID(int id) {
    if (!m_EffectLayerIDs.Contains(id)) m_EffectLayerIDs.Add(id);
  }
  void RemoveEffectLayerID(int id) { m_EffectLayerIDs.RemoveSwap(id); }
  void ClearEffectLayerIDs() { m_EffectLayerIDs.m_count = 0; }

  // ---- Saved games (run/RoomSerialise.cpp) ----
  // Writes the room (a room with physics raises "ERROR: game_save unavailable for rooms using
  // physics" and is written without its world).
  void Serialise(IBuffer* buffer);
  // Reads a room into this freshly constructed room. For the current room its instances join
  // their objects, the id map and their layers at once. False when the save is damaged (a count
  // beyond the bytes left, a field past the end); the room then holds what was read and is to be
  // deleted.
  bool DeSerialise(IBuffer* buffer, bool isCurrentRoom);

  // Makes the room's physics world; a second one is an internal check failure.
  void SetPhysicsWorld(CPhysicsWorld* world);

  // ---- Removing instances (run/RoomInstanceList.cpp) ----
  // Takes an instance off its layer, out of the id map and out of the list that holds it, and
  // destroys it (with the collector on: detaches it and, with removeRoot, unroots it, leaving it to
  // the collector). A null instance is an internal check failure.
  void DeleteInstance(CInstance* instance, bool removeRoot);
  // Takes a persistent instance out of the room the same way but keeps it alive, rooted and bound
  // to its object (it is carried into the next room).
  void RemovePersistentInstance(CInstance* instance);
  // Runs Clean up on every persistent instance of the active list.
  void CleanPersistent();
  // Lists the active instances on the debug console (at most 1000 lines).
  void Debug();

  // ---- Copies and creation storage (RoomCopy.cpp) ----
  // Makes this room a copy of source: settings, backgrounds, views, physics world and layers;
  // with instantiate, instances and tiles from source's creation records (their ids appended to
  // m_pCreatedIDs; no events run), else copies of source's live instances. A duplicate
  // (m_isDuplicate) gets its own copy of the creation records. clear: Clear() first. Null source:
  // only the clear.
  void Assign(CRoom* source, bool clear, bool instantiate);
  // Gives a room made at run time an empty creation storage (speed 30) of its own.
  void CreateWADStorage();
  // Appends a creation record for an instance of object at (x, y) (no code, scale 1, image speed
  // 1, white, opaque); returns its id (room_maxid + 1).
  int AddInstanceToStorage(float x, float y, int object);
  // Appends a legacy tile creation record; returns its id (room_maxtileid + 1).
  int AddTileToStorage(int background, int left, int top, int width, int height, int x, int y, int depth,
                       float xscale, float yscale, unsigned colour);
  // Replaces the tile creation records by an empty list.
  void ClearStorageTiles();
  // True when other (not this room) points at creation data this room owns and frees with itself:
  // its creation code, its record lists or its creation storage. Running copies, duplicates and
  // rooms assigned from this one share them.
  bool IsSharedBy(const CRoom* other) const;
  // Instance creation records are kept (nothing to do).
  void ClearStorageInstances() {}

  // ---- Per-step updates (RoomStep.cpp) ----
  // Layer mode only: scrolls every layer by its speeds and advances the animation of background,
  // sprite and tile-map elements.
  void UpdateLayers();
  // Scrolls the eight legacy background slots by their speeds.
  void ScrollBackground();

  // ---- Legacy tiles (RoomTiles.cpp) ----
  // Appends a copy of the tile with a new id (room_maxtileid + 1); returns its index.
  int AddTile(RTile* tile);
  // Index of the tile with that id, -1 when none (the last hit is cached).
  int FindTile(int id);
  // Removes the tile at index (ignored outside the array).
  void DeleteTile(int index);
  void ClearTiles();
  // Descending depth, equal depths keeping their order.
  void SortTiles();
  void HideTilesDepth(float depth);
  void ShowTilesDepth(float depth);
  void DeleteTilesDepth(float depth);
  void ShiftTilesDepth(float depth, float dx, float dy);
  void ChangeTilesDepth(float from, float to);
  // The tile of that depth under (x, y) whose centre is nearest; -1 when none.
  int FindTileAtDepth(float depth, float x, float y);
  void DeleteTilesAtDepth(float depth, float x, float y);

  int32_t m_lastTile;
  char* m_caption;
  int32_t m_speed;
  int32_t m_width;
  int32_t m_height;
  bool m_persistent;
  uint32_t m_colour;
  bool m_showColour;
  CBackKQ* m_pBackgrounds[8];
  bool m_enableViews;
  bool m_clearViewBackground;
  bool m_clearDisplayBuffer;
  CViewKQ* m_pViews[8];
  char* m_code;
  CCode* m_pCode;
  bool m_physicsWorld;
  int32_t m_physicsGravityX;
  int32_t m_physicsGravityY;
  float m_physicsPixToMeters;
  SRoomInstanceList m_Active;
  SRoomInstanceList m_Deactive;
  int32_t* m_pCreatedIDs;
  int32_t m_numCreatedIDs;
  QZRoom* m_pWADRoom;
  unsigned char* m_pWADBase;
  CPhysicsWorld* m_pPhysicsWorld;
  int32_t m_tileCount;
  int32_t m_tileCapacity;
  RTile* m_pTiles;
  CRoomRecordList<QZRoomTile>* m_pStorageTiles;
  CRoomRecordList<QZRoomInstance>* m_pStorageInstances;
  char* m_name;
  bool m_isDuplicate;
  LinkedList<CLayer> m_Layers;
  CHashMap<int, CLayer*, 7> m_LayerLookup;
  CHashMap<int, CLayerElementBase*, 7> m_ElementLookup;
  CLayerElementBase* m_pLastElementLookedUp;
  CHashMap<int, CLayerInstanceElement*, 7> m_InstanceElementLookup;
  SRoomIdList m_SeqInstances;
  SRoomIdList m_EffectLayerIDs;

 private:
  // The instance and tile record lists were allocated by LoadFromChunk (copies share them).
  bool m_ownsRecordLists = false;
  // m_pCode was made by LoadFromChunk and goes with the room (copies share it).
  bool m_ownsCode = false;
  // Creation storage made at run time (CreateWADStorage, duplicates) and record lists this room
  // allocated itself; freed with the room.
  void* m_pCreationStorage = nullptr;
  bool m_ownsInstanceList = false;
  bool m_ownsTileList = false;
  // Set by DeleteWithoutEvents: the destructor runs no Clean up event.
  bool m_noCleanUpEvents = false;
  void FreeStorage();
  void ResetSlots();
};

// The running room; null before the first room starts and between rooms.
extern CRoom* Run_Room;
// The largest instance id and legacy tile id in use; new ones take the next.
extern int room_maxid;
extern int room_maxtileid;
int Room_Get_maxid();
void Room_Set_maxid(int id);
int Room_Get_maxtileid();
void Room_Set_maxtileid(int id);

// True when p lies inside the loaded data file (both ends inclusive): such texts are never freed.
bool MemoryInWad(const void* p);

// The frame count element animation wraps at: 0 for a missing sprite, the frame count of bitmap
// and vector sprites, the frames of a skeleton sprite's default animation, or 1 without skeleton
// data (RoomStep.cpp).
int _GetSpriteFrames(int sprite);

// ---- Room table and order (RoomTable.cpp) -----------------------------------------------------

struct SRoomArray {
  int32_t m_Length = 0;
  CRoom** m_pItems = nullptr;
  // Resizes to n slots (new slots null); 0 frees the table (not the rooms).
  void setLength(int n);
};
struct SRoomOrder {
  int32_t m_Length = 0;
  int32_t* m_pItems = nullptr;
};

extern SRoomArray g_Rooms;
extern cARRAY_MEMORY<char const*> g_RoomNames;
extern SRoomOrder g_RoomOrder;

// Empties the three tables without freeing them; runs before the data file is read.
void Room_Init();
// Reads the ROOM chunk into the room table; false when the chunk or one of its rooms does not fit
// the data file (the reason is printed).
bool Room_Load(const uint8_t* chunk, uint32_t length, uint8_t* base);
// Reads the room order from the header chunk (its version in bits 8-15 of the first word decides
// where the order lies); false when it does not fit the chunk. The second argument is not used.
bool Room_LoadOrder(const uint8_t* header, uint32_t headerLength);
bool Room_Prepare();
// Frees every room resource and runtime copy without running room destruction, the order and the
// names that the memory manager allocated.
void Room_Free();
void FINALIZE_Room_Main();

int CountRooms();
int Room_Number();
bool Room_Exists(int index);
CRoom* Room_Data(int index);
// The room's name; "<undefined>" when the index names no room.
const char* Room_Name(int index);
int Room_Find(const char* name);
int Room_Find(CRoom* room);
