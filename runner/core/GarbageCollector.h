// The collector's interface as objects, arrays and values use it: the slot table every object
// sits in, the five generations with their root sets, the write barrier, the context stack that
// names the holder of stores that do not name one, the marking queue, the collections and their
// scheduler, the global object and its container entry points.
//
// Invariants (what makes a collection sound):
//  - Tricolour rule: while marking is in progress (g_GCstate 1), a marked object (black) never
//    refers to an unmarked object of the collected generations inside the collected slot range
//    (white) unless that object is on the work list (grey). The write barrier keeps this true for
//    stores made by scripts between incremental marking calls; objects made during marking are
//    never placed inside the collected range, so they cannot be released by that collection.
//    A long array is scanned in chunks and stays on the work list until its last chunk: it is
//    marked but still grey, and every store into it queues the stored object (see
//    GCMark.cpp).
//  - After marking (g_GCstate 2, sweeping), the unmarked objects of the collected generations in
//    the collected range are released over one or more calls. Scripts cannot reach them: nothing
//    marked refers to them, and weak references read them as gone (GC_IsPendingRelease). New
//    objects still avoid the collected range until the collection ends, except the part a young
//    collection has already swept (GC_ClosedRangeStart). While an old collection compacts
//    (g_GCstate 3) the range is the compaction walk's.
//  - Generational rule: an object stored into an older object is in the root set of its own
//    generation, and the older holder is in the root sets of every generation in between, so a
//    collection of generation G finds everything older objects reach by marking from G's root set.
//  - Every store of an object pointer into an object, a variable of an object or an array passes
//    DeterminePotentialRoot (directly, or through the context stack for counted copies). In the
//    sanitizer build a walk after marking (g_GCValidateBarrier) stops the process on any reference
//    from a live object to an object about to be released, which is what a store that bypassed the
//    barrier leaves behind.
//
// A collection marks on the main thread (incrementally under a time budget, or completely), calls
// the "@@Dispose@@" methods of dead objects on the main thread, then sweeps: dead objects leave the
// slot table and the root sets on the main thread and are destroyed either there or by the
// collector thread (GCThread.h). Promotion and compaction follow collections of generation 2 and
// above. In an incremental collection the dispose scan, the sweep and the compaction are spread
// over calls too, each call bounded by g_GCmaxpausetime (plus a minimum of progress that keeps the
// sweep ahead of the allocation, g_GCminprogressmul); a complete request finishes all of it in
// one call.
//
// Everything here runs on the main thread, except GCContext, which the collector thread fills.
#pragma once

#include <cstdint>

#include "core/GCContext.h"
#include "core/HashMap.h"
#include "core/RValue.h"
#include "core/ScriptObject.h"

struct RValue;
class RefDynamicArrayOfRValue;
class GCObjectContainer;

// ---- Slot table --------------------------------------------------------------------------

// Every live object occupies one slot; m_slot is its index.
constexpr uint8_t kSlotFree = 0xFF;
template <typename T>
struct QZSlot {
  T** m_pItems = nullptr;        // null for a free slot
  // The generation of the object in each slot (a copy of its m_gen, kept by GC_RegisterNewObject
  // and compaction; kSlotFree for a free slot): sweeps and compaction test generations here,
  // without touching objects they do not release or move (one cache miss per object over a large
  // live set otherwise).
  uint8_t* m_pGens = nullptr;
  int32_t m_capacity = 0;
  int32_t m_numUsed = 0;
  int32_t m_hint = 0;            // where the next search starts
  int32_t* m_pFreeIndices = nullptr;
  int32_t m_numFreeIndices = 0;

  // Takes a slot outside the range being collected (growing the table when needed).
  int allocSlot(T* obj);
  // Gives a slot back: entry cleared, index pushed, hint lowered, used count - 1.
  void freeSlot(int index);
  // Empty table of the given capacity (slot 0 is taken first).
  void Init(int capacity);

 private:
  void Grow(int newCapacity);
  // A free slot outside the collected range, or -1.
  int FindFreeSlot();
};

extern QZSlot<QZObjectBase> g_slotObjects;

// ---- Generations -------------------------------------------------------------------------

typedef CHashMap<QZObjectBase*, QZObjectBase*, 4> CGCRootMap;

