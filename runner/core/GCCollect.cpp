// The collections: marking (incremental under a time budget or complete), the dispose calls,
// the sweep, promotion and compaction, the statistics, the scheduler that picks the next
// generation, and the drivers used at game end and shut-down. See GarbageCollector.h for the
// invariants; the collector thread's side is in GCThread.cpp.
//
// A collection is a state machine: marking (g_GCstate 1), then sweeping (2: the dispose scan, the
// release of the dead objects, and, when they are released on the main thread, the finish of their
// deferred records), then, for generations 2 and above, compacting (3). An incremental call runs
// whatever stage the collection is in until its budget is spent and returns with the collection
// still in progress; a complete call runs every stage to the end.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>

#include "core/Array.h"
#include "core/Console.h"
#include "core/GCThread.h"
#include "core/GarbageCollector.h"
#include "core/InternalCheck.h"
#include "core/ObjectProperties.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/ScriptCall.h"
#include "core/ScriptException.h"
#include "core/ScriptObject.h"
#include "core/Timing.h"
#include "core/VariableNames.h"
#include "core/RuntimeMode.h"

bool g_UseMultithreadedGC = true;
bool g_TargetMultithreadedGC = true;
bool g_fForceSingleGC = false;
bool g_fDidGC = false;
int g_GenToCollect = 0;
int g_LastGenCollected = 0;
int g_GCframe = 0;
int g_GCcompactcursor = 0;
int g_GCcompactend = 0;
int g_GCcompactpromoteend = 0;

namespace {
bool NoRoom() { return false; }
}  // namespace
bool (*g_pGCRoomPresent)() = NoRoom;

uint32_t* g_pGCMap = nullptr;
int g_GCMapSize = 0;

int64_t g_GC_opt_targetframeexectime = 100;
int64_t g_GCmaxpausetime = 1000;
float g_GCminprogressmul = 1.25f;
int64_t g_GCpausecap = 1400;
int g_GCrefchunksize = 32;
float g_GCminrefstotestmul = 3.0f;
float g_GCrefstotestblend = 0.02f;
float g_GCminrefstotest = 0.0f;
int g_GClastnumslotobjects = -1;
int g_GCobjectthresh = 200;
int g_GCexecutiontimethresh = 500;
float g_GCgrowththresh = 2.0f;
float g_GCefficiencythresh = 4.0f;
float g_GCefficiencythreshscale = 0.5f;
float g_GCefficiencyupscale = 1.1f;
float g_GCtimescalethresh = 2.0f;
float g_GCinitialcollectionefficiency = 4096.0f;

#if defined(QZ_SANITIZE)
bool g_GCValidateBarrier = true;
#else
bool g_GCValidateBarrier = false;
#endif

namespace {

// Root age of the collection in progress (recorded when it started).
int g_rootAgeAtStart = 0;
// Whether the collection in progress was started by the current call.
bool g_startedThisCall = false;
// ---- Pause cap ---------------------------------------------------------------------------------
//
// The cap counts the calling thread's processor time: it bounds the collector's own work in a
// call. Wall time would also count the time a loaded machine takes the thread away, and then stop
// calls short of their pace while the allocation goes on, until young garbage piled up.

// End of the current call's cap in processor time; the largest value when no cap holds (complete
// calls, and outside a collection call).
int64_t g_capEnd = INT64_MAX;
// Wall time before which the cap cannot have been reached: processor time never runs ahead of wall
// time, so the (slow) processor-time read is made only once the wall clock has passed this.
int64_t g_capWallCheck = 0;

// Calls that found the collection in progress past its marking (sweeping or compacting).
int g_callsPastMarking = 0;
// Objects in the slot table when the collection in progress began its sweep.
int g_usedAtSweep = 0;
// A sweep and compaction that has taken more calls than this is behind the allocation (a slow or
// loaded machine): its calls keep the pace minimums whatever the pause cap, so that it catches up.
constexpr int kCappedCalls = 12;
// Objects in the slot table when the last sweep handed its batch to the collector thread.
int g_usedAtHandOver = 0;
// Objects the game may make beyond those in the table at the last hand-over before an incremental
// call waits for the collector thread instead of leaving the next collection for later: the larger
// of a fixed count and a quarter of the table then. Without a limit, a thread slower than the
// allocation lets each collection find more garbage than the last (the longer it waits, the more
// the next batch holds), and the pools grow without bound. The share of the table keeps a large
// live set, whose young garbage the thread keeps up with on average, from waiting on short lags.
constexpr int kThreadBacklogLimit = 65536;
constexpr int kThreadBacklogShare = 4;

// ---- Post-marking state of the collection in progress ----------------------------------------

enum class SweepStage {
  Dispose,     // dispose calls of the dead objects (only when "@@Dispose@@" is a known name)
  Release,     // the dead objects leave the slot table and the root sets
};
SweepStage g_sweepStage = SweepStage::Release;
// The next slot of the collected range to look at.
int g_sweepCursor = 0;
bool g_sweepOnThread = false;   // dead objects go to the collector thread (fixed for the sweep)
bool g_sweepMainList = false;   // the release list is destroyed on the main thread after the sweep
bool g_anyDisposed = false;
int g_disposeId = -1;

// Compaction in progress: the walk's first slot and the next place to fill (its next slot and its
// end are g_GCcompactcursor and g_GCcompactend).
int g_compactStart = 0;
int g_compactPlace = 0;

// Slots in use when the previous collection call returned (-1 before the first): the sweep paces
// itself to the allocations made since.
int g_usedAtLastCall = -1;
// Slots in use when the previous end-of-step collection request returned, whether or not it ran a
// collection call (-1 before the first), and the objects made since then. An incremental sweep
// stops, for its deadline or for the pause cap, only once it has done a multiple of that: released
// half as many objects again, or, in the dispose scan (cheaper per object, and followed by the
// release), looked at four times as many. So a sweep always gains on the allocation: held below it
// by the cap, young garbage went cold, each sweep got slower, and the table grew until the cap
// gave way.
int g_usedAtLastRequest = -1;
int64_t g_madeSinceLastRequest = 0;
constexpr int64_t kDisposeScanFloor = 4;    // objects looked at per object made
constexpr int64_t kReleaseFloorHalves = 3;  // objects released per object made, in halves

// ---- Dynamic roots -------------------------------------------------------------------------

constexpr int kMaxDynamicRootSources = 8;
QZObjectBase** g_dynamicRootSources[kMaxDynamicRootSources];
int g_numDynamicRootSources = 0;

// ---- Helpers -------------------------------------------------------------------------------

inline bool IsMarkedNow(const QZObjectBase* obj) { return obj->m_markCounter >= QZObjectBase::ms_currentCounter; }

inline bool BitSet(int slot) { return (g_pGCMap[slot >> 5] & (1u << (slot & 31))) != 0; }

// Sizes the bitmap to the slot table; clears all of it (fresh start) or only the added words.
void SizeBitmap(bool clearAll) {
  int words = (g_slotObjects.m_capacity + 31) / 32;
  if (words > g_GCMapSize) {
    g_pGCMap = static_cast<uint32_t*>(
        MemoryManager::ReAlloc(g_pGCMap, sizeof(uint32_t) * static_cast<size_t>(words), __FILE__, __LINE__, false));
    std::memset(g_pGCMap + g_GCMapSize, 0, sizeof(uint32_t) * static_cast<size_t>(words - g_GCMapSize));
    g_GCMapSize = words;
  }
  if (clearAll && g_pGCMap != nullptr) std::memset(g_pGCMap, 0, sizeof(uint32_t) * static_cast<size_t>(g_GCMapSize));
}

}  // namespace

