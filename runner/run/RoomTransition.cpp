// Room and game transitions; see RoomTransition.h.
#include "run/RoomTransition.h"

#include <cstring>

#include "audio/Audio.h"
#include "core/Console.h"
#include "core/DebuggerTags.h"
#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/InternalCheck.h"
#include "core/MemoryManager.h"
#include "core/OwnedRValue.h"
#include "core/QZKQLException.h"
#include "draw/Camera.h"
#include "draw/CameraManager.h"
#include "draw/DrawFrame.h"
#include "particles/ParticleEffect.h"
#include "particles/ParticleSystem.h"
#include "effects/EffectsManager.h"
#include "room/LayerManager.h"
#include "room/RoomDraw.h"
#include "room/RoomRunTime.h"
#include "run/Code.h"
#include "run/CollisionIndex.h"
#include "run/Event.h"
#include "run/Header.h"
#include "run/InputState.h"
#include "run/Instance.h"
#include "run/MainLoop.h"
#include "run/Object.h"
#include "run/RoomInstanceList.h"
#include "run/RunGlobals.h"
#include "run/SaveGame.h"
#include "run/ShellHooks.h"
#include "run/Startup.h"
#include "run/Step.h"

bool g_GameStarted = false;
char** persinstlayernames = nullptr;

namespace {

// Capacity of persinst and persinstlayernames (room for 10, growing by 5).
int g_persCapacity = 0;


void RemoveMarked() {
  if (Run_Room != nullptr) Run_Room->RemoveMarked();
}

void UpdateAndRemoveMarked() {
  UpdateActiveLists();
  RemoveMarked();
}

// Empties the carried lists and gives them room for 10 entries.
void ResetCarried() {
  for (int i = 0; i < persnumb; ++i) {
    MemoryManager::Free(persinstlayernames[i]);
    persinstlayernames[i] = nullptr;
  }
  persnumb = 0;
  if (g_persCapacity != 10) {
    persinst = static_cast<CInstance**>(MemoryManager::ReAlloc(persinst, sizeof(CInstance*) * 10, __FILE__, __LINE__, true));
    persinstlayernames =
        static_cast<char**>(MemoryManager::ReAlloc(persinstlayernames, sizeof(char*) * 10, __FILE__, __LINE__, true));
    g_persCapacity = 10;
  }
}

void Carry(CInstance* inst, const char* layerName) {
  if (persnumb == g_persCapacity) {
    int capacity = g_persCapacity + 5;
    persinst = static_cast<CInstance**>(
        MemoryManager::ReAlloc(persinst, sizeof(CInstance*) * capacity, __FILE__, __LINE__, true));
    persinstlayernames = static_cast<char**>(
        MemoryManager::ReAlloc(persinstlayernames, sizeof(char*) * capacity, __FILE__, __LINE__, true));
    g_persCapacity = capacity;
  }
  persinst[persnumb] = inst;
  persinstlayernames[persnumb] = layerName != nullptr ? qz_strdup(layerName) : nullptr;
  ++persnumb;
}

void RunCode(CInstance* self, CCode* code) {
  if (code == nullptr) return;
  OwnedRValue result;
  RValue_SetUndefined(&result);
  Code_Execute(self, self, code, &result, 0);
}

// A persistent room entered again: its sleeping instances come back.
void WakeRoom(CRoom* room) {
  for (CInstance* inst = room->m_Active.m_pFirst; inst != nullptr; inst = inst->i_pNext) {
    if (CObjectKQ* object = inst->ListedObject()) {
      object->RemoveInstance(inst);
      object->AddInstance(inst);
    }
    if (CInstance::ms_ID2Instance.Find(inst->i_id) != inst) CInstance::ms_ID2Instance.Add(inst->i_id, inst);
    inst->i_flags &= ~INSTANCE_FLAG_IN_TREE;
    CollisionInsert(inst);
  }
  for (CInstance* inst = room->m_Deactive.m_pFirst; inst != nullptr; inst = inst->i_pNext)
    inst->i_flags &= ~INSTANCE_FLAG_IN_TREE;
  RebuildTree(true);
}

// The carried persistent instances join the room being entered, in the order they were carried.
void PlaceCarried(CRoom* room) {
  for (int i = 0; i < persnumb; ++i) {
    CInstance* inst = persinst[i];
    CLayer* layer = nullptr;
    if (persinstlayernames[i] != nullptr) {
      layer = CLayerManager::GetLayerFromName(room, persinstlayernames[i]);
      if (layer == nullptr) layer = CLayerManager::AddLayer(room, static_cast<int>(inst->i_depth), persinstlayernames[i]);
    }
    for (CInstance* other = room->m_Active.m_pFirst; other != nullptr; other = other->i_pNext)
      QZ_INTERNAL_CHECK(other->i_id != inst->i_id);
    // Carrying took the instance out of every object's lists and ended a change of object still
    // pending (one made by a Clean up event as the room went): it joins its own object's lists.
    if (inst->i_pObject != nullptr) {
      inst->i_pObject->RemoveInstance(inst);
      inst->i_pObject->AddInstance(inst);
    }
    inst->MarkBoxDirty();
    int layerId = CLayerManager::GetLayerIDForInstance(room, inst->i_id);
    if (layerId >= 0)
      CLayerManager::RemoveStorageInstanceFromLayer(room, CLayerManager::GetLayerFromID(room, layerId), inst->i_id);
    room->m_Active.InsertByDepth(inst);
    if (CInstance::ms_ID2Instance.Find(inst->i_id) != inst) CInstance::ms_ID2Instance.Add(inst->i_id, inst);
    inst->i_flags &= ~INSTANCE_FLAG_ON_LAYER;
    if (layer != nullptr) CLayerManager::AddInstanceToLayer(room, layer, inst);
    else CLayerManager::AddInstance(room, inst);
    inst->i_flags &= ~INSTANCE_FLAG_IN_TREE;
    inst->i_flags |= INSTANCE_FLAG_CARRIED;
    CollisionInsert(inst);
    CObjectKQ* obj = inst->i_pObject;
    if (obj != nullptr && (obj->m_objFlags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TARGET)) == 0) {
      for (CObjectKQ* p = obj->m_pParent; p != nullptr; p = p->m_pParent) {
        if ((p->m_objFlags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TARGET)) != 0) {
          obj->m_objFlags |= OBJECT_FLAG_COLLISION_TARGET;
          Collision_TargetsChanged();
          break;
        }
      }
    }
  }
  ResetCarried();
}