class CGCGeneration {
 public:
  CGCRootMap* m_pRoots = nullptr;
  QZObjectBase** m_pDynamicRoots = nullptr;
  int32_t m_numDynamicRoots = 0;
  int32_t m_maxDynamicRoots = 0;
  int32_t m_index = 0;
  int32_t m_minSlot = 0x7FFFFFFF;
  int32_t m_maxSlot = -1;
  int32_t m_lastFrame = -1;
  int32_t m_baseTouched = 0;
  int32_t m_baseCollected = 0;
  int32_t m_touched = 0;
  int32_t m_collected = 0;
  float m_efficiency = 4096.0f;
  int32_t m_prevRootAge = 0;
  int32_t m_rootAge = 0;
  int32_t m_baseGen = 0;
  int64_t m_traversalTime = 0;

  void AddRoot(QZObjectBase* obj);
  void RemoveRoot(QZObjectBase* obj);
  bool IsRoot(QZObjectBase* obj);
  void AddDynamicRoot(QZObjectBase* obj, bool force);
  void ResetDynamicRoots() { m_numDynamicRoots = 0; }
  void UpdateRange(int slot) {
    if (slot < m_minSlot) m_minSlot = slot;
    if (slot > m_maxSlot) m_maxSlot = slot;
  }
  void Reset();
};

constexpr int GC_NUM_GENERATIONS = 5;
extern CGCGeneration g_GCGens[GC_NUM_GENERATIONS];

// ---- Switches and state --------------------------------------------------------------------

extern bool g_fGarbageCollection;  // the collector exists: barrier, context stack, collections
extern bool g_fDoGC;               // end-of-step collections run
extern bool g_ShouldDispose;       // plain structs released on the main thread get "dispose" called
constexpr int GC_STATE_IDLE = 0;
constexpr int GC_STATE_MARKING = 1;
constexpr int GC_STATE_SWEEPING = 2;    // marking done: dispose scan and sweep in progress
constexpr int GC_STATE_COMPACTING = 3;  // sweep done: promotion and compaction in progress
extern int g_GCstate;              // one of GC_STATE_*
extern int g_GCcollectinggen;
extern int g_GCrangestart;         // slot range being collected, end exclusive; 0, 0 when idle
extern int g_GCrangeend;
extern int g_MaxGen;               // oldest generation queued for marking; 5 outside a collection
extern bool g_IgnoreGen;           // the next Mark4GC ignores the generation limit
extern int g_NewObjGCgen;          // generation new objects are born into
extern int g_objectstouched;       // objects marked by the current / last collection

// Release on the collector thread (when it runs); the target is applied at the next sweep.
extern bool g_UseMultithreadedGC;
extern bool g_TargetMultithreadedGC;
extern bool g_fForceSingleGC;      // gc_collect: the next collection call is complete
extern bool g_fDidGC;              // the last collection call finished a collection
extern int g_GenToCollect;         // generation of the next collection (scheduler)
extern int g_LastGenCollected;
extern int g_GCframe;              // collection calls that finished or abandoned a collection
// Compaction in progress (g_GCstate 3): the walk's next slot and its end (exclusive), which moves
// up to take in the objects made above it while the walk runs, and the end of its first range, the
// part whose objects it promotes.
extern int g_GCcompactcursor;
extern int g_GCcompactend;
extern int g_GCcompactpromoteend;

// Mark bitmap: bit s (bit s % 32 of word s / 32) is set when the object in slot s is marked.
extern uint32_t* g_pGCMap;
extern int g_GCMapSize;            // words

