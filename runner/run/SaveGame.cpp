// Saved games: writing the whole game state into a buffer or a save-area file, queuing a load,
// and applying it at the start of the next step; see SaveGame.h.
//
// A load is staged. Every part is read before anything of the running game changes: the run
// globals into a record, the global variables and the cameras read once into scratch (then, when
// all is well, again into the game), the rooms and their instances into new rooms, and the
// virtual keys' block checked whole. Only then are the old rooms and instances discarded and the
// new ones put in their place. A damaged save (a count beyond the bytes left, a field past the
// end, another version) changes nothing.
#include "run/SaveGame.h"

#include <cstring>

#include "core/Console.h"
#include "core/DebuggerTags.h"
#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "data/LoadSave.h"
#include "data/SaveStream.h"
#include "draw/CameraManager.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/RoomDraw.h"
#include "room/RoomRunTime.h"
#include "run/CollisionIndex.h"
#include "run/Header.h"
#include "run/Instance.h"
#include "run/MainLoop.h"
#include "run/Object.h"
#include "run/RunGlobals.h"
#include "run/ShellHooks.h"
#include "run/VariableGlobal.h"
#include "run/VariableGlobalBuiltIn.h"

namespace {

constexpr int kSaveVersion = 852;
// The first block of a file save; the buffer grows as needed.
constexpr int kFileSaveBytes = 131072;
// The virtual keys' block: its marker, its slot count, then this many bytes per slot.
constexpr int kKeysMarker = 852;
constexpr int kKeySlotBytes = 44;

IBuffer* g_pLoadGameBuffer = nullptr;
int g_LoadGameBufferIndex = -1;
int g_SaveGameVersion = 0;

// ---- Writing ------------------------------------------------------------------------------------

void WriteCaption(SaveWriter& w, const RefString* caption) { w.Text(caption != nullptr ? caption->get() : ""); }

void WriteGame(IBuffer* buffer) {
  SaveWriter w(buffer);
  w.S32(kSaveVersion);
  w.S32(Game_Id);
  w.S32(Current_Room);
  w.S32(New_Room);
  w.S32(Transition_Kind);
  w.S32(static_cast<int32_t>(Score));
  w.S32(Score_ShowCaption);
  w.S32(Score_ShowCaptionSet);
  WriteCaption(w, Score_Caption);
  w.S32(static_cast<int32_t>(Lives));
  w.S32(Lives_ShowCaption);
  WriteCaption(w, Lives_Caption);
  w.F64(Health);
  w.S32(Health_ShowCaption);
  WriteCaption(w, Health_Caption);
  w.S32(Cursor_Sprite);
  w.S32(Cursor_Subimage);
  w.S32(Draw_Automatic);
  Variable_Global_Serialise(buffer);
  g_CM.Serialize(buffer);
  w.S32(Run_Room_List.m_Length);
  w.S32(room_maxid);
  w.S32(room_maxtileid);
  for (int i = 0; i < Run_Room_List.m_Length; ++i) {
    CRoom* room = Run_Room_List.m_pItems[i];
    w.S32(room != nullptr ? 1 : 0);
    if (room != nullptr) room->Serialise(buffer);
  }
  g_ShellRunHooks.serialiseVirtualKeys(buffer);
}

// ---- The staged parts of a load -----------------------------------------------------------------

// Items 2 to 18: the run globals as saved.
struct SavedRunGlobals {
  int32_t gameId = 0, currentRoom = 0, newRoom = 0, transition = 0, score = 0, lives = 0;
  int32_t cursorSprite = 0, cursorSubimage = 0;
  double health = 0;
  bool scoreShown = false, scoreShownSet = false, livesShown = false, healthShown = false, drawAutomatic = false;
  char* captions[3] = {nullptr, nullptr, nullptr};  // score, lives, health (owned)
  ~SavedRunGlobals() {
    for (char* c : captions) MemoryManager::Free(c);
  }
};

void ReadRunGlobals(SaveReader& r, SavedRunGlobals& g) {
  g.gameId = r.S32();
  g.currentRoom = r.S32();
  g.newRoom = r.S32();
  g.transition = r.S32();
  g.score = r.S32();
  g.scoreShown = r.Bool();
  g.scoreShownSet = r.Bool();
  g.captions[0] = r.Text();
  g.lives = r.S32();
  g.livesShown = r.Bool();
  g.captions[1] = r.Text();
  g.health = r.F64();
  g.healthShown = r.Bool();
  g.captions[2] = r.Text();
  g.cursorSprite = r.S32();
  g.cursorSubimage = r.S32();
  g.drawAutomatic = r.Bool();
}

void SetCaption(RefString*& caption, const char* text) {
  RValue v{};
  v.kind = VALUE_UNDEFINED;
  QZCreateString(&v, text != nullptr ? text : "");
  RefString* fresh = v.pRefString;
  fresh->inc();
  FREE_RValue(&v);
  if (caption != nullptr) caption->dec();
  caption = fresh;
}

void ApplyRunGlobals(const SavedRunGlobals& g) {
  Game_Id = g.gameId;
  Current_Room = g.currentRoom;
  New_Room = g.newRoom;
  Transition_Kind = g.transition;
  Score = g.score;
  Score_ShowCaption = g.scoreShown;
  Score_ShowCaptionSet = g.scoreShownSet;
  SetCaption(Score_Caption, g.captions[0]);
  Lives = g.lives;
  Lives_ShowCaption = g.livesShown;
  SetCaption(Lives_Caption, g.captions[1]);
  Health = g.health;
  Health_ShowCaption = g.healthShown;
  SetCaption(Health_Caption, g.captions[2]);
  Cursor_Sprite = g.cursorSprite;
  Cursor_Subimage = g.cursorSubimage;
  Draw_Automatic = g.drawAutomatic;
}

// The cameras read into a manager of their own, which is then emptied: whether the block reads.
bool CamerasRead(IBuffer* buffer) {
  CCameraManager scratch;
  const bool ok = scratch.DeSerialize(buffer);
  scratch.Clean();
  MemoryManager::Free(scratch.m_pCameras);
  scratch.m_pCameras = nullptr;
  return ok;
}

// Whether the virtual keys' block lies whole at the cursor (it is the last of the save).
bool KeysBlockWhole(IBuffer* buffer) {
  SaveReader r(buffer);
  const int at = buffer->m_Seek;
  const int32_t marker = r.S32();
  int32_t slots = 0;
  const bool whole = r.Ok() && marker == kKeysMarker && r.Count(&slots, kKeySlotBytes);
  buffer->Seek(eBuffer_Seek_Start, at);
  return whole;
}

// New rooms read from a save; deleted (with whatever they hold) unless taken.
struct StagedRooms {
  CRoom** rooms = nullptr;
  int32_t count = 0;
  explicit StagedRooms(int32_t n) : count(n) {
    rooms = static_cast<CRoom**>(
        MemoryManager::Alloc(sizeof(CRoom*) * static_cast<size_t>(n > 0 ? n : 1), __FILE__, __LINE__, true));
  }
  ~StagedRooms() {
    for (int32_t i = 0; i < count; ++i)
      if (rooms[i] != nullptr) CRoom::DeleteWithoutEvents(rooms[i]);
    MemoryManager::Free(rooms);
  }
};

// Suppresses runtime errors while a save is read: a damaged value is a failed load, not a script
// exception thrown out of the middle of one.
struct QuietErrors {
  bool saved = g_fSuppressErrors;
  QuietErrors() { g_fSuppressErrors = true; }
  ~QuietErrors() {
    g_fSuppressErrors = saved;
    Code_Error_Occured = false;
  }
};

// ---- Putting the loaded game in place -----------------------------------------------------------

// Every instance of the running game goes: every object's lists are cleared (first, so that no
// deletion searches them), the running room's lists emptied, and every instance left in the id
// map deleted.
void DiscardRunningInstances() {
  Object_ClearAllInstanceInfo();
  if (Run_Room != nullptr) {
    Run_Room->ClearInstances();
    Run_Room->ClearDeactiveInstances();
  }
  FINALIZE_Instance_Class();
  QZ_INTERNAL_CHECK(CInstance::ms_ID2Instance.m_Count == 0);
}

void ReplaceRooms(StagedRooms& staged) {
  for (int i = 0; i < Run_Room_List.m_Length; ++i) {
    CRoom* old = Run_Room_List.m_pItems[i];
    if (old == nullptr) continue;
    // The cameras belong to the loaded camera table, not to the room going away.
    if (g_isVesk)
      for (CViewKQ* view : old->m_pViews) view->cameraId = -1;
    Run_Room_List.m_pItems[i] = nullptr;
    if (old == Run_Room) Run_Room = nullptr;
    CLayerManager::CleanRoomLayerRuntimeData(old);
    CRoom::DeleteWithoutEvents(old);
  }
  Run_Room_List.setLength(staged.count);
  for (int32_t i = 0; i < staged.count; ++i) {
    Run_Room_List.m_pItems[i] = staged.rooms[i];
    staged.rooms[i] = nullptr;
  }
}

// The running room's instances join the id map, their objects' lists, the collision index and
// their layers, as a room read as the current one would have them.
void LinkRunningRoom() {
  CRoom* room = Run_Room;
  if (room == nullptr) return;
  for (SRoomInstanceList* list : {&room->m_Active, &room->m_Deactive}) {
    for (CInstance* i = list->m_pFirst; i != nullptr; i = i->i_pNext) {
      if (CInstance::ms_ID2Instance.Find(i->i_id) != nullptr) continue;
      CInstance::ms_ID2Instance.Add(i->i_id, i);
      if (!i->IsDeactivated() && i->i_pObject != nullptr) i->i_pObject->AddInstance(i);
      CLayerManager::AddInstance(room, i);
    }
  }
  CLayerManager::BuildRoomLayerRuntimeData(room);
  // One rebuild of the collision index enters every active instance.
  RebuildTree(false);
}

// Reads the whole save; true when it was applied.
bool LoadGame(IBuffer* buffer) {
  SaveReader r(buffer);
  const int32_t version = r.S32();
  g_SaveGameVersion = version;
  if (!r.Ok() || version != kSaveVersion) return false;
  SavedRunGlobals globals;
  ReadRunGlobals(r, globals);
  if (!r.Ok()) return false;

  QuietErrors quiet;
  const int globalsAt = buffer->m_Seek;
  if (!Variable_Global_DeSerialise(buffer, false) || !CamerasRead(buffer)) return false;
  int32_t roomCount = 0;
  if (!r.Count(&roomCount, 4)) return false;
  const int32_t maxId = r.S32();
  const int32_t maxTileId = r.S32();
  StagedRooms staged(roomCount);
  for (int32_t i = 0; i < roomCount; ++i) {
    if (!r.Bool()) continue;
    staged.rooms[i] = new CRoom();
    if (!staged.rooms[i]->DeSerialise(buffer, false)) return false;
  }
  if (!r.Ok() || !KeysBlockWhole(buffer)) return false;
  const int keysAt = buffer->m_Seek;

  // Everything read: the running game changes from here on.
  buffer->Seek(eBuffer_Seek_Start, globalsAt);
  Variable_Global_DeSerialise(buffer, true);
  g_CM.DeSerialize(buffer);
  ApplyRunGlobals(globals);
  DiscardRunningInstances();
  ReplaceRooms(staged);
  room_maxid = maxId;
  room_maxtileid = maxTileId;
  Run_Room = Current_Room >= 0 && Current_Room < Run_Room_List.m_Length ? Run_Room_List.m_pItems[Current_Room] : nullptr;
  Draw_Room_SetSize();
  LinkRunningRoom();
  buffer->Seek(eBuffer_Seek_Start, keysAt);
  return g_ShellRunHooks.deSerialiseVirtualKeys(buffer);
}

void QueueLoad(IBuffer* buffer, int index) {
  g_pLoadGameBuffer = buffer;
  g_LoadGameBufferIndex = index;
  if (g_bDebugTags) Debug_AddTag(eTagNameType_Game, "Load game");
}

}  // namespace

