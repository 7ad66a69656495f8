// CDS_Priority; see DS_Priority.h. The text form is in DS_Serialise.cpp.
#include "data/DS_Priority.h"

#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/ValueConversion.h"
#include "data/DS_Common.h"
#include "data/DS_GCProxy.h"

namespace {

// On failure, items and capacity stay as they were. A null result is accepted only when wanted is
// 0.
bool Grow(RValue*& items, int& capacity, int wanted) {
  RValue* grown = static_cast<RValue*>(
      MemoryManager::ReAlloc(items, sizeof(RValue) * static_cast<size_t>(wanted), __FILE__, __LINE__, true));
  if (grown == nullptr && wanted > 0) return false;
  items = grown;
  capacity = wanted;
  return true;
}

// This walks every slot up to capacity, not just the live count. It relies on spare slots holding
// real 0, which Grow and RemoveAt ensure.
void ReleaseAll(RValue* items, int capacity) {
  for (int i = 0; i < capacity; i++) DS_Release(&items[i]);
}

}  // namespace

CDS_Priority::~CDS_Priority() { Clear(); }

// If the value array grows but the priority array fails, the two capacities differ afterwards.
// This is why Add checks both.
bool CDS_Priority::SetCapacity(int capacity) {
  return Grow(m_pValues, m_ValueCapacity, capacity) && Grow(m_pPriorities, m_PriorityCapacity, capacity);
}

void CDS_Priority::EnsureProxy(const RValue* value) {
  if (m_pProxy == nullptr && DS_IsCollectable(value)) m_pProxy = new DS_GCProxy(DS_KIND_PRIORITY, this);
}

void CDS_Priority::Add(const RValue* value, const RValue* priority) {
  // Arguments from this queue's own slots are copied out before the storage can move.
  RValue v, p;
  DS_SetUndefined(&v);
  DS_SetUndefined(&p);
  COPY_RValue(&v, value);
  COPY_RValue(&p, priority);
  // Growth is 16 slots at a time; for example, count 16 with capacity 16 grows to 32. When growth
  // fails, the entry is dropped, and the temporaries are still freed.
  if ((m_Count < m_ValueCapacity && m_Count < m_PriorityCapacity) || SetCapacity(m_Count + 16)) {
    EnsureProxy(&v);
    EnsureProxy(&p);
    GCContextScope scope(m_pProxy);
    DS_CopyInto(&m_pValues[m_Count], &v);
    DS_CopyInto(&m_pPriorities[m_Count], &p);
    m_Count++;
  }
  FREE_RValue(&v);
  FREE_RValue(&p);
}

int CDS_Priority::Select(int sign) const {
  if (m_Count == 0) return -1;
  int best = 0;
  // Only a strict comparison moves best, so among equal priorities the lowest slot stays chosen.
  // For example, priorities 3, 1, 1 with sign -1 select slot 1.
  for (int i = 1; i < m_Count; i++) {
    int c = QZCompareVal(m_pPriorities[i], m_pPriorities[best], theprec, false);
    // A pair the comparison cannot order (-2) counts as lower.
    if (sign < 0 ? c < 0 : c > 0) best = i;
  }
  return best;
}

RValue* CDS_Priority::FindMin() const {
  int i = Select(-1);
  return i < 0 ? nullptr : &m_pValues[i];
}

RValue* CDS_Priority::FindMax() const {
  int i = Select(1);
  return i < 0 ? nullptr : &m_pValues[i];
}

// The caller must pass an index from 0 to count - 1. Order is not kept: removing slot 0 of a, b, c
// leaves c, b.
void CDS_Priority::RemoveAt(int index) {
  DS_Release(&m_pValues[index]);
  DS_Release(&m_pPriorities[index]);
  int last = m_Count - 1;
  if (index != last) {
    // The last entry fills the hole, moved without touching its counts.
    m_pValues[index] = m_pValues[last];
    m_pPriorities[index] = m_pPriorities[last];
  }
  DS_SetReal(&m_pValues[last], 0.0);
  DS_SetReal(&m_pPriorities[last], 0.0);
  m_Count = last;
}

