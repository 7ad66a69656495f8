// Hash<T>: the runner's chained hash store with a fixed bucket count.
//
// An entry's bucket is hash & mask; the bucket count never changes. The order every walk follows
// is bucket 0 upward, and within a bucket insertion order; it is stable for an entry's lifetime.
// All nodes sit on one list in exactly that order (so walking is a list walk), and each bucket
// records its first and last node on it. Small stores (at most kSmallCount entries) have no
// bucket array at all: a new node finds its place from the tail of the list. The bucket array is
// made when the store grows past that size.
//
// The nodes themselves live in a table of cells, open-addressed with linear probing from a home
// cell given by the hash: a lookup reads the cells of its probe sequence and finds the entry in
// the first one that matches, so a large store costs one cache miss per lookup where a separate
// index of node addresses cost two. A cell is one cache line. The table holds at most 85% of its
// cells in use, counting deleted ones, and is made again, four fifths full at most and without
// the deleted cells, when an insert would pass that. A new node takes the first empty cell of its
// probe sequence, never a deleted one, and a rebuild places the nodes in walk order, so the nodes
// of one hash are probed in insertion order - the order the bucket walk would find them in.
//
// A rebuild moves every node: a pointer to an entry stays valid only until the next Insert.
// Tables of 4 MB and more are asked for 2 MB pages, so that a lookup in a large store does not
// also miss the address translation cache. T provides Release(), which gives back what the entry
// holds; it must stay valid when its bytes are moved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/InternalCheck.h"
#include "core/MemoryManager.h"

// What Hash::Delete and Hash::Clear do with each entry.
enum eHashDeleteType {
  eDelete_ReleaseAndDelete = 1,  // release the entry's contents, delete it
  eDelete_FreeOnly = 2,          // only free the entry's memory
  eDelete_ReleaseAndFree = 3,    // release the contents, free the memory
};

// Memory for a table of cells of 64 bytes: aligned to them, zero-filled, on 2 MB pages where the
// system offers them and the table is large. Null when memory runs out.
void* HashTableAlloc(size_t bytes);

template <typename T>
class Hash {
 public:
  struct alignas(64) Node {
    Node* m_pPrev;
    Node* m_pNext;
    uint32_t m_hash;
    uint32_t m_state;  // kEmpty, kLive or kDeleted
    T m_obj;
  };
  struct Bucket {
    Node* m_pFirst;
    Node* m_pLast;
  };

  static const int kSmallCount = 16;

  Bucket* m_pBuckets = nullptr;  // null while the store is small
  int32_t m_mask;
  int32_t m_count = 0;
  Node* m_pHead = nullptr;
  Node* m_pTail = nullptr;
  Node* m_pCells = nullptr;  // null while the store has never held an entry since its last Clear
  uint32_t m_cellMask = 0;
  uint32_t m_cellsUsed = 0;  // live and deleted cells
  int m_cellShift = 0;       // 32 - log2(cell count)

  // n buckets (n >= 1; a power of two uses every bucket).
  explicit Hash(int n) : m_mask(n - 1) {}
  ~Hash() {
    Clear(eDelete_ReleaseAndDelete);
    MemoryManager::Free(m_pBuckets);
  }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;

  uint32_t BucketIndex(uint32_t hash) const { return hash & static_cast<uint32_t>(m_mask); }

  // The first entry with this hash for which match(entry) holds, in walk order.
  template <typename Match>
  T* Find(uint32_t hash, Match match) const {
    if (m_pCells == nullptr) return nullptr;
    for (uint32_t i = Home(hash);; i = (i + 1) & m_cellMask) {
      Node& cell = m_pCells[i];
      if (cell.m_state == kEmpty) return nullptr;
      if (cell.m_hash == hash && cell.m_state == kLive && match(cell.m_obj)) return &cell.m_obj;
    }
  }

