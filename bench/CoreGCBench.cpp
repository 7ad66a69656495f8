// Collector benchmarks.
//  - BM_YoungStructChurn: a struct holding a string and an array is made and dies young; a
//    collection call ends every simulated frame of 10,000 structs, frames back to back. Reports
//    nanoseconds per struct, amortised. Argument 1: release on the collector thread (the timing
//    waits for its last batches); 0: on the main thread.
//  - BM_PacedStructChurn: the same structs at a game's pace: 10,000 of them and a collection call
//    per frame, each frame padded to 1/60 s, after 30 frames of warm-up; reports the main thread's
//    processor time per struct ("main_cpu_ns_per_struct", the cost the game's frame pays, with the
//    collector thread's work done in the rest of the frame) and the longest frame's
//    ("worst_frame_cpu_us"). Argument 1: release on the collector thread; 0: on the main thread.
//  - BM_WorstPauseWithLiveSet: 1,000,000 live objects (250,000 structs each holding a string and
//    an array of two, held by one array of 250,000 entries, i.e. ~500,000 collected objects, plus
//    500,000 more small structs held by a second array) stay reachable while 200 simulated frames
//    each make 10,000 short-lived structs; reports the longest single collection call on the main
//    thread ("worst_pause_us", and in thread CPU time "worst_pause_cpu_us"), the mean, the 99th
//    percentile ("p99_pause_us") and the number of calls over 2 ms ("pauses_over_2ms"). The live
//    set is made, then settled by the complete collections a game's loading and first gc_collect
//    would run, before the frames are timed. The same frames also report the time spent making
//    each frame's structs: the longest ("worst_alloc_us", and "worst_alloc_cpu_us" in thread CPU
//    time), the mean, and the number of frames whose allocation took over 4 ms of CPU time
//    ("allocs_over_4ms").
//  - BM_FrameAllocationWithLiveSet: the frames of BM_WorstPauseWithLiveSet at a game's pace (each
//    padded to 1/60 s, the memory manager's frame tick first): the longest time a frame spends
//    making its 10,000 structs ("worst_alloc_cpu_us", thread CPU time; "worst_alloc_us", wall),
//    the frames over 4 ms of CPU time ("allocs_over_4ms"), and the longest collection call
//    ("worst_pause_cpu_us", "worst_pause_us") with the calls over 2 ms of CPU time
//    ("pauses_over_2ms").
//  - BM_FullCollectionWithLiveSet: the same 1,000,000 live objects; a complete collection of every
//    generation (gc_collect) against Lua 5.4's full collection (collectgarbage "collect") of the
//    same tables (250,000 { name = "...", list = { 1, 2 } } and 500,000 {}, held by two arrays)
//    in the same process, the two run back to back, five of each (QZ_FULL_RUNS in the environment
//    sets another count, for a profiler to sample many); reports the mean of each side ("ours_ms",
//    "lua_ms") and the ratio ("ratio", ours / Lua's), in process CPU time (the collector thread's
//    share included). The timed runs start once the page-maker thread has filled the pools'
//    reserve for the live set (work of the load, not of either collection).
//  - BM_SteadyLoadSlotTable: a steady load for 30,000 frames (QZ_STEADY_FRAMES in the environment
//    sets another count): each frame makes short-lived structs, each holding a new array of four
//    whose first element is a string, stores 100 of them into a long-lived set of structs that
//    hold an array each, then runs the end-of-step collection call and waits for the collector
//    thread (frames back to back, as tests/core/GCSoakTest.cpp runs them). Arguments: structs made
//    a frame and long-lived structs; {1000, 10000} is the soak's load (2,000 objects a frame),
//    {225, 2000} about the game's rate (450 objects a frame). Reports the slot table's capacity at
//    the end and after the first 1,000 frames ("slot_capacity", "capacity_at_1000"), the most
//    objects in it at once ("peak_used"), the process's resident memory at the end and its growth
//    since frame 1,000 ("resident_mb", "resident_growth_mb"), and the collection call's longest and
//    99th-percentile wall time ("worst_call_us", "p99_call_us") and longest thread CPU time
//    ("worst_call_cpu_us"). The table never shrinks: run each argument in a process of its own
//    (--benchmark_filter) for its capacity alone.
//  - BM_CrossCoreLineTransfer: the machine's price for reusing memory another core touched last,
//    which is what the collector thread's release of a dead object costs the main thread when it
//    reuses that memory. The main thread writes one word in each of ~6 MB of cache lines (about a
//    frame of the churn above), in an order it learns only from the line before, as a free list is
//    walked; between passes a second thread does nothing (argument 0), reads every line (1) or
//    writes one word in every line (2). Reports nanoseconds per line of the main thread's pass.
//    Run it pinned to the same two cores as the collector benchmarks.
// The peer figure: bench/PeerYoungStruct.lua runs the same script under Lua 5.4 (not installed by
// the set-up; `apt-get install lua5.4`), pinned to the same core for a fair comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/GCObjectContainer.h"
#include "core/GCThread.h"
#include "core/GarbageCollector.h"
#include "core/ObjectProperties.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/ScriptObject.h"
#include "core/Timing.h"
#include "core/VariableNames.h"
#include "run/RunGlobals.h"
#include "support/LuaPeer.h"
#include "support/ResidentMemory.h"