// Tunables (defaults in GarbageCollector.cpp).
extern int64_t g_GC_opt_targetframeexectime;  // microseconds per incremental call
// The longest an incremental call should run (microseconds): the budget of the sweep, the
// compaction and the finish of the collector thread's batch, and the limit of marking past its
// minimum of entries. The larger of it and g_GC_opt_targetframeexectime applies.
extern int64_t g_GCmaxpausetime;
// Pace of an incremental call, whatever its budget: per slot allocated since the previous call it
// releases at least this many dead objects and walks a multiple of it in compaction (above 1, so
// that a collection always gains on the allocation; marking has its own minimum, above).
extern float g_GCminprogressmul;
// The hard limit of an incremental call (microseconds): past it the call stops even short of the
// pace above, so that a frame's pause stays bounded when the pace asks for more than fits (a large
// young range on a slow or loaded machine). The remaining work waits for the next call.
// The cap counts the calling thread's processor time.
extern int64_t g_GCpausecap;
// True when the incremental collection call in progress is past its cap (never in a complete call
// or outside a call): the test the collector's loops make.
bool GC_PastPauseCap();
extern int g_GCrefchunksize;                  // work-list entries between clock reads
extern float g_GCminrefstotestmul;
extern float g_GCrefstotestblend;
extern float g_GCminrefstotest;               // running average of the entries to test first
extern int g_GClastnumslotobjects;
extern int g_GCobjectthresh;
extern int g_GCexecutiontimethresh;
extern float g_GCgrowththresh;
extern float g_GCefficiencythresh;
extern float g_GCefficiencythreshscale;
extern float g_GCefficiencyupscale;
extern float g_GCtimescalethresh;
extern float g_GCinitialcollectionefficiency;

// Sanitizer-build check for stores that bypassed the write barrier (see the file comment); off in
// other builds, where it may still be switched on by tests.
extern bool g_GCValidateBarrier;

// The global object (a root of the oldest generation once the game data has loaded), or null.
extern QZObjectBase* g_pGlobal;
extern GCObjectContainer* g_pGCObjectContainer;
// Moves whenever the global container is let go (DropGlobalObjects): an object the engine keeps in
// a static of its own and alive through the container is stale once this differs from the value
// it was made under.
extern uint32_t g_globalObjectsGeneration;

inline int GetNewObjGCGen() { return g_NewObjGCgen; }

// Slot, generation and creation counter for a newly made object (every constructor and Alloc).
void GC_RegisterNewObject(QZObjectBase* obj);
// Sizes the mark bitmap to the slot table (keeping its bits); the table calls it when it grows.
void GC_GrowMarkBitmap();
// Gives an object's slot back (when it has one): m_slot -1.
void GC_ReleaseSlot(QZObjectBase* obj);

// ---- Context stack -----------------------------------------------------------------------
// The object on top is the holder the write barrier uses for stores that name none (counted
// copies into variables and array elements).

struct GCContextStack {
  QZObjectBase** m_pItems = nullptr;
  int32_t m_top = 0;       // number of entries
  int32_t m_capacity = 0;
};
extern GCContextStack g_ContextStack;

void GC_GrowContextStack();

inline void PushContextStack(QZObjectBase* obj) {
  if (!g_fGarbageCollection) return;
  if (g_ContextStack.m_top == g_ContextStack.m_capacity) GC_GrowContextStack();
  g_ContextStack.m_pItems[g_ContextStack.m_top++] = obj;
}
// Drops n entries, never below empty.
inline void PopContextStack(int n) {
  if (!g_fGarbageCollection) return;
  g_ContextStack.m_top = n >= g_ContextStack.m_top ? 0 : g_ContextStack.m_top - n;
}
// (Always inlined: the VM's inline cases test it on their common path.)
[[gnu::always_inline]] inline QZObjectBase* GetContextStackTop() {
  return g_ContextStack.m_top > 0 ? g_ContextStack.m_pItems[g_ContextStack.m_top - 1] : nullptr;
}

// Pushes an object for the lifetime of a scope (also when a runtime error unwinds through it).
class GCContextScope {
 public:
  explicit GCContextScope(QZObjectBase* obj) : m_pushed(g_fGarbageCollection) { PushContextStack(obj); }
  ~GCContextScope() {
    if (m_pushed) PopContextStack(1);
  }
  GCContextScope(const GCContextScope&) = delete;
  GCContextScope& operator=(const GCContextScope&) = delete;

 private:
  bool m_pushed;
};

// ---- Write barrier and marking queue -----------------------------------------------------

void DeterminePotentialRoot_Slow(QZObjectBase* holder, QZObjectBase* stored);