// The slot table grew: the bitmap follows at once, so that the copy and the fresh pages (over a
// millisecond for a large table here) are paid by the allocation that grew the table, not by the
// next collection call.
void GC_GrowMarkBitmap() { SizeBitmap(false); }

namespace {

// The variable id of "@@Dispose@@" for one collection call; -1 when no object can have one.
// Looking the name up once per call keeps the per-object test to one map probe.
int DisposeVarId() {
  if (!Run_Running) return -1;
  return Code_Variable_Find_Slot_From_Name(nullptr, "@@Dispose@@");
}

// True when the object may have a dispose value: its map holds a set "@@Dispose@@" cell.
inline bool MayHaveDispose(const QZObjectBase* obj, int disposeId) {
  if (disposeId < 0) return false;
  const RValue* cell = obj->OwnCell(disposeId);
  return cell != nullptr && RValue_Kind(cell) != VALUE_UNSET;
}

// Calls the object's dispose value (when set) with the object as self and marks it disposed.
// True when it had one. A script error raised by the call is kept in error (the first one).
bool CallDispose(QZObjectBase* obj, std::exception_ptr& error) {
  RValue dispose = obj->GetDispose();
  if (RValue_Kind(&dispose) == VALUE_UNSET) return false;
  RValue result;
  RValue_SetUndefined(&result);
  obj->m_flags |= QZOBJECT_FLAG_DISPOSED;
  try {
    Call_RValue(reinterpret_cast<CInstance*>(obj), result, &dispose, 0, nullptr);
  } catch (...) {
    if (!error) error = std::current_exception();
  }
  FREE_RValue(&result);
  FREE_RValue(&dispose);
  return true;
}

// The slot ranges of the generations 0..G shrink to what survives a collection: a collection
// starts them afresh (objects made while it runs extend them as usual) and, when it completes,
// adds the span of the marked slots of the collected range (the survivors; a superset is sound).
// A collection that ends without releasing gives the whole collected range back. Without this the
// young ranges only ever grew, and with them the range new objects must avoid, the slot table and
// the sweep.
void ResetCollectedRanges(int G) {
  for (int g = 0; g <= G; ++g) {
    g_GCGens[g].m_minSlot = 0x7FFFFFFF;
    g_GCGens[g].m_maxSlot = -1;
  }
}

void AddSpanToRanges(int G, int first, int last) {
  if (last < first) return;
  for (int g = 0; g <= G; ++g) {
    g_GCGens[g].UpdateRange(first);
    g_GCGens[g].UpdateRange(last);
  }
}

// Only for a collection that ends without releasing anything (marking or dispose scan).
void RestoreCollectedRanges() {
  if (g_GCstate != GC_STATE_IDLE) AddSpanToRanges(g_GCcollectinggen, g_GCrangestart, g_GCrangeend - 1);
}

// First and last marked slot of the collected range (last < first when none).
void MarkedSpan(int& first, int& last) {
  first = 0x7FFFFFFF;
  last = -1;
  const int start = g_GCrangestart;
  const int end = g_GCrangeend;
  if (end <= start) return;
  for (int word = start >> 5; word <= (end - 1) >> 5; ++word) {
    uint32_t marks = g_pGCMap[word];
    if (word == start >> 5) marks &= ~0u << (start & 31);
    if (word == (end - 1) >> 5 && ((end - 1) & 31) != 31) marks &= (1u << (((end - 1) & 31) + 1)) - 1u;
    if (marks == 0) continue;
    int lo = (word << 5) + __builtin_ctz(marks);
    int hi = (word << 5) + 31 - __builtin_clz(marks);
    if (lo < first) first = lo;
    last = hi;
  }
}

void EndCollection() {
  g_GCstate = GC_STATE_IDLE;
  g_GCrangestart = 0;
  g_GCrangeend = 0;
  g_MaxGen = 5;
}

// ---- Write-barrier check (sanitizer build) -------------------------------------------------

inline bool InScope(const QZObjectBase* obj, int G) {
  return obj->m_slot >= g_GCrangestart && obj->m_slot < g_GCrangeend && obj->m_gen <= G && !BitSet(obj->m_slot);
}

[[noreturn]] void ReportBypass(const QZObjectBase* holder, const QZObjectBase* stored) {
  dbg_csol->Output(
      "Write barrier bypassed: object %p (kind %d, generation %d, slot %d) holds object %p (kind %d, generation "
      "%d, slot %d) that the collection found unreachable\n",
      static_cast<const void*>(holder), holder->m_kind, holder->m_gen, holder->m_slot, static_cast<const void*>(stored),
      stored->m_kind, stored->m_gen, stored->m_slot);
  QZ_INTERNAL_CHECK(!"store bypassed the write barrier");
}

inline void CheckEdge(const QZObjectBase* holder, const QZObjectBase* stored, int G) {
  if (stored != nullptr && InScope(stored, G)) ReportBypass(holder, stored);
}

inline void CheckValue(const QZObjectBase* holder, const RValue* v, int G) {
  uint32_t kind = RValue_Kind(v);
  if (kind == VALUE_OBJECT || kind == VALUE_ARRAY || kind == VALUE_ACCESSOR)
    CheckEdge(holder, static_cast<const QZObjectBase*>(v->ptr), G);
}

// After marking: every object that survives this collection (marked, or outside what it collects)
// must not refer to an object it is about to release. Weak-reference lists are links that the
// release detaches, not references, and are not checked.
void ValidateBarrier(int G) {
  QZObjectBase** items = g_slotObjects.m_pItems;
  for (int s = 0; s < g_slotObjects.m_capacity; ++s) {
    QZObjectBase* obj = items[s];
    if (obj == nullptr || InScope(obj, G)) continue;
    CheckEdge(obj, obj->m_pPrototype, G);
    obj->ForEachVar([&](int, RValue* cell) { CheckValue(obj, cell, G); });
    if (obj->m_kind == OBJECT_KIND_ARRAY) {
      const RefDynamicArrayOfRValue* array = static_cast<const RefDynamicArrayOfRValue*>(obj);
      for (int i = 0; i < array->m_length; ++i) CheckValue(obj, &array->m_pArray[i], G);
    } else if (obj->m_kind == OBJECT_KIND_SCRIPTREF) {
      const CScriptRef* function = static_cast<const CScriptRef*>(obj);
      CheckValue(obj, &function->m_boundSelf, G);
      CheckValue(obj, &function->m_scope, G);
      CheckEdge(obj, function->m_pNewPrototype, G);
    }
  }
}

// ---- Marking -------------------------------------------------------------------------------

void QueueRoot(QZObjectBase* obj) {
  if ((obj->m_flags & QZOBJECT_FLAG_GCQUEUED) == 0 && !IsMarkedNow(obj)) AddGCRefObj(obj, true);
}

void StartCollection(int G) {
  g_GCcollectinggen = G;
  ++QZObjectBase::ms_currentCounter;
  g_GCGens[G].m_traversalTime = 0;
  int lo = 0x7FFFFFFF;
  int hi = -1;
  for (int g = 0; g <= G; ++g) {
    if (g_GCGens[g].m_minSlot < lo) lo = g_GCGens[g].m_minSlot;
    if (g_GCGens[g].m_maxSlot > hi) hi = g_GCGens[g].m_maxSlot;
  }
  if (hi < lo) {
    g_GCrangestart = 0;
    g_GCrangeend = 0;
  } else {
    g_GCrangestart = lo;
    g_GCrangeend = hi + 1;
  }
  ResetCollectedRanges(G);
  for (int i = g_consideringGCRef; i < g_numGCRefs; ++i) {
    QZObjectBase* obj = g_pGCRefs[i].m_pObj;
    if (g_pGCRefs[i].m_resume > 0)
      static_cast<RefDynamicArrayOfRValue*>(obj)->m_arrayFlags &= ~ARRAY_FLAG_GC_SCANNING;
    else
      obj->m_flags &= ~QZOBJECT_FLAG_GCQUEUED;
  }
  g_numGCRefs = 0;
  g_GCstate = GC_STATE_MARKING;
  g_objectstouched = 0;
  g_MaxGen = G;
  g_consideringGCRef = 0;

  int rootAge = 0;
  CGCRootMap* roots = g_GCGens[G].m_pRoots;
  if (roots != nullptr) {
    for (int32_t i = 0; i < roots->m_numBuckets; ++i) {
      if (roots->m_pBuckets[i].hash == 0) continue;
      QZObjectBase* obj = roots->m_pBuckets[i].v;
      QueueRoot(obj);
      if (obj->m_gen == G) {
        int age = static_cast<int>(QZObjectBase::ms_currentCounter - obj->m_createCounter);
        if (age > rootAge) rootAge = age;
      }
    }
  }
  g_rootAgeAtStart = rootAge;
}

void AddDynamicRoots(int G) {
  CGCGeneration& gen = g_GCGens[G];
  gen.ResetDynamicRoots();
  if (!g_pGCRoomPresent()) return;
  for (int i = 0; i < g_numDynamicRootSources; ++i) {
    QZObjectBase* obj = *g_dynamicRootSources[i];
    if (obj == nullptr) continue;
    gen.AddDynamicRoot(obj, true);
    QueueRoot(obj);
  }
}

void UpdateRefsToTest(int& minimum) {
  int used = g_slotObjects.m_numUsed;
  if (g_GClastnumslotobjects >= 0) {
    int growth = used - g_GClastnumslotobjects;
    if (growth < 0) growth = 0;
    g_GCminrefstotest = g_GCrefstotestblend * (g_GCminrefstotestmul * static_cast<float>(growth)) +
                        (1.0f - g_GCrefstotestblend) * g_GCminrefstotest;
    minimum = static_cast<int>(g_GCminrefstotest);
  } else {
    minimum = 0;
  }
  g_GClastnumslotobjects = used;
}

// ---- Dead slots ------------------------------------------------------------------------------

// The dead slots of a completed marking: in the collected range, unmarked, holding an object of
// generation G or younger. Found from the bitmap and the slot table's generation copies alone (free
// slots hold kSlotFree there): fully marked bitmap words are skipped 32 slots at a time, groups of
// eight slots without an object of generation G or younger eight at a time, so that neither free
// slots nor live or older objects cost more than a byte read, and no object is touched.
constexpr int kDeadBatch = 64;     // dead slots gathered (and their objects prefetched) at once
constexpr int kScanLimit = 4096;   // slots looked at per gathering, so a budget check comes soon

inline void CheckDeadSlot(int slot, int G, const uint8_t* gens, int* out, int& n) {
  if (gens[slot] <= G && !BitSet(slot)) out[n++] = slot;
}

// Gathers up to kDeadBatch dead slots from g_sweepCursor on into out and moves the cursor past
// the slots looked at; the number gathered (0 is possible before the end of the range).
int NextDeadSlots(int G, int* out) {
  const uint8_t* gens = g_slotObjects.m_pGens;  // read afresh: a dispose call may grow the table
  const int end = g_GCrangeend;
  const int stop = end - g_sweepCursor > kScanLimit ? g_sweepCursor + kScanLimit : end;
  // A byte below G + 1 in an 8-byte group (generations are 0..4, free slots 0xFF).
  const uint64_t ones = 0x0101010101010101ull;
  const uint64_t highs = 0x8080808080808080ull;
  const uint64_t limit = ones * static_cast<uint64_t>(G + 1);
  int n = 0;
  int s = g_sweepCursor;
  while (s < stop && n < kDeadBatch) {
    if ((s & 31) == 0 && s + 32 <= end && g_pGCMap[s >> 5] == ~0u) {
      s += 32;
      continue;
    }
    if ((s & 7) == 0 && s + 8 <= end) {
      uint64_t group;
      memcpy(&group, gens + s, sizeof group);
      if (((group - limit) & ~group & highs) == 0) {
        s += 8;
        continue;
      }
      const int groupEnd = s + 8;
      // Room for all eight: the batch stops short rather than splitting a group.
      if (n + 8 > kDeadBatch) break;
      for (; s < groupEnd; ++s) CheckDeadSlot(s, G, gens, out, n);
      continue;
    }
    CheckDeadSlot(s, G, gens, out, n);
    ++s;
  }
  g_sweepCursor = s;
  return n;
}

// ---- Dispose, sweep, promotion ---------------------------------------------------------------

void RemoveFromRootSets(QZObjectBase* obj, int G) {
  for (int g = 0; g <= G; ++g) {
    CGCRootMap* roots = g_GCGens[g].m_pRoots;
    if (roots != nullptr && roots->m_numUsed != 0) roots->Remove(obj);
  }
}

// Releases one unreachable object. On the collector thread's path every object but a function
// object goes onto the release list for the thread. On the main thread's path arrays go onto the
// release list too, and are destroyed only when the whole sweep is done: another dead object
// released later in the sweep may still hold a counted reference to one of them.
void ReleaseObject(QZObjectBase* obj, int G, std::exception_ptr& error) {
  RemoveFromRootSets(obj, G);
  const bool onList = g_sweepOnThread ? obj->m_kind != OBJECT_KIND_SCRIPTREF : obj->m_kind == OBJECT_KIND_ARRAY;
  if (onList) {
    obj->PreFree();
    GC_ReleaseSlot(obj);
    AddObjectToGCFreeList(obj);
    if (!g_sweepOnThread) g_sweepMainList = true;
    return;
  }
  try {
    // A struct keeps its (emptied) variable map for its next use from the free list.
    QZObjectBase::Free(obj, obj->m_kind == OBJECT_KIND_STRUCT);
  } catch (...) {
    if (!error) error = std::current_exception();
  }
}

[[noreturn]] void WrongSlot(int entry, int actual) {
  dbg_csol->Output("Entry in wrong slot - entry = %d, actual = %d\n", entry, actual);
  QZ_INTERNAL_CHECK(entry == actual);
  QZInternalCheckFailed("n == pEntry->m_slot", __FILE__, __LINE__);
}

// Marking is done: the sweep starts with the dispose scan when any object can have a dispose
// method, else with the release.
void BeginSweep(int G) {
  g_GCstate = GC_STATE_SWEEPING;
  g_usedAtSweep = g_slotObjects.m_numUsed;
  g_MaxGen = 5;
  g_disposeId = DisposeVarId();
  g_sweepStage = g_disposeId >= 0 ? SweepStage::Dispose : SweepStage::Release;
  g_sweepCursor = g_GCrangestart;
  g_sweepOnThread = GC_ReleasingOnThread();
  g_sweepMainList = false;
  // No more dead objects than objects: the table can be far larger than what it holds.
  const int rangeSize = g_GCrangeend - g_GCrangestart;
  GC_ReserveReleaseList(rangeSize < g_slotObjects.m_numUsed ? rangeSize : g_slotObjects.m_numUsed);
  g_anyDisposed = false;
  g_GCGens[G].m_collected = 0;
}

// Calls the dispose methods of the dead objects (Dispose) or releases them (Release), from the
// cursor on. True when the range is done; false when an incremental call is past its deadline
// after at least quota dead objects in this call (done counts them), or past the pause cap, and in
// either case past its floor (g_madeSinceLastRequest).
bool ScanDeadSlots(int G, bool complete, int64_t deadline, int quota, int& done, std::exception_ptr& error) {
  const bool dispose = g_sweepStage == SweepStage::Dispose;
  const int64_t floor = dispose ? g_madeSinceLastRequest * kDisposeScanFloor
                                : g_madeSinceLastRequest * kReleaseFloorHalves / 2;
  int slots[kDeadBatch];
  while (g_sweepCursor < g_GCrangeend) {
    const int n = NextDeadSlots(G, slots);
    QZObjectBase** items = g_slotObjects.m_pItems;
    for (int i = 0; i < n; ++i) {
      const char* obj = reinterpret_cast<const char*>(items[slots[i]]);
      __builtin_prefetch(obj);
      __builtin_prefetch(obj + 64);
    }
    for (int i = 0; i < n; ++i) {
      const int slot = slots[i];
      // Read afresh: a dispose call may grow the table. A slot emptied since marking (an engine
      // object destroyed explicitly) is skipped; new objects never land ahead of the cursor.
      QZObjectBase* obj = g_slotObjects.m_pItems[slot];
      if (obj == nullptr) continue;
      if (dispose) {
        if ((obj->m_flags & QZOBJECT_FLAG_DISPOSED) == 0 && MayHaveDispose(obj, g_disposeId) && CallDispose(obj, error))
          g_anyDisposed = true;
        continue;
      }
      if (obj->m_slot != slot) WrongSlot(slot, obj->m_slot);
      ReleaseObject(obj, G, error);
      ++g_GCGens[G].m_collected;
    }
    done += n;
    if (!complete && g_sweepCursor < g_GCrangeend &&
        done >= floor && ((done >= quota && Timing_Time() > deadline) || GC_PastPauseCap()))
      return false;
  }
  return true;
}

// Destroys the release list on the main thread (through the collector's context, as the thread
// would).
void ReleaseListOnMainThread() {
  GC_FreeReleaseList(g_ObjectsToGCSize);
  g_ObjectsToGCSize = 0;
}

// The release's minimum for this call: the call's own minimum, or, when more, the share of the
// dead objects still to release (estimated from the density met so far) that ends the release in
// about kReleaseCalls calls, however slow the calls are (a loaded machine, an instrumented build).
int ReleasePace(int G, int quota) {
  constexpr int64_t kReleaseCalls = 12;
  const int64_t scanned = g_sweepCursor - g_GCrangestart;
  const int64_t total = g_GCrangeend - g_GCrangestart;
  const int64_t released = g_GCGens[G].m_collected;
  if (scanned <= 0 || released <= 0 || scanned >= total) return quota;
  const int64_t pace = released * (total - scanned) / scanned / kReleaseCalls;
  return pace > quota ? static_cast<int>(pace < 0x7FFFFFFF ? pace : 0x7FFFFFFF) : quota;
}

// Runs the sweep's stages from where the collection is. True when the sweep is done, or when the
// collection was abandoned because dispose methods ran (g_GCstate is then idle). Releasing on the
// main thread (no collector thread), the arrays of the release list are destroyed and the records
// applied in the call that ends the release, whatever its budget: that work is the collector
// thread's in the default set-up, and spreading it over calls would let young garbage pile up
// faster than it is released.
bool Sweep(int G, bool complete, int64_t deadline, int quota, std::exception_ptr& error) {
  int done = 0;
  if (g_sweepStage == SweepStage::Dispose) {
    if (!ScanDeadSlots(G, complete, deadline, quota, done, error)) return false;
    if (g_anyDisposed) {
      // Abandoned: the next collection starts afresh, so that anything the dispose methods made
      // reachable is found.
      RestoreCollectedRanges();
      EndCollection();
      return true;
    }
    g_sweepStage = SweepStage::Release;
    g_sweepCursor = g_GCrangestart;
  }
  if (g_sweepStage == SweepStage::Release) {
    if (!ScanDeadSlots(G, complete, deadline, ReleasePace(G, quota), done, error)) return false;
    int firstMarked, lastMarked;
    MarkedSpan(firstMarked, lastMarked);
    AddSpanToRanges(G, firstMarked, lastMarked);
    // A thread ended during the sweep (EndGCThread) leaves its release list to the main thread.
    if (g_sweepOnThread && g_pGCThread == nullptr) {
      g_sweepOnThread = false;
      g_sweepMainList = g_ObjectsToGCSize > 0;
    }
    if (g_sweepOnThread) {
      g_usedAtHandOver = g_slotObjects.m_numUsed;
      KickOffGCThread();
    }
    if (g_sweepMainList) {
      ReleaseListOnMainThread();
      ResetObjectGCList();
    }
  }
  return true;
}

// Promotion and compaction, when G >= 2: the root sets move up one generation, the ranges of
// generations 0..G are rebuilt from the walk of their union (BeginCompaction), and the walk
// (CompactStep) promotes every object below G - 1 one generation and moves each object down to
// the first empty slot after the last object it placed. Objects that neither move nor change
// generation are not touched (their generation is read from the slot table's copy).
//
// The walk may be spread over calls. Its range stays closed to new objects, so those made in
// between land below it or above its end and extend their generation's range themselves. When the
// walk reaches its end and objects of generations 0..G lie above it, the end moves up to the
// highest of them and the walk goes on: when the collection ends, none is left above the area it
// packed, and the next collection's range starts from that area. (Left there, they were the
// highest young objects, the next range reached them, its own new objects went higher still, and
// the slot table grew without bound under a steady load.) Only the objects of the walk's first
// range are promoted: those made while the walk ran are as young as any other new object, wherever
// they landed. The write barrier files the stores made in between under the generations the walk
// will give (GC_BarrierGeneration).
// A moved object's slot is written atomically: the collector thread may be reading live arrays'
// slots (GCThread.h).
void BeginCompaction(int G) {
  g_GCstate = GC_STATE_COMPACTING;
  for (int g = G - 2; g >= 0; --g) {
    CGCRootMap* roots = g_GCGens[g].m_pRoots;
    if (roots == nullptr || roots->m_numUsed == 0) continue;
    for (int32_t i = 0; i < roots->m_numBuckets; ++i)
      if (roots->m_pBuckets[i].hash != 0) g_GCGens[g + 1].AddRoot(roots->m_pBuckets[i].v);
    roots->Clear();
  }
  int lo = 0x7FFFFFFF;
  int hi = -1;
  for (int g = 0; g <= G; ++g) {
    if (g_GCGens[g].m_minSlot < lo) lo = g_GCGens[g].m_minSlot;
    if (g_GCGens[g].m_maxSlot > hi) hi = g_GCGens[g].m_maxSlot;
    g_GCGens[g].m_minSlot = 0x7FFFFFFF;
    g_GCGens[g].m_maxSlot = -1;
  }
  if (hi < lo) {
    lo = 0;
    hi = -1;
  }
  g_compactStart = lo;
  g_GCcompactcursor = lo;
  g_compactPlace = lo;
  g_GCcompactend = hi + 1;
  g_GCcompactpromoteend = hi + 1;
  // The range closed to new objects is the walk's: the dead objects above its end are released,
  // and new objects placed there are the ones the walk chases.
  g_GCrangestart = lo;
  g_GCrangeend = hi + 1;
}

// A compaction walk takes at most about this many calls: each walks at least this share of it.
constexpr int kRangeShare = 32;
// What is left of a walk when this close to its end is walked in the same call, whatever the
// deadline: the few objects made between two calls, which the walk chases, cannot keep it going.
constexpr int kWalkRemainder = 2048;

// The highest slot of generations 0..G (-1 when they hold nothing).
int TopOfGenerations(int G) {
  int top = -1;
  for (int g = 0; g <= G; ++g)
    if (g_GCGens[g].m_maxSlot > top) top = g_GCGens[g].m_maxSlot;
  return top;
}

// True when the walk is done. An incremental call walks at least minSlots slots and a
// kRangeShare-th of the walk (the pace that ends the compaction, and with it the collection, ahead
// of the allocation, however slow the calls are).
bool CompactStep(int G, bool complete, int64_t deadline, int64_t minSlots) {
  constexpr int kSlotsPerCheck = 2048;
  QZObjectBase** items = g_slotObjects.m_pItems;
  uint8_t* gens = g_slotObjects.m_pGens;
  const int promoteEnd = g_GCcompactpromoteend;
  int end = g_GCcompactend;
  int s = g_GCcompactcursor;
  int place = g_compactPlace;
  const int64_t share = (static_cast<int64_t>(end) - g_compactStart) / kRangeShare;
  const int64_t walkUntil = static_cast<int64_t>(s) + (minSlots > share ? minSlots : share);
  while (s < end) {
    const int stop = complete || end - s <= kSlotsPerCheck ? end : s + kSlotsPerCheck;
    for (; s < stop; ++s) {
      // Eight slots holding objects of one generation that is not promoted, with no empty slot
      // before them: none moves or changes, only their generation's range takes them in. Read
      // from the generation copies alone (a large old heap is walked without touching a pointer).
      if (place == s && (s & 7) == 0 && s + 8 <= stop) {
        uint64_t group;
        memcpy(&group, gens + s, sizeof group);
        const uint8_t first = gens[s];
        if (first != kSlotFree && first >= G - 1 && group == 0x0101010101010101ull * first) {
          g_GCGens[first].UpdateRange(s);
          g_GCGens[first].UpdateRange(s + 7);
          s += 7;
          place = s + 1;
          continue;
        }
      }
      QZObjectBase* obj = items[s];
      if (obj == nullptr) continue;
      int gen = gens[s];
      if (gen < G - 1 && s < promoteEnd) obj->m_gen = ++gen;
      while (place < s && items[place] != nullptr) ++place;
      int slot = s;
      if (place < s) {
        items[place] = obj;
        items[s] = nullptr;
        gens[s] = kSlotFree;
        std::atomic_ref<int32_t>(obj->m_slot).store(place, std::memory_order_relaxed);
        slot = place;
      }
      gens[slot] = static_cast<uint8_t>(gen);
      g_GCGens[gen].UpdateRange(slot);
      place = slot + 1;
    }
    // At the end, objects made since the walk began above it: the walk goes on to the highest of
    // them (no object is made while the walk runs, so within a call the top stays where it is).
    if (s == end) {
      const int top = TopOfGenerations(G);
      if (top >= end) end = g_GCrangeend = top + 1;
    }
    if (!complete && end - s > kWalkRemainder && ((s >= walkUntil && Timing_Time() > deadline) || GC_PastPauseCap()))
      break;
  }
  g_GCcompactcursor = s;
  g_GCcompactend = end;
  g_compactPlace = place;
  if (s < end) return false;
  // The freed slots are found again by the hint scan.
  g_slotObjects.m_numFreeIndices = 0;
  if (place < g_slotObjects.m_hint) g_slotObjects.m_hint = place;
  return true;
}

void RecordStatistics(int G, int frame, int64_t callTime) {
  CGCGeneration& gen = g_GCGens[G];
  if (gen.m_lastFrame == -1) {
    gen.m_baseTouched = g_objectstouched;
    gen.m_baseCollected = gen.m_collected;
    gen.m_baseGen = G;
  } else if (gen.m_lastFrame + 1 < frame) {
    gen.m_baseGen = G;
    if (G <= 3) {
      for (int h = G + 1; h < GC_NUM_GENERATIONS; ++h) {
        if (g_GCGens[h].m_lastFrame <= gen.m_lastFrame) continue;
        gen.m_baseTouched = g_objectstouched;
        gen.m_efficiency = g_objectstouched > 0
                               ? static_cast<float>(gen.m_collected) / static_cast<float>(g_objectstouched)
                               : g_GCinitialcollectionefficiency;
        gen.m_prevRootAge = gen.m_rootAge;
        gen.m_baseGen = h;
      }
    }
  }
  gen.m_rootAge = g_startedThisCall ? g_rootAgeAtStart : 0;
  gen.m_lastFrame = frame;
  gen.m_touched = g_objectstouched;
  gen.m_traversalTime += callTime;
}

// ---- Scheduler -----------------------------------------------------------------------------

int ChooseNextGeneration(int b) {
  CGCGeneration& s = g_GCGens[b];
  if (s.m_baseTouched == 0 ||
      (!(s.m_touched > g_GCobjectthresh) && !(s.m_traversalTime > static_cast<int64_t>(g_GCexecutiontimethresh))))
    return 0;
  int divisor = s.m_baseTouched - s.m_baseCollected;
  float growth = divisor > 0 ? static_cast<float>(s.m_touched - s.m_collected) / static_cast<float>(divisor) : 0.0f;
  bool up = growth > g_GCgrowththresh;
  bool byTime = false;
  if (b <= 2 && !up) {
    if (s.m_touched <= 0) {
      byTime = true;
    } else if (s.m_efficiency == 0.0f) {
      return b + 1;
    } else if (s.m_efficiency < 0.0f) {
      byTime = true;
    } else {
      float ratio = static_cast<float>(s.m_collected) / static_cast<float>(s.m_touched);
      up = ratio < g_GCefficiencythresh && ratio / s.m_efficiency < g_GCefficiencythreshscale;
      s.m_efficiency *= g_GCefficiencyupscale;
    }
  }
  if (up && !byTime) {
    if (b >= 3) {
      g_GCGens[3].m_baseTouched = g_GCGens[3].m_touched;
      return 3;
    }
    return b + 1;
  }
  if ((b == 1 || b == 2) && g_GCGens[b - 1].m_traversalTime > 0 &&
      static_cast<float>(s.m_traversalTime) / static_cast<float>(g_GCGens[b - 1].m_traversalTime) > g_GCtimescalethresh)
    return b + 1;
  return 0;
}

void ShrinkYoungerRootSets(int G) {
  for (int g = 0; g < G; ++g) {
    CGCRootMap* roots = g_GCGens[g].m_pRoots;
    if (roots == nullptr || roots->m_numBuckets <= 16) continue;
    if (roots->m_numUsed == 0 || roots->m_numBuckets / roots->m_numUsed > 16) roots->Shrink();
  }
}

// Finishes the collector thread's batch (when releasing there).
void FinishThreadBatch() {
  if (g_pGCThread == nullptr) return;
  WaitForGCThread();
  ResetObjectGCList();
}

}  // namespace

