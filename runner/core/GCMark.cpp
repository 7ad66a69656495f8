// Marking: the walk of the work list, the marking of one object and the scan of an array's
// elements. The walk keeps the work list's cursor and end, the mark counter, the generation limit
// and the bitmap in registers for the whole walk (GCMarker); objects of the kinds nearly every
// entry of a large live set has (structs and arrays) are marked here without a call, and the other
// kinds through their own Mark4GC, which reaches the same code through GC_MarkObject.
#include <cstdint>

#include "core/Array.h"
#include "core/GarbageCollector.h"
#include "core/Prefetch.h"
#include "core/Timing.h"

namespace {

// True for the value kinds that hold a collected object (VALUE_ARRAY, VALUE_OBJECT,
// VALUE_ACCESSOR): one test of a bit, for the element loops that meet mostly numbers.
constexpr uint32_t kCollectedKinds = (1u << VALUE_ARRAY) | (1u << VALUE_OBJECT) | (1u << VALUE_ACCESSOR);
inline bool HoldsCollected(uint32_t kind) { return kind < 32 && ((kCollectedKinds >> kind) & 1u) != 0; }

// The words queueing reads of the object a value points at (the object's first line).
inline void FetchQueuedWords(const RValue* value) {
  if (HoldsCollected(RValue_Kind(value)) && value->ptr != nullptr) PrefetchForRead(value->ptr);
}

// Marking's state while it runs: the work list (entries, cursor, end, capacity), the collection's
// counter and generation limit, the bitmap, and the objects marked and entries queued so far.
// Copied from the globals when made and written back by Publish, so that the inner loops keep
// them in registers. Nothing else may queue or mark between the two: a call that does (an
// object's own Mark4GC, the list's growth) is made between a Publish and a Reload.
//
// An object with nothing beneath it to mark is marked on the spot instead of being queued: a
// struct without variables or weak references whose prototype needs no queueing (absent, marked,
// queued or older than the limit). Its marking would queue nothing, so marking it now is the same
// work, done while its line is in the cache from the test, and it saves the entry's write, the
// later read and the entry's turn in the walk (half the objects of a large live set of small
// structs).
class GCMarker {
 public:
  GCMarker(unsigned* bitmap, int bits)
      : m_counter(QZObjectBase::ms_currentCounter), m_maxGen(g_MaxGen), m_bitmap(bitmap), m_bits(bits) {
    Reload();
  }
  ~GCMarker() { Publish(); }
  GCMarker(const GCMarker&) = delete;
  GCMarker& operator=(const GCMarker&) = delete;

  void Publish() {
    g_consideringGCRef = m_next;
    g_numGCRefs = m_count;
    g_objectstouched += static_cast<int>(m_marked - m_published);
    m_published = m_marked;
  }
  void Reload() {
    m_refs = g_pGCRefs;
    m_next = g_consideringGCRef;
    m_count = g_numGCRefs;
    m_max = g_maxGCRefs;
  }

  bool HasEntries() const { return m_next < m_count; }
  // The next entry, taken off the list (the cursor moves past it before it is processed).
  GCRef Take() { return m_refs[m_next++]; }
  // The object of the entry distance places ahead of the cursor, when there is one and it is an
  // object to mark (a continuation of an array's scan fetches its own elements ahead).
  const QZObjectBase* EntryAhead(int distance) const {
    const int at = m_next + distance;
    if (at >= m_count || m_refs[at].m_resume != 0) return nullptr;
    return m_refs[at].m_pObj;
  }

  int64_t Marked() const { return m_marked; }
  int64_t Queued() const { return m_queued; }

  // Room for n more entries.
  void Reserve(int n) {
    if (m_count > m_max - n) Grow(n);
  }

  bool WantsQueueing(const QZObjectBase* obj) const { return GC_WantsQueueing(obj, m_counter, m_maxGen); }