// Pre-create, own pre-creation code, Create, own creation code for each placed instance of a new
// runtime room, in placement order.
void CreatePlacedInstances(CRoom* room) {
  for (int i = 0; i < room->m_numCreatedIDs; ++i) {
    CInstance* inst = CInstance::ms_ID2Instance.Find(room->m_pCreatedIDs[i]);
    if (inst == nullptr) continue;
    if ((inst->i_flags & INSTANCE_FLAG_CARRIED) != 0) {
      inst->i_flags &= ~INSTANCE_FLAG_CARRIED;
      continue;
    }
    if (inst->IsMarked()) continue;
    Perform_Event_Object(inst, inst, inst->i_objindex, ev_precreate, 0);
    RunCode(inst, inst->i_pPreCreateCode);
    Perform_Event_Object(inst, inst, inst->i_objindex, ev_create, 0);
    RunCode(inst, inst->i_pCreationCode);
    inst->i_flags |= INSTANCE_FLAG_CREATED;
  }
  MemoryManager::Free(room->m_pCreatedIDs);
  room->m_pCreatedIDs = nullptr;
  room->m_numCreatedIDs = 0;
}

// The room's creation code, with a new instance of the dummy object as self and other.
void RunRoomCreationCode(CRoom* room) {
  if (room->m_pCode == nullptr) return;
  int savedObject = Current_Object, savedType = Current_Event_Type, savedNumber = Current_Event_Number;
  Current_Object = -1;
  Current_Event_Type = EVENT_TYPE_ROOM_CREATION;
  Current_Event_Number = -1;
  CInstance* dummy = CInstance::Alloc(0.0f, 0.0f, 0, g_DummyObjectIndex, false);
  struct Restore {
    int o, t, n;
    CInstance* dummy;
    ~Restore() {
      Current_Object = o;
      Current_Event_Type = t;
      Current_Event_Number = n;
      // With the collector on, the unreferenced instance is left to it.
      if (!g_fGarbageCollection) dummy->Free(false);
    }
  } restore{savedObject, savedType, savedNumber, dummy};
  RunCode(dummy, room->m_pCode);
}

