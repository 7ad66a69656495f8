// asset_get_index on the game's data file, called through the built-in table as compiled code
// calls it: names of every kind the game holds (objects, sprites, sounds, fonts, scripts, rooms,
// shaders), cycled, so that the tables searched last are measured as often as the first.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/CompiledCode.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/ScriptTable.h"
#include "render/Shader.h"
#include "room/Room.h"
#include "run/DataFile.h"
#include "run/Object.h"
#include "sprite/Font.h"
#include "sprite/Sprite.h"

namespace {

// Every byte of the game's data file, read once and kept for the process.
std::vector<uint8_t> g_file;
// Names in the order they are gathered: objects, sprites, fonts, scripts, rooms, then shaders.
std::vector<std::string> g_names;

bool LoadGame() {
  static bool loaded = false;
  // Later benchmark runs reuse the first load; a failed read leaves the flag unset, so the next
  // call tries again.
  if (loaded) return true;
  std::ifstream in(QZ_BIN_DIR "/game.ios", std::ios::binary);
  g_file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A missing or empty file gives an empty buffer, and the caller skips the benchmark.
  if (g_file.empty()) return false;
  // Any earlier variable block is replaced before InitLLVM is given a fresh one.
  delete g_pLLVMVars;
  g_pLLVMVars = new SLLVMVars{};
  InitLLVM(g_pLLVMVars);
  const int len = static_cast<int>(g_file.size());
  GetResolution(g_file.data(), len);
  LoadGameData(g_file.data(), len);
  // Object slots run to the hash's capacity, so empty and unnamed slots are skipped.
  for (int i = 0; i < g_ObjectHash.m_capacity; ++i)
    if (Object_Data(i) != nullptr && Object_Data(i)->m_pName != nullptr) g_names.push_back(Object_Data(i)->m_pName);
  for (int i = 0; i < Sprite_Number(); ++i)
    if (Sprite_Exists(i)) g_names.push_back(Sprite_Name(i));
  for (int i = 0; i < Font_Number(); ++i)
    if (Font_Exists(i)) g_names.push_back(Font_Name(i));
  for (int i = 0; i < Script_Main_number; ++i)
    if (Script_Data(i) != nullptr) g_names.push_back(Script_Id_Name(i));
  for (int i = 0; i < Room_Number(); ++i)
    if (Room_Exists(i)) g_names.push_back(Room_Name(i));
  for (int i = 0; i < g_ShaderTotal; ++i)
    if (ShaderExists(i)) g_names.push_back(Shader_Name(i));
  loaded = true;
  return true;
}

void BM_AssetGetIndex(benchmark::State& state) {
  if (!LoadGame()) {
    state.SkipWithError("no game data file: build game_datafile first");
    return;
  }
  int id = -1;
  // The lookup's index into the_functions; it stays -1 when the name is not registered.
  if (!Code_Function_Find("asset_get_index", &id)) {
    state.SkipWithError("asset_get_index is not registered");
    return;
  }
  std::vector<RValue> args(g_names.size());
  for (size_t i = 0; i < g_names.size(); ++i) {
    // The kind is set before QZCreateString fills the value; each string is released by
    // FREE_RValue at the end.
    args[i].kind = VALUE_UNDEFINED;
    QZCreateString(&args[i], g_names[i].c_str());
  }
  RValue result{};
  result.kind = VALUE_REAL;
  size_t next = 0, found = 0;
  for (auto _ : state) {
    the_functions[id].f_routine(result, nullptr, nullptr, 1, &args[next]);
    // A non-negative result counts as found; kAvgIterations reports the share, e.g. 90 found in
    // 100 calls gives 0.9.
    found += result.val >= 0;
    // Wraps to the first name, so every table's names are timed equally often.
    if (++next == args.size()) next = 0;
  }
  state.counters["names"] = static_cast<double>(args.size());
  state.counters["found"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
  for (RValue& a : args) FREE_RValue(&a);
}
BENCHMARK(BM_AssetGetIndex);

}  // namespace