  // Queues obj (or marks it on the spot, see above) when it wants queueing; room reserved.
  void Add(QZObjectBase* obj) {
    if (!WantsQueueing(obj)) return;
    if (obj->m_kind == OBJECT_KIND_STRUCT && obj->m_smallCount == 0 && (obj->m_flags & QZOBJECT_FLAG_WEAKREFS) == 0 &&
        !WantsQueueing(obj->m_pPrototype)) {
      obj->m_markCounter = m_counter;
      obj->m_flags &= ~QZOBJECT_FLAG_DISPOSED;
      SetBit(obj->m_slot);
      ++m_marked;
      return;
    }
    obj->m_flags |= QZOBJECT_FLAG_GCQUEUED;
    Push(GCRef{obj, 0, 0, 0});
  }
  void AddValue(const RValue* value) {
    const uint32_t kind = RValue_Kind(value);
    if (HoldsCollected(kind)) Add(static_cast<QZObjectBase*>(value->ptr));
  }

  // What QZObjectBase::Mark4GC does: marks obj and queues what it refers to; true when it was
  // marked now. ignoreGen: obj is marked whatever its generation (its children are not).
  bool MarkObject(QZObjectBase* obj, bool ignoreGen) {
    if (!ignoreGen && obj->m_gen > m_maxGen) return false;
    if (obj->m_markCounter >= m_counter) return false;
    obj->m_markCounter = m_counter;
    ++m_marked;
    obj->m_flags &= ~QZOBJECT_FLAG_DISPOSED;
    SetBit(obj->m_slot);
    if (obj->m_kind == OBJECT_KIND_SCRIPTREF) {
      const CScriptRef* function = static_cast<const CScriptRef*>(obj);
      Reserve(3);
      AddValue(&function->m_boundSelf);
      AddValue(&function->m_scope);
      Add(function->m_pNewPrototype);
    }
    if (obj->m_smallCount < 0) {
      const CVarMap* map = obj->m_pVarMap;
      Reserve(1 + map->m_numBuckets);  // a bound that holds whatever the count says
      Add(obj->m_pPrototype);
      const CVarMap::Element* buckets = map->m_pBuckets;
      for (int32_t i = 0; i < map->m_numBuckets; ++i)
        if (buckets[i].hash != 0) AddValue(buckets[i].v);
    } else {
      // The common small object: its prototype and at most two cells.
      Reserve(1 + QZObjectBase::kSmallVars);
      Add(obj->m_pPrototype);
      for (int32_t i = 0; i < obj->m_smallCount; ++i) AddValue(obj->m_smallCells[i]);
    }
    if ((obj->m_flags & QZOBJECT_FLAG_WEAKREFS) != 0) {
      const uint32_t count = obj->WeakRefCount();
      Reserve(static_cast<int>(count));
      for (uint32_t i = 0; i < count; ++i) Add(obj->WeakRef(i));
    }
    return true;
  }

  // Marks an array and scans its first chunk.
  bool MarkArray(RefDynamicArrayOfRValue* array, bool ignoreGen) {
    if (!MarkObject(array, ignoreGen)) return false;
    ScanElements(array, 0);
    return true;
  }

  int ScanElements(RefDynamicArrayOfRValue* array, int from);

  // Any kind: structs and arrays here, the others through their own Mark4GC.
  bool MarkEntry(QZObjectBase* obj, bool ignoreGen) {
    if (obj->m_kind == OBJECT_KIND_STRUCT) return MarkObject(obj, ignoreGen);
    if (obj->m_kind == OBJECT_KIND_ARRAY) return MarkArray(static_cast<RefDynamicArrayOfRValue*>(obj), ignoreGen);
    return MarkThroughObject(obj, ignoreGen);
  }

 private:
  void Push(const GCRef& ref) {
    m_refs[m_count++] = ref;
    ++m_queued;
  }
  void SetBit(int slot) {
    if (slot >= 0 && slot < m_bits) m_bitmap[slot >> 5] |= 1u << (slot & 31);
  }
  // Out of line: rare, and it goes through the globals.
  [[gnu::noinline]] void Grow(int n) {
    Publish();
    GC_ReserveGCRefs(n);
    Reload();
  }
  [[gnu::noinline]] bool MarkThroughObject(QZObjectBase* obj, bool ignoreGen) {
    Publish();
    const int pendingBefore = g_numGCRefs - g_consideringGCRef;
    const int touchedBefore = g_objectstouched;
    if (ignoreGen) g_IgnoreGen = true;
    const bool marked = obj->Mark4GC(m_bitmap, m_bits);
    if (ignoreGen) g_IgnoreGen = false;
    // The list may have been compacted meanwhile; what is still to do only grew by what was queued.
    m_queued += (g_numGCRefs - g_consideringGCRef) - pendingBefore;
    m_marked += g_objectstouched - touchedBefore;
    m_published = m_marked;
    Reload();
    return marked;
  }

