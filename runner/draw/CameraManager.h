// CCameraManager g_CM: the registry of every camera. A camera's id is its slot in a growable
// table; the manager owns the cameras in it. It remembers the active camera (the one whose matrices
// drawing uses), keeps the room camera list (entry 0 the default camera, 1-8 the cameras of the
// running room's views 0-7), owns the hidden instance camera scripts run on while a room runs,
// makes cameras from room view records and clones them for the running room, destroys a room's
// automatic cameras when it ends, and writes and reads every camera in a saved game.
//
// Saved form (little-endian, packed): int32 slot count n, then per slot int32 1 and a 448-byte
// camera record, or int32 0 for an empty slot. A camera record: int32 id; six matrices of 16
// float32 (projection, view, view-projection, their three inverses); float32 view x, y, width,
// height, speed x, speed y, border x, border y, angle; int32 target; int32 begin, end and update
// script (-1 for a function object); int32 is-2D and view-dirty flags.
//
// Main thread only.
#pragma once

#include <cstdint>

class CCamera;
class CInstance;
class IBuffer;
struct QZRoomView;

// The id of the default camera (-1 until made).
extern int32_t g_DefaultCameraID;

class CCameraManager {
 public:
  static constexpr int kRoomCameras = 9;
  static constexpr int kRecordBytes = 448;

  CCameraManager();
  ~CCameraManager();
  CCameraManager(const CCameraManager&) = delete;
  CCameraManager& operator=(const CCameraManager&) = delete;

  // A new camera in the first empty slot at or after the first slot (the table doubles when full);
  // its id is its slot.
  CCamera* CreateCamera();
  // The camera with that id, or null: the last hit, then the room list, then a scan.
  CCamera* GetCamera(int id);
  // The slot of the camera with that id, or -1.
  int FindCameraInList(int id);
  CCamera* GetActiveCamera() const { return m_pActiveCamera; }
  void SetActiveCamera(int id);
  // Frees one camera; the active camera becomes none when it was the one; the room list is rebuilt.
  void DestroyCamera(int id);
  // Puts an existing camera into the table at id (-1: a free slot as CreateCamera takes), growing
  // the table and destroying a camera already there. A negative id other than -1 does nothing.
  void AddCameraToList(CCamera* camera, int id);
  // A camera from a view record of the room chunk, built at once; null for no record.
  CCamera* CreateCameraFromView(const QZRoomView* view);
  // A new automatic camera with the settings, scripts and matrices of camera id; null when none.
  CCamera* CloneCamera(int id);
  void BuildRoomCameraList();
  // Room start: a script instance given (the world makes one while m_pScriptInstance is null)
  // becomes the camera scripts' self and other, and the room list is rebuilt. Room end: the world
  // takes the script instance back to free it, then automatic cameras without the keep flag are
  // destroyed and the list empties.
  void StartRoom(CInstance* scriptInstance);
  CInstance* TakeScriptInstance();
  void EndRoom();
  // Destroys every camera (new game data); the next cameras take the slots from the first on.
  void Clean();
  void Serialize(IBuffer* buffer) const;
  // Replaces every camera by the saved ones. False, with the table left empty, on a short or
  // malformed block (a count beyond the bytes left, an id outside 0..65535).
  bool DeSerialize(IBuffer* buffer);
  // Registers the camera and view built-ins.
  static void SetupKQLFunctions();

  int Capacity() const { return m_capacity; }
  CCamera* Slot(int i) const { return (i >= 0 && i < m_capacity) ? m_pCameras[i] : nullptr; }
  CCamera* RoomCamera(int i) const { return (i >= 0 && i < kRoomCameras) ? m_pRoomCameras[i] : nullptr; }

  CCamera* m_pActiveCamera;
  CInstance* m_pScriptInstance;  // self and other of camera scripts; null outside a room
  CCamera** m_pCameras;
  CCamera* m_pRoomCameras[kRoomCameras];
  int32_t m_capacity;
  // The lowest slot new cameras may take: the cameras of room views made while the data file
  // loads lie below it and keep their ids.
  int32_t m_firstCamera;
  int32_t m_lastHit;  // slot of the last camera found by a scan, -1 none
  int32_t m_lastCreated;  // id of the last camera made, -1 none

 private:
  void Grow(int capacity);
  int FreeSlot();
};

extern CCameraManager g_CM;
