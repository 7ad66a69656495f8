// The collections: marking (incremental under a time budget or complete), the dispose calls,
// the sweep, promotion and compaction, the statistics, the scheduler that picks the next
// generation, and the drivers used at game end and shut-down. See GarbageCollector.h for the
// invariants; the collector thread's side is in GCThread.cpp.
#include <cstring>
#include <exception>

#include "core/Array.h"
#include "core/Console.h"
#include "core/GCThread.h"
#include "core/GarbageCollector.h"
#include "core/InternalCheck.h"
#include "core/JavascriptCore.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/ScriptCall.h"
#include "core/ScriptException.h"
#include "core/ScriptObject.h"
#include "core/Timing.h"
#include "core/VariableNames.h"
#include "room/Room.h"
#include "run/CommandLine.h"
#include "run/RunGlobals.h"

bool g_UseMultithreadedGC = true;
bool g_TargetMultithreadedGC = true;
bool g_fForceSingleGC = false;
bool g_fDidGC = false;
int g_GenToCollect = 0;
int g_LastGenCollected = 0;
int g_GCframe = 0;

uint32_t* g_pGCMap = nullptr;
int g_GCMapSize = 0;

int64_t g_GC_opt_targetframeexectime = 100;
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

int MarkBits() {
  int bits = g_GCMapSize * 32;
  return bits < g_slotObjects.m_capacity ? bits : g_slotObjects.m_capacity;
}

// The variable id of "@@Dispose@@" for one collection call; -1 when no object can have one.
// Looking the name up once per call keeps the per-object test to one map probe.
int DisposeVarId() {
  if (!Run_Running) return -1;
  return Code_Variable_Find_Slot_From_Name(nullptr, "@@Dispose@@");
}

// True when the object may have a dispose value: its map holds a set "@@Dispose@@" cell.
inline bool MayHaveDispose(const QZObjectBase* obj, int disposeId) {
  if (disposeId < 0 || obj->m_pVars == nullptr) return false;
  RValue** cell = obj->m_pVars->Find(disposeId);
  return cell != nullptr && RValue_Kind(*cell) != VALUE_UNSET;
}

