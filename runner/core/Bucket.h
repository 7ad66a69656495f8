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
// TakeMagazine / GiveMagazine). m_numFree counts the free list and the pool's magazines (in
// sanitizer builds also the elements held back).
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
  // Walks the free list and the pool's magazines: every free element must lie in one of the pool's
  // pages, appear once, and together they must hold exactly m_numFree elements (a doubly freed
  // element shows as a cycle, a repeat or a surplus). False otherwise.
  virtual bool Check();
  virtual int GetSize() const { return m_elementSize; }
  // Takes an element back: on the free list, m_numFree + 1, m_numUsed - 1.
  virtual bool Free(const void* element);

  // Pops a free element (null when there is none); the whole element is zeroed when clear.
  void* Pop(bool clear) {
    void* e = m_pFreeList;
    if (e != nullptr) {
      QZ_UnpoisonRegion(e, static_cast<size_t>(m_elementSize));
      memcpy(&m_pFreeList, e, sizeof(void*));
    } else {
      e = PopFromMagazine();
      if (e == nullptr) return nullptr;
    }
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
  // Magazines: the memory manager's thread caches trade elements with the pool in magazines, arrays
  // of up to BatchElements() element pointers (set once with SetBatchElements; 1, the default, means
  // no magazines). Taking an element from a magazine, or putting one in, reads and writes only the
  // magazine, never the element: an element another thread released is not touched again until its
  // new owner writes it, so no chain of misses runs through elements whose lines sit in the other
  // thread's cache. The pool keeps the magazines given back (full or not) on a stack, and each run of
  // BatchElements() elements of a new page as one more; elements in the pool's magazines count as
  // free (m_numFree). Magazines come from the system allocator and are kept once empty for reuse.
  // Magazines are not for sanitizer builds, whose free elements are poisoned one by one.
  struct Magazine {
    Magazine* next;  // next on the pool's stack
    int32_t count;   // elements in items[0 .. count)
    int32_t pad;
    // The BatchElements() element pointers follow the header.
    void** Items() { return reinterpret_cast<void**>(this + 1); }
  };
  void SetBatchElements(int32_t count) { m_batchElements = count > 1 ? count : 1; }
  int32_t BatchElements() const { return m_batchElements; }
  bool HasFree() const { return m_pFreeList != nullptr || m_pFull != nullptr; }
  // A magazine holding at least one free element: a kept one, or else one filled from the free
  // list; null when the pool has nothing free (or no magazine can be had). Its elements count as
  // used.
  Magazine* TakeMagazine();
  // Takes a magazine back: its elements count as free again; an empty one is kept for reuse.
  void GiveMagazine(Magazine* magazine);
  // An empty magazine (a kept one, else a new one); null when none can be had.
  Magazine* EmptyMagazine();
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
  // Pop's way to an element when the free list is empty: the top magazine's last element.
  void* PopFromMagazine();
  // Puts a magazine on the stack of full (non-empty) or of empty magazines.
  void KeepMagazine(Magazine* magazine);

  // Pools are globals that live until the process ends: no virtual destructor, nothing runs at exit.
  ~CBucketBase() = default;

 private:
#if defined(QZ_HAS_ASAN)
  static constexpr int kQuarantine = 1024;
  void* m_quarantine[kQuarantine] = {};
  int m_quarantineNext = 0;
#endif
  Magazine* m_pFull = nullptr;   // magazines holding free elements
  Magazine* m_pEmpty = nullptr;  // magazines kept for reuse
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