// The persistent instances that leave the room: every one that is neither marked nor deactivated,
// with the name of the named layer it was on.
void CollectCarried(CRoom* room) {
  ResetCarried();
  for (CInstance* inst = room->m_Active.m_pFirst; inst != nullptr; inst = inst->i_pNext) {
    if ((inst->i_flags & (INSTANCE_FLAG_PERSISTENT | INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED)) !=
        INSTANCE_FLAG_PERSISTENT)
      continue;
    const char* name = nullptr;
    if ((inst->i_flags & INSTANCE_FLAG_ON_LAYER) != 0) {
      CLayer* layer = CLayerManager::GetLayerFromID(room, inst->i_layer);
      if (layer != nullptr && !layer->m_dynamic) name = layer->m_pName;
    }
    Carry(inst, name);
  }
}

// A persistent room that stays: its non-persistent instances sleep with it. The changes of object
// made as the room ended were applied before (none may stay pending in a sleeping room: applying
// one relinks the instance in the running room's list).
void PutRoomToSleep(CRoom* room) {
  for (CInstance* inst = room->m_Active.m_pFirst; inst != nullptr; inst = inst->i_pNext) {
    if ((inst->i_flags & (INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_PERSISTENT)) != 0) continue;
    if (CObjectKQ* object = inst->ListedObject()) object->RemoveInstance(inst);
    int layer = inst->i_layer;
    CLayerManager::RemoveInstance(room, inst);
    inst->i_layer = layer;
    CInstance::ms_ID2Instance.Remove(inst->i_id, inst);
  }
  CLayerManager::CleanRoomLayerRuntimeData(room);
  CleanCollisions();
}

// At game end the carried persistent instances belong to no room any more: they are released.
void DestroyCarried() {
  for (int i = 0; i < persnumb; ++i) {
    CInstance* inst = persinst[i];
    persinst[i] = nullptr;
    CInstance::ms_ID2Instance.Remove(inst->i_id, inst);
    // With the collector on, the unrooted instance is left to it, as room destruction does.
    if (g_fGarbageCollection) {
      inst->DisconnectFromLists();
      RemoveGlobalObject(inst);
    } else {
      delete inst;
    }
  }
  ResetCarried();
}

}  // namespace

void Run_Room_Set(CRoom* room) { Run_Room = room; }

int StartGame() {
  g_EffectsManager.Init();
  Create_Object_Lists();
  if (!g_ShellStartupHooks.extensionInitialize()) return 0;
  Run_Room_List.setLength(0);
  Run_Room_List.setLength(Room_Number());
  ResetCarried();
  if (New_Room == ROOM_NONE || New_Room == ROOM_RESTARTGAME) New_Room = Room_First();
  StartRoom(New_Room, true);
  if (New_Room >= 0) SwitchRoom(New_Room);
  return 0;
}

void StartRoom(int index, bool newGame) {
  New_Room = ROOM_NONE;
  if (!Room_Exists(index)) {
    // Nothing to enter (a game without rooms): the game ends after its first frame.
    dbg_csol->Output("No room %d to start: ending the game\n", index);
    New_Room = ROOM_ENDGAME;
    return;
  }
  if (newGame) IO_Clear();
  if (index >= Run_Room_List.m_Length) Run_Room_List.setLength(index + 1);
  CLayerManager::OnRoomStart();
  Current_Room = index;

  CRoom* room = Run_Room_List.m_pItems[index];
  const bool newRoom = room == nullptr;
  if (!newRoom) {
    Run_Room = room;
    WakeRoom(room);
  } else {
    room = new CRoom();
    Run_Room_List.m_pItems[index] = room;
    Run_Room = room;
    CRoom* asset = Room_Data(index);
    if (asset != nullptr) room->Assign(asset, false, true);
  }

  if (Collision_GetTree() == nullptr) RebuildTree(true);
  if (g_isVesk) g_CM.StartRoom(g_CM.m_pScriptInstance == nullptr ? RoomInstances_NewScriptInstance() : nullptr);
  CLayerManager::BuildRoomLayerRuntimeData(room);
  ParticleSystem_AddAllToLayers();
  Effect_Clear();
  Draw_Room_SetSize();

  PlaceCarried(room);
  if (newRoom) CreatePlacedInstances(room);
  UpdateAndRemoveMarked();

  if (newGame) {
    Perform_Event_All(ev_other, ev_game_start);
    UpdateAndRemoveMarked();
  }
  if (newRoom && Run_Room != nullptr) RunRoomCreationCode(Run_Room);
  Perform_Event_All(ev_other, ev_room_start);
  g_EffectsManager.ExecuteEffectEventsForRoom("room_start", nullptr, false);
  UpdateAndRemoveMarked();
  g_GameStarted = true;
}

