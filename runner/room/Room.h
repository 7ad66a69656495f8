// The room table and the running room as the rest of the runner sees them: room names for error
// reports, and the running room's instance lists, speed, persistence and the instance-adding
// operations.
//
// So far a room holds only its instance lists and the few fields instances and events read; the
// room assets, layers, views, drawing and the ROOM chunk arrive with the rooms unit. Main thread
// only.
#pragma once

#include <cstdint>

class CInstance;
class CPhysicsWorld;

// An instance list of a room: linked through each instance's i_pNext / i_pPrev.
struct SRoomInstanceList {
  CInstance* m_pFirst = nullptr;
  CInstance* m_pLast = nullptr;
  int32_t m_Count = 0;

  // Inserts by depth: after the last instance whose sorted depth is at most the instance's depth
  // (so equal depths keep their order of arrival), else at the first end; the sorted depth
  // becomes the depth.
  void InsertByDepth(CInstance* instance);
  void Append(CInstance* instance);
  void Remove(CInstance* instance);
};

class CRoom {
 public:
  CRoom() = default;
  ~CRoom();
  CRoom(const CRoom&) = delete;
  CRoom& operator=(const CRoom&) = delete;

  // A new instance of the object at (x, y) with id room_maxid + 1, linked into the room's active
  // list, the id map and the collision index. No events run.
  CInstance* AddInstance(float x, float y, int object);
  CInstance* AddInstance(float x, float y, int object, int depth);
  // Links an existing instance into the room.
  void AddInstance(CInstance* instance);
  // Moves instances between the active and deactivated lists by their deactivated flag.
  void UpdateActive();
  // Deletes every instance marked for removal.
  void RemoveMarked();
  // Unlinks an instance from whichever list holds it.
  void RemoveDeadInstance(CInstance* instance);
  // Deletes every instance of both lists.
  void ClearInstances();

  int32_t m_speed = 30;
  int32_t m_width = 1024;
  int32_t m_height = 768;
  bool m_persistent = false;
  SRoomInstanceList m_Active;
  SRoomInstanceList m_Deactive;
  CPhysicsWorld* m_pPhysicsWorld = nullptr;
};

// The running room; null before the first room starts and between rooms.
extern CRoom* Run_Room;
// The largest instance id in use; new instances take the next.
extern int room_maxid;
void Room_Set_maxid(int id);

// The room's name; "<undefined>" when the index names no room.
const char* Room_Name(int index);
