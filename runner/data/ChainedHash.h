// Hash<T>: the runner's chained hash store with a fixed bucket count.
//
// An entry's bucket is hash & mask; the bucket count never changes. The order every walk follows
// is bucket 0 upward, and within a bucket insertion order; it is stable for an entry's lifetime.
// All nodes sit on one list in exactly that order (so walking is a list walk), and each bucket
// records its first and last node on it. Small stores (at most kSmallCount entries) have no
// bucket array at all: a lookup compares the stored hashes along the list, and a new node finds
// its place from the tail. The bucket array is made when the store grows past that size.
//
// Lookups in a larger store go through an index that grows with it: an open-addressed table
// (linear probing) of slots, at most 85% full counting deleted slots: a probe compares a slot's
// hash bits (below) before it reads a node, so a full table costs a few more reads of neighbouring
// slots, mostly in the same line, where a larger one costs a cache miss more often. A slot is one
// word: the node's address in the low 48 bits (user addresses fit) and 16 bits above it, a live
// mark and 15 bits of the hash, so that the index takes half the memory of a (hash, pointer) pair
// and a probe reads a node only when those bits match. A new node takes the first empty slot of
// its probe sequence, never a deleted one, and a rebuild inserts the nodes in walk order, so the
// nodes of one hash are probed in insertion order - the order the bucket walk would find them in.
// A node carries its entry's hash and the entry itself, in one block. T provides Release(), which
// gives back what the entry holds.
//
// Where nodes come from. A small store allocates each node on its own. Once a store has an index,
// its new nodes come from the store's own pool: chunks of node-sized cells, the first 1 KB, each
// one twice the last up to 2 MB, after which every chunk is 2 MB, aligned to it and asked for
// large pages. So the nodes of a large map lie together in the order they were made, and a lookup
// in a map of a million keys does not miss the address translation cache for the node as well as
// the cache (with the index, which is laid on large pages too from 2 MB on). A cell is 64 bytes
// apart from the next and chunks are aligned to that, so a node never straddles two cache lines.
//
// A store that knows how many entries it is about to get (a map filled with a fixed set of keys
// and destroyed soon after, thousands of times a step) may reserve their nodes in one block: the
// first inserts take nodes from it in turn, and the block is freed with the store, so the store
// costs one allocation where it cost one per entry.
//
// A removed node of the pool or the reserved block goes on the store's free list, and the next
// insert takes it from there, so a map whose keys come and go does not grow its pool. Clear gives
// the pool's chunks back.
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

// The size of a large page, the largest pool chunk.
inline constexpr size_t kHashLargePageBytes = size_t{2} << 20;

// Memory for a store's pool chunk or index: aligned to 64 bytes, not zero-filled; from 2 MB on,
// aligned to 2 MB and asked for large pages. Null when memory runs out; MemoryManager::Free frees it.
void* HashBlockAlloc(size_t bytes);

// The header of a pool chunk, in the chunk's first cell.
struct PoolChunk {
  PoolChunk* m_pNext;
  size_t m_bytes;
};

template <typename T>
class Hash {
 public:
  struct Node {
    Node* m_pPrev;
    Node* m_pNext;  // on the free list: the next free node
    uint32_t m_hash;
    uint32_t m_reserved;  // 1 for a node of the reserved block or the pool, not freed on its own
    T m_obj;
  };
  struct Bucket {
    Node* m_pFirst;
    Node* m_pLast;
  };
  // An index slot: empty when 0, deleted when it holds Deleted() (whose live mark is clear).
  using Slot = uint64_t;

  static const int kSmallCount = 16;