bool Command_SaveGame(int buffer) {
  IBuffer* b = GetIBuffer(buffer);
  if (b == nullptr) return false;
  WriteGame(b);
  if (g_bDebugTags) Debug_AddTag(eTagNameType_Game, "Save game");
  return true;
}

bool Command_SaveGame(const char* name) {
  Buffer_Standard buffer(kFileSaveBytes, eBuffer_Format_Grow, 1);
  WriteGame(&buffer);
  if (g_bDebugTags) Debug_AddTag(eTagNameType_Game, "Save game");
  char path[LOADSAVE_NAME_MAX];
  LoadSave::_GetSaveFileName(path, sizeof path, name);
  EnsureDirectoryIsCreated(path);
  // Written beside the old file and renamed over it: a failed save leaves the old one whole.
  if (!LoadSave::_WriteFile(path, buffer.m_pData, buffer.m_Seek)) {
    dbg_csol->Output("WARNING: Game save failed, %s could not be written\n", path);
    return false;
  }
  return true;
}

bool Command_LoadGame(int buffer) {
  if (g_pLoadGameBuffer != nullptr) {
    dbg_csol->Output("WARNING: Load game being ignored due to load game already queued\n");
    return false;
  }
  IBuffer* b = GetIBuffer(buffer);
  if (b == nullptr) {
    dbg_csol->Output("WARNING: No buffer available for %d\n", buffer);
    return false;
  }
  QueueLoad(b, -1);
  return true;
}