  // Appends a node for hash at the end of its bucket; its entry is zero bytes. Null when memory
  // runs out. Moves the other entries when the table is made again.
  T* Insert(uint32_t hash) {
    if (m_pCells == nullptr || (static_cast<size_t>(m_cellsUsed) + 1) * 20 > (static_cast<size_t>(m_cellMask) + 1) * 17) {
      // A table that cannot grow still takes entries while an empty cell would remain.
      if (!Rebuild(static_cast<size_t>(m_count) + 1) &&
          (m_pCells == nullptr || static_cast<size_t>(m_cellsUsed) + 2 > static_cast<size_t>(m_cellMask) + 1))
        return nullptr;
    }
    uint32_t i = Home(hash);
    while (m_pCells[i].m_state != kEmpty) i = (i + 1) & m_cellMask;
    Node* node = &m_pCells[i];
    node->m_hash = hash;
    node->m_state = kLive;
    m_cellsUsed++;
    uint32_t b = BucketIndex(hash);
    LinkAfter(node, PlaceFor(b));
    if (m_pBuckets != nullptr) {
      Bucket& bucket = m_pBuckets[b];
      if (bucket.m_pFirst == nullptr) bucket.m_pFirst = node;
      bucket.m_pLast = node;
    }
    m_count++;
    if (m_pBuckets == nullptr && m_count > kSmallCount) MakeBuckets();
    return &node->m_obj;
  }

  static Node* NodeOf(T* obj) {
    return reinterpret_cast<Node*>(reinterpret_cast<char*>(obj) - offsetof(Node, m_obj));
  }
  static const Node* NodeOf(const T* obj) {
    return reinterpret_cast<const Node*>(reinterpret_cast<const char*>(obj) - offsetof(Node, m_obj));
  }

  // Unlinks the node of an entry and disposes of it by type; its cell stays deleted until the
  // next rebuild.
  void Remove(T* obj, eHashDeleteType type) {
    Node* node = NodeOf(obj);
    if (m_pBuckets != nullptr) {
      Bucket& b = m_pBuckets[BucketIndex(node->m_hash)];
      if (b.m_pFirst == node && b.m_pLast == node) {
        b.m_pFirst = nullptr;
        b.m_pLast = nullptr;
      } else if (b.m_pFirst == node) {
        b.m_pFirst = node->m_pNext;
      } else if (b.m_pLast == node) {
        b.m_pLast = node->m_pPrev;
      }
    }
    if (node->m_pPrev != nullptr)
      node->m_pPrev->m_pNext = node->m_pNext;
    else
      m_pHead = node->m_pNext;
    if (node->m_pNext != nullptr)
      node->m_pNext->m_pPrev = node->m_pPrev;
    else
      m_pTail = node->m_pPrev;
    m_count--;
    if (type != eDelete_FreeOnly) node->m_obj.Release();
    node->m_state = kDeleted;
  }

  // Unlinks the first node of hash's bucket whose stored hash equals it.
  void Delete(uint32_t hash, eHashDeleteType type) {
    T* obj = Find(hash, [](const T&) { return true; });
    if (obj != nullptr) Remove(obj, type);
  }

  // Empties the store and gives its table back; the bucket array (when made) stays.
  void Clear(eHashDeleteType type) {
    Node* n = m_pTail;
    m_pHead = nullptr;
    m_pTail = nullptr;
    while (n != nullptr) {
      Node* prev = n->m_pPrev;
      m_count--;
      if (type != eDelete_FreeOnly) n->m_obj.Release();
      n = prev;
    }
    if (m_pBuckets != nullptr) memset(m_pBuckets, 0, sizeof(Bucket) * (static_cast<size_t>(m_mask) + 1));
    MemoryManager::Free(m_pCells);
    m_pCells = nullptr;
    m_cellMask = 0;
    m_cellsUsed = 0;
  }

  T* First() const { return m_pHead != nullptr ? &m_pHead->m_obj : nullptr; }
  T* Last() const { return m_pTail != nullptr ? &m_pTail->m_obj : nullptr; }
  T* Next(const T* obj) const {
    Node* n = NodeOf(obj)->m_pNext;
    return n != nullptr ? &n->m_obj : nullptr;
  }
  T* Previous(const T* obj) const {
    Node* n = NodeOf(obj)->m_pPrev;
    return n != nullptr ? &n->m_obj : nullptr;
  }

