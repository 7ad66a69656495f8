// CDS_Stack; see DS_Stack.h. The text form is in DS_Serialise.cpp.
#include "data/DS_Stack.h"

#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "data/DS_Common.h"
#include "data/DS_GCProxy.h"

CDS_Stack::~CDS_Stack() {
  Clear();
  MemoryManager::Free(m_pItems);
  m_pItems = nullptr;
}

bool CDS_Stack::SetCapacity(int capacity) {
  RValue* items = static_cast<RValue*>(
      MemoryManager::ReAlloc(m_pItems, sizeof(RValue) * static_cast<size_t>(capacity), __FILE__, __LINE__, true));
  if (items == nullptr && capacity > 0) return false;
  m_pItems = items;
  m_Capacity = capacity;
  return true;
}

void CDS_Stack::EnsureProxy(const RValue* value) {
  if (m_pProxy == nullptr && DS_IsCollectable(value)) m_pProxy = new DS_GCProxy(DS_KIND_STACK, this);
}

void CDS_Stack::Push(const RValue* value) {
  // A value from this stack's own slots is copied out before the storage can move.
  RValue copy;
  DS_SetUndefined(&copy);
  COPY_RValue(&copy, value);
  if (m_Count >= m_Capacity && !SetCapacity(m_Count + 16)) {
    FREE_RValue(&copy);
    return;
  }
  EnsureProxy(&copy);
  GCContextScope scope(m_pProxy);
  RValue* slot = &m_pItems[m_Count];
  // The slot may still hold a popped value.
  DS_Release(slot);
  DS_CopyInto(slot, &copy);
  m_Count++;
  FREE_RValue(&copy);
}

RValue* CDS_Stack::Pop() {
  if (m_Count == 0) return nullptr;
  m_Count--;
  return &m_pItems[m_Count];
}

void CDS_Stack::Clear() {
  // Every slot up to the capacity: popped values stay in their slots until overwritten.
  for (int i = 0; i < m_Capacity; i++) DS_Release(&m_pItems[i]);
  MemoryManager::Free(m_pItems);
  m_pItems = nullptr;
  m_Count = 0;
  m_Capacity = 0;
  DS_DetachProxy(m_pProxy);
}

void CDS_Stack::Assign(const CDS_Stack* source) {
  if (source == this || source == nullptr) return;
  for (int i = 0; i < m_Capacity; i++) DS_Release(&m_pItems[i]);
  if (!SetCapacity(source->m_Capacity)) {
    m_Count = 0;
    return;
  }
  m_Count = source->m_Count;
  if (source->m_pProxy != nullptr && m_pProxy == nullptr) m_pProxy = new DS_GCProxy(DS_KIND_STACK, this);
  GCContextScope scope(m_pProxy);
  for (int i = 0; i < m_Capacity; i++) DS_CopyInto(&m_pItems[i], &source->m_pItems[i]);
}

void CDS_Stack::Mark4GC(unsigned*, int) { DS_MarkValues(m_pItems, m_Count); }
void CDS_Stack::Add4GC(CGCGeneration* generation) { DS_AddValueRoots(m_pItems, m_Count, generation); }
void CDS_Stack::MarkOnlyChildren4GC(unsigned* bitmap, int bits) { DS_MarkValueChildren(m_pItems, m_Count, bitmap, bits); }