// ---- Entry points --------------------------------------------------------------------------

void GC_AddDynamicRootSource(QZObjectBase** location) {
  for (int i = 0; i < g_numDynamicRootSources; ++i)
    if (g_dynamicRootSources[i] == location) return;
  QZ_INTERNAL_CHECK(g_numDynamicRootSources < kMaxDynamicRootSources);
  g_dynamicRootSources[g_numDynamicRootSources++] = location;
}

void GC_RemoveDynamicRootSource(QZObjectBase** location) {
  for (int i = 0; i < g_numDynamicRootSources; ++i) {
    if (g_dynamicRootSources[i] == location) {
      g_dynamicRootSources[i] = g_dynamicRootSources[--g_numDynamicRootSources];
      return;
    }
  }
}

void MarkAndSweepGen(int G, int frame, bool complete) {
  if (!g_fGarbageCollection) return;
  const bool fresh = g_GCstate == GC_STATE_IDLE;
  if (fresh && G > 4) return;
  // The pause cap counts from here: clearing the bitmap and queueing the roots are part of the call.
  const int64_t cpuAtEntry = complete ? 0 : Timing_ThreadCpuTime();
  const int64_t wallAtEntry = Timing_Time();
  SizeBitmap(fresh);
  if (fresh) StartCollection(G);
  g_startedThisCall = fresh;
  g_callsPastMarking = g_GCstate >= GC_STATE_SWEEPING ? g_callsPastMarking + 1 : 0;
  G = g_GCcollectinggen;

  const int64_t started = Timing_Time();
  const int64_t deadline = started + g_GC_opt_targetframeexectime;
  const int64_t pauseDeadline =
      started + (g_GCmaxpausetime > g_GC_opt_targetframeexectime ? g_GCmaxpausetime : g_GC_opt_targetframeexectime);
  g_GCThreadFPS.store(static_cast<int32_t>(g_GameTimer.GetFPS()), std::memory_order_relaxed);
  // The sweep's minimum for this call: ahead of the slots allocated since the previous call.
  int growth = g_usedAtLastCall >= 0 ? g_slotObjects.m_numUsed - g_usedAtLastCall : 0;
  if (growth < 0) growth = 0;
  struct RecordUsed {
    ~RecordUsed() { g_usedAtLastCall = g_slotObjects.m_numUsed; }
  } recordUsed;
  const int quota = complete ? 0 : static_cast<int>(g_GCminprogressmul * static_cast<float>(growth));
  // The cap holds for this call only: the batch finish and the thread hand-over outside a call
  // (ResetObjectGCList, DoFullGC) always run to their end.
  const int64_t cap = g_GCpausecap > g_GCmaxpausetime ? g_GCpausecap : g_GCmaxpausetime;
  // Nor does the cap hold once the table has grown by half since the sweep began: capped calls
  // that fall behind (a slow build, a loaded machine) must not let young garbage pile up.
  const bool behind = g_GCstate >= GC_STATE_SWEEPING && g_slotObjects.m_numUsed > g_usedAtSweep + g_usedAtSweep / 2;
  if (complete || g_callsPastMarking > kCappedCalls || behind) {
    g_capEnd = INT64_MAX;
  } else {
    g_capEnd = cpuAtEntry + cap;
    g_capWallCheck = wallAtEntry + cap;
  }
  struct ClearCap {
    ~ClearCap() { g_capEnd = INT64_MAX; }
  } clearCap;
  // The call returns with the collection still in progress.
  auto pause = [&] { g_GCGens[G].m_traversalTime += Timing_Time() - started; };

  if (g_GCstate == GC_STATE_MARKING) {
    AddDynamicRoots(G);
    int minimum = 0;
    UpdateRefsToTest(minimum);
    // The pause deadline holds marking only past the minimum, capped: a minimum that tracks a fast
    // growth would otherwise hold a call for milliseconds.
    constexpr int kMinimumBeforePause = 16384;
    if (!GC_MarkWorkList(complete, minimum, minimum < kMinimumBeforePause ? minimum : kMinimumBeforePause, deadline,
                         pauseDeadline)) {
      pause();
      return;
    }
    // Handshake: the previous batch must be finished before this sweep fills the lists again.
    if (g_UseMultithreadedGC && g_pGCThread != nullptr) {
      if (!complete && !IsGCThreadDone()) {
        pause();
        return;
      }
      WaitForGCThread();
      if (!FinishObjectGCList(complete ? INT64_MAX : pauseDeadline, quota)) {
        pause();
        return;
      }
    }
    g_UseMultithreadedGC = g_TargetMultithreadedGC;
    if (g_GCValidateBarrier) ValidateBarrier(G);
    BeginSweep(G);
  }

  std::exception_ptr error;
  if (g_GCstate == GC_STATE_SWEEPING) {
    if (!Sweep(G, complete, pauseDeadline, quota, error)) {
      pause();
      if (error) std::rethrow_exception(error);
      return;
    }
    if (g_GCstate == GC_STATE_IDLE) {  // abandoned after dispose calls
      if (error) std::rethrow_exception(error);
      return;
    }
    if (G >= 2) BeginCompaction(G);
  }
  // Walking a slot costs a fraction of releasing an object: the walk's pace is a multiple of the
  // sweep's.
  constexpr int kCompactSlotsPerObject = 2;
  if (g_GCstate == GC_STATE_COMPACTING &&
      !CompactStep(G, complete, pauseDeadline, static_cast<int64_t>(quota) * kCompactSlotsPerObject)) {
    pause();
    if (error) std::rethrow_exception(error);
    return;
  }

  RecordStatistics(G, frame, Timing_Time() - started);
  EndCollection();
  g_fDidGC = true;
  if (error) std::rethrow_exception(error);
}

