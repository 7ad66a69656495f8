// CDS_List; see DS_List.h.
#include "data/DS_List.h"

#include <cstdlib>
#include <cstring>
#include <exception>

#include "core/Console.h"
#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/Random.h"
#include "core/ValueConversion.h"
#include "data/DS_Common.h"
#include "data/DS_GCProxy.h"
#include "data/DS_Tables.h"

namespace {

// A value argument that lies inside the list's own storage is copied out first, so growing or
// rewriting the storage cannot pull it away underneath.
struct StableValue {
  RValue copy;
  const RValue* value;
  bool owned = false;
  StableValue(const RValue* v, const RValue* items, int capacity) : value(v) {
    if (items != nullptr && v >= items && v < items + capacity) {
      DS_SetUndefined(&copy);
      COPY_RValue(&copy, v);
      value = &copy;
      owned = true;
    }
  }
  ~StableValue() {
    if (owned) FREE_RValue(&copy);
  }
};

struct SortContext {
  int direction;
  std::exception_ptr error;  // a runtime error raised by a comparison, passed on after the sort
};

int SortCompare(const void* a, const void* b, void* context) {
  SortContext* c = static_cast<SortContext*>(context);
  if (a == nullptr || b == nullptr || c->error) return 0;
  try {
    return QZCompareVal(*static_cast<const RValue*>(a), *static_cast<const RValue*>(b), theprec, false) * c->direction;
  } catch (...) {
    // Errors must not unwind through the C library's sort.
    c->error = std::current_exception();
    return 0;
  }
}

}  // namespace

CDS_List::CDS_List() = default;

CDS_List::~CDS_List() {
  Clear();
  MemoryManager::Free(m_pItems);
  m_pItems = nullptr;
  DS_DetachProxy(m_pProxy);
}

bool CDS_List::SetCapacity(int capacity) {
  RValue* items = static_cast<RValue*>(
      MemoryManager::ReAlloc(m_pItems, sizeof(RValue) * static_cast<size_t>(capacity), __FILE__, __LINE__, true));
  if (items == nullptr && capacity > 0) return false;
  // ReAlloc zero-fills the new tail: every new slot reads as the real 0.
  m_pItems = items;
  m_Capacity = capacity;
  return true;
}

void CDS_List::EnsureProxy(const RValue* value) {
  if (m_pProxy == nullptr && DS_IsCollectable(value)) m_pProxy = new DS_GCProxy(DS_KIND_LIST, this);
}

void CDS_List::Add(const RValue* value) {
  StableValue v(value, m_pItems, m_Capacity);
  if (m_Count == m_Capacity) {
    int growth = m_Capacity > 135 ? m_Capacity / 8 : 16;
    if (!SetCapacity(m_Count + growth)) return;
  }
  EnsureProxy(v.value);
  GCContextScope scope(m_pProxy);
  DS_CopyInto(&m_pItems[m_Count], v.value);
  m_Count++;
}

void CDS_List::Insert(int index, const RValue* value) {
  if (index < 0 || index > m_Count) return;
  StableValue v(value, m_pItems, m_Capacity);
  if (m_Count >= m_Capacity && !SetCapacity(m_Count + 16)) return;
  memmove(&m_pItems[index + 1], &m_pItems[index], sizeof(RValue) * static_cast<size_t>(m_Count - index));
  EnsureProxy(v.value);
  GCContextScope scope(m_pProxy);
  DS_CopyInto(&m_pItems[index], v.value);
  m_Count++;
}

RValue* CDS_List::Set(int index, const RValue* value, RValue* out) {
  if (index < 0) {
    QZError("DS_LIST index is negative (%d)\n", index);
    return nullptr;
  }
  StableValue v(value, m_pItems, m_Capacity);
  if (index >= m_Count) {
    int count = index + 1;
    if (count >= m_Capacity && !SetCapacity(count + 16)) return nullptr;
    m_Count = count;
  }
  RValue* slot = &m_pItems[index];
  if (out != nullptr) COPY_RValue(out, slot);
  EnsureProxy(v.value);
  GCContextScope scope(m_pProxy);
  DS_Release(slot);
  DS_CopyInto(slot, v.value);
  return out;
}

