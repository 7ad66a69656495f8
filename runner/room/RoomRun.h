// What rooms and their layers need of the run layer above them: a room's instances (made, copied,
// ended and destroyed by the run layer, which owns the instance type and its events), the state of
// an instance that the layers keep in step with their instance elements, the shared instance layer
// scripts run as, the code entries of room records, and the collision index that follows the
// running room.
//
// The run layer installs its answers when its room-instance code is linked
// (run/RoomInstanceList.cpp, which every program that puts an instance into a room links); until
// then every entry answers as a world without instances or code, so callers never test for null. The per-instance entries
// (info, deactivated, place, setDepth) are called on layer changes and, for `deactivated`, once per
// instance element of the step's layer animation: they only read or write the instance's fields.
// Main thread only.
#pragma once

#include <cstdint>

class CCode;
class CInstance;
class CRoom;

// What the layers read of an instance.
struct RoomInstanceInfo {
  int32_t id;
  int32_t layer;        // layer id, -1 none
  float depth;
  bool onLayer;         // held by an instance element of a layer
  bool deactivated;     // deactivated (the room may not have moved it to its deactivated list yet)
  bool inDeactiveList;  // in the room's deactivated list
};

struct RoomRunHooks {
  // ---- A room's instances ----
  // Destroys every instance of the room's active and deactivated lists (Clear).
  void (*destroyInstances)(CRoom* room);
  // The room (the running room while this runs) is being destroyed: with cleanUpEvents, Clean up
  // runs on each of its instances that is neither marked, deactivated nor persistent; then the
  // persistent instances carried out of the room are taken out of it, alive.
  void (*endInstances)(CRoom* room, bool cleanUpEvents);
  // Makes the instances of source's creation records in room (Assign with instantiate; no events
  // run), recording their ids in room's m_pCreatedIDs.
  void (*createInstances)(CRoom* room, CRoom* source);
  // Gives room copies of source's live instances, ids included, active and deactivated (Assign).
  void (*copyInstances)(CRoom* room, CRoom* source);

  // ---- The collision index ----
  // The room was cleared: the index is rebuilt with every object's collision-target flag reset, and
  // instances of every object no longer stay in it.
  void (*roomCleared)();
  // The running room changed: the index is rebuilt from it.
  void (*rebuildCollisionIndex)();

  // ---- Instances on layers ----
  // The instance of that id in the id map (marked ones too), or null.
  CInstance* (*find)(int id);
  void (*info)(const CInstance* instance, RoomInstanceInfo* out);
  bool (*deactivated)(const CInstance* instance);
  // Sets the instance's layer id and its on-layer flag.
  void (*place)(CInstance* instance, int32_t layerId, bool onLayer);
  void (*setDepth)(CInstance* instance, float depth);
  // Places every instance of the id map on the room's layers (CLayerManager::AddInstance).
  void (*placeAll)(CRoom* room);
  // Destroys the instance of that id once, with its Destroy and Clean up events, and marks it for
  // the room's next removal pass; nothing for no instance or one already marked or being destroyed.
  void (*destroyWithEvents)(int id);
  // A new instance of no object for layer scripts to run as, and its release.
  CInstance* (*newScriptInstance)();
  void (*freeScriptInstance)(CInstance* instance);

  // ---- Code entries of room records ----
  // True when the game's code can run (compiled, or carried in the data file).
  bool (*hasCode)();
  // A room's creation code, made from its code id, and its release.
  CCode* (*newCode)(int32_t codeId);
  void (*freeCode)(CCode* code);
  // The code-entry index that stands for a code id of an instance record (-1 selects none).
  int32_t (*codeEntry)(int32_t codeId);
};

extern RoomRunHooks g_RoomRun;