namespace {

RValue ObjectValue(QZObjectBase* obj) {
  RValue v;
  v.pObj = obj;
  v.flags = 0;
  v.kind = VALUE_OBJECT;
  return v;
}

void EnsureRuntime() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  MemoryManager::Init();
  Timing_Init();
  Code_Variable_Init(0, 0, 0);
  Run_Running = true;
  g_GameTimer.SetFrameRate(60.0);
  g_NewObjGCgen = GC_NUM_GENERATIONS - 1;
  g_pGlobal = QZObjectBase::Alloc(1, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  CreateGCObjectContainer();
  g_NewObjGCgen = 0;
  // The main loop's first frame tick: from here on the memory manager makes pages ahead of need.
  MemoryManager::Memory_Tick();
}

QZObjectBase* NewStruct() {
  QZObjectBase* obj = QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  RValue v = ObjectValue(obj);
  JS_GenericObjectConstructor(v, nullptr, nullptr, 0, nullptr);
  return obj;
}

// The script "s = { name: "...", list: [1, 2] }": a struct, a new string and a new array.
QZObjectBase* NewStructWithStringAndArray(int nameId, int listId) {
  QZObjectBase* obj = NewStruct();
  RValue* name = obj->InternalGetQZVar(nameId);
  QZSetString(name, "a short name");
  name->flags = 7;
  RValue* list = obj->InternalGetQZVar(listId);
  RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
  array->Resize(2);
  list->pRefArray = array;
  list->flags = 7;
  list->kind = VALUE_ARRAY;
  DeterminePotentialRoot(obj, array);
  return obj;
}

RefDynamicArrayOfRValue* NewHeldArray(QZObjectBase* holder, const char* name, int n) {
  RValue v;
  v.pRefArray = ARRAY_RefAlloc();
  v.flags = 0;
  v.kind = VALUE_ARRAY;
  v.pRefArray->Resize(n);
  holder->Add(name, v, 0);
  FREE_RValue(&v);
  return static_cast<RefDynamicArrayOfRValue*>(holder->FindValue(name)->pRefArray);
}

void Settle() {
  DoGenerationalGC(4);
  WaitForGCThread();
  ResetObjectGCList();
}

void BM_YoungStructChurn(benchmark::State& state) {
  EnsureRuntime();
  // Argument 1: release on the collector thread (the default); 0: everything on the main thread.
  g_TargetMultithreadedGC = state.range(0) != 0;
  const int nameId = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "name");
  const int listId = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "list");
  const int perFrame = 10000;
  Settle();
  for (auto _ : state) {
    MemoryManager::Memory_Tick();
    for (int i = 0; i < perFrame; ++i) benchmark::DoNotOptimize(NewStructWithStringAndArray(nameId, listId));
    DoGenerationalGC(-1);
  }
  // The last batches are part of the cost.
  for (int i = 0; i < 3; ++i) {
    WaitForGCThread();
    DoGenerationalGC(-1);
  }
  WaitForGCThread();
  state.SetItemsProcessed(state.iterations() * perFrame);
  state.counters["slot_capacity"] = static_cast<double>(g_slotObjects.m_capacity);
  state.counters["ns_per_struct"] =
      benchmark::Counter(static_cast<double>(state.iterations() * perFrame),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  Settle();
  g_TargetMultithreadedGC = true;
}
BENCHMARK(BM_YoungStructChurn)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PacedStructChurn(benchmark::State& state) {
  EnsureRuntime();
  g_TargetMultithreadedGC = state.range(0) != 0;
  const int nameId = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "name");
  const int listId = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "list");
  const int perFrame = 10000;
  constexpr int64_t kFrameMicroseconds = 16667;
  Settle();
  auto frame = [&] {
    MemoryManager::Memory_Tick();
    const int64_t start = Timing_Time();
    const int64_t cpu = Timing_ThreadCpuTime();
    for (int i = 0; i < perFrame; ++i) benchmark::DoNotOptimize(NewStructWithStringAndArray(nameId, listId));
    DoGenerationalGC(-1);
    const int64_t used = Timing_ThreadCpuTime() - cpu;
    while (Timing_Time() - start < kFrameMicroseconds) Timing_Wait(200, false);
    return used;
  };
  for (int i = 0; i < 30; ++i) frame();
  int64_t total = 0;
  int64_t worst = 0;
  for (auto _ : state) {
    const int64_t used = frame();
    total += used;
    worst = used > worst ? used : worst;
  }
  state.counters["main_cpu_ns_per_struct"] =
      1000.0 * static_cast<double>(total) / static_cast<double>(state.iterations() * perFrame);
  state.counters["worst_frame_cpu_us"] = static_cast<double>(worst);
  state.counters["slot_capacity"] = static_cast<double>(g_slotObjects.m_capacity);
  Settle();
  g_TargetMultithreadedGC = true;
}
BENCHMARK(BM_PacedStructChurn)->Arg(1)->Arg(0)->Iterations(180)->Unit(benchmark::kMillisecond)->UseRealTime();

