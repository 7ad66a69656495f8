// The collector thread, its release list and the main thread's finish of each batch; see
// GCThread.h for the hand-over protocol.
#include "core/GCThread.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <semaphore.h>

#include "core/Array.h"
#include "core/Console.h"
#include "core/GCContext.h"
#include "core/GarbageCollector.h"
#include "core/InternalCheck.h"
#include "core/MemoryManager.h"
#include "core/Prefetch.h"
#include "core/RValue.h"
#include "core/ScriptObject.h"
#include "core/Thread.h"
#include "core/Timing.h"

// Each counter starts a cache line, away from the globals before it: the other thread polls them.
alignas(64) std::atomic<int32_t> g_ObjectGCbuildframe{0};
alignas(64) std::atomic<int32_t> g_ObjectGCcleanframe{0};
std::atomic<int32_t> g_GCThreadExecutionTime{0};
std::atomic<int32_t> g_GCThreadFPS{30};

QZObjectBase** g_pObjectsToGC = nullptr;
int g_ObjectsToGCSize = 0;
int g_ObjectsToGCCapacity = 0;
int g_ObjectsToGCSizeSnapshot = 0;

CThread* g_pGCThread = nullptr;
double g_GCThreadFuncWaitMargin = 0.7;
double g_GCThreadFuncWaitBlend = 0.02;

namespace {

constexpr int64_t kMaxPassMicroseconds = 40000;

// Main thread: string counts are shared with the thread's current batch.
bool g_stringsShared = false;
// Main thread: a batch was handed over and its finish (FinishObjectGCList) is not complete; its
// entries are the first g_ObjectsToGCSizeSnapshot of the release list.
bool g_batchOutstanding = false;

// The entries of the main thread's reuse stacks at the last hand-over (written by the main thread
// before it raises g_ObjectGCbuildframe). The main thread only pops them until the batch is
// finished, so they bound what the take-over in FinishObjectGCList adds to the thread's stacks.
int32_t g_mainRecycledAtHandOver[OBJECT_KIND_COUNT];
int32_t g_mainCellsAtHandOver = 0;

// Collector thread, after the batch: each stack the main thread will take over gets room for the
// main thread's entries too, so the take-over fits in this stack's buffer (PointerStack::TakeAll)
// and never grows one on the main thread: a growth is a fresh block, and its page faults (about
// 10 us a page on a virtual machine, far more on a loaded one) would land in a collection call.
void ReserveTakeOverRoom(GCContext& context) {
  for (int kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
    PointerStack& stack = context.m_objects[kind];
    if (stack.m_count > 0) stack.Reserve(stack.m_count + g_mainRecycledAtHandOver[kind]);
  }
  if (context.m_cells.m_count > 0) context.m_cells.Reserve(context.m_cells.m_count + g_mainCellsAtHandOver);
}

// Collector thread, after the batch: the batch's dead arrays that hold no cell waiting in the
// decref list give their buffers back and are recorded for reuse (taken over by the main thread,
// whose arrays' operator new reuses them: no allocation on either side); the others stay listed
// for the main thread.
void RecycleBatchArrays(GCContext& context) {
  int kept = 0;
  for (int i = 0; i < context.m_numArrays; ++i) {
    RefDynamicArrayOfRValue* array = context.m_pArrays[i];
    if ((array->m_arrayFlags & ARRAY_FLAG_DEFERRED_CELLS) != 0) {
      context.m_pArrays[kept++] = array;
      continue;
    }
    MemoryManager::Free(array->m_pArray);
    array->m_pArray = nullptr;
    array->m_length = 0;
    context.m_objects[OBJECT_KIND_ARRAY].Push(array);
  }
  context.m_numArrays = kept;
}

// The batch's objects were last written by the main thread, so each is a miss in a row on this
// core, and so is each step from an object to its variable map and on to the map's entries. Fetching
// them in stages ahead of the release overlaps those misses: the object far ahead, the map of one
// whose object line has arrived, the entries of one whose map has arrived.
inline void PrefetchBatch(QZObjectBase* const* batch, int i, int count) {
  constexpr int kObjectAhead = 16;
  constexpr int kMapAhead = 8;
  constexpr int kEntriesAhead = 4;
  if (i + kObjectAhead < count) {
    const char* obj = reinterpret_cast<const char*>(batch[i + kObjectAhead]);
    PrefetchForRead(obj);
    PrefetchForRead(obj + 64);
  }
  if (i + kMapAhead < count) {
    const QZObjectBase* obj = batch[i + kMapAhead];
    if (obj->VarMap() != nullptr) PrefetchForRead(obj->VarMap());
    if (obj->m_kind == OBJECT_KIND_ARRAY) {
      const RValue* elements = static_cast<const RefDynamicArrayOfRValue*>(obj)->m_pArray;
      if (elements != nullptr) PrefetchForRead(elements);
    }
  }
  if (i + kEntriesAhead < count) {
    const CVarMap* map = batch[i + kEntriesAhead]->VarMap();
    if (map != nullptr && map->m_pBuckets != nullptr) {
      PrefetchForRead(map->m_pBuckets);
      PrefetchForRead(reinterpret_cast<const char*>(map->m_pBuckets) + 64);
    }
  }
}

// Posted at each hand-over and at a stop request, so that the pacing sleep ends at once.
sem_t g_batchPosted;

// The pacing sleep: a batch handed over (or a stop request) ends it early, so a batch never waits
// a whole paced sleep when the main thread's frames are shorter than the pacing. The thread blocks
// until then rather than waking to look: on a virtual machine each wake-up costs tens of
// microseconds, and slices of half a millisecond had an idle thread use a tenth of a core.
void PacedSleep(CThread* thread, int64_t us) {
  const int64_t end = Timing_Time() + us;
  for (;;) {
    if (thread->m_bTerminate.load(std::memory_order_relaxed)) return;
    if (g_ObjectGCcleanframe.load(std::memory_order_relaxed) < g_ObjectGCbuildframe.load(std::memory_order_relaxed))
      return;
    const int64_t left = end - Timing_Time();
    if (left <= 0) return;
    struct timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    const int64_t ns = until.tv_nsec + (left % 1000000) * 1000;
    until.tv_sec += static_cast<time_t>(left / 1000000 + ns / 1000000000);
    until.tv_nsec = static_cast<long>(ns % 1000000000);
    // A post taken here may be for a batch already done (posts are not matched to waits): the
    // loop looks again and sleeps on.
    if (sem_clockwait(&g_batchPosted, CLOCK_MONOTONIC, &until) != 0 && errno == ETIMEDOUT) return;
  }
}

}  // namespace