bool Command_LoadGame(const char* name) {
  if (name == nullptr) {
    dbg_csol->Output("WARNING: Game load failed, null filename passed\n");
    return false;
  }
  char path[LOADSAVE_NAME_MAX];
  if (LoadSave::SaveFileExists(name)) {
    LoadSave::_GetSaveFileName(path, sizeof path, name);
  } else {
    LoadSave::_GetBundleFileName(path, sizeof path, name);
  }
  int size = 0;
  unsigned char* bytes = LoadSave::_ReadFile(path, &size);
  if (bytes == nullptr) {
    dbg_csol->Output("WARNING: Game load failed, %s not found\n", path);
    return false;
  }
  if (g_pLoadGameBuffer != nullptr) {
    dbg_csol->Output("WARNING: Load game being ignored due to load game already queued\n");
    MemoryManager::Free(bytes);
    return false;
  }
  const int index = AllocateIBuffer(bytes, size, true, eBuffer_Format_Grow, 1);
  QueueLoad(GetIBuffer(index), index);
  return true;
}

bool Check_LoadGameState() {
  if (g_pLoadGameBuffer == nullptr) return false;
  IBuffer* buffer = g_pLoadGameBuffer;
  const int index = g_LoadGameBufferIndex;
  g_pLoadGameBuffer = nullptr;
  g_LoadGameBufferIndex = -1;
  if (buffer->m_Seek != 0) buffer->Seek(eBuffer_Seek_Start, 0);
  const bool loaded = LoadGame(buffer);
  if (index >= 0) FreeIBuffer(index);
  return loaded;
}

int Get_SaveGameVersion() { return g_SaveGameVersion; }
