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
  for (void* element = m_pFreeList; element != nullptr;) {
    if (!Owns(element)) return false;
    QZ_UnpoisonRegion(element, sizeof(void*));
    void* next = NextOf(element);
    QZ_PoisonRegion(element, sizeof(void*));
    element = next;
  }
  return true;
}

bool CBucketBase::Free(const void* element) {
  Push(const_cast<void*>(element));
  return true;
}

void CBucketBase::DoubleFree(const void* e) const {
  fprintf(stderr, "MemoryManager: element %p of the %d-byte pool freed twice\n", e, m_elementSize);
  abort();
}

void CBucketBase::AddPage(void* page) {
  char* bytes = static_cast<char*>(page);
  memset(bytes + 16, 0x78, PageRequest() - 16);
  SetNext(bytes, m_pPages);
  CBucketBase* self = this;
  memcpy(bytes + 8, &self, sizeof self);
  m_pPages = page;

  // Pushed from the first element on, so the last element of the page is taken first.
  uintptr_t element = FirstElement(page, m_elementSize);
  int count = ElementsPerPage();
  for (int i = 0; i < count; ++i, element += static_cast<uintptr_t>(m_elementSize)) {
    void* e = reinterpret_cast<void*>(element);
    SetNext(e, m_pFreeList);
    m_pFreeList = e;
  }
  m_numFree += count;
  QZ_PoisonRegion(reinterpret_cast<void*>(FirstElement(page, m_elementSize)),
                  static_cast<size_t>(count) * static_cast<size_t>(m_elementSize));
}