// The generation the barrier files an object under: its own, except while a compaction walk is in
// progress, when an object the walk has still to reach and will promote (one of its first range)
// counts as promoted already.
// The walk promotes objects one by one; without this, a store made between two of its steps
// would be filed under generations that the rest of the walk changes for one side only (a holder
// promoted past an object made behind the walk, which stays young).
inline int GC_BarrierGeneration(const QZObjectBase* obj) {
  if (g_GCstate == GC_STATE_COMPACTING && obj->m_gen < g_GCcollectinggen - 1 && obj->m_slot >= g_GCcompactcursor &&
      obj->m_slot < g_GCcompactpromoteend)
    return obj->m_gen + 1;
  return obj->m_gen;
}

// Every store of an object pointer into an object, a variable of an object or an array passes
// here. Keeps the root sets so that young objects stored into older ones survive young
// collections, and keeps incremental marking sound.
inline void DeterminePotentialRoot(QZObjectBase* holder, QZObjectBase* stored) {
  if (holder == nullptr || stored == nullptr || !g_fGarbageCollection) return;
  if ((g_GCstate == GC_STATE_IDLE || g_GCstate == GC_STATE_SWEEPING) && stored->m_gen >= holder->m_gen) return;
  DeterminePotentialRoot_Slow(holder, stored);
}

// The marking work list: objects waiting for Mark4GC, processed from g_consideringGCRef on.
struct GCRef {
  QZObjectBase* m_pObj;
  uint8_t m_isValue;      // always 0: entries are objects
  uint8_t m_ignoreGen;    // Mark4GC ignores the generation limit for this entry
  // 0: mark the object. Above 0: the object is an array, already marked, whose elements from this
  // index on are still to be scanned (a continuation, queued by the marking walk).
  int32_t m_resume;
};
extern GCRef* g_pGCRefs;
extern int g_numGCRefs;
extern int g_maxGCRefs;
extern int g_consideringGCRef;

// Room for n more work-list entries: the unprocessed entries move to the front of the list, or the
// list grows.
void GC_ReserveGCRefs(int n);
// The collected object (array, struct or accessor) a value points at, or null.
inline QZObjectBase* GC_CollectedPayload(const RValue* value) {
  const uint32_t kind = RValue_Kind(value);
  if (kind == VALUE_ARRAY || kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) return static_cast<QZObjectBase*>(value->ptr);
  return nullptr;
}
// True when obj is to be queued for marking: present, neither queued nor marked by this
// collection, and (unless the limit is ignored) not older than the oldest generation collected.
inline bool GC_WantsQueueing(const QZObjectBase* obj, uint32_t counter, int maxGen) {
  return obj != nullptr && (obj->m_flags & QZOBJECT_FLAG_GCQUEUED) == 0 && obj->m_markCounter != counter &&
         obj->m_gen <= maxGen;
}
// Queues an object for marking (flag 0x10 while queued). Inline: marking calls it for every
// reference it meets.
inline void AddGCRefObj(QZObjectBase* obj, bool ignoreGeneration) {
  if (!GC_WantsQueueing(obj, QZObjectBase::ms_currentCounter, ignoreGeneration ? INT32_MAX : g_MaxGen)) return;
  obj->m_flags |= QZOBJECT_FLAG_GCQUEUED;
  if (g_numGCRefs >= g_maxGCRefs) GC_ReserveGCRefs(1);
  g_pGCRefs[g_numGCRefs++] = GCRef{obj, 0, static_cast<uint8_t>(ignoreGeneration ? 1 : 0), 0};
}

// The bits of the mark bitmap that stand for slots of the table (the bitmap may lag a growth).
inline int GC_MarkBitCount() {
  const int bits = g_GCMapSize * 32;
  return bits < g_slotObjects.m_capacity ? bits : g_slotObjects.m_capacity;
}

