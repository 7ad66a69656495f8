// Saved games: game_save of a room of 10,000 instances with 10 variables each into a buffer, and
// the load of that save applied as the next step applies it, in bytes per second; beside them
// RapidJSON writing and parsing a document of about the same size (10,000 objects of the same
// fields and variables), measured in the same run so that the ratios travel.
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

#include "core/Console.h"
#include "core/GarbageCollector.h"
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
#include "run/Object.h"
#include "run/SaveGame.h"
#include "sprite/Sprite.h"

namespace {

constexpr int kInstances = 10000;
constexpr int kVariables = 10;

// A running room of 10,000 instances with 10 real variables each; the buffer holding its save.
int SetUpRoom() {
  static int buffer = -1;
  if (buffer >= 0) return buffer;
  MemoryManager::Init();
  g_InhibitConsoleStdout = true;
  // No collector runs here: instances replaced by a load are deleted at once, and their slots are
  // reused by the next load as a running game's collector lets them be.
  g_fGarbageCollection = false;
  Code_Variable_Init(0, 0, 0);
  Object_Init();
  Sprite_Init();
  INITIALIZE_Variable_BuiltIn();
  CLayerManager::Init();
  const int object = Object_Add();
  g_DummyObjectIndex = Object_Add();  // what a loaded data file ends with
  PatchParents();
  Create_Object_Lists();
  Run_Room = new CRoom();
  Run_Room_List.setLength(1);
  Run_Room_List.m_pItems[0] = Run_Room;
  room_maxid = 100000;
  for (int i = 0; i < kInstances; ++i) {
    CInstance* inst = Run_Room->AddInstance(static_cast<float>(i % 640), static_cast<float>(i / 640), object);
    for (int v = 0; v < kVariables; ++v) {
      RValue* cell = inst->InternalGetQZVar(100000 + v);
      cell->val = i * 0.5 + v;
      cell->flags = 0;
      cell->kind = VALUE_REAL;
    }
  }
  buffer = CreateBuffer(1 << 20, eBuffer_Format_Grow, 1);
  return buffer;
}

void BM_GameSave(benchmark::State& state) {
  const int b = SetUpRoom();
  IBuffer* buffer = GetIBuffer(b);
  for (auto _ : state) {
    buffer->Seek(eBuffer_Seek_Start, 0);
    Command_SaveGame(b);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * buffer->m_Seek);
  state.counters["save_MB"] = buffer->m_Seek / 1e6;
}
BENCHMARK(BM_GameSave)->Unit(benchmark::kMillisecond);

void BM_GameLoad(benchmark::State& state) {
  const int b = SetUpRoom();
  IBuffer* buffer = GetIBuffer(b);
  buffer->Seek(eBuffer_Seek_Start, 0);
  Command_SaveGame(b);
  const int64_t size = buffer->m_Seek;
  bool loaded = true;
  for (auto _ : state) {
    Command_LoadGame(b);
    loaded = Check_LoadGameState() && loaded;
  }
  if (!loaded) state.SkipWithError("the save did not load");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_GameLoad)->Unit(benchmark::kMillisecond);

// The same state as JSON: one object per instance with its id, object, 30 float fields, alarms
// and its ten variables.
void WriteDocument(rapidjson::Writer<rapidjson::StringBuffer>& w) {
  w.StartArray();
  for (int i = 0; i < kInstances; ++i) {
    w.StartObject();
    w.Key("id");
    w.Int(100001 + i);
    w.Key("object");
    w.Int(0);
    w.Key("fields");
    w.StartArray();
    for (int f = 0; f < 30; ++f) w.Double(i * 0.25 + f);
    w.EndArray();
    w.Key("alarms");
    w.StartArray();
    for (int a = 0; a < 12; ++a) w.Int(-1);
    w.EndArray();
    w.Key("vars");
    w.StartObject();
    for (int v = 0; v < kVariables; ++v) {
      const std::string key = std::to_string(100000 + v);
      w.Key(key.c_str());
      w.Double(i * 0.5 + v);
    }
    w.EndObject();
    w.EndObject();
  }
  w.EndArray();
}

void BM_RapidJsonWrite(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    WriteDocument(w);
    bytes = sb.GetSize();
    benchmark::DoNotOptimize(sb.GetString());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["json_MB"] = bytes / 1e6;
}
BENCHMARK(BM_RapidJsonWrite)->Unit(benchmark::kMillisecond);

void BM_RapidJsonParse(benchmark::State& state) {
  rapidjson::StringBuffer sb;
  rapidjson::Writer<rapidjson::StringBuffer> w(sb);
  WriteDocument(w);
  const std::string text(sb.GetString(), sb.GetSize());
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse(text.c_str(), text.size());
    benchmark::DoNotOptimize(d.IsArray());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RapidJsonParse)->Unit(benchmark::kMillisecond);

}  // namespace
