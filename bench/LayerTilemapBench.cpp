// Cell reads by room position through the built-in call path, as the hero's collision test makes
// them thousands of times a step: tilemap_get_at_pixel called as compiled code calls a built-in
// (the call bridge, three arguments read, the element found through the room's one-entry cache or
// its lookup, the tile set found, a few float operations and one cell read). One map, and two maps
// in turn (every call misses the cache). The "allocations" counter is the number of global
// operator new calls and memory-manager bytes taken during the timed loop; it must stay 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/CallBridge.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/QZRValue.h"
#include "core/RuntimeMode.h"
#include "core/VariableNames.h"
#include "draw/Background.h"
#include "room/LayerManager.h"
#include "room/Room.h"

namespace {

std::atomic<int64_t> g_news{0};

}  // namespace

void* operator new(size_t size) {
  g_news.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
// The manager's Free takes the system allocator's blocks too, and also the blocks of the forms of
// new this file does not replace, which the manager serves when global new goes through it.
void operator delete(void* p) noexcept { MemoryManager::Free(p); }
void operator delete(void* p, size_t) noexcept { MemoryManager::Free(p); }

namespace {

struct World {
  int getAtPixel = -1;
  double maps[2] = {-1, -1};
};

// A running room in layer mode with one layer holding two 64 x 64 maps of 16 x 16 tiles from a
// tile set of 32 tiles, every cell filled.
const World& Setup() {
  static World world;
  if (world.getAtPixel >= 0) return world;
  MemoryManager::Init();
  Code_Variable_Init(0, 0, 0);
  g_isVesk = true;
  CLayerManager::Init();
  Background_Init();
  CLayerManager::InitLayerFunctions();
  Run_Room = new CRoom();
  CLayerManager::AddLayer(Run_Room, 0, "collision");

  const int tileset = Background_AddEmpty();
  CBackground* b = Background_Data(tileset);
  b->m_tileWidth = b->m_tileHeight = 16;
  b->m_tileColumns = 8;
  b->m_framesPerTile = 1;
  b->m_tileCount = 32;

  int create = -1, clear = -1;
  Code_Function_Find("layer_tilemap_create", &create);
  Code_Function_Find("tilemap_clear", &clear);
  Code_Function_Find("tilemap_get_at_pixel", &world.getAtPixel);
  for (int m = 0; m < 2; ++m) {
    QZRValue made;
    QZRValue args[6] = {QZRValue("collision"), QZRValue(m * 2000.0), QZRValue(0.0),
                        QZRValue(static_cast<double>(tileset)), QZRValue(64.0), QZRValue(64.0)};
    QZRValue* argp[6] = {&args[0], &args[1], &args[2], &args[3], &args[4], &args[5]};
    QZKQL_CallLegacyFunction(nullptr, nullptr, made, 6, create, argp);
    world.maps[m] = made.val;
    QZRValue cleared;
    QZRValue clearArgs[2] = {QZRValue(made.val), QZRValue(5.0)};
    QZRValue* clearp[2] = {&clearArgs[0], &clearArgs[1]};
    QZKQL_CallLegacyFunction(nullptr, nullptr, cleared, 2, clear, clearp);
  }
  return world;
}

// range(0): 1 for one map, 2 for two maps in turn.
void BM_TilemapGetAtPixel(benchmark::State& state) {
  const World& world = Setup();
  const int maps = static_cast<int>(state.range(0));
  QZRValue args[3] = {QZRValue(world.maps[0]), QZRValue(0.0), QZRValue(0.0)};
  QZRValue* argp[3] = {&args[0], &args[1], &args[2]};
  QZRValue result;
  double sum = 0;
  int i = 0;
  const int64_t newsBefore = g_news.load();
  const int64_t bytesBefore = MemoryManager::m_Total;
  for (auto _ : state) {
    const int m = maps == 2 ? (i & 1) : 0;
    args[0].val = world.maps[m];
    args[1].val = m * 2000.0 + static_cast<double>((i * 7) & 1023);
    args[2].val = static_cast<double>((i * 13) & 1023);
    QZKQL_CallLegacyFunction(nullptr, nullptr, result, 3, world.getAtPixel, argp);
    sum += result.val;
    ++i;
  }
  state.counters["allocations"] = static_cast<double>(g_news.load() - newsBefore);
  state.counters["manager_bytes"] = static_cast<double>(MemoryManager::m_Total - bytesBefore);
  if (sum != 5.0 * static_cast<double>(i)) state.SkipWithError("a read missed its cell");
}
BENCHMARK(BM_TilemapGetAtPixel)->Arg(1)->Arg(2);

}  // namespace
