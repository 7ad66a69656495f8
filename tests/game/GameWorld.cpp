// The game's data file run in process (see GameWorld.h).
#include "GameWorld.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GameApi.h"
#include "GameTables.h"
#include "core/BuiltinResult.h"
#include "core/CompiledCode.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/RuntimeMode.h"
#include "data/DS_Tables.h"
#include "room/Room.h"
#include "run/DataFile.h"
#include "run/Instance.h"
#include "run/InstanceCommand.h"
#include "run/Object.h"
#include "run/RoomTransition.h"
#include "run/RunGlobals.h"
#include "run/Startup.h"
#include "run/Step.h"
#include "run/VariableGlobal.h"
#include "support/UnloadGameData.h"

namespace {

const kql::Builtin g_activateAll("instance_activate_all");
const kql::Builtin g_createLayer("instance_create_layer");
const kql::Builtin g_destroy("instance_destroy");

// What the end of a step does: deactivations and activations take effect, marked instances go.
void UpdateAndRemoveMarked() {
  UpdateActiveLists();
  if (Run_Room != nullptr) Run_Room->RemoveMarked();
}

TRoutine BuiltinHandler(const char* name) {
  int id = -1;
  const char* n = nullptr;
  void* handler = nullptr;
  int argc = 0;
  if (!Code_Function_Find(name, &id)) return nullptr;
  Code_Function_GET_the_function(id, &n, &handler, &argc);
  return reinterpret_cast<TRoutine>(handler);
}

void NoGroupLoad(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, 0); }

bool IsOf(const CInstance* inst, int object) {
  int o = inst->i_objindex;
  for (int depth = 0; o >= 0 && depth < 32; ++depth) {
    if (o == object) return true;
    const CObjectKQ* data = Object_Data(o);
    o = data != nullptr ? data->m_parentindex : -1;
  }
  return false;
}

int CountList(const SRoomInstanceList& list, int object) {
  int n = 0;
  for (CInstance* i = list.m_pFirst; i != nullptr; i = i->i_pNext)
    if (!i->IsMarked() && (object < 0 || IsOf(i, object))) ++n;
  return n;
}

}  // namespace

namespace {
// The world started (whether or not it started well) and not ended since, with its data file.
bool g_started = false;
bool g_ok = false;
const char* g_reason = "";
std::string g_loaded;
}  // namespace

bool GameWorld_Start(const char* dataFile, int room, const char** why) {
  bool& started = g_started;
  bool& ok = g_ok;
  const char*& reason = g_reason;
  std::string& loaded = g_loaded;
  // The runner's tables hold one data file at a time: another file ends the running world first.
  if (started && loaded != dataFile) GameWorld_End();
  if (started) {
    if (why) *why = reason;
    return ok;
  }
  started = true;
  ok = false;
  reason = "";
  loaded = dataFile;
  std::ifstream in(dataFile, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) {
    reason = "the data file cannot be read";
  } else if (!Init()) {
    reason = "the runner's units did not start";
  } else {
    // The runner keeps the bytes for the whole run (records are read in place).
    auto* data = static_cast<uint8_t*>(MemoryManager::Alloc(bytes.size() + 1, __FILE__, __LINE__, false));
    std::memcpy(data, bytes.data(), bytes.size());
    data[bytes.size()] = 0;  // as start-up reads it (see LoadGameData)
    g_pGameFileBuffer = data;
    g_GameFileLength = static_cast<int>(bytes.size());
    delete g_pLLVMVars;
    g_pLLVMVars = new SLLVMVars{};
    GameTables_Fill(g_pLLVMVars);
    g_nLLVMCodeEntries = g_pLLVMVars->nCodeEntries;
    g_ppQZStackTrace = static_cast<SQZStackTrace**>(g_pLLVMVars->pCallStackHead);
    g_fQZC = true;
    g_bHeadless = true;
    if (!GetResolution(data, g_GameFileLength) || !LoadGameData(data, g_GameFileLength)) {
      reason = "the data file did not load";
    } else {
      Variable_Global_Init();
      if (!PrepareGame()) {
        reason = "the game could not be prepared";
      } else {
        // The room's instances read the game's persistent services (the permanent record, the sound
        // controller), which the start-up room makes and the tests make per test
        // (GameWorld_MakeServices): the missing-instance errors of this first entry are let pass.
        g_fSuppressErrors = true;
        StartRoom(room, true);
        g_fSuppressErrors = false;
        Code_Error_Occured = false;
        ok = Run_Room != nullptr;
        if (!ok) reason = "the room did not start";
      }
    }
  }
  if (why) *why = reason;
  return ok;
}

