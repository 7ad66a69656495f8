// CBucket: a pool of fixed-size elements cut from pages, for the memory manager's size classes, the
// value cells and the interpreter's stack pages.
//
// Page layout: bytes 0-7 link to the previous page of the pool, bytes 8-15 point at the owning pool,
// the rest is filled with 0x78 when the page is made. The first element starts at the first multiple
// of the element size strictly above page + 16, so every element is aligned to its own size (the
// page itself is 16-aligned); a page holds PoolBytes / ElementSize - 1 elements and is requested as
// PoolBytes + 16 + ElementSize bytes. A free element holds the link to the next in its first 8 bytes.
// Pages are never returned. A CBucket takes no lock: its owner serialises access.
//
// m_numUsed counts the elements that are not on the free list: those handed out and, for the
// memory manager's size classes, those waiting in the threads' caches (which move in batches, see
// TakeBatch / GiveBatch). m_numFree counts the free list (in sanitizer builds also the elements
// held back).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/Sanitizer.h"

class CBucketBase {
 public:
  constexpr CBucketBase(int elementSize, int poolBytes, bool registered)
      : m_elementSize(elementSize), m_poolBytes(poolBytes), m_registered(registered) {}
  // Empties the page chain and the free list (pages are not released) and zeroes m_numUsed.
  virtual void Init();
  // Walks the free list and the kept batches: every free element must lie in one of the pool's
  // pages, each batch must hold BatchElements(), and together they must hold exactly m_numFree
  // elements (a doubly freed element shows as a cycle or a surplus). False otherwise.
  virtual bool Check();
  virtual int GetSize() const { return m_elementSize; }
  // Takes an element back: on the free list, m_numFree + 1, m_numUsed - 1.
  virtual bool Free(const void* element);

  // Pops a free element (null when there is none); the whole element is zeroed when clear.
  void* Pop(bool clear) {
    if (m_pFreeList == nullptr) UnpackBatch();
    void* e = m_pFreeList;
    if (e == nullptr) return nullptr;
    QZ_UnpoisonRegion(e, static_cast<size_t>(m_elementSize));
    memcpy(&m_pFreeList, e, sizeof(void*));
    --m_numFree;
    ++m_numUsed;
    if (clear) memset(e, 0, static_cast<size_t>(m_elementSize));
    return e;
  }
  // The body of Free, for callers that know the pool's type.
  void Push(void* e) {
    if (QZ_IsPoisoned(e)) DoubleFree(e);
    ++m_numFree;
    --m_numUsed;
#if defined(QZ_HAS_ASAN)
    // Sanitizer builds hold a freed element back for a while, so that a use after free finds it
    // poisoned instead of already handed out again; the oldest held element goes on the list.
    QZ_PoisonRegion(e, static_cast<size_t>(m_elementSize));
    void* oldest = m_quarantine[m_quarantineNext];
    m_quarantine[m_quarantineNext] = e;
    m_quarantineNext = (m_quarantineNext + 1) % kQuarantine;
    if (oldest == nullptr) return;
    e = oldest;
    QZ_UnpoisonRegion(e, sizeof(void*));
#endif
    memcpy(e, &m_pFreeList, sizeof(void*));
    QZ_PoisonRegion(e, static_cast<size_t>(m_elementSize));
    m_pFreeList = e;
  }
  // Batches: the memory manager's thread caches trade elements with the pool in lists of
  // BatchElements() (set once with SetBatchElements; 1, the default, means no batches). A whole
  // batch given back, and each run of BatchElements() elements of a new page, is kept as it is on
  // a stack of batches, so that taking a batch is O(1) under the owner's lock instead of a walk over
  // cold elements; other lists join the free list. Elements in kept batches count as free
  // (m_numFree). The stack's storage comes from the system allocator: 16 bytes per kept batch.
  // Batches are not for sanitizer builds, whose free elements are poisoned.
  void SetBatchElements(int32_t count) { m_batchElements = count > 1 ? count : 1; }
  int32_t BatchElements() const { return m_batchElements; }
  bool HasFree() const { return m_pFreeList != nullptr || m_numBatches > 0; }
  // Takes up to BatchElements() free elements as one null-terminated list: head returned, its last
  // element in *tail, the number taken in *taken. They count as used.
  void* TakeBatch(void** tail, int32_t* taken) {
    if (m_numBatches > 0) {
      const BatchRef& batch = m_pBatches[--m_numBatches];
      *tail = batch.tail;
      *taken = m_batchElements;
      m_numFree -= m_batchElements;
      m_numUsed += m_batchElements;
      return batch.head;
    }
    void* head = m_pFreeList;
    void* last = nullptr;
    int32_t n = 0;
    for (void* e = head; e != nullptr && n < m_batchElements; ++n) {
      last = e;
      memcpy(&e, e, sizeof(void*));
    }
    if (last != nullptr) {
      memcpy(&m_pFreeList, last, sizeof(void*));
      void* end = nullptr;
      memcpy(last, &end, sizeof(void*));
    }
    m_numFree -= n;
    m_numUsed += n;
    *tail = last;
    *taken = n;
    return n > 0 ? head : nullptr;
  }
  // Takes back a null-terminated list of count elements (head .. tail, linked through their first
  // 8 bytes); they count as free.
  void GiveBatch(void* head, void* tail, int32_t count) {
    m_numFree += count;
    m_numUsed -= count;
    if (count == m_batchElements && count > 1 && KeepBatch(head, tail)) return;
    memcpy(tail, &m_pFreeList, sizeof(void*));
    m_pFreeList = head;
  }
  // Cuts a page of PageRequest() bytes, already allocated by the owner, into elements:
  // PreparePage fills the page and chains its elements without touching the pool (no lock needed),
  // LinkPage then enters the page in the chain and its elements in front of the free list.
  void PreparePage(void* page) const;
  void LinkPage(void* page);
  void AddPage(void* page);
  size_t PageRequest() const { return static_cast<size_t>(m_poolBytes) + 16 + m_elementSize; }
  int ElementsPerPage() const { return m_poolBytes / m_elementSize - 1; }
  int ElementBytes() const { return m_elementSize; }
  bool IsRegistered() const { return m_registered; }
  // True when the element lies in one of this pool's element areas (walks the page chain).
  bool Owns(const void* element) const;

