// CDS_Queue; see DS_Queue.h. The text form is in DS_Serialise.cpp.
#include "data/DS_Queue.h"

#include <cstring>

#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "data/DS_Common.h"
#include "data/DS_GCProxy.h"

CDS_Queue::~CDS_Queue() {
  Clear();
  MemoryManager::Free(m_pItems);
  m_pItems = nullptr;
}

bool CDS_Queue::SetCapacity(int capacity) {
  RValue* items = static_cast<RValue*>(
      MemoryManager::ReAlloc(m_pItems, sizeof(RValue) * static_cast<size_t>(capacity), __FILE__, __LINE__, true));
  if (items == nullptr && capacity > 0) return false;
  // Cleared storage is kept with capacity 0; the slots it brings back start as real 0.
  if (capacity > m_Capacity) memset(&items[m_Capacity], 0, sizeof(RValue) * static_cast<size_t>(capacity - m_Capacity));
  m_pItems = items;
  m_Capacity = capacity;
  return true;
}

void CDS_Queue::EnsureProxy(const RValue* value) {
  if (m_pProxy == nullptr && DS_IsCollectable(value)) m_pProxy = new DS_GCProxy(DS_KIND_QUEUE, this);
}

void CDS_Queue::Enqueue(const RValue* value) {
  RValue copy;
  DS_SetUndefined(&copy);
  COPY_RValue(&copy, value);
  if (m_Tail >= m_Capacity && !SetCapacity(m_Tail + 16)) {
    FREE_RValue(&copy);
    return;
  }
  EnsureProxy(&copy);
  GCContextScope scope(m_pProxy);
  RValue* slot = &m_pItems[m_Tail];
  // A spare slot can still hold the value its last dequeue handed out.
  DS_Release(slot);
  DS_CopyInto(slot, &copy);
  m_Tail++;
  FREE_RValue(&copy);
}

RValue* CDS_Queue::Dequeue() {
  if (m_Head == m_Tail) return nullptr;
  int a = m_Head;
  m_Head = a + 1;
  if (a >= 16 && a >= m_Tail / 2) {
    // Compaction: the values after slot a move to the front. Fewer than a values remain, so the
    // moves never reach slot a, which the caller is about to read. The dequeued values below it
    // are released and the vacated slots left as real 0, so every value has one slot.
    int remaining = m_Tail - (a + 1);
    for (int i = 0; i < a; i++) DS_Release(&m_pItems[i]);
    memmove(&m_pItems[0], &m_pItems[a + 1], sizeof(RValue) * static_cast<size_t>(remaining));
    memset(&m_pItems[a + 1], 0, sizeof(RValue) * static_cast<size_t>(remaining));
    if (remaining < a) memset(&m_pItems[remaining], 0, sizeof(RValue) * static_cast<size_t>(a - remaining));
    m_Tail = remaining;
    m_Head = 0;
  }
  return &m_pItems[a];
}

void CDS_Queue::Clear() {
  for (int i = 0; i < m_Capacity; i++) DS_Release(&m_pItems[i]);
  m_Head = 0;
  m_Tail = 0;
  m_Capacity = 0;
  DS_DetachProxy(m_pProxy);
}

void CDS_Queue::Assign(const CDS_Queue* source) {
  if (source == this) return;
  if (source == nullptr) {
    Clear();
    return;
  }
  for (int i = 0; i < m_Capacity; i++) DS_Release(&m_pItems[i]);
  if (!SetCapacity(source->m_Capacity)) {
    m_Head = m_Tail = 0;
    return;
  }
  m_Tail = source->m_Tail;
  m_Head = source->m_Head;
  if (source->m_pProxy != nullptr && m_pProxy == nullptr) m_pProxy = new DS_GCProxy(DS_KIND_QUEUE, this);
  GCContextScope scope(m_pProxy);
  for (int i = 0; i < m_Capacity; i++) DS_CopyInto(&m_pItems[i], &source->m_pItems[i]);
}

void CDS_Queue::Mark4GC(unsigned*, int) { DS_MarkValues(m_pItems, m_Capacity); }
void CDS_Queue::Add4GC(CGCGeneration* generation) { DS_AddValueRoots(m_pItems, m_Capacity, generation); }
void CDS_Queue::MarkOnlyChildren4GC(unsigned* bitmap, int bits) {
  DS_MarkValueChildren(m_pItems, m_Capacity, bitmap, bits);
}
