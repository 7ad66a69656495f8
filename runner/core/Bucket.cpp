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
  // Magazines still held are the system allocator's: they go with the elements (Init empties a pool
  // only in tests and on the first request).
  m_pFull = nullptr;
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
  if (expected < 0) return false;
  // Every free element is collected (at most `expected` of them, so a cycle or a surplus stops the
  // walk), then sorted to find one listed twice. The system allocator is used: the memory manager's
  // own lock is held by the caller.
  void** seen = static_cast<void**>(malloc(sizeof(void*) * (static_cast<size_t>(expected) + 1)));
  if (seen == nullptr) return false;
  int32_t walked = 0;
  bool ok = true;
  for (void* element = m_pFreeList; ok && element != nullptr;) {
    if (walked == expected || !Owns(element)) {
      ok = false;
      break;
    }
    seen[walked++] = element;
    QZ_UnpoisonRegion(element, sizeof(void*));
    void* next = NextOf(element);
    QZ_PoisonRegion(element, sizeof(void*));
    element = next;
  }
  for (Magazine* m = m_pFull; ok && m != nullptr; m = m->next) {
    if (m->count <= 0 || m->count > m_batchElements) ok = false;
    for (int32_t i = 0; ok && i < m->count; ++i) {
      if (walked == expected || !Owns(m->Items()[i])) ok = false;
      else seen[walked++] = m->Items()[i];
    }
  }
  if (ok && walked == expected) {
    qsort(seen, static_cast<size_t>(walked), sizeof(void*), [](const void* a, const void* b) {
      uintptr_t x = reinterpret_cast<uintptr_t>(*static_cast<void* const*>(a));
      uintptr_t y = reinterpret_cast<uintptr_t>(*static_cast<void* const*>(b));
      return x < y ? -1 : x > y ? 1 : 0;
    });
    for (int32_t i = 1; i < walked; ++i)
      if (seen[i] == seen[i - 1]) ok = false;
  } else {
    ok = false;
  }
  free(seen);
  return ok;
}

bool CBucketBase::Free(const void* element) {
  Push(const_cast<void*>(element));
  return true;
}

void CBucketBase::DoubleFree(const void* e) const {
  fprintf(stderr, "MemoryManager: element %p of the %d-byte pool freed twice\n", e, m_elementSize);
  abort();
}

void CBucketBase::KeepMagazine(Magazine* magazine) {
  Magazine*& stack = magazine->count > 0 ? m_pFull : m_pEmpty;
  magazine->next = stack;
  stack = magazine;
}

CBucketBase::Magazine* CBucketBase::EmptyMagazine() {
  if (Magazine* m = m_pEmpty) {
    m_pEmpty = m->next;
    m->next = nullptr;
    return m;
  }
  void* bytes = malloc(sizeof(Magazine) + sizeof(void*) * static_cast<size_t>(m_batchElements));
  if (bytes == nullptr) return nullptr;
  Magazine* m = static_cast<Magazine*>(bytes);
  m->next = nullptr;
  m->count = 0;
  m->pad = 0;
  return m;
}

CBucketBase::Magazine* CBucketBase::TakeMagazine() {
  Magazine* m = m_pFull;
  if (m != nullptr) {
    m_pFull = m->next;
  } else {
    if (m_pFreeList == nullptr || (m = EmptyMagazine()) == nullptr) return nullptr;
    void** items = m->Items();
    while (m->count < m_batchElements && m_pFreeList != nullptr) {
      void* e = m_pFreeList;
      QZ_UnpoisonRegion(e, sizeof(void*));
      m_pFreeList = NextOf(e);
      items[m->count++] = e;
    }
  }
  m->next = nullptr;
  m_numFree -= m->count;
  m_numUsed += m->count;
  return m;
}

void CBucketBase::GiveMagazine(Magazine* magazine) {
  m_numFree += magazine->count;
  m_numUsed -= magazine->count;
  KeepMagazine(magazine);
}

void* CBucketBase::PopFromMagazine() {
  Magazine* m = m_pFull;
  if (m == nullptr) return nullptr;
  void* e = m->Items()[--m->count];
  QZ_UnpoisonRegion(e, static_cast<size_t>(m_elementSize));
  if (m->count == 0) {
    m_pFull = m->next;
    KeepMagazine(m);
  }
  return e;
}

// Every element of the page is filled and chained, each linking to the one before it, so that the
// last element of the page is taken first from the free list.
void CBucketBase::PreparePage(void* page) const {
  char* bytes = static_cast<char*>(page);
  memset(bytes + 16, 0x78, PageRequest() - 16);
  const CBucketBase* self = this;
  memcpy(bytes + 8, &self, sizeof self);

  uintptr_t first = FirstElement(page, m_elementSize);
  uintptr_t element = first;
  void* previous = nullptr;
  const int count = ElementsPerPage();
  for (int i = 0; i < count; ++i, element += static_cast<uintptr_t>(m_elementSize)) {
    void* e = reinterpret_cast<void*>(element);
    SetNext(e, previous);
    previous = e;
  }
  QZ_PoisonRegion(reinterpret_cast<void*>(first), static_cast<size_t>(count) * static_cast<size_t>(m_elementSize));
}

// With magazines, the page's elements are loaded into magazines in runs of BatchElements(), each
// handing out its lowest element first (their addresses are computed, no element is read); the
// rest, or the whole page without magazines, goes in front of the free list as chained.
void CBucketBase::LinkPage(void* page) {
  SetNext(page, m_pPages);
  m_pPages = page;
  const uintptr_t size = static_cast<uintptr_t>(m_elementSize);
  const uintptr_t first = FirstElement(page, m_elementSize);
  const int count = ElementsPerPage();
  m_numFree += count;
  int loaded = 0;
  if (m_batchElements > 1) {
    while (count - loaded >= m_batchElements) {
      Magazine* m = EmptyMagazine();
      if (m == nullptr) break;
      void** items = m->Items();
      for (int i = 0; i < m_batchElements; ++i)
        items[i] = reinterpret_cast<void*>(first + static_cast<uintptr_t>(loaded + m_batchElements - 1 - i) * size);
      m->count = m_batchElements;
      KeepMagazine(m);
      loaded += m_batchElements;
    }
  }
  if (loaded == count) return;
  // The chain runs from the page's last element down to its first; the part still to link is the
  // elements from index `loaded` up, so the one at index `loaded` ends it.
  void* tail = reinterpret_cast<void*>(first + static_cast<uintptr_t>(loaded) * size);
  void* head = reinterpret_cast<void*>(first + static_cast<uintptr_t>(count - 1) * size);
  QZ_UnpoisonRegion(tail, sizeof(void*));
  SetNext(tail, m_pFreeList);
  QZ_PoisonRegion(tail, sizeof(void*));
  m_pFreeList = head;
}

void CBucketBase::AddPage(void* page) {
  PreparePage(page);
  LinkPage(page);
}