bool GC_ReleaseReferenceInContext(RValue* cell) {
  switch (RValue_Kind(cell)) {
    case VALUE_STRING:
      if (g_RefStringSharers.load(std::memory_order_relaxed) == 0) return false;
      if (cell->pRefString != nullptr) cell->pRefString->decDead();
      return true;
    case VALUE_ARRAY:
      // Compaction may move a live array (write its slot) while the batch runs: both sides access
      // the slot atomically.
      return cell->pRefArray == nullptr ||
             std::atomic_ref<int32_t>(cell->pRefArray->m_slot).load(std::memory_order_relaxed) == -1;
    default:
      return false;
  }
}

// ---- Thread ------------------------------------------------------------------------------

int64_t GCThread_Budget(int fps, bool batchWaiting, int64_t sincePrevious) {
  if (fps < 2) fps = 1;
  int64_t frame = 1000000 / fps;
  int64_t budget = batchWaiting ? sincePrevious : frame;
  if (budget > frame) budget = frame;
  if (budget > kMaxPassMicroseconds) budget = kMaxPassMicroseconds;
  return budget;
}

void* GCThreadFunc(void* arg) {
  CThread* thread = static_cast<CThread*>(arg);
  Thread_AllowStrings();  // it releases strings, inside the sharing window of each batch
  bool firstPass = true;
  bool firstSleep = true;
  int64_t previous = 0;
  double sleep = 0.0;
  while (!thread->m_bTerminate.load(std::memory_order_relaxed)) {
    int64_t t = Timing_Time();
    int32_t build = g_ObjectGCbuildframe.load(std::memory_order_acquire);
    int32_t clean = g_ObjectGCcleanframe.load(std::memory_order_relaxed);
    bool waiting = clean < build;

    bool hasDeadline = !firstPass;
    int64_t deadline = 0;
    if (hasDeadline)
      deadline = t + GCThread_Budget(g_GCThreadFPS.load(std::memory_order_relaxed), waiting, t - previous);

    if (waiting) {
      GC_FreeReleaseList(g_ObjectsToGCSizeSnapshot);
      ReserveTakeOverRoom(g_GCContext);
      MemoryManager_FlushThreadCache();
      g_ObjectGCcleanframe.store(clean + 1, std::memory_order_release);
    }

    if (hasDeadline) {
      int64_t now = Timing_Time();
      g_GCThreadExecutionTime.store(static_cast<int32_t>(now - t), std::memory_order_relaxed);
      if (firstSleep) {
        sleep = 0.0;
        firstSleep = false;
      } else {
        double remaining = static_cast<double>(deadline - now);
        if (sleep > remaining * g_GCThreadFuncWaitMargin)
          sleep = remaining * g_GCThreadFuncWaitMargin;
        else
          sleep += (remaining - sleep) * g_GCThreadFuncWaitBlend;
        if (sleep < 0.0) sleep = 0.0;
      }
      if (sleep > 0.0) PacedSleep(thread, static_cast<int64_t>(sleep));
    }
    previous = t;
    firstPass = false;
  }
  return nullptr;
}