// Marking (GCMark.cpp). The walk of the work list: false when an incremental call ran out of
// time. The budget counts objects: an entry, and each object its marking marked on the spot
// (instead of queueing it), which would otherwise each have been an entry. The budget's rule: once
// the count in this call is at least the minimum, stop past the deadline, looking at the clock each
// time the count passes a multiple of g_GCrefchunksize. The minimum lets young churn be marked
// without clock reads, but past pauseMinimum it no longer holds a call beyond the pause deadline,
// which is checked after every 1024 units of work (an entry, each entry it queued or object it
// marked on the spot, each array element it scanned).
bool GC_MarkWorkList(bool complete, int minimum, int pauseMinimum, int64_t deadline, int64_t pauseDeadline);
// QZObjectBase::Mark4GC's and RefDynamicArrayOfRValue::Mark4GC's work: marks the object (whatever
// its generation with ignoreGen) and queues what it refers to; an array's first chunk of elements
// is scanned. True when it was marked now.
bool GC_MarkObject(QZObjectBase* obj, bool ignoreGen, unsigned* bitmap, int bits);
bool GC_MarkArray(RefDynamicArrayOfRValue* array, bool ignoreGen, unsigned* bitmap, int bits);

// Queues the array, object or accessor a value points at.
inline void AddGCRefRValue(const RValue* value) { AddGCRefObj(GC_CollectedPayload(value), false); }

// The start of the part of the collected range that is closed to new objects: the range's start,
// or, while a young collection releases its dead objects, the release cursor (what lies behind it
// is already released).
int GC_ClosedRangeStart();
// True while obj waits for release by the collection in progress: marking has finished without
// reaching it and the sweep has not released it yet. Scripts cannot reach such an object, and
// anything that could (weak references) must treat it as gone.
inline bool GC_IsPendingRelease(const QZObjectBase* obj) {
  if (g_GCstate != GC_STATE_SWEEPING) return false;
  const int s = obj->m_slot;
  return s >= GC_ClosedRangeStart() && s < g_GCrangeend && obj->m_gen <= g_GCcollectinggen &&
         (g_pGCMap[s >> 5] & (1u << (s & 31))) == 0;
}
// For values held by engine containers: the array, object or accessor a value points at becomes a
// root of the generation / is marked alone (not its children). Other kinds: nothing.
void RVALUE_GC_ADDROOT(const RValue* value, CGCGeneration* generation);
void RVALUE_GC_THISONLY(const RValue* value, unsigned* bitmap, int bits);

// Removes the object from the root sets of generations 0 to its own.
void RemoveGCRoot(QZObjectBase* obj);

// ---- Collections ---------------------------------------------------------------------------

// One collection call of generation G (nothing above 4 or with collection off). complete false:
// each stage stops at its time budget and the collection stays in progress (g_GCstate not 0) for
// the next call, which resumes it whatever G it names. When dispose methods ran, the collection is
// abandoned and releases nothing.
void MarkAndSweepGen(int generation, int frame, bool complete);
// The end-of-step call: a negative generation runs the scheduled one incrementally; 0..4 runs that
// generation completely. A collection in progress is abandoned when still marking, and finished
// first when already sweeping or compacting (its dead objects must be released).
void DoGenerationalGC(int generation);
// Complete collection of generation 4, then waits for the collector thread (not when headless).
void DoFullGC();
// Runs a collection in progress, marking included, to its end. The game's end calls it first:
// the tables it frees next delete instances outright, and an unfinished marking would still hold
// them in its work list.
void GC_FinishCollectionInProgress();
// Finishes a collection that is sweeping or compacting, waits for the collector thread and resets
// the schedule and all five generations.
void ResetGC();
// Forgets the global object and its container (shut-down).
void FreeAllObjects();

// Engine locations whose object is a dynamic root of every collection call (layer manager's and
// camera manager's script instances, the interpreter's dummy instance): the owner registers the
// address of its pointer once; a null pointer is skipped.
// Whether a room is current: the dynamic root sources are roots only then. The room layer sets
// it at start-up; until then no room is current.
extern bool (*g_pGCRoomPresent)();
void GC_AddDynamicRootSource(QZObjectBase** location);
void GC_RemoveDynamicRootSource(QZObjectBase** location);


// ---- Global container --------------------------------------------------------------------

// Keeps an engine-held object alive (through the global object container, when it exists).
void AddGlobalObject(QZObjectBase* obj);
void RemoveGlobalObject(QZObjectBase* obj);
// Lets go of the container at the game's end: every object kept through it is left to the
// collector, the scripts' static objects are forgotten and g_globalObjectsGeneration moves, so that
// a game loaded after it makes its own.
void DropGlobalObjects();

// The collector thread's deferred-release record (GCContext, g_GCContext) is in core/GCContext.h.