// The live set of the collector benchmarks: 250,000 structs each holding a string and an array of
// two, held by one array, and 500,000 small structs held by a second array (1,000,000 collected
// objects), all reachable from a root in the global container.
class LiveSet {
 public:
  LiveSet(int nameId, int listId) : m_root(NewStruct()) {
    AddGlobalObject(m_root);
    const int withArrays = 250000;
    const int small = 500000;
    RefDynamicArrayOfRValue* a = NewHeldArray(m_root, "withArrays", withArrays);
    RefDynamicArrayOfRValue* b = NewHeldArray(m_root, "small", small);
    for (int i = 0; i < withArrays; ++i) {
      RValue v = ObjectValue(NewStructWithStringAndArray(nameId, listId));
      GCContextScope scope(a);
      COPY_RValue(&a->m_pArray[i], &v);
    }
    for (int i = 0; i < small; ++i) {
      RValue v = ObjectValue(NewStruct());
      GCContextScope scope(b);
      COPY_RValue(&b->m_pArray[i], &v);
    }
    for (int i = 0; i < 3; ++i) Settle();
  }
  ~LiveSet() {
    RemoveGlobalObject(m_root);
    Settle();
  }
  LiveSet(const LiveSet&) = delete;
  LiveSet& operator=(const LiveSet&) = delete;

 private:
  QZObjectBase* m_root;
};

