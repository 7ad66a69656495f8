// Fixed-size element pools; see Bucket.h.
#include "core/Bucket.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>


namespace {
inline void* NextOf(void* element) {
  void* next;
  memcpy(&next, element, sizeof next);
  return next;
}

inline void SetNext(void* element, void* next) { memcpy(element, &next, sizeof next); }

// The first element of a page: the first multiple of the element size strictly above page + 16.
inline uintptr_t FirstElement(const void* page, int elementSize) {
  uintptr_t base = reinterpret_cast<uintptr_t>(page) + 16;
  uintptr_t size = static_cast<uintptr_t>(elementSize);
  return (base / size + 1) * size;
}
}  // namespace

void CBucketBase::Init() {
  m_pPages = nullptr;
  m_pFreeList = nullptr;
  m_numBatches = 0;
  m_numUsed = 0;
  m_numFree = 0;
#if defined(QZ_HAS_ASAN)
  for (void*& e : m_quarantine) e = nullptr;
  m_quarantineNext = 0;
#endif
}

bool CBucketBase::Owns(const void* element) const {
  uintptr_t p = reinterpret_cast<uintptr_t>(element);
  for (void* page = m_pPages; page != nullptr; page = NextOf(page)) {
    uintptr_t begin = reinterpret_cast<uintptr_t>(page) + 16;
    if (p >= begin && p < begin + static_cast<uintptr_t>(m_poolBytes)) return true;
  }
  return false;
}

bool CBucketBase::Check() {
  int32_t expected = m_numFree;
#if defined(QZ_HAS_ASAN)
  for (void* held : m_quarantine)
    if (held != nullptr) --expected;
#endif
  int32_t walked = 0;
  for (int b = -1; b < m_numBatches; ++b) {
    void* element = b < 0 ? m_pFreeList : m_pBatches[b].head;
    int32_t start = walked;
    while (element != nullptr) {
      if (++walked > expected || !Owns(element)) return false;
      QZ_UnpoisonRegion(element, sizeof(void*));
      void* next = NextOf(element);
      QZ_PoisonRegion(element, sizeof(void*));
      element = next;
    }
    if (b >= 0 && walked - start != m_batchElements) return false;
  }
  return walked == expected;
}

bool CBucketBase::Free(const void* element) {
  Push(const_cast<void*>(element));
  return true;
}

void CBucketBase::DoubleFree(const void* e) const {
  fprintf(stderr, "MemoryManager: element %p of the %d-byte pool freed twice\n", e, m_elementSize);
  abort();
}

bool CBucketBase::KeepBatch(void* head, void* tail) {
  if (m_numBatches == m_maxBatches) {
    int32_t capacity = m_maxBatches == 0 ? 64 : m_maxBatches * 2;
    void* grown = realloc(m_pBatches, sizeof(BatchRef) * static_cast<size_t>(capacity));
    if (grown == nullptr) return false;
    m_pBatches = static_cast<BatchRef*>(grown);
    m_maxBatches = capacity;
  }
  m_pBatches[m_numBatches++] = BatchRef{head, tail};
  return true;
}

// A page's elements, first to last, are cut into runs of BatchElements() (the last run may be
// shorter: it goes on the free list; without batches the whole page is one run). Within a run each
// element links to the one before it, and the run's first element ends it, so that the last
// element of the page is taken first.
void CBucketBase::PreparePage(void* page) const {
  char* bytes = static_cast<char*>(page);
  memset(bytes + 16, 0x78, PageRequest() - 16);
  const CBucketBase* self = this;
  memcpy(bytes + 8, &self, sizeof self);

  uintptr_t first = FirstElement(page, m_elementSize);
  uintptr_t element = first;
  void* previous = nullptr;
  const int count = ElementsPerPage();
  const int run = RunLength();
  for (int i = 0; i < count; ++i, element += static_cast<uintptr_t>(m_elementSize)) {
    void* e = reinterpret_cast<void*>(element);
    SetNext(e, i % run == 0 ? nullptr : previous);
    previous = e;
  }
  QZ_PoisonRegion(reinterpret_cast<void*>(first), static_cast<size_t>(count) * static_cast<size_t>(m_elementSize));
}

void CBucketBase::LinkPage(void* page) {
  SetNext(page, m_pPages);
  m_pPages = page;
  const uintptr_t size = static_cast<uintptr_t>(m_elementSize);
  const uintptr_t first = FirstElement(page, m_elementSize);
  const int count = ElementsPerPage();
  const int run = RunLength();
  const int runs = (count + run - 1) / run;
  m_numFree += count;
  // Full runs become kept batches, the first run at the bottom; a run that cannot be kept, and the
  // short last run, go in front of the free list.
  for (int r = 0; r < runs; ++r) {
    int begin = r * run;
    int end = begin + run < count ? begin + run : count;
    void* tail = reinterpret_cast<void*>(first + static_cast<uintptr_t>(begin) * size);
    void* head = reinterpret_cast<void*>(first + static_cast<uintptr_t>(end - 1) * size);
    if (m_batchElements > 1 && end - begin == m_batchElements && KeepBatch(head, tail)) continue;
    QZ_UnpoisonRegion(tail, sizeof(void*));
    SetNext(tail, m_pFreeList);
    QZ_PoisonRegion(tail, sizeof(void*));
    m_pFreeList = head;
  }
}

void CBucketBase::AddPage(void* page) {
  PreparePage(page);
  LinkPage(page);
}