namespace {

// Runs the scheduler after a collection of generation b that finished or was abandoned.
void ScheduleAfter(int b) {
  g_LastGenCollected = b;
  g_GenToCollect = ChooseNextGeneration(b);
  ++g_GCframe;
}

// A collection past its marking cannot be abandoned (its dead objects are out of the scripts'
// reach, some already released): it is run to its end, and scheduled as any other.
void FinishPendingCollection() {
  if (g_GCstate >= GC_STATE_SWEEPING) GC_FinishCollectionInProgress();
}

}  // namespace

void DoGenerationalGC(int generation) {
  g_fDidGC = false;
  if (!g_fGarbageCollection || (!g_fForceSingleGC && !g_fDoGC)) return;
  const int used = g_slotObjects.m_numUsed;
  g_madeSinceLastRequest = g_usedAtLastRequest >= 0 && used > g_usedAtLastRequest ? used - g_usedAtLastRequest : 0;
  struct RecordRequest {
    ~RecordRequest() { g_usedAtLastRequest = g_slotObjects.m_numUsed; }
  } recordRequest;
  bool complete = false;
  if (g_fForceSingleGC || generation >= 0) {
    complete = true;
    const int requested = generation >= 0 ? generation : g_GenToCollect;
    g_fForceSingleGC = false;
    if (g_GCstate >= GC_STATE_SWEEPING) {
      FinishPendingCollection();
    } else {
      RestoreCollectedRanges();
      EndCollection();
    }
    g_GenToCollect = requested;
  }
  // An incremental call does not start a collection while the collector thread still holds the
  // previous batch: that collection could not sweep before the thread is done anyway, and while it
  // waited its slot range would be closed to the objects made in the meantime. With a young object
  // that lives on at a low slot (every young range then starts there), those objects had to go
  // above the range, the next range reached them, and so on up the table: the table grew without
  // bound under steady churn. Waiting before marking keeps the freed slots open to the next frame.
  // Past the backlog limit the call waits for the thread instead (kThreadBacklogLimit).
  if (!complete && g_GCstate == GC_STATE_IDLE && GC_ReleasingOnThread() && !IsGCThreadDone()) {
    const int limit = g_usedAtHandOver / kThreadBacklogShare > kThreadBacklogLimit ? g_usedAtHandOver / kThreadBacklogShare
                                                                                  : kThreadBacklogLimit;
    if (g_slotObjects.m_numUsed - g_usedAtHandOver <= limit) return;
    // The thread has fallen behind the allocation: wait for it, so that the garbage made meanwhile
    // is collected now rather than piling up.
    WaitForGCThread();
  }
  if (g_GCstate == GC_STATE_IDLE) ShrinkYoungerRootSets(g_GenToCollect);
  MarkAndSweepGen(g_GenToCollect, g_GCframe, complete);
  if (g_GCstate != GC_STATE_IDLE) return;
  ScheduleAfter(g_GenToCollect);
}