  Bucket* m_pBuckets = nullptr;  // null while the store is small
  int32_t m_mask;
  int32_t m_count = 0;
  Node* m_pHead = nullptr;
  Node* m_pTail = nullptr;
  Slot* m_pIndex = nullptr;  // null while the store is small
  uint32_t m_indexMask = 0;
  uint32_t m_indexUsed = 0;  // live and deleted slots
  int m_indexShift = 0;      // 32 - log2(slot count)
  int32_t m_cellsLeft = 0;   // unused cells of the newest pool chunk
  Node* m_pReserve = nullptr;  // the reserved nodes (null when none were reserved)
  int32_t m_reserveUsed = 0;   // nodes of the block handed out so far
  int32_t m_reserveCount = 0;
  Node* m_pFree = nullptr;     // removed nodes of the block and the pool, linked by m_pNext
  PoolChunk* m_pChunks = nullptr;  // the pool's chunks, newest first
  char* m_pCell = nullptr;         // the newest chunk's next unused cell

  // n buckets (n >= 1; a power of two uses every bucket).
  explicit Hash(int n) : m_mask(n - 1) {}
  ~Hash() {
    Clear(eDelete_ReleaseAndDelete);
    MemoryManager::Free(m_pBuckets);
    MemoryManager::Free(m_pIndex);
    MemoryManager::Free(m_pReserve);
  }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;

  uint32_t BucketIndex(uint32_t hash) const { return hash & static_cast<uint32_t>(m_mask); }

  // The first entry with this hash for which match(entry) holds, in walk order. The probe of the
  // index is inline (a map lookup is little more than this loop); a store without an index walks
  // its list out of line.
  template <typename Match>
  [[gnu::always_inline]] T* Find(uint32_t hash, Match match) const {
    if (m_pIndex == nullptr) return FindInList(hash, match);
    const Slot bits = HashBits(hash);
    for (uint32_t i = Home(hash);; i = (i + 1) & m_indexMask) {
      const Slot s = m_pIndex[i];
      if (s == 0) return nullptr;
      if ((s & ~kNodeMask) != bits) continue;
      Node* node = SlotNode(s);
      if (node->m_hash == hash && match(node->m_obj)) return &node->m_obj;
    }
  }

  // Reserves n nodes in one block for the next inserts; only once, and only while nothing was ever
  // inserted. When memory runs out nothing is reserved and inserts allocate as usual.
  void Reserve(int n) {
    if (m_pReserve != nullptr || m_pHead != nullptr || n <= 0) return;
    m_pReserve = static_cast<Node*>(MemoryManager::Alloc(sizeof(Node) * static_cast<size_t>(n), __FILE__, __LINE__, false));
    m_reserveCount = m_pReserve != nullptr ? n : 0;
  }

  // Appends a node for hash at the end of its bucket; its entry is zero bytes. Null when memory
  // runs out.
  T* Insert(uint32_t hash) {
    Node* node = NewNode();
    if (node == nullptr) return nullptr;
    node->m_hash = hash;
    uint32_t b = BucketIndex(hash);
    LinkAfter(node, PlaceFor(b));
    if (m_pBuckets != nullptr) {
      Bucket& bucket = m_pBuckets[b];
      if (bucket.m_pFirst == nullptr) bucket.m_pFirst = node;
      bucket.m_pLast = node;
    }
    m_count++;
    if (m_pBuckets == nullptr && m_count > kSmallCount) MakeBuckets();
    if (m_pIndex != nullptr && (static_cast<size_t>(m_indexUsed) + 1) * 20 <= (static_cast<size_t>(m_indexMask) + 1) * 17)
      IndexAdd(node);
    else if (m_count > kSmallCount)
      Reindex();
    return &node->m_obj;
  }

  static Node* NodeOf(T* obj) {
    return reinterpret_cast<Node*>(reinterpret_cast<char*>(obj) - offsetof(Node, m_obj));
  }
  static const Node* NodeOf(const T* obj) {
    return reinterpret_cast<const Node*>(reinterpret_cast<const char*>(obj) - offsetof(Node, m_obj));
  }

  // Unlinks the node of an entry and disposes of it by type.
  void Remove(T* obj, eHashDeleteType type) {
    Node* node = NodeOf(obj);
    if (m_pIndex != nullptr) IndexRemove(node);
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
    Dispose(node, type);
  }