// Calls the object's dispose value (when set) with the object as self and marks it disposed.
// True when it had one. A script error raised by the call is kept in error (the first one).
bool CallDispose(QZObjectBase* obj, std::exception_ptr& error) {
  RValue dispose = obj->GetDispose();
  if (RValue_Kind(&dispose) == VALUE_UNSET) return false;
  RValue result;
  result.v64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNDEFINED;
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

void RestoreCollectedRanges() {
  if (g_GCstate == 1) AddSpanToRanges(g_GCcollectinggen, g_GCrangestart, g_GCrangeend - 1);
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
  g_GCstate = 0;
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
    if (obj->m_pVars != nullptr) {
      for (int32_t i = 0; i < obj->m_pVars->m_numBuckets; ++i)
        if (obj->m_pVars->m_pBuckets[i].hash != 0) CheckValue(obj, obj->m_pVars->m_pBuckets[i].v, G);
    }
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
  for (int i = g_consideringGCRef; i < g_numGCRefs; ++i) g_pGCRefs[i].m_pObj->m_flags &= ~QZOBJECT_FLAG_GCQUEUED;
  g_numGCRefs = 0;
  g_GCstate = 1;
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
  if (Run_Room == nullptr) return;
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

// Processes the work list. False when an incremental call ran out of time.
bool Mark(bool complete, int minimum, int64_t deadline) {
  const int bits = MarkBits();
  const int chunk = g_GCrefchunksize > 0 ? g_GCrefchunksize : 1;
  int processed = 0;
  while (g_consideringGCRef < g_numGCRefs) {
    const GCRef ref = g_pGCRefs[g_consideringGCRef];
    if (ref.m_ignoreGen != 0) g_IgnoreGen = true;
    ref.m_pObj->Mark4GC(g_pGCMap, bits);
    g_IgnoreGen = false;
    ref.m_pObj->m_flags &= ~QZOBJECT_FLAG_GCQUEUED;
    ++g_consideringGCRef;
    ++processed;
    if (!complete && processed >= minimum && processed % chunk == 0 && Timing_Time() > deadline)
      return false;
  }
  return true;
}

// ---- Dispose, sweep, promotion ---------------------------------------------------------------

// ---- Dead slots ------------------------------------------------------------------------------

// The slots a completed marking leaves dead: in the collected range, unmarked, holding an object of
// generation G or younger. Found from the bitmap and the slot table's generation copies alone (free
// slots hold kSlotFree there), eight slots at a time, so that neither free slots nor older objects
// cost more than a byte read, and no object is touched.
int32_t* g_pDeadSlots = nullptr;
int g_numDeadSlots = 0;
int g_deadSlotsCapacity = 0;

void AddDeadSlot(int slot) {
  if (g_numDeadSlots == g_deadSlotsCapacity) {
    g_deadSlotsCapacity = g_deadSlotsCapacity == 0 ? 1024 : g_deadSlotsCapacity * 2;
    g_pDeadSlots = static_cast<int32_t*>(MemoryManager::ReAlloc(
        g_pDeadSlots, sizeof(int32_t) * static_cast<size_t>(g_deadSlotsCapacity), __FILE__, __LINE__, false));
  }
  g_pDeadSlots[g_numDeadSlots++] = slot;
}

inline void CheckDeadSlot(int slot, int G, const uint8_t* gens) {
  if (gens[slot] <= G && !BitSet(slot)) AddDeadSlot(slot);
}

void FindDeadSlots(int G) {
  g_numDeadSlots = 0;
  const uint8_t* gens = g_slotObjects.m_pGens;
  int s = g_GCrangestart;
  const int end = g_GCrangeend;
  // A byte below G + 1 in an 8-byte group (generations are 0..4, free slots 0xFF).
  const uint64_t ones = 0x0101010101010101ull;
  const uint64_t highs = 0x8080808080808080ull;
  const uint64_t limit = ones * static_cast<uint64_t>(G + 1);
  for (; s < end && (s & 7) != 0; ++s) CheckDeadSlot(s, G, gens);
  for (; s + 8 <= end; s += 8) {
    uint64_t group;
    memcpy(&group, gens + s, sizeof group);
    if (((group - limit) & ~group & highs) == 0) continue;
    for (int k = 0; k < 8; ++k) CheckDeadSlot(s + k, G, gens);
  }
  for (; s < end; ++s) CheckDeadSlot(s, G, gens);
}

// Prefetches the object of the dead slot a few entries ahead (each dead object is otherwise a
// cache miss in a row). The table is read afresh: a dispose call may have grown it.
inline void PrefetchDead(int i) {
  constexpr int kAhead = 8;
  if (i + kAhead >= g_numDeadSlots) return;
  const char* ahead = reinterpret_cast<const char*>(g_slotObjects.m_pItems[g_pDeadSlots[i + kAhead]]);
  __builtin_prefetch(ahead);
  __builtin_prefetch(ahead + 64);
}

// Calls the dispose methods of the unreachable objects. True when any ran.
bool DisposeUnreachable(int disposeId, std::exception_ptr& error) {
  if (disposeId < 0) return false;
  bool any = false;
  for (int i = 0; i < g_numDeadSlots; ++i) {
    PrefetchDead(i);
    QZObjectBase* obj = g_slotObjects.m_pItems[g_pDeadSlots[i]];
    if ((obj->m_flags & QZOBJECT_FLAG_DISPOSED) != 0 || !MayHaveDispose(obj, disposeId)) continue;
    if (CallDispose(obj, error)) any = true;
  }
  return any;
}

void RemoveFromRootSets(QZObjectBase* obj, int G) {
  for (int g = 0; g <= G; ++g) {
    CGCRootMap* roots = g_GCGens[g].m_pRoots;
    if (roots != nullptr && roots->m_numUsed != 0) roots->Remove(obj);
  }
}

// Releases one unreachable object. Arrays released on the main thread go through the context as
// on the collector thread, so that no array is deleted while another dead object still holds a
// counted reference to it (the references are dropped first, in ResetObjectGCList).
void ReleaseObject(QZObjectBase* obj, int G, bool onThread, int disposeId, bool& mainThreadArrays,
                   std::exception_ptr& error) {
  RemoveFromRootSets(obj, G);
  if (obj->m_kind == OBJECT_KIND_SCRIPTREF || !onThread) {
    if (obj->m_kind == OBJECT_KIND_ARRAY) {
      obj->PreFree();
      GC_ReleaseSlot(obj);
      QZObjectBase::ThreadFree(obj, false, &g_GCContext);
      mainThreadArrays = true;
      return;
    }
    try {
      // A struct keeps its (emptied) variable map for its next use from the free list.
      QZObjectBase::Free(obj, obj->m_kind == OBJECT_KIND_STRUCT);
    } catch (...) {
      if (!error) error = std::current_exception();
    }
    return;
  }
  if ((obj->m_flags & QZOBJECT_FLAG_DISPOSED) == 0 && MayHaveDispose(obj, disposeId) && CallDispose(obj, error)) return;
  obj->PreFree();
  GC_ReleaseSlot(obj);
  AddObjectToGCFreeList(obj);
}

[[noreturn]] void WrongSlot(int entry, int actual) {
  dbg_csol->Output("Entry in wrong slot - entry = %d, actual = %d\n", entry, actual);
  QZ_INTERNAL_CHECK(entry == actual);
  QZInternalCheckFailed("n == pEntry->m_slot", __FILE__, __LINE__);
}

// Releases the objects of the dead slots; the number released.
int Sweep(int G, bool onThread, int disposeId, bool& mainThreadArrays, std::exception_ptr& error) {
  for (int i = 0; i < g_numDeadSlots; ++i) {
    PrefetchDead(i);
    int slot = g_pDeadSlots[i];
    QZObjectBase* obj = g_slotObjects.m_pItems[slot];
    if (obj->m_slot != slot) WrongSlot(slot, obj->m_slot);
    ReleaseObject(obj, G, onThread, disposeId, mainThreadArrays, error);
  }
  return g_numDeadSlots;
}

void PromoteAndCompact(int G) {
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
  if (hi < lo) return;
  // Objects that neither move nor change generation are not touched (their generation is read
  // from the slot table's copy).
  QZObjectBase** items = g_slotObjects.m_pItems;
  uint8_t* gens = g_slotObjects.m_pGens;
  int place = lo;
  for (int s = lo; s <= hi; ++s) {
    QZObjectBase* obj = items[s];
    if (obj == nullptr) continue;
    int gen = gens[s];
    if (gen < G - 1) obj->m_gen = ++gen;
    while (place < s && items[place] != nullptr) ++place;
    int slot = s;
    if (place < s) {
      items[place] = obj;
      items[s] = nullptr;
      gens[s] = kSlotFree;
      obj->m_slot = place;
      slot = place;
    }
    gens[slot] = static_cast<uint8_t>(gen);
    g_GCGens[gen].UpdateRange(slot);
    place = slot + 1;
  }
  g_slotObjects.m_numFreeIndices = 0;
  if (place < g_slotObjects.m_hint) g_slotObjects.m_hint = place;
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
  const bool fresh = g_GCstate == 0;
  if (fresh && G > 4) return;
  SizeBitmap(fresh);
  if (fresh) StartCollection(G);
  g_startedThisCall = fresh;
  G = g_GCcollectinggen;

  const int64_t started = Timing_Time();
  const int64_t deadline = started + g_GC_opt_targetframeexectime;
  g_GCThreadFPS.store(static_cast<int32_t>(g_GameTimer.GetFPS()), std::memory_order_relaxed);
  AddDynamicRoots(G);

  int minimum = 0;
  UpdateRefsToTest(minimum);
  if (!Mark(complete, minimum, deadline)) {
    g_GCGens[G].m_traversalTime += Timing_Time() - started;
    return;
  }

  // Handshake: the previous batch must be finished before this sweep fills the lists again.
  if (g_UseMultithreadedGC && g_pGCThread != nullptr) {
    if (!complete && !IsGCThreadDone()) {
      g_GCGens[G].m_traversalTime += Timing_Time() - started;
      return;
    }
    FinishThreadBatch();
  }
  g_UseMultithreadedGC = g_TargetMultithreadedGC;

  if (g_GCValidateBarrier) ValidateBarrier(G);

  std::exception_ptr error;
  g_MaxGen = 5;
  const int disposeId = DisposeVarId();
  FindDeadSlots(G);
  if (DisposeUnreachable(disposeId, error)) {
    RestoreCollectedRanges();
    EndCollection();
    if (error) std::rethrow_exception(error);
    return;
  }

  const bool onThread = GC_ReleasingOnThread();
  bool mainThreadArrays = false;
  int firstMarked, lastMarked;
  MarkedSpan(firstMarked, lastMarked);
  g_GCGens[G].m_collected = Sweep(G, onThread, disposeId, mainThreadArrays, error);
  AddSpanToRanges(G, firstMarked, lastMarked);
  if (mainThreadArrays) ResetObjectGCList();
  // Compaction before the hand-over: while the thread runs, no live object's slot changes (the
  // thread reads array slots to tell released arrays from live ones).
  if (G >= 2) PromoteAndCompact(G);
  if (onThread) KickOffGCThread();

  RecordStatistics(G, frame, Timing_Time() - started);
  EndCollection();
  g_fDidGC = true;
  if (error) std::rethrow_exception(error);
}

void DoGenerationalGC(int generation) {
  g_fDidGC = false;
  if (!g_fGarbageCollection || (!g_fForceSingleGC && !g_fDoGC)) return;
  bool complete = false;
  if (g_fForceSingleGC || generation >= 0) {
    complete = true;
    RestoreCollectedRanges();
    EndCollection();
    g_fForceSingleGC = false;
    if (generation >= 0) g_GenToCollect = generation;
  }
  if (g_GCstate == 0) ShrinkYoungerRootSets(g_GenToCollect);
  MarkAndSweepGen(g_GenToCollect, g_GCframe, complete);
  if (g_GCstate != 0) return;

  const int b = g_GenToCollect;
  g_LastGenCollected = b;
  g_GenToCollect = ChooseNextGeneration(b);
  ++g_GCframe;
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
  g_pGCObjectContainer = nullptr;
  JS_ResetStandardPrototypes();
  ScriptException_Reset();
}