void GC_FinishCollectionInProgress() {
  if (!g_fGarbageCollection || g_GCstate == GC_STATE_IDLE) return;
  const int b = g_GCcollectinggen;
  MarkAndSweepGen(b, g_GCframe, true);
  ScheduleAfter(b);
}

void DoFullGC() {
  if (!g_fGarbageCollection || g_bHeadless) return;
  bool saved = g_fDoGC;
  g_fDoGC = true;
  DoGenerationalGC(4);
  if (GC_ReleasingOnThread()) FinishThreadBatch();
  g_fDoGC = saved;
}

void ResetGC() {
  if (!g_fGarbageCollection) return;
  FinishPendingCollection();
  FinishThreadBatch();
  g_GenToCollect = 0;
  g_GCframe = 0;
  for (int g = 0; g < GC_NUM_GENERATIONS; ++g) {
    g_GCGens[g].m_index = g;
    g_GCGens[g].Reset();
  }
}

void FreeAllObjects() {
  if (!g_fGarbageCollection) return;
  FinishThreadBatch();
  if (g_pGlobal != nullptr) RemoveGCRoot(g_pGlobal);
  g_pGlobal = nullptr;
  DropGlobalObjects();
  JS_ResetStandardPrototypes();
  ScriptException_Reset();
}

int GC_ClosedRangeStart() {
  // Behind the release cursor of a young collection every dead object is gone: what is there is
  // live or new, and free slots there are free for good. Opening them keeps a sweep spread over
  // calls from pushing the next frame's objects above the range (the range would then reach them
  // next time, and so on up the table). Older collections keep the whole range closed: their
  // compaction follows.
  if (g_GCstate == GC_STATE_SWEEPING && g_sweepStage == SweepStage::Release && g_GCcollectinggen <= 1)
    return g_sweepCursor;
  return g_GCrangestart;
}

bool GC_PastPauseCap() {
  if (g_capEnd == INT64_MAX) return false;
  const int64_t now = Timing_Time();
  if (now <= g_capWallCheck) return false;
  const int64_t cpu = Timing_ThreadCpuTime();
  if (cpu > g_capEnd) return true;
  // The thread was held up: its processor time cannot pass the cap before this much more wall time.
  g_capWallCheck = now + (g_capEnd - cpu);
  return false;
}
