// CBucket: a pool of fixed-size elements cut from pages, for the memory manager's size classes, the
// value cells and the interpreter's stack pages.
//
// Page layout: bytes 0-7 link to the previous page of the pool, bytes 8-15 point at the owning pool,
// the rest is filled with 0x78 when the page is made. The first element starts at the first multiple
// of the element size strictly above page + 16, so every element is aligned to its own size (the
// page itself is 16-aligned); a page holds PoolBytes / ElementSize - 1 elements and is requested as
// PoolBytes + 16 + ElementSize bytes. A free element holds the link to the next in its first 8 bytes.
// Pages are never returned. A CBucket takes no lock: its owner serialises access.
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
  // Walks the free list: every free element must lie in one of the pool's pages. False otherwise.
  virtual bool Check();
  virtual int GetSize() const { return m_elementSize; }
  // Takes an element back: on the free list, m_numFree + 1, m_numUsed - 1.
  virtual bool Free(const void* element);

  // Pops a free element (null when the free list is empty); the whole element is zeroed when clear.
  void* Pop(bool clear) {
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
  // Cuts a page of PageRequest() bytes, already allocated by the owner, into elements.
  void AddPage(void* page);
  size_t PageRequest() const { return static_cast<size_t>(m_poolBytes) + 16 + m_elementSize; }
  int ElementsPerPage() const { return m_poolBytes / m_elementSize - 1; }
  bool IsRegistered() const { return m_registered; }
  // True when the element lies in one of this pool's element areas (walks the page chain).
  bool Owns(const void* element) const;

  void* m_pPages = nullptr;     // newest page; each page links to the previous one
  void* m_pFreeList = nullptr;  // first free element
  int32_t m_numUsed = 0;
  int32_t m_numFree = 0;  // on the free list (and, in sanitizer builds, held back)

 protected:
  [[noreturn]] void DoubleFree(const void* e) const;
  // Pools are globals that live until the process ends: no virtual destructor, nothing runs at exit.
  ~CBucketBase() = default;

 private:
#if defined(QZ_HAS_ASAN)
  static constexpr int kQuarantine = 1024;
  void* m_quarantine[kQuarantine] = {};
  int m_quarantineNext = 0;
#endif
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