void EndRoom(bool gameEnding) {
  CRoom* room = Run_Room;
  if (room == nullptr) return;
  // The view cameras survive the room exactly when it persists.
  for (CViewKQ* view : room->m_pViews)
    if (CCamera* camera = view->cameraId != -1 ? g_CM.GetCamera(view->cameraId) : nullptr)
      camera->m_keep = room->m_persistent;
  if (g_isVesk) {
    if (CInstance* scriptInstance = g_CM.TakeScriptInstance()) RoomInstances_FreeScriptInstance(scriptInstance);
    g_CM.EndRoom();
  }
  UpdateAndRemoveMarked();
  // The events below run unfiltered; a room request they make is dropped.
  int pending = New_Room;
  New_Room = ROOM_NONE;
  struct RestorePending {
    int pending;
    ~RestorePending() { New_Room = pending; }
  } restorePending{pending};
  g_EffectsManager.ExecuteEffectEventsForRoom("room_end", nullptr, false);
  Perform_Event_All(ev_other, ev_room_end);
  UpdateAndRemoveMarked();
  if (gameEnding) {
    Perform_Event_All(ev_other, ev_game_end);
    room->CleanPersistent();
    UpdateAndRemoveMarked();
  }
  New_Room = pending;
  g_ShellRunHooks.deleteVirtualKeys();
  room->UpdateActive();

  CollectCarried(room);
  ParticleSystem_RemoveAllFromLayers();
  if (room->m_persistent) {
    for (int i = 0; i < persnumb; ++i) room->RemovePersistentInstance(persinst[i]);
    UpdateAndRemoveMarked();
  }
  g_ActiveListDirty = true;
  g_DeactiveListDirty = true;

  if (room->m_persistent) {
    PutRoomToSleep(room);
  } else {
    CLayerManager::CleanRoomLayerRuntimeData(room);
    for (int i = 0; i < Run_Room_List.m_Length; ++i)
      if (Run_Room_List.m_pItems[i] == room) Run_Room_List.m_pItems[i] = nullptr;
    delete room;
    CleanCollisions();
  }
  Run_Room = nullptr;
  g_InstanceActivateDeactive.Clear();
}

void SwitchRoom(int index) {
  if (g_bDebugTags) Debug_AddTag(eTagNameType_Game, "Room switch from %s to %s", Room_Name(Current_Room), Room_Name(index));
  memLogEvent("SwitchRoom to %s", Room_Name(index));
  EndRoom(false);
  StartRoom(index, false);
}

void Run_EndGame() {
  try {
    EndRoom(true);
    DestroyCarried();
    for (int i = 0; i < Run_Room_List.m_Length; ++i) {
      CRoom* room = Run_Room_List.m_pItems[i];
      if (room == nullptr) continue;
      Run_Room_List.m_pItems[i] = nullptr;
      Run_Room = room;
      delete room;
    }
    Run_Room_List.setLength(0);
    Run_Room = nullptr;
    if (!g_ShellStartupHooks.extensionFinalize()) return;
    GR_Window_Set_Cursor(0);
    Audio_StopAll(true);
    GR_Text_ResetToDefault();
    g_EffectsManager.Clean();
    CleanCollisions();
    DoGenerationalGC(4);
  } catch (const QZKQLException& e) {
    QZCatchKQLException(e);
  }
}

void LoadGame() {
  New_Room = ROOM_NONE;
  IO_Clear();
  Command_LoadGame(Load_GameName);
}
