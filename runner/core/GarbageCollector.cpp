// The collector's slot table, generations, root sets, write barrier, context stack and marking
// queue; the collections themselves are in GCCollect.cpp. See GarbageCollector.h.
#include "core/GarbageCollector.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/Sanitizer.h"

QZSlot<QZObjectBase> g_slotObjects;
CGCGeneration g_GCGens[GC_NUM_GENERATIONS];

namespace {

// Generations know their number from the start (the data-file load and ResetGC set it again).
struct GenerationNumbers {
  GenerationNumbers() {
    for (int g = 0; g < GC_NUM_GENERATIONS; ++g) g_GCGens[g].m_index = g;
  }
} g_generationNumbers;

}  // namespace

bool g_fGarbageCollection = true;
bool g_fDoGC = true;
bool g_ShouldDispose = true;
int g_GCstate = 0;
int g_GCcollectinggen = 0;
int g_GCrangestart = 0;
int g_GCrangeend = 0;
int g_MaxGen = 5;
bool g_IgnoreGen = false;
int g_NewObjGCgen = 0;
int g_objectstouched = 0;

QZObjectBase* g_pGlobal = nullptr;
GCObjectContainer* g_pGCObjectContainer = nullptr;
uint32_t g_globalObjectsGeneration = 1;

GCContextStack g_ContextStack;


GCRef* g_pGCRefs = nullptr;
int g_numGCRefs = 0;
int g_maxGCRefs = 0;
int g_consideringGCRef = 0;

namespace {

template <typename P>
P* GrowArray(P* p, int count) {
  return static_cast<P*>(MemoryManager::ReAlloc(p, sizeof(P) * static_cast<size_t>(count), __FILE__, __LINE__, false));
}

bool InCollectedRange(int index) { return index >= g_GCrangestart && index < g_GCrangeend; }

}  // namespace

// ---- Slot table --------------------------------------------------------------------------

