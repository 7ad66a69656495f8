// Maps with many keys: ds_map_find_value, ds_map_set (overwriting a present key) and ds_map_exists
// of absent keys through the built-ins, at 1,000 to 1,000,000 string keys, beside a Lua 5.4 table
// doing the find and the set in the same process. Each iteration is a batch of 1,000 operations on
// keys taken in a scattered order, so the time of one iteration in microseconds is the cost of one
// operation in nanoseconds. BM_MapVersusLua runs a batch on our map and one on Lua's in turn every
// iteration (so both see the same machine load) and prints "ratio", ours over Lua's in thread CPU
// time (at most 1 is level or ahead), for find and for set at each size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "core/MemoryManager.h"
#include "core/VariableNames.h"
#include "data/DS_Helpers.h"
#include "data/DS_Tables.h"
#include "data/Function_DataStructures.h"
#include "support/DataBench.h"
#include "support/LuaPeer.h"
#include "support/ThreadCpu.h"

namespace {

const int kBatch = 1000;

void Init() {
  static bool done = [] {
    MemoryManager::Init();
    Code_Variable_Init(0, 0, 0);
    InitDataStructuresFunctions();
    return true;
  }();
  (void)done;
}

// Key i's text; the walk over keys visits index (i * kStride) mod n, a scattered order.
void KeyText(char* buf, size_t size, long long i) { snprintf(buf, size, "key_%lld", i); }
const long long kStride = 7919;

struct OurMap {
  RValue handle;
  std::vector<RValue> keys;
  explicit OurMap(int n) {
    RValue result = BenchReal(-1);
    F_DsMapCreate(result, nullptr, nullptr, 0, nullptr);
    handle = result;
    char buf[32];
    keys.reserve(n);
    for (int i = 0; i < n; i++) {
      KeyText(buf, sizeof buf, i);
      keys.push_back(BenchText(buf));
      RValue args[3] = {handle, keys.back(), BenchReal(i)};
      F_DsMapSet(result, nullptr, nullptr, 3, args);
    }
  }
  ~OurMap() {
    RValue result = BenchReal(0);
    F_DsMapDestroy(result, nullptr, nullptr, 1, &handle);
    for (RValue& k : keys) FREE_RValue(&k);
  }
};

// Batches of Builtin(map, key) over keys in the scattered order; the results are summed.
template <auto Builtin>
void RunLookups(benchmark::State& state, const RValue& handle, const std::vector<RValue>& keys) {
  const long long n = static_cast<long long>(keys.size());
  RValue args[2] = {handle, BenchReal(0)};
  RValue result = BenchReal(0);
  long long at = 0;
  double sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; i++) {
      at = (at + kStride) % n;
      args[1] = keys[at];
      Builtin(result, nullptr, nullptr, 2, args);
      sum += result.val;
    }
  }
  benchmark::DoNotOptimize(sum);
}

void BM_MapFind(benchmark::State& state) {
  Init();
  OurMap map(static_cast<int>(state.range(0)));
  RunLookups<F_DsMapFindValue>(state, map.handle, map.keys);
}

// ds_map_exists of keys the map does not hold (a probe that runs to the end of its sequence), in
// the same scattered order.
void BM_MapExistsAbsent(benchmark::State& state) {
  Init();
  const int n = static_cast<int>(state.range(0));
  OurMap map(n);
  std::vector<RValue> absent;
  absent.reserve(n);
  char buf[32];
  for (int i = 0; i < n; i++) {
    snprintf(buf, sizeof buf, "absent_%d", i);
    absent.push_back(BenchText(buf));
  }
  RunLookups<F_DsMapExists>(state, map.handle, absent);
  for (RValue& k : absent) FREE_RValue(&k);
}

void BM_MapSet(benchmark::State& state) {
  Init();
  int n = static_cast<int>(state.range(0));
  OurMap map(n);
  RValue args[3] = {map.handle, BenchReal(0), BenchReal(0)};
  RValue result = BenchReal(0);
  long long at = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; i++) {
      at = (at + kStride) % n;
      args[1] = map.keys[at];
      args[2].val = static_cast<double>(i);
      F_DsMapSet(result, nullptr, nullptr, 3, args);
    }
  }
}

// The same maps and walks as Lua code: keys live in an array, the map is a table.
const char* kLuaMap = R"lua(
local keys, map, n, at = {}, {}, 0, 0
function build(count)
  keys, map, n, at = {}, {}, count, 0
  for i = 0, count - 1 do
    local k = string.format("key_%d", i)
    keys[i] = k
    map[k] = i
  end
  return count
end
function find(batch)
  local sum = 0
  for _ = 1, batch do
    at = (at + 7919) % n
    sum = sum + map[keys[at]]
  end
  return sum
end
function set(batch)
  for i = 0, batch - 1 do
    at = (at + 7919) % n
    map[keys[at]] = i
  end
  return 0
end
)lua";

void LuaMapRun(benchmark::State& state, const char* function) {
  LuaPeer lua(kLuaMap);
  lua.Call("build", state.range(0));
  double sum = 0;
  for (auto _ : state) sum += lua.Call(function, kBatch);
  benchmark::DoNotOptimize(sum);
}
void BM_LuaMapFind(benchmark::State& state) { LuaMapRun(state, "find"); }
void BM_LuaMapSet(benchmark::State& state) { LuaMapRun(state, "set"); }

// range(0): keys; range(1): 0 find, 1 set.
void BM_MapVersusLua(benchmark::State& state) {
  Init();
  const int n = static_cast<int>(state.range(0));
  const bool set = state.range(1) != 0;
  OurMap map(n);
  LuaPeer lua(kLuaMap);
  lua.Call("build", n);
  RValue args[3] = {map.handle, BenchReal(0), BenchReal(0)};
  RValue result = BenchReal(0);
  long long at = 0;
  double sum = 0, oursNs = 0, luaNs = 0;
  for (auto _ : state) {
    double start = ThreadCpuNs();
    for (int i = 0; i < kBatch; i++) {
      at = (at + kStride) % n;
      args[1] = map.keys[at];
      if (set) {
        args[2].val = static_cast<double>(i);
        F_DsMapSet(result, nullptr, nullptr, 3, args);
      } else {
        F_DsMapFindValue(result, nullptr, nullptr, 2, args);
        sum += result.val;
      }
    }
    double middle = ThreadCpuNs();
    sum += lua.Call(set ? "set" : "find", kBatch);
    luaNs += ThreadCpuNs() - middle;
    oursNs += middle - start;
  }
  benchmark::DoNotOptimize(sum);
  state.counters["ratio"] = oursNs / luaNs;
}

// Ours and Lua's registered alternately, size by size, so that each pair runs back to back.
const int kRegistered = [] {
  for (int n = 1000; n <= 1000000; n *= 10) {
    benchmark::RegisterBenchmark("BM_MapFind", BM_MapFind)->Arg(n)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_LuaMapFind", BM_LuaMapFind)->Arg(n)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_MapExistsAbsent", BM_MapExistsAbsent)->Arg(n)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_MapSet", BM_MapSet)->Arg(n)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_LuaMapSet", BM_LuaMapSet)->Arg(n)->Unit(benchmark::kMicrosecond);
  }
  for (int n = 1000; n <= 1000000; n *= 10) {
    benchmark::RegisterBenchmark("BM_MapVersusLua/find", BM_MapVersusLua)->Args({n, 0})->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_MapVersusLua/set", BM_MapVersusLua)->Args({n, 1})->Unit(benchmark::kMicrosecond);
  }
  return 0;
}();

}  // namespace