  GCRef* m_refs;
  int m_next;
  int m_count;
  int m_max;
  const uint32_t m_counter;
  const int m_maxGen;
  unsigned* const m_bitmap;
  const int m_bits;
  int64_t m_marked = 0;     // objects marked through this marker
  int64_t m_published = 0;  // of which already added to g_objectstouched
  int64_t m_queued = 0;     // entries pushed through this marker
};

// A long array is scanned a chunk per work-list entry, so that an incremental marking call can
// stop between chunks. The array is marked from its first chunk on but stays grey (on the work
// list) until its last. Sound with the write barrier: the barrier treats a marked holder as
// scanned, so every object stored into the array while its scan is in progress is queued when
// unmarked, whatever the index; elements not scanned yet are read when their chunk comes, with
// the length read afresh (a shrink ends the scan early, a growth is scanned); elements moved
// within the array by delete or sort, which are not stores, are queued again by
// GC_ArrayElementsMoved. An element taken out of the array and stored elsewhere passes the barrier
// at that store.
//
// The scan's end clears the flag only when set, since the write would dirty the array's second
// cache line, which marking otherwise only reads (one line written back to memory per array of a
// large live set, for nothing).
//
// Queueing an element reads its object: the objects are fetched well ahead, and the elements
// further ahead still (a line of four at a time), so that a long array of objects does not cost
// one full miss after another. The fetches run past the chunk: its continuation comes soon. The
// loop is split where the fetches would pass the array's end, so that the element loop itself
// tests nothing but the element.
int GCMarker::ScanElements(RefDynamicArrayOfRValue* array, int from) {
  constexpr int kAhead = 64;
  constexpr int kBufferAhead = 128;
  const int length = array->m_length;
  if (from >= length) {
    if ((array->m_arrayFlags & ARRAY_FLAG_GC_SCANNING) != 0) array->m_arrayFlags &= ~ARRAY_FLAG_GC_SCANNING;
    return 0;
  }
  const int end = length - from > ARRAY_MARK_CHUNK ? from + ARRAY_MARK_CHUNK : length;
  Reserve(end - from + 1);
  const RValue* const elements = array->m_pArray;
  int i = from;
  const int bufferFetchEnd = length - kBufferAhead < end ? length - kBufferAhead : end;
  for (; i < bufferFetchEnd; ++i) {
    if (((i + kBufferAhead) & 3) == 0) PrefetchForRead(&elements[i + kBufferAhead]);
    FetchQueuedWords(&elements[i + kAhead]);
    AddValue(&elements[i]);
  }
  const int objectFetchEnd = length - kAhead < end ? length - kAhead : end;
  for (; i < objectFetchEnd; ++i) {
    FetchQueuedWords(&elements[i + kAhead]);
    AddValue(&elements[i]);
  }
  for (; i < end; ++i) AddValue(&elements[i]);
  if (end < length) {
    array->m_arrayFlags |= ARRAY_FLAG_GC_SCANNING;
    Push(GCRef{array, 0, 0, end});
  } else if ((array->m_arrayFlags & ARRAY_FLAG_GC_SCANNING) != 0) {
    array->m_arrayFlags &= ~ARRAY_FLAG_GC_SCANNING;
  }
  return end - from;
}

// The walk is a chain of dependent misses on a large live set: the object (the entry), an
// array's own fields, its cells or an array's buffer, then the objects the cells point at, which
// queueing reads. The entries ahead are fetched in stages, each some entries after the one before,
// so that each stage reads only lines an earlier stage brought in. The base object is one line
// holding all that marking and queueing read (ScriptObject.h); an array's fields follow it.
// An entry takes a few nanoseconds, a miss to memory around a hundred: each stage runs at least
// two dozen entries after the one before it, or its lines are still on their way when it reads them.
constexpr int kMarkFetchObject = 96;
constexpr int kMarkFetchArray = 70;
constexpr int kMarkFetchCells = 48;
constexpr int kMarkFetchChildren = 24;

inline void FetchArrayFields(const QZObjectBase* obj) {
  if (obj->m_kind == OBJECT_KIND_ARRAY) PrefetchForRead(&static_cast<const RefDynamicArrayOfRValue*>(obj)->m_pArray);
}

// The object's own cells, or an array's first elements; a variable map's buckets (a map is a
// hop further: its objects are left to their own walk).
inline void FetchCells(const QZObjectBase* obj) {
  if (obj->m_kind == OBJECT_KIND_ARRAY) {
    const RValue* elements = static_cast<const RefDynamicArrayOfRValue*>(obj)->m_pArray;
    if (elements != nullptr) PrefetchForRead(elements);
    return;
  }
  const int32_t count = obj->m_smallCount;
  if (count < 0) {
    PrefetchForRead(obj->m_pVarMap);
    return;
  }
  for (int32_t i = 0; i < count; ++i) PrefetchForRead(obj->m_smallCells[i]);
}

inline void FetchChildren(const QZObjectBase* obj) {
  if (obj->m_kind == OBJECT_KIND_ARRAY) {
    const RefDynamicArrayOfRValue* array = static_cast<const RefDynamicArrayOfRValue*>(obj);
    const int32_t n = array->m_length < 4 ? array->m_length : 4;
    for (int32_t i = 0; i < n; ++i) FetchQueuedWords(&array->m_pArray[i]);
    return;
  }
  const int32_t count = obj->m_smallCount;
  for (int32_t i = 0; i < count; ++i) FetchQueuedWords(obj->m_smallCells[i]);
}

}  // namespace