void BM_WorstPauseWithLiveSet(benchmark::State& state) {
  EnsureRuntime();
  const int nameId = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "name");
  const int listId = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "list");
  LiveSet live(nameId, listId);

  std::vector<int64_t> pauses;
  std::vector<int64_t> cpuPauses;
  std::vector<int64_t> allocs;
  std::vector<int64_t> cpuAllocs;
  for (auto _ : state) {
    pauses.clear();
    cpuPauses.clear();
    for (int frame = 0; frame < 200; ++frame) {
      MemoryManager::Memory_Tick();
      const int64_t allocStart = Timing_Time();
      const int64_t allocCpu = Timing_ThreadCpuTime();
      for (int i = 0; i < 10000; ++i) benchmark::DoNotOptimize(NewStructWithStringAndArray(nameId, listId));
      allocs.push_back(Timing_Time() - allocStart);
      cpuAllocs.push_back(Timing_ThreadCpuTime() - allocCpu);
      int64_t t = Timing_Time();
      int64_t c = Timing_ThreadCpuTime();
      DoGenerationalGC(-1);
      pauses.push_back(Timing_Time() - t);
      cpuPauses.push_back(Timing_ThreadCpuTime() - c);
    }
  }
  int64_t worst = *std::max_element(pauses.begin(), pauses.end());
  int64_t sum = 0;
  for (int64_t p : pauses) sum += p;
  state.counters["live_objects"] = static_cast<double>(g_slotObjects.m_numUsed);
  state.counters["slot_capacity"] = static_cast<double>(g_slotObjects.m_capacity);
  state.counters["worst_pause_us"] = static_cast<double>(worst);
  state.counters["worst_pause_cpu_us"] = static_cast<double>(*std::max_element(cpuPauses.begin(), cpuPauses.end()));
  state.counters["mean_pause_us"] = static_cast<double>(sum) / static_cast<double>(pauses.size());
  std::vector<int64_t> sorted = pauses;
  std::sort(sorted.begin(), sorted.end());
  state.counters["p99_pause_us"] = static_cast<double>(sorted[sorted.size() * 99 / 100]);
  state.counters["pauses_over_2ms"] =
      static_cast<double>(std::count_if(pauses.begin(), pauses.end(), [](int64_t p) { return p > 2000; }));
  state.counters["worst_alloc_us"] = static_cast<double>(*std::max_element(allocs.begin(), allocs.end()));
  state.counters["worst_alloc_cpu_us"] = static_cast<double>(*std::max_element(cpuAllocs.begin(), cpuAllocs.end()));
  state.counters["mean_alloc_cpu_us"] =
      static_cast<double>(std::accumulate(cpuAllocs.begin(), cpuAllocs.end(), int64_t{0})) /
      static_cast<double>(cpuAllocs.size());
  state.counters["allocs_over_4ms"] =
      static_cast<double>(std::count_if(cpuAllocs.begin(), cpuAllocs.end(), [](int64_t a) { return a > 4000; }));
}
BENCHMARK(BM_WorstPauseWithLiveSet)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// BM_WorstPauseWithLiveSet's frames at a game's pace: each frame padded to 1/60 s, the memory
// manager's frame tick at its start, as the main loop runs them.
void BM_FrameAllocationWithLiveSet(benchmark::State& state) {
  EnsureRuntime();
  const int nameId = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "name");
  const int listId = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "list");
  LiveSet live(nameId, listId);
  constexpr int64_t kFrameMicroseconds = 16667;
  // Half a second of frames without churn after the load, as a game's first frames in a new
  // room: the memory manager makes its pools' reserve.
  for (int frame = 0; frame < 30; ++frame) {
    const int64_t frameStart = Timing_Time();
    MemoryManager::Memory_Tick();
    DoGenerationalGC(-1);
    while (Timing_Time() - frameStart < kFrameMicroseconds) Timing_Wait(200, false);
  }
  std::vector<int64_t> allocs, cpuAllocs, pauses, cpuPauses;
  for (auto _ : state) {
    for (int frame = 0; frame < 200; ++frame) {
      const int64_t frameStart = Timing_Time();
      MemoryManager::Memory_Tick();
      const int64_t allocCpu = Timing_ThreadCpuTime();
      for (int i = 0; i < 10000; ++i) benchmark::DoNotOptimize(NewStructWithStringAndArray(nameId, listId));
      const int64_t collectStart = Timing_Time();
      const int64_t collectCpu = Timing_ThreadCpuTime();
      allocs.push_back(collectStart - frameStart);
      cpuAllocs.push_back(collectCpu - allocCpu);
      DoGenerationalGC(-1);
      pauses.push_back(Timing_Time() - collectStart);
      cpuPauses.push_back(Timing_ThreadCpuTime() - collectCpu);
      while (Timing_Time() - frameStart < kFrameMicroseconds) Timing_Wait(200, false);
    }
  }
  auto worst = [](const std::vector<int64_t>& v) { return static_cast<double>(*std::max_element(v.begin(), v.end())); };
  auto over = [](const std::vector<int64_t>& v, int64_t limit) {
    return static_cast<double>(std::count_if(v.begin(), v.end(), [&](int64_t t) { return t > limit; }));
  };
  state.counters["worst_alloc_cpu_us"] = worst(cpuAllocs);
  state.counters["worst_alloc_us"] = worst(allocs);
  state.counters["mean_alloc_cpu_us"] =
      static_cast<double>(std::accumulate(cpuAllocs.begin(), cpuAllocs.end(), int64_t{0})) /
      static_cast<double>(cpuAllocs.size());
  state.counters["allocs_over_4ms"] = over(cpuAllocs, 4000);
  state.counters["worst_pause_cpu_us"] = worst(cpuPauses);
  state.counters["worst_pause_us"] = worst(pauses);
  state.counters["pauses_over_2ms"] = over(cpuPauses, 2000);
  state.counters["wall_pauses_over_2ms"] = over(pauses, 2000);
  state.counters["live_objects"] = static_cast<double>(g_slotObjects.m_numUsed);
}
BENCHMARK(BM_FrameAllocationWithLiveSet)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Lua 5.4's side of BM_FullCollectionWithLiveSet: the same tables, held by two globals.
constexpr const char* kLuaLiveSet = R"(
function make(n)
  local withArrays = {}
  for i = 1, 250000 do withArrays[i] = { name = "a short name", list = { 1, 2 } } end
  local small = {}
  for i = 1, 500000 do small[i] = {} end
  live = { withArrays = withArrays, small = small }
  collectgarbage("collect")
  return 0