void CDS_Priority::DeleteMin(RValue& out) {
  // out is freed and set to real 0 first, so an empty queue hands back 0. The value is copied
  // before RemoveAt releases its slot.
  FREE_RValue(&out);
  DS_SetReal(&out, 0.0);
  int i = Select(-1);
  if (i < 0) return;
  COPY_RValue(&out, &m_pValues[i]);
  RemoveAt(i);
}

void CDS_Priority::DeleteMax(RValue& out) {
  FREE_RValue(&out);
  DS_SetReal(&out, 0.0);
  int i = Select(1);
  if (i < 0) return;
  COPY_RValue(&out, &m_pValues[i]);
  RemoveAt(i);
}

// Returns the first slot whose value is equal by DS_Equal.
int CDS_Priority::IndexOf(const RValue* value) const {
  for (int i = 0; i < m_Count; i++)
    if (DS_Equal(&m_pValues[i], value)) return i;
  return -1;
}

RValue* CDS_Priority::Find(const RValue* value) const {
  int i = IndexOf(value);
  return i < 0 ? nullptr : &m_pPriorities[i];
}

// Only the first entry holding value changes, and an absent value does nothing. The priority is
// copied out first because it may be this queue's own slot, which is released just before the
// store.
void CDS_Priority::Change(const RValue* value, const RValue* priority) {
  int i = IndexOf(value);
  if (i < 0) return;
  RValue p;
  DS_SetUndefined(&p);
  COPY_RValue(&p, priority);
  EnsureProxy(&m_pValues[i]);
  EnsureProxy(&p);
  GCContextScope scope(m_pProxy);
  DS_Release(&m_pPriorities[i]);
  DS_CopyInto(&m_pPriorities[i], &p);
  FREE_RValue(&p);
}

void CDS_Priority::Delete(const RValue* value) {
  int i = IndexOf(value);
  if (i >= 0) RemoveAt(i);
}

// Unlike a list or queue, Clear frees both arrays outright, so the destructor needs nothing more.
void CDS_Priority::Clear() {
  ReleaseAll(m_pValues, m_ValueCapacity);
  ReleaseAll(m_pPriorities, m_PriorityCapacity);
  MemoryManager::Free(m_pValues);
  MemoryManager::Free(m_pPriorities);
  m_pValues = m_pPriorities = nullptr;
  m_Count = m_ValueCapacity = m_PriorityCapacity = 0;
  DS_DetachProxy(m_pProxy);
}

void CDS_Priority::Assign(const CDS_Priority* source) {
  if (source == this) return;
  if (source == nullptr) {
    Clear();
    return;
  }
  ReleaseAll(m_pValues, m_ValueCapacity);
  ReleaseAll(m_pPriorities, m_PriorityCapacity);
  if (!Grow(m_pValues, m_ValueCapacity, source->m_ValueCapacity) ||
      !Grow(m_pPriorities, m_PriorityCapacity, source->m_PriorityCapacity)) {
    m_Count = 0;
    return;
  }
  m_Count = source->m_Count;
  if (source->m_pProxy != nullptr && m_pProxy == nullptr) m_pProxy = new DS_GCProxy(DS_KIND_PRIORITY, this);
  GCContextScope scope(m_pProxy);
  // Every slot up to capacity is copied, not just the live count. The spare source slots are real
  // 0.
  for (int i = 0; i < m_ValueCapacity; i++) DS_CopyInto(&m_pValues[i], &source->m_pValues[i]);
  for (int i = 0; i < m_PriorityCapacity; i++) DS_CopyInto(&m_pPriorities[i], &source->m_pPriorities[i]);
}

// Every slot up to capacity is reported, not just the live count.
void CDS_Priority::Mark4GC(unsigned*, int) {
  DS_MarkValues(m_pValues, m_ValueCapacity);
  DS_MarkValues(m_pPriorities, m_PriorityCapacity);
}

void CDS_Priority::Add4GC(CGCGeneration* generation) {
  DS_AddValueRoots(m_pValues, m_ValueCapacity, generation);
  DS_AddValueRoots(m_pPriorities, m_PriorityCapacity, generation);
}

void CDS_Priority::MarkOnlyChildren4GC(unsigned* bitmap, int bits) {
  DS_MarkValueChildren(m_pValues, m_ValueCapacity, bitmap, bits);
  DS_MarkValueChildren(m_pPriorities, m_PriorityCapacity, bitmap, bits);
}