void StartGCThread() {
  if (g_pGCThread != nullptr) return;
  static bool semaphoreMade = false;
  if (!semaphoreMade) {
    sem_init(&g_batchPosted, 0, 0);
    semaphoreMade = true;
  }
  CThread* thread = new CThread();
  thread->m_pTermMutex = new Mutex("TermMutex");
  char name[] = "GC Thread";
  if (!thread->Start(GCThreadFunc, nullptr, name, CThread::eLow)) {
    dbg_csol->Output("Could not start the collector thread; releasing on the main thread\n");
    delete thread->m_pTermMutex;
    delete thread;
    return;
  }
  g_pGCThread = thread;
}

void EndGCThread() {
  CThread* thread = g_pGCThread;
  if (thread == nullptr) return;
  // A batch in flight is finished first, so that its records are applied before the thread goes.
  WaitForGCThread();
  ResetObjectGCList();
  thread->m_pTermMutex->Lock();
  thread->m_bTerminate.store(true, std::memory_order_relaxed);
  thread->m_pTermMutex->Unlock();
  sem_post(&g_batchPosted);
  thread->WaitForExit();
  delete thread->m_pTermMutex;
  delete thread;
  g_pGCThread = nullptr;
}

void GC_FreeReleaseList(int count) {
  // Read once: the list's globals share a line the main thread writes while it sweeps.
  QZObjectBase* const* batch = g_pObjectsToGC;
  for (int i = 0; i < count; ++i) {
    PrefetchBatch(batch, i, count);
    // A struct keeps its variable map for its next use.
    QZObjectBase* obj = batch[i];
    QZObjectBase::ThreadFree(obj, obj->m_kind == OBJECT_KIND_STRUCT, &g_GCContext);
  }
  RecycleBatchArrays(g_GCContext);
}

bool GC_ReleasingOnThread() { return g_UseMultithreadedGC && g_pGCThread != nullptr; }

// ---- Main thread side --------------------------------------------------------------------

void AddObjectToGCFreeList(QZObjectBase* obj) {
  if (obj == nullptr) return;
  if (g_ObjectsToGCSize >= g_ObjectsToGCCapacity) {
    int capacity = g_ObjectsToGCCapacity == 0 ? 1 : g_ObjectsToGCCapacity * 2;
    g_pObjectsToGC = static_cast<QZObjectBase**>(MemoryManager::ReAlloc(
        g_pObjectsToGC, sizeof(QZObjectBase*) * static_cast<size_t>(capacity), __FILE__, __LINE__, false));
    g_ObjectsToGCCapacity = capacity;
  }
  g_pObjectsToGC[g_ObjectsToGCSize++] = obj;
}

void GC_ReserveReleaseList(int count) {
  if (count <= g_ObjectsToGCCapacity || g_ObjectsToGCSize != 0) return;
  // Empty: a fresh block, nothing copied. Its pages are touched only as entries are written.
  MemoryManager::Free(g_pObjectsToGC);
  g_pObjectsToGC = static_cast<QZObjectBase**>(
      MemoryManager::Alloc(sizeof(QZObjectBase*) * static_cast<size_t>(count), __FILE__, __LINE__, false));
  g_ObjectsToGCCapacity = count;
}