  // Unlinks the first node of hash's bucket whose stored hash equals it.
  void Delete(uint32_t hash, eHashDeleteType type) {
    T* obj = Find(hash, [](const T&) { return true; });
    if (obj != nullptr) Remove(obj, type);
  }

  // Empties the store; the bucket array (when made) stays.
  void Clear(eHashDeleteType type) {
    Node* n = m_pTail;
    m_pHead = nullptr;
    m_pTail = nullptr;
    while (n != nullptr) {
      Node* prev = n->m_pPrev;
      m_count--;
      Dispose(n, type);
      n = prev;
    }
    // Every node of the pool and the block is dead now: the chunks go, and the free list with them.
    m_pFree = nullptr;
    FreePool();
    if (m_pBuckets != nullptr) memset(m_pBuckets, 0, sizeof(Bucket) * (static_cast<size_t>(m_mask) + 1));
    if (m_pIndex != nullptr) memset(m_pIndex, 0, sizeof(Slot) * (static_cast<size_t>(m_indexMask) + 1));
    m_indexUsed = 0;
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
  // Find in a store without an index: along hash's bucket, or the whole list while it is small.
  template <typename Match>
  [[gnu::noinline]] T* FindInList(uint32_t hash, Match match) const {
    Node* n;
    Node* end;
    if (m_pBuckets != nullptr) {
      const Bucket& b = m_pBuckets[BucketIndex(hash)];
      n = b.m_pFirst;
      end = b.m_pLast != nullptr ? b.m_pLast->m_pNext : nullptr;
    } else {
      n = m_pHead;
      end = nullptr;
    }
    for (; n != end; n = n->m_pNext)
      if (n->m_hash == hash && match(n->m_obj)) return &n->m_obj;
    return nullptr;
  }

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

  void MakeBuckets() {
    size_t n = static_cast<size_t>(m_mask) + 1;
    Bucket* buckets = static_cast<Bucket*>(MemoryManager::Alloc(sizeof(Bucket) * n, __FILE__, __LINE__, true));
    if (buckets == nullptr) return;  // stays a list: slower lookups, same behaviour
    for (Node* node = m_pHead; node != nullptr; node = node->m_pNext) {
      Bucket& b = buckets[BucketIndex(node->m_hash)];
      if (b.m_pFirst == nullptr) b.m_pFirst = node;
      b.m_pLast = node;
    }
    m_pBuckets = buckets;
  }

  // A zeroed node: a removed one of the free list, the next one of the reserved block, a cell of
  // the pool once the store has an index, else a node of its own.
  Node* NewNode() {
    Node* node;
    if (m_pFree != nullptr) {
      node = m_pFree;
      m_pFree = node->m_pNext;
    } else if (m_reserveUsed < m_reserveCount) {
      node = &m_pReserve[m_reserveUsed++];
    } else if (m_pIndex != nullptr && (m_cellsLeft > 0 || NewChunk())) {
      node = reinterpret_cast<Node*>(m_pCell);
      m_pCell += kCellBytes;
      m_cellsLeft--;
    } else {
      return static_cast<Node*>(MemoryManager::Alloc(sizeof(Node), __FILE__, __LINE__, true));
    }
    memset(static_cast<void*>(node), 0, sizeof(Node));
    node->m_reserved = 1;
    return node;
  }

  // Adds a chunk to the pool, twice the size of the last one up to the largest; false when memory
  // runs out (the node is then allocated on its own).
  bool NewChunk() {
    const size_t bytes = m_pChunks == nullptr ? kFirstChunkBytes
                         : m_pChunks->m_bytes < kLastChunkBytes ? m_pChunks->m_bytes * 2
                                                                : kLastChunkBytes;
    PoolChunk* chunk = static_cast<PoolChunk*>(HashBlockAlloc(bytes));
    if (chunk == nullptr) return false;
    chunk->m_pNext = m_pChunks;
    chunk->m_bytes = bytes;
    m_pChunks = chunk;
    // The chunk's first cell holds its header.
    m_pCell = reinterpret_cast<char*>(chunk) + kCellBytes;
    m_cellsLeft = static_cast<int32_t>(bytes / kCellBytes) - 1;
    return true;
  }

  void FreePool() {
    while (m_pChunks != nullptr) {
      PoolChunk* next = m_pChunks->m_pNext;
      MemoryManager::Free(m_pChunks);
      m_pChunks = next;
    }
    m_pCell = nullptr;
    m_cellsLeft = 0;
  }

  // Cells are a cache line apart (64 bytes for a map's entries).
  static constexpr size_t kCellBytes = (sizeof(Node) + 63) / 64 * 64;
  static constexpr size_t kFirstChunkBytes = 16 * kCellBytes;
  static constexpr size_t kLastChunkBytes = kHashLargePageBytes;
  static_assert(sizeof(PoolChunk) <= kCellBytes);

  static Node* Deleted() { return reinterpret_cast<Node*>(alignof(Node)); }

  static constexpr Slot kNodeMask = (Slot{1} << 48) - 1;
  // The slot bits of a hash: a set top bit, which a deleted slot lacks (so a probe never takes
  // one for a node), and the hash's low 15 bits (the home slot comes from its high bits).
  static Slot HashBits(uint32_t hash) { return (Slot{1} << 63) | (static_cast<Slot>(hash & 0x7FFFu) << 48); }
  static Node* SlotNode(Slot s) { return reinterpret_cast<Node*>(static_cast<uintptr_t>(s & kNodeMask)); }
  static Slot MakeSlot(const Node* node) {
    QZ_INTERNAL_CHECK((reinterpret_cast<uintptr_t>(node) & ~kNodeMask) == 0);
    return HashBits(node->m_hash) | static_cast<Slot>(reinterpret_cast<uintptr_t>(node));
  }

  // Where hash's probe sequence starts: its Fibonacci product's top bits, which spread the CRC's
  // values over the whole table.
  uint32_t Home(uint32_t hash) const { return (hash * 0x9E3779B1u) >> m_indexShift; }

  void IndexAdd(Node* node) {
    uint32_t i = Home(node->m_hash);
    while (m_pIndex[i] != 0) i = (i + 1) & m_indexMask;
    m_pIndex[i] = MakeSlot(node);
    m_indexUsed++;
  }

  void IndexRemove(Node* node) {
    const Slot slot = MakeSlot(node);
    for (uint32_t i = Home(node->m_hash); m_pIndex[i] != 0; i = (i + 1) & m_indexMask) {
      if (m_pIndex[i] == slot) {
        m_pIndex[i] = reinterpret_cast<uintptr_t>(Deleted());
        return;
      }
    }
  }

  // Makes the index again at a size that leaves it at most four fifths full, without the deleted
  // slots. When memory runs out there is no index: lookups walk the buckets until a later insert
  // manages to make one.
  void Reindex() {
    int bits = 6;
    while ((static_cast<size_t>(1) << bits) * 4 < static_cast<size_t>(m_count) * 5) bits++;
    size_t n = static_cast<size_t>(1) << bits;
    Slot* index = static_cast<Slot*>(HashBlockAlloc(sizeof(Slot) * n));
    if (index != nullptr) memset(index, 0, sizeof(Slot) * n);
    MemoryManager::Free(m_pIndex);
    m_pIndex = nullptr;
    if (index == nullptr) return;
    m_pIndex = index;
    m_indexMask = static_cast<uint32_t>(n - 1);
    m_indexShift = 32 - bits;
    m_indexUsed = 0;
    for (Node* node = m_pHead; node != nullptr; node = node->m_pNext) IndexAdd(node);
  }

  void Dispose(Node* node, eHashDeleteType type) {
    if (type != eDelete_FreeOnly) node->m_obj.Release();
    if (node->m_reserved == 0) {
      MemoryManager::Free(node);
    } else {
      node->m_pNext = m_pFree;
      m_pFree = node;
    }
  }
};