end
function drop(n)
  live = nil
  collectgarbage("collect")
  return 0
end
function full(n)
  local t = os.clock()
  collectgarbage("collect")
  return (os.clock() - t) * 1e6
end
)";

void BM_FullCollectionWithLiveSet(benchmark::State& state) {
  EnsureRuntime();
  const int nameId = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "name");
  const int listId = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "list");
  LiveSet live(nameId, listId);
  LuaPeer lua(kLuaLiveSet);
  lua.Call("make", 0);
  // Both sides read process CPU time: the pools' reserve for the live set, which the page-maker
  // thread fills after the load, is paid before either side is timed.
  MemoryManager_WaitForPageMaker();
  std::clock_t ours = 0;  // process CPU time, as Lua's os.clock reads it
  double theirs = 0;      // microseconds
  int runs = 0;
  for (auto _ : state) {
    const char* wanted = getenv("QZ_FULL_RUNS");
    const int count = wanted != nullptr ? atoi(wanted) : 5;
    for (int i = 0; i < count; ++i, ++runs) {
      const std::clock_t c = std::clock();
      DoFullGC();
      ours += std::clock() - c;
      theirs += lua.Call("full", 0);
    }
  }
  lua.Call("drop", 0);
  state.counters["live_objects"] = static_cast<double>(g_slotObjects.m_numUsed);
  const double oursUs = static_cast<double>(ours) * 1e6 / CLOCKS_PER_SEC;
  state.counters["ours_ms"] = oursUs / 1000.0 / runs;
  state.counters["lua_ms"] = theirs / 1000.0 / runs;
  state.counters["ratio"] = oursUs / theirs;
}
BENCHMARK(BM_FullCollectionWithLiveSet)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_SteadyLoadSlotTable(benchmark::State& state) {
  EnsureRuntime();
  const int perFrame = static_cast<int>(state.range(0));
  const int longLived = static_cast<int>(state.range(1));
  constexpr int kStoresPerFrame = 100;
  constexpr int kSettledFrame = 1000;
  const char* wanted = getenv("QZ_STEADY_FRAMES");
  const int frames = wanted != nullptr ? atoi(wanted) : 30000;
  const int nameId = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "name");
  const int dataId = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "data");
  // Simulated frames take about a millisecond: the collector thread paces itself to that.
  g_GameTimer.SetFrameRate(1000.0);
  Settle();

  // A struct named by a string with a new array of n whose first element is a string.
  auto make = [&](int n, const char* text) {
    QZObjectBase* obj = NewStruct();
    QZSetString(obj->InternalGetQZVar(nameId), text);
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    array->Resize(n);
    QZCreateString(&array->m_pArray[0], text);
    RValue* data = obj->InternalGetQZVar(dataId);
    data->pRefArray = array;
    data->flags = 7;
    data->kind = VALUE_ARRAY;
    DeterminePotentialRoot(obj, array);
    return obj;
  };
  QZObjectBase* root = NewStruct();
  AddGlobalObject(root);
  RefDynamicArrayOfRValue* all = NewHeldArray(root, "long", longLived);
  std::vector<QZObjectBase*> live(static_cast<size_t>(longLived));
  for (int i = 0; i < longLived; ++i) {
    live[static_cast<size_t>(i)] = make(2, "long");
    RValue v = ObjectValue(live[static_cast<size_t>(i)]);
    GCContextScope scope(all);
    COPY_RValue(&all->m_pArray[i], &v);
  }

  std::vector<int64_t> calls;
  calls.reserve(static_cast<size_t>(frames));
  int64_t worstCpu = 0;
  int peakUsed = 0;
  int capacityAtSettled = 0;
  int64_t residentAtSettled = 0;
  for (auto _ : state) {
    for (int frame = 0; frame < frames; ++frame) {
      for (int i = 0; i < perFrame; ++i) {
        QZObjectBase* obj = make(4, "short");
        if (i % (perFrame / kStoresPerFrame) == 0) {
          QZObjectBase* holder = live[static_cast<size_t>((frame * kStoresPerFrame + i / (perFrame / kStoresPerFrame)) % longLived)];
          RValue v = ObjectValue(obj);
          holder->Add("recent", v, 0);
        }
      }
      if (g_slotObjects.m_numUsed > peakUsed) peakUsed = g_slotObjects.m_numUsed;
      const int64_t t = Timing_Time();
      const int64_t c = Timing_ThreadCpuTime();
      DoGenerationalGC(-1);
      calls.push_back(Timing_Time() - t);
      worstCpu = std::max(worstCpu, Timing_ThreadCpuTime() - c);
      WaitForGCThread();
      if (frame + 1 == kSettledFrame) {
        capacityAtSettled = g_slotObjects.m_capacity;
        residentAtSettled = ResidentBytes();
      }
    }
  }
  const int64_t resident = ResidentBytes();
  std::vector<int64_t> sorted = calls;
  std::sort(sorted.begin(), sorted.end());
  state.counters["slot_capacity"] = static_cast<double>(g_slotObjects.m_capacity);
  state.counters["capacity_at_1000"] = static_cast<double>(capacityAtSettled);
  state.counters["peak_used"] = static_cast<double>(peakUsed);
  state.counters["resident_mb"] = static_cast<double>(resident) / 1048576.0;
  state.counters["resident_growth_mb"] = static_cast<double>(resident - residentAtSettled) / 1048576.0;
  state.counters["worst_call_us"] = static_cast<double>(sorted.back());
  state.counters["p99_call_us"] = static_cast<double>(sorted[sorted.size() * 99 / 100]);
  state.counters["worst_call_cpu_us"] = static_cast<double>(worstCpu);
  RemoveGlobalObject(root);
  Settle();
  g_GameTimer.SetFrameRate(60.0);
}
BENCHMARK(BM_SteadyLoadSlotTable)
    ->Args({225, 2000})
    ->Args({1000, 10000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_CrossCoreLineTransfer(benchmark::State& state) {
  struct alignas(64) Line {
    Line* next;
    int64_t words[7];
  };
  constexpr size_t kLines = 96 * 1024;  // 6 MB
  const int mode = static_cast<int>(state.range(0));
  std::vector<Line> lines(kLines);
  std::vector<size_t> order(kLines);
  std::iota(order.begin(), order.end(), size_t{0});
  std::shuffle(order.begin(), order.end(), std::mt19937(1));
  for (size_t i = 0; i + 1 < kLines; ++i) lines[order[i]].next = &lines[order[i + 1]];
  lines[order[kLines - 1]].next = nullptr;
  Line* first = &lines[order[0]];

  std::atomic<int> handed{0};
  std::atomic<int> done{0};
  std::atomic<bool> stop{false};
  std::thread other([&] {
    int seen = 0;
    int64_t sum = 0;
    while (!stop.load(std::memory_order_relaxed)) {
      const int h = handed.load(std::memory_order_acquire);
      if (h == seen) continue;
      for (Line* l = first; l != nullptr; l = l->next) {
        if (mode == 1) sum += l->words[0];
        if (mode == 2) l->words[0] += 1;
      }
      seen = h;
      done.store(h, std::memory_order_release);
    }
    benchmark::DoNotOptimize(sum);
  });
  int pass = 0;
  for (auto _ : state) {
    for (Line* l = first; l != nullptr; l = l->next) l->words[1] += 1;
    state.PauseTiming();
    handed.store(++pass, std::memory_order_release);
    while (done.load(std::memory_order_acquire) != pass) {
    }
    state.ResumeTiming();
  }
  stop.store(true, std::memory_order_relaxed);
  other.join();
  state.counters["ns_per_line"] = benchmark::Counter(static_cast<double>(state.iterations() * kLines),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CrossCoreLineTransfer)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