bool GC_MarkObject(QZObjectBase* obj, bool ignoreGen, unsigned* bitmap, int bits) {
  GCMarker marker(bitmap, bits);
  return marker.MarkObject(obj, ignoreGen);
}

bool GC_MarkArray(RefDynamicArrayOfRValue* array, bool ignoreGen, unsigned* bitmap, int bits) {
  GCMarker marker(bitmap, bits);
  return marker.MarkArray(array, ignoreGen);
}

bool GC_MarkWorkList(bool complete, int minimum, int pauseMinimum, int64_t deadline, int64_t pauseDeadline) {
  constexpr int64_t kHardCheckWork = 1024;
  const int chunk = g_GCrefchunksize > 0 ? g_GCrefchunksize : 1;
  int processed = 0;
  int64_t work = 0;
  int64_t nextHardCheck = kHardCheckWork;
  GCMarker marker(g_pGCMap, GC_MarkBitCount());
  while (marker.HasEntries()) {
    if (const QZObjectBase* obj = marker.EntryAhead(kMarkFetchObject)) PrefetchForRead(obj);
    if (const QZObjectBase* obj = marker.EntryAhead(kMarkFetchArray)) FetchArrayFields(obj);
    if (const QZObjectBase* obj = marker.EntryAhead(kMarkFetchCells)) FetchCells(obj);
    if (const QZObjectBase* obj = marker.EntryAhead(kMarkFetchChildren)) FetchChildren(obj);
    const GCRef ref = marker.Take();
    const int64_t queuedBefore = marker.Queued();
    const int64_t markedBefore = marker.Marked();
    int markedOnTheSpot;
    if (ref.m_resume > 0) {
      work += marker.ScanElements(static_cast<RefDynamicArrayOfRValue*>(ref.m_pObj), ref.m_resume);
      markedOnTheSpot = static_cast<int>(marker.Marked() - markedBefore);
    } else {
      const bool marked = marker.MarkEntry(ref.m_pObj, ref.m_ignoreGen != 0);
      ref.m_pObj->m_flags &= ~QZOBJECT_FLAG_GCQUEUED;
      markedOnTheSpot = static_cast<int>(marker.Marked() - markedBefore) - (marked ? 1 : 0);
      work += 1 + (marker.Queued() - queuedBefore) + markedOnTheSpot;
    }
    const int before = processed;
    processed += 1 + markedOnTheSpot;
    if (complete) continue;
    if (processed >= minimum && processed / chunk != before / chunk && Timing_Time() > deadline) return false;
    if (work >= nextHardCheck && processed >= pauseMinimum) {
      nextHardCheck = work + kHardCheckWork;
      if (Timing_Time() > pauseDeadline) return false;
    }
  }
  return true;
}
