// libFuzzer target: arbitrary bytes as a saved game queued with game_load_buffer and applied by
// Check_LoadGameState, over a running room with instances of two objects. Nothing may crash or
// read past the buffer, and a load that fails leaves the game exactly as it was. Counts in a save
// are checked against the bytes left, so what a load allocates stays within a small multiple of
// the input (run with -malloc_limit_mb to see it).
//
// Seeds are real saves: with QZ_SAVEGAME_SEED naming a file, the first run writes the save of its
// starting state there (QZ_SAVEGAME_SEED=corpus/start fuzz_savegame -runs=1 corpus).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/VariableBuiltIn.h"
#include "core/VariableNames.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/RoomRunTime.h"
#include "run/Event.h"
#include "run/Instance.h"
#include "run/KQLFunctions.h"
#include "run/MainLoop.h"
#include "run/Object.h"
#include "run/RunGlobals.h"
#include "run/SaveGame.h"
#include "sprite/Sprite.h"

namespace {

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  MemoryManager::Init();
  g_InhibitConsoleStdout = true;
  g_fSuppressErrors = true;
  Code_Variable_Init(0, 0, 0);
  Object_Init();
  Sprite_Init();
  INITIALIZE_Variable_BuiltIn();
  CLayerManager::Init();
  const int a = Object_Add(), b = Object_Add();
  g_DummyObjectIndex = Object_Add();  // what a loaded data file ends with
  PatchParents();
  Create_Object_Lists();
  Run_Room = new CRoom();
  Run_Room_List.setLength(1);
  Run_Room_List.m_pItems[0] = Run_Room;
  Current_Room = 0;
  room_maxid = 100000;
  CLayerManager::AddLayer(Run_Room, 0, "Instances");
  for (int i = 0; i < 3; ++i) {
    CInstance* inst = Run_Room->AddInstance(10.0f * i, 5.0f, i % 2 == 0 ? a : b);
    RValue* v = inst->InternalGetQZVar(100000 + i);
    v->val = i;
    v->flags = 0;
    v->kind = VALUE_REAL;
  }
  Score = 3;
  if (const char* seed = std::getenv("QZ_SAVEGAME_SEED")) {
    const int index = CreateBuffer(1024, eBuffer_Format_Grow, 1);
    Command_SaveGame(index);
    IBuffer* written = GetIBuffer(index);
    if (FILE* f = std::fopen(seed, "wb")) {
      std::fwrite(written->m_pData, 1, static_cast<size_t>(written->m_Seek), f);
      std::fclose(f);
    }
    FreeIBuffer(index);
  }
}

// What a load must leave alone when it fails.
std::string Describe() {
  std::string s = std::to_string(Score) + "/" + std::to_string(Current_Room) + "/" + std::to_string(New_Room) + "/" +
                  std::to_string(Run_Room_List.m_Length) + "/" + std::to_string(room_maxid);
  if (Run_Room == nullptr) return s;
  for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->i_pNext)
    s += " " + std::to_string(i->i_id) + ":" + std::to_string(i->i_objindex) + "@" + std::to_string(i->i_x);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size > 1 << 20) return 0;
  const std::string before = Describe();
  auto* bytes = static_cast<uint8_t*>(MemoryManager::Alloc(size + 1, __FILE__, __LINE__, false));
  if (size > 0) std::memcpy(bytes, data, size);
  const int index = AllocateIBuffer(bytes, static_cast<int>(size), true, eBuffer_Format_Fixed, 1);
  Command_LoadGame(index);
  const bool loaded = Check_LoadGameState();
  FreeIBuffer(index);
  if (!loaded && Describe() != before) __builtin_trap();
  New_Room = ROOM_NONE;
  return 0;
}