void KickOffGCThread() {
  if (g_ObjectsToGCSize == 0) {
    g_GCThreadExecutionTime.store(0, std::memory_order_relaxed);
    return;
  }
  g_ObjectsToGCSizeSnapshot = g_ObjectsToGCSize;
  g_batchOutstanding = true;
  for (int kind = 0; kind < OBJECT_KIND_COUNT; ++kind)
    g_mainRecycledAtHandOver[kind] = QZObjectBase::ms_recycled[kind].m_count;
  g_mainCellsAtHandOver = g_recycledCells.m_count;
  if (!g_stringsShared) {
    RefString_BeginSharing();
    g_stringsShared = true;
  }
  g_ObjectGCbuildframe.store(g_ObjectGCbuildframe.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  if (g_pGCThread != nullptr) sem_post(&g_batchPosted);
}

bool IsGCThreadDone() {
  return g_ObjectGCcleanframe.load(std::memory_order_acquire) >= g_ObjectGCbuildframe.load(std::memory_order_relaxed);
}

void WaitForGCThread() {
  while (!IsGCThreadDone()) {
  }
}

namespace {

// An incremental finish stops past its deadline once it has applied its minimum, or past the
// call's pause cap whatever it has applied; a finish without a deadline runs to its end.
bool PastBudget(int applied, int minimum, int64_t deadline) {
  if (deadline == INT64_MAX) return false;
  return (applied >= minimum && Timing_Time() > deadline) || GC_PastPauseCap();
}

}  // namespace

bool FinishObjectGCList(int64_t deadline, int minimum) {
  // The thread is idle: string counts are the main thread's alone again.
  if (g_stringsShared) {
    RefString_EndSharing();
    g_stringsShared = false;
  }

  GCContext& context = g_GCContext;
  // 1. The objects the thread released become the main thread's to reuse.
  for (int kind = 0; kind < OBJECT_KIND_COUNT; ++kind) QZObjectBase::ms_recycled[kind].TakeAll(context.m_objects[kind]);

  // Steps 2 and 3 stop at the deadline (checked every kCheckEvery records) and resume at the next
  // call: the counts shrink as records are applied.
  constexpr int kCheckEvery = 64;
  // Records applied in this call; the deadline is looked at only past the minimum.
  int applied = 0;
  // 2. Reference drops, newest first. Arrays named here are still alive: they are deleted in 3.
  while (context.m_numDecRefs > 0) {
    const int i = --context.m_numDecRefs;
    RValue* cell = context.m_pDecRefs[i];
    switch (RValue_Kind(cell)) {
      case VALUE_STRING:
        FREE_RValue(cell);
        break;
      case VALUE_ARRAY:
        if (cell->pRefArray != nullptr) Array_DecRef(cell->pRefArray);
        break;
      default:
        dbg_csol->Output("Invalid rval found in decref list\n");
        QZ_INTERNAL_CHECK(false);
    }
    cell->v64 = 0;
    cell->flags = 0;
    cell->kind = VALUE_UNSET;
    if (context.m_pDecRefFlags[i] != 0) FreeRValue(cell, &context);
    ++applied;
    if (i % kCheckEvery == 0 && i > 0 && PastBudget(applied, minimum, deadline)) return false;
  }

  // 3. Arrays the thread released, newest first.
  while (context.m_numArrays > 0) {
    const int i = --context.m_numArrays;
    RefDynamicArrayOfRValue* array = context.m_pArrays[i];
    if (array == nullptr) {
      dbg_csol->Output("NULL array found in free list\n");
      QZ_INTERNAL_CHECK(false);
    }
    delete array;
    ++applied;
    if (i % kCheckEvery == 0 && i > 0 && PastBudget(applied, minimum, deadline)) return false;
  }

  // 4. Cells the thread returned become the main thread's to reuse.
  SpliceRValueFreeList(&context);

  // 5. The handed-over entries leave the release list; entries a sweep in progress appended since
  // (not handed over yet) stay.
  if (g_batchOutstanding) {
    const int rest = g_ObjectsToGCSize - g_ObjectsToGCSizeSnapshot;
    if (rest > 0)
      memmove(g_pObjectsToGC, g_pObjectsToGC + g_ObjectsToGCSizeSnapshot, sizeof(QZObjectBase*) * static_cast<size_t>(rest));
    g_ObjectsToGCSize = rest > 0 ? rest : 0;
    g_ObjectsToGCSizeSnapshot = 0;
    g_batchOutstanding = false;
  }
  return true;
}

void ResetObjectGCList() { FinishObjectGCList(INT64_MAX, 0); }