  void* m_pPages = nullptr;     // newest page; each page links to the previous one
  void* m_pFreeList = nullptr;  // first free element
  int32_t m_numUsed = 0;
  int32_t m_numFree = 0;  // on the free list (and, in sanitizer builds, held back)

 protected:
  [[noreturn]] void DoubleFree(const void* e) const;
  // Moves a kept batch, if any, onto the empty free list.
  void UnpackBatch() {
    if (m_numBatches > 0) m_pFreeList = m_pBatches[--m_numBatches].head;
  }
  // The elements of a page cut as one run (see PreparePage).
  int RunLength() const { return m_batchElements > 1 ? m_batchElements : ElementsPerPage(); }
  // Pushes a batch on the stack; false when the stack cannot grow.
  bool KeepBatch(void* head, void* tail);

  // Pools are globals that live until the process ends: no virtual destructor, nothing runs at exit.
  ~CBucketBase() = default;

 private:
#if defined(QZ_HAS_ASAN)
  static constexpr int kQuarantine = 1024;
  void* m_quarantine[kQuarantine] = {};
  int m_quarantineNext = 0;
#endif
  struct BatchRef {
    void* head;
    void* tail;
  };
  BatchRef* m_pBatches = nullptr;  // the stack of kept batches
  int32_t m_numBatches = 0;
  int32_t m_maxBatches = 0;
  int32_t m_batchElements = 1;
  int m_elementSize;
  int m_poolBytes;
  bool m_registered;
};

template <int ElementSize, int PoolBytes, bool Registered>
class CBucket : public CBucketBase {
 public:
  static_assert((ElementSize & (ElementSize - 1)) == 0, "element size must be a power of two");
  static_assert(ElementSize >= 8, "a free element holds an 8-byte link");
  constexpr CBucket() : CBucketBase(ElementSize, PoolBytes, Registered) {}
};