void GameWorld_MakeServices() {
  kql::Self s(nullptr, nullptr);
  // The sound controller's audio groups are not loaded in process (there are no group files).
  const TRoutine groupLoad = BuiltinHandler("audio_group_load");
  Function_Replace("audio_group_load", NoGroupLoad);
  for (int service : {obj::oPermanentRecord, obj::oSoundControl})
    if (GameWorld_Count(service, true) == 0) s.call(g_createLayer, 0, 0, "Instances", service);
  Function_Replace("audio_group_load", groupLoad);
}

void GameWorld_DropServices() {
  kql::Self s(nullptr, nullptr);
  for (int service : {obj::oPermanentRecord, obj::oSoundControl}) s.call(g_destroy, service);
  UpdateAndRemoveMarked();
}

void GameWorld_Step() { DoAStep(); }

void GameWorld_EnterRoom(int room) { SwitchRoom(room); }

void GameWorld_RemoveMarked() { UpdateAndRemoveMarked(); }

void GameWorld_EndStep() {
  UpdateAndRemoveMarked();
  DoGenerationalGC(-1);
}

int GameWorld_Count(int object, bool deactivated) {
  if (Run_Room == nullptr) return 0;
  return CountList(Run_Room->m_Active, object) + (deactivated ? CountList(Run_Room->m_Deactive, object) : 0);
}

int GameWorld_AllInstances() { return Run_Room ? Run_Room->m_Active.m_Count + Run_Room->m_Deactive.m_Count : 0; }

int GameWorld_Lists() {
  int n = 0;
  for (int i = 0; i < listnumb; ++i) n += thelists[i] != nullptr;
  return n;
}

void GameWorld_Clear() {
  if (Run_Room == nullptr) return;
  kql::Self(nullptr, nullptr).call(g_activateAll);
  UpdateAndRemoveMarked();
  std::vector<CInstance*> doomed;
  for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->i_pNext)
    if ((i->i_flags & INSTANCE_FLAG_PERSISTENT) == 0 && !i->i_pObject->IsPersistent()) doomed.push_back(i);
  for (CInstance* i : doomed) DoInstanceDestroy(i, i, i->i_id, true);
  GameWorld_EndStep();
}

void GameWorld_End() {
  if (!g_started) return;
  // The game ends as the runner ends it: the room, the tables the data file filled, the data
  // structures and the collector all go.
  // The file's bytes stay until the tables read in place from them are gone.
  uint8_t* file = g_pGameFileBuffer;
  // Headless, Quit skips its full collection (the process ends next). Here another world may
  // follow in the same process: the collection runs, so that everything this world left goes
  // before the collector is reset, and the next world's collector never meets its objects.
  g_bHeadless = false;
  Quit();
  g_bHeadless = true;
  // Quit leaves the image tables to the process's end: the texture pages (read from the file's
  // bytes, and decoded ahead into pixels held for their first draw) go here, before the bytes.
  UnloadImageData();
  MemoryManager::Free(file);
  // A later GameWorld_Start loads the file again.
  g_started = false;
  g_ok = false;
  g_reason = "";
  g_loaded.clear();
}