void CDS_List::Replace(int index, const RValue* value) {
  if (index < 0 || index >= m_Count) return;
  StableValue v(value, m_pItems, m_Capacity);
  EnsureProxy(v.value);
  GCContextScope scope(m_pProxy);
  RValue* slot = &m_pItems[index];
  DS_Release(slot);
  DS_CopyInto(slot, v.value);
}

void CDS_List::Delete(int index) {
  if (index < 0 || index >= m_Count) return;
  DS_Release(&m_pItems[index]);
  memmove(&m_pItems[index], &m_pItems[index + 1], sizeof(RValue) * static_cast<size_t>(m_Count - index - 1));
  DS_SetReal(&m_pItems[m_Count - 1], 0.0);
  m_Count--;
}

int CDS_List::Find(const RValue* value) const {
  for (int i = 0; i < m_Count; i++)
    if (DS_Equal(&m_pItems[i], value)) return i;
  return -1;
}

void CDS_List::Sort(bool ascending) {
  if (m_Count < 2) return;
  SortContext context{ascending ? 1 : -1, nullptr};
  // The C library's qsort stays within the array whatever the comparator answers, which matters
  // because the comparison of mixed kinds is not a consistent order.
  qsort_r(m_pItems, static_cast<size_t>(m_Count), sizeof(RValue), SortCompare, &context);
  if (context.error) std::rethrow_exception(context.error);
}

void CDS_List::Shuffle() {
  int n = m_Count;
  if (n < 1) return;
  for (int i = 0; i < 8 * m_Count; i++) {
    int a = static_cast<int>(QZRandom(n));
    int b = static_cast<int>(QZRandom(m_Count));
    if (a < 0 || a >= m_Count) {
      dbg_csol->Output("ind1=%d", a);
      continue;
    }
    if (b < 0 || b >= m_Count) {
      dbg_csol->Output("ind2=%d", b);
      continue;
    }
    RValue t = m_pItems[a];
    m_pItems[a] = m_pItems[b];
    m_pItems[b] = t;
  }
}

void CDS_List::Clear() {
  DS_AutoMutex lock;
  if (m_bClearing) return;
  DS_ClearingScope clearing(m_bClearing);
  // Destroying an owned container can run arbitrary clean-up (its own owned containers); the
  // count is read afresh on every step so nothing it does can make this loop overrun.
  for (int i = 0; i < m_Count; i++) {
    RValue* v = &m_pItems[i];
    if (DS_IsMarked(v)) DS_DestroyOwned(v);
    v->kind &= MASK_KIND_RVALUE;
    DS_Release(v);
  }
  m_Count = 0;
  DS_DetachProxy(m_pProxy);
}

void CDS_List::Assign(const CDS_List* source) {
  if (source == this) return;
  if (source == nullptr) {
    Clear();
    return;
  }
  // Release what the destination holds first (owned containers are not destroyed: the copy
  // names them too), then take the source's shape.
  for (int i = 0; i < m_Capacity; i++) DS_Release(&m_pItems[i]);
  if (!SetCapacity(source->m_Capacity)) {
    m_Count = 0;
    return;
  }
  m_Count = source->m_Count;
  if (source->m_pProxy != nullptr && m_pProxy == nullptr) m_pProxy = new DS_GCProxy(DS_KIND_LIST, this);
  GCContextScope scope(m_pProxy);
  for (int i = 0; i < m_Capacity; i++) DS_CopyInto(&m_pItems[i], &source->m_pItems[i]);
}

void CDS_List::Mark4GC(unsigned*, int) {
  for (int i = 0; i < m_Count; i++) AddGCRefRValue(&m_pItems[i]);
}

void CDS_List::Add4GC(CGCGeneration* generation) {
  for (int i = 0; i < m_Count; i++) RVALUE_GC_ADDROOT(&m_pItems[i], generation);
}

void CDS_List::MarkOnlyChildren4GC(unsigned* bitmap, int bits) {
  for (int i = 0; i < m_Count; i++) RVALUE_GC_THISONLY(&m_pItems[i], bitmap, bits);
}