namespace {

// The slot table's three arrays live in memory mapped for them alone and grow by remapping: the
// new part comes zeroed and stays untouched (costing no memory) until slots are used, and the old
// part is neither copied nor left behind in the system allocator's heap. Capacity beyond the used
// slots (up to half again, the growth rule) thus costs only the generation bytes. Sanitizer builds
// keep them with the memory manager, where their leak check sees them.
#if defined(QZ_HAS_ASAN)
constexpr bool kMappedSlotArrays = false;
#else
constexpr bool kMappedSlotArrays = true;
#endif

size_t MappedBytes(size_t bytes) {
  const size_t page = 4096;
  return (bytes + page - 1) & ~(page - 1);
}

// The array grown from oldCount to count elements of size bytes, the new ones zeroed.
template <typename P>
P* GrowSlotArray(P* p, size_t oldCount, size_t count) {
  const size_t oldBytes = sizeof(P) * oldCount;
  const size_t bytes = sizeof(P) * count;
  if (!kMappedSlotArrays) {
    P* grown = static_cast<P*>(MemoryManager::ReAlloc(p, bytes, __FILE__, __LINE__, false));
    if (grown == nullptr) abort();
    memset(reinterpret_cast<char*>(grown) + oldBytes, 0, bytes - oldBytes);
    return grown;
  }
  void* mapped = p == nullptr
                     ? mmap(nullptr, MappedBytes(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                     : mremap(p, MappedBytes(oldBytes), MappedBytes(bytes), MREMAP_MAYMOVE);
  if (mapped == MAP_FAILED) {
    fprintf(stderr, "Out of memory growing the object slot table\n");
    abort();
  }
  return static_cast<P*>(mapped);
}

template <typename P>
void FreeSlotArray(P* p, size_t count) {
  if (p == nullptr) return;
  if (kMappedSlotArrays)
    munmap(p, MappedBytes(sizeof(P) * count));
  else
    MemoryManager::Free(p);
}

// The free-index stack holds the indices a growth adds as one run: they would be pushed one by one
// from the highest down, so that the lowest is taken first; instead two entries stand for them, the
// run's end and its next index, each stored complemented (negative, where an index is not). A
// growth's run thus writes two entries, not one per new slot (at a million objects, megabytes
// the table would otherwise write and keep).
template <typename T>
void PushFreeRun(QZSlot<T>& table, int from, int end) {
  if (from >= end) return;
  table.m_pFreeIndices[table.m_numFreeIndices++] = ~end;
  table.m_pFreeIndices[table.m_numFreeIndices++] = ~from;
}

// Pops the top of the stack (not empty): a plain index, or the next index of the run on top.
template <typename T>
int PopFreeIndex(QZSlot<T>& table) {
  int32_t* stack = table.m_pFreeIndices;
  const int32_t top = stack[table.m_numFreeIndices - 1];
  if (top >= 0) {
    --table.m_numFreeIndices;
    return top;
  }
  const int32_t next = ~top;
  if (next + 1 < ~stack[table.m_numFreeIndices - 2])
    stack[table.m_numFreeIndices - 1] = ~(next + 1);
  else
    table.m_numFreeIndices -= 2;
  return next;
}

}  // namespace

template <typename T>
void QZSlot<T>::Init(int capacity) {
  FreeSlotArray(m_pItems, static_cast<size_t>(m_capacity));
  FreeSlotArray(m_pGens, static_cast<size_t>(m_capacity));
  FreeSlotArray(m_pFreeIndices, static_cast<size_t>(m_capacity));
  m_pItems = GrowSlotArray<T*>(nullptr, 0, static_cast<size_t>(capacity));
  m_pGens = GrowSlotArray<uint8_t>(nullptr, 0, static_cast<size_t>(capacity));
  memset(m_pGens, kSlotFree, static_cast<size_t>(capacity));
  m_pFreeIndices = GrowSlotArray<int32_t>(nullptr, 0, static_cast<size_t>(capacity));
  m_capacity = capacity;
  m_numUsed = 0;
  m_hint = 0;
  // Every index, slot 0 to be taken first.
  m_numFreeIndices = 0;
  PushFreeRun(*this, 0, capacity);
}

template <typename T>
void QZSlot<T>::Grow(int newCapacity) {
  // New item entries come null (zeroed).
  m_pItems = GrowSlotArray(m_pItems, static_cast<size_t>(m_capacity), static_cast<size_t>(newCapacity));
  m_pGens = GrowSlotArray(m_pGens, static_cast<size_t>(m_capacity), static_cast<size_t>(newCapacity));
  memset(m_pGens + m_capacity, kSlotFree, static_cast<size_t>(newCapacity - m_capacity));
  m_pFreeIndices = GrowSlotArray(m_pFreeIndices, static_cast<size_t>(m_capacity), static_cast<size_t>(newCapacity));
  // The new indices go on top of the stack, the lowest to be taken first.
  PushFreeRun(*this, m_capacity, newCapacity);
  m_capacity = newCapacity;
  if (this == &g_slotObjects) GC_GrowMarkBitmap();
}

template <typename T>
int QZSlot<T>::FindFreeSlot() {
  // New objects stay out of the part of the collected range the collection may still release.
  const int closedStart = GC_ClosedRangeStart();
  const int closedEnd = g_GCrangeend;
  auto closed = [&](int i) { return i >= closedStart && i < closedEnd; };
  while (m_numFreeIndices > 0) {
    int candidate = PopFreeIndex(*this);
    if (!closed(candidate) && m_pItems[candidate] == nullptr) return candidate;
  }
  int end = (closedEnd > closedStart && m_hint < closedStart) ? closedStart : m_capacity;
  for (int i = m_hint; i < end; ++i)
    if (m_pItems[i] == nullptr && !closed(i)) return i;
  int start = closedEnd > m_hint ? closedEnd : m_hint;
  for (int n = 0; n < m_capacity; ++n) {
    int i = (start + n) % m_capacity;
    if (m_pItems[i] == nullptr && !closed(i)) return i;
  }
  return -1;
}

// The table grows only when no free slot outside the collected range is left, by half: growing
// whenever the used count came near the capacity minus the range (which, during a long incremental
// collection of an old generation, is nearly the whole table) tripled the table again and again,
// and with it the mark bitmap and the slots every sweep walks.
template <typename T>
int QZSlot<T>::allocSlot(T* obj) {
  if (m_capacity == 0) Init(128);
  int index = m_numUsed < m_capacity ? FindFreeSlot() : -1;
  if (index < 0) {
    Grow(m_capacity + m_capacity / 2);
    index = PopFreeIndex(*this);
  }
  m_pItems[index] = obj;
  m_hint = index;
  ++m_numUsed;
  return index;
}

template <typename T>
void QZSlot<T>::freeSlot(int index) {
  if (index < 0 || index >= m_capacity || m_pItems[index] == nullptr) return;
  m_pItems[index] = nullptr;
  m_pGens[index] = kSlotFree;
  // A slot the hint scan took may still have an old entry on the stack, so the stack can hold
  // duplicates; when full, the index is left to the hint scan.
  if (m_numFreeIndices < m_capacity) m_pFreeIndices[m_numFreeIndices++] = index;
  if (index < m_hint) m_hint = index;
  --m_numUsed;
}

template struct QZSlot<QZObjectBase>;

void GC_RegisterNewObject(QZObjectBase* obj) {
  obj->m_slot = g_slotObjects.allocSlot(obj);
  obj->m_gen = GetNewObjGCGen();
  g_slotObjects.m_pGens[obj->m_slot] = static_cast<uint8_t>(obj->m_gen);
  obj->m_createCounter = QZObjectBase::ms_currentCounter;
  if (g_fGarbageCollection) g_GCGens[obj->m_gen].UpdateRange(obj->m_slot);
}

void GC_ReleaseSlot(QZObjectBase* obj) {
  if (obj->m_slot == -1) return;
  g_slotObjects.freeSlot(obj->m_slot);
  obj->m_slot = -1;
}

// ---- Generations -------------------------------------------------------------------------

void CGCGeneration::AddRoot(QZObjectBase* obj) {
  if (obj == nullptr) return;
  if (m_pRoots == nullptr) m_pRoots = new CGCRootMap();
  m_pRoots->Insert(obj, obj);
}

void CGCGeneration::RemoveRoot(QZObjectBase* obj) {
  if (m_pRoots != nullptr) m_pRoots->Remove(obj);
}

bool CGCGeneration::IsRoot(QZObjectBase* obj) { return m_pRoots != nullptr && m_pRoots->Find(obj) != nullptr; }

void CGCGeneration::AddDynamicRoot(QZObjectBase* obj, bool force) {
  if (obj == nullptr || (!force && obj->m_gen != m_index)) return;
  if (m_numDynamicRoots >= m_maxDynamicRoots) {
    m_maxDynamicRoots = m_maxDynamicRoots == 0 ? 1 : m_maxDynamicRoots * 2;
    m_pDynamicRoots = GrowArray(m_pDynamicRoots, m_maxDynamicRoots);
  }
  m_pDynamicRoots[m_numDynamicRoots++] = obj;
}

void CGCGeneration::Reset() {
  m_numDynamicRoots = 0;
  if (m_pRoots != nullptr) m_pRoots->Clear();
  m_minSlot = 0x7FFFFFFF;
  m_maxSlot = -1;
  m_lastFrame = -1;
  m_baseTouched = m_baseCollected = m_touched = m_collected = 0;
  m_efficiency = 4096.0f;
  m_prevRootAge = m_rootAge = 0;
  m_baseGen = 0;
  m_traversalTime = 0;
}

// ---- Context stack -----------------------------------------------------------------------

void GC_GrowContextStack() {
  g_ContextStack.m_capacity = g_ContextStack.m_capacity == 0 ? 1 : g_ContextStack.m_capacity * 2;
  g_ContextStack.m_pItems = GrowArray(g_ContextStack.m_pItems, g_ContextStack.m_capacity);
}

// ---- Write barrier and marking queue -----------------------------------------------------

namespace {

bool IsMarked(QZObjectBase* obj) { return obj->m_markCounter >= QZObjectBase::ms_currentCounter; }

bool InMarkingScope(QZObjectBase* obj) {
  return !IsMarked(obj) && InCollectedRange(obj->m_slot) && obj->m_gen <= g_GCcollectinggen;
}

}  // namespace

void DeterminePotentialRoot_Slow(QZObjectBase* holder, QZObjectBase* stored) {
  bool queued = false;
  if (g_GCstate == GC_STATE_MARKING && InMarkingScope(stored) &&
      (IsMarked(holder) || !InCollectedRange(holder->m_slot))) {
    AddGCRefObj(stored, false);
    queued = true;
  }
  const int storedGen = GC_BarrierGeneration(stored);
  const int holderGen = GC_BarrierGeneration(holder);
  if (storedGen < holderGen) {
    g_GCGens[storedGen].AddRoot(stored);
    if (g_GCstate == GC_STATE_MARKING && !queued && InMarkingScope(stored)) AddGCRefObj(stored, false);
    for (int g = storedGen + 1; g < holderGen; ++g) g_GCGens[g].AddRoot(holder);
  }
}

// Room for n more work-list entries. The list is a queue: when at least half of it has been
// processed, the unprocessed entries move to the front instead of the list growing (growing copies
// it whole, a long pause once the list is large). The entry being processed moves with them, and
// g_consideringGCRef follows it.
void GC_ReserveGCRefs(int n) {
  if (g_numGCRefs <= g_maxGCRefs - n) return;
  if (g_consideringGCRef > 0 && g_consideringGCRef >= g_numGCRefs / 2) {
    g_numGCRefs -= g_consideringGCRef;
    memmove(g_pGCRefs, g_pGCRefs + g_consideringGCRef, sizeof(GCRef) * static_cast<size_t>(g_numGCRefs));
    g_consideringGCRef = 0;
    if (g_numGCRefs <= g_maxGCRefs - n) return;
  }
  int capacity = g_maxGCRefs == 0 ? 1 : g_maxGCRefs;
  while (g_numGCRefs > capacity - n) capacity *= 2;
  g_maxGCRefs = capacity;
  g_pGCRefs = GrowArray(g_pGCRefs, g_maxGCRefs);
}

void RVALUE_GC_ADDROOT(const RValue* value, CGCGeneration* generation) {
  QZObjectBase* obj = GC_CollectedPayload(value);
  if (obj != nullptr && generation != nullptr) generation->AddRoot(obj);
}

void RVALUE_GC_THISONLY(const RValue* value, unsigned* bitmap, int bits) {
  QZObjectBase* obj = GC_CollectedPayload(value);
  if (obj != nullptr) obj->MarkThisOnly4GC(bitmap, bits);
}

void RemoveGCRoot(QZObjectBase* obj) {
  if (obj == nullptr || obj->m_gen < 0) return;
  for (int g = 0; g <= obj->m_gen && g < GC_NUM_GENERATIONS; ++g) g_GCGens[g].RemoveRoot(obj);
}