 private:
  static constexpr uint32_t kEmpty = 0;  // a zero-filled cell is empty
  static constexpr uint32_t kLive = 1;
  static constexpr uint32_t kDeleted = 2;

  // The node a new node of bucket b goes after (null: at the head).
  Node* PlaceFor(uint32_t b) const {
    if (m_pBuckets == nullptr) {
      Node* n = m_pTail;
      while (n != nullptr && BucketIndex(n->m_hash) > b) n = n->m_pPrev;
      return n;
    }
    for (int64_t i = b; i >= 0; i--)
      if (m_pBuckets[i].m_pLast != nullptr) return m_pBuckets[i].m_pLast;
    return nullptr;
  }

  void LinkAfter(Node* node, Node* after) {
    node->m_pPrev = after;
    node->m_pNext = after != nullptr ? after->m_pNext : m_pHead;
    if (node->m_pNext != nullptr)
      node->m_pNext->m_pPrev = node;
    else
      m_pTail = node;
    if (after != nullptr)
      after->m_pNext = node;
    else
      m_pHead = node;
  }

  // Records each bucket's first and last node from the list (all buckets empty beforehand).
  void FillBuckets(Bucket* buckets) {
    for (Node* node = m_pHead; node != nullptr; node = node->m_pNext) {
      Bucket& b = buckets[BucketIndex(node->m_hash)];
      if (b.m_pFirst == nullptr) b.m_pFirst = node;
      b.m_pLast = node;
    }
  }

  void MakeBuckets() {
    size_t n = static_cast<size_t>(m_mask) + 1;
    Bucket* buckets = static_cast<Bucket*>(MemoryManager::Alloc(sizeof(Bucket) * n, __FILE__, __LINE__, true));
    if (buckets == nullptr) return;  // placed from the tail: slower inserts, same behaviour
    FillBuckets(buckets);
    m_pBuckets = buckets;
  }

  // Where hash's probe sequence starts: its Fibonacci product's top bits, which spread the CRC's
  // values over the whole table.
  uint32_t Home(uint32_t hash) const { return (hash * 0x9E3779B1u) >> m_cellShift; }

  // Makes the table again at a size that leaves room for count entries at most four fifths full,
  // moving the live nodes over in walk order and relinking them. False (the old table kept) when
  // memory runs out.
  bool Rebuild(size_t count) {
    int bits = 1;
    while ((static_cast<size_t>(1) << bits) * 4 < count * 5) bits++;
    const size_t n = static_cast<size_t>(1) << bits;
    Node* cells = static_cast<Node*>(HashTableAlloc(sizeof(Node) * n));
    if (cells == nullptr) return false;
    Node* old = m_pCells;
    Node* prev = nullptr;
    m_pCells = cells;
    m_cellMask = static_cast<uint32_t>(n - 1);
    m_cellShift = 32 - bits;
    m_cellsUsed = 0;
    for (Node* from = m_pHead; from != nullptr; from = from->m_pNext) {
      uint32_t i = Home(from->m_hash);
      while (cells[i].m_state != kEmpty) i = (i + 1) & m_cellMask;
      Node* to = &cells[i];
      memcpy(static_cast<void*>(to), static_cast<const void*>(from), sizeof(Node));
      to->m_pPrev = prev;
      if (prev != nullptr)
        prev->m_pNext = to;
      else
        m_pHead = to;
      prev = to;
      m_cellsUsed++;
    }
    if (prev != nullptr) prev->m_pNext = nullptr;
    m_pTail = prev;
    if (m_pBuckets != nullptr) {
      memset(m_pBuckets, 0, sizeof(Bucket) * (static_cast<size_t>(m_mask) + 1));
      FillBuckets(m_pBuckets);
    }
    MemoryManager::Free(old);
    return true;
  }
};
