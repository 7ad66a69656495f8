// Hash<T>: the runner's chained hash store with a fixed bucket count.
//
// An entry's bucket is hash & mask; the bucket count never changes. The order every walk follows
// is bucket 0 upward, and within a bucket insertion order; it is stable for an entry's lifetime.
// All nodes sit on one list in exactly that order (so walking is a list walk), and each bucket
// records its first and last node on it. Small stores (at most kSmallCount entries) have no
// bucket array at all: a lookup compares the stored hashes along the list, and a new node finds
// its place from the tail. The bucket array is made when the store grows past that size.
//
// A larger store keeps its nodes in a table of cells, open-addressed with linear probing: a node
// is a cell of the table, so a lookup reads the cell its hash starts at (and the next few while
// they hold other hashes) and finds the stored hash, the entry and so its key and value there,
// without following a pointer to a node elsewhere. That is one cache line read per probe where an
// index of node pointers costs a line of the index and then one of the node. A cell is 64 bytes,
// aligned to that, so a node never straddles two lines. A cell is empty (its entry zero bytes),
// live, or deleted: a removed node leaves its cell deleted, which probes pass over and new nodes
// never take, so the nodes of one hash are probed in insertion order - the order the bucket walk
// finds them in - also when one of them was removed between. After the cells the table keeps a bit
// per cell, set when some node's probe sequence starts there (it stays set until a rebuild, when
// that node may be gone): a lookup whose first cell has no bit knows its hash is absent from a
// word of a bitmap 512 times smaller than the cells, which mostly sits in the cache, where it
// would otherwise read on to the end of the run of occupied cells, a line per cell.
//
// At most three quarters of the cells are live or deleted; past that the table is made again: at
// the same size when dropping the deleted cells leaves it at most five eighths full (a map whose
// keys come and go keeps its memory), else at the size that leaves it at most half full. A rebuild
// moves the live nodes so that equal hashes keep their probe order (the deleted cells stay
// behind), and the list and the buckets are linked anew through the moved nodes. From 2 MB on the
// table lies on large pages, so a lookup in a map of a million keys does not miss the address
// translation cache as well as the cache.
//
// An entry's address is stable until the next insert: an insert that makes the table again moves
// every node, as the switch from the small store to the table does. The entry must be plain bytes
// that can be moved by copying (a value's payload, a counted pointer); T provides Release(), which
// gives back what the entry holds.
//
// A small store allocates each node on its own. A store that knows how many entries it is about
// to get (a map filled with a fixed set of keys and destroyed soon after, thousands of times a
// step) may reserve their nodes in one block: the first inserts take nodes from it in turn, and the
// block is freed with the store, so the store costs one allocation where it cost one per entry. A
// removed node of the block goes on the store's free list, and the next insert takes it from
// there. Clear empties the store back to a small one: the table goes, the bucket array stays.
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

// The size of a large page: tables from this size on are aligned to it and asked for large pages.
inline constexpr size_t kHashLargePageBytes = size_t{2} << 20;

// Memory for a store's table: aligned to 64 bytes, not zero-filled; from 2 MB on, aligned to 2 MB
// and asked for large pages. Null when memory runs out; MemoryManager::Free frees it.
void* HashBlockAlloc(size_t bytes);

template <typename T>
class Hash {
 public:
  struct Node {
    Node* m_pPrev;
    Node* m_pNext;  // on the free list: the next free node
    uint32_t m_hash;
    // A node of the list: kOwnNode or kBlockNode. A cell of the table: kCellEmpty, kCellLive or
    // kCellDeleted. Beside the hash, so that a probe tests both with one compare.
    uint32_t m_state;
    T m_obj;
  };
  struct Bucket {
    Node* m_pFirst;
    Node* m_pLast;
  };

  static const int kSmallCount = 16;
  static constexpr uint32_t kOwnNode = 0;    // allocated on its own, freed on its own
  static constexpr uint32_t kBlockNode = 1;  // of the reserved block
  static constexpr uint32_t kCellEmpty = 0;
  static constexpr uint32_t kCellLive = 1;
  static constexpr uint32_t kCellDeleted = 2;

  Bucket* m_pBuckets = nullptr;  // null while the store is small
  int32_t m_mask;
  int32_t m_count = 0;
  Node* m_pHead = nullptr;
  Node* m_pTail = nullptr;
  Node* m_pCells = nullptr;    // the table (cells kCellBytes apart); null while the store is small
  uint64_t* m_pHomes = nullptr;  // a bit per cell, after the cells: some probe sequence starts here
  uint32_t m_cellMask = 0;
  uint32_t m_cellsUsed = 0;    // live and deleted cells
  int m_cellShift = 0;         // 32 - log2(cell count)
  Node* m_pReserve = nullptr;  // the reserved nodes (null when none were reserved)
  int32_t m_reserveUsed = 0;   // nodes of the block handed out so far
  int32_t m_reserveCount = 0;
  Node* m_pFree = nullptr;     // removed nodes of the block, linked by m_pNext

  // n buckets (n >= 1; a power of two uses every bucket).
  explicit Hash(int n) : m_mask(n - 1) {}
  ~Hash() {
    Clear(eDelete_ReleaseAndDelete);
    MemoryManager::Free(m_pBuckets);
    MemoryManager::Free(m_pReserve);
  }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;

  uint32_t BucketIndex(uint32_t hash) const { return hash & static_cast<uint32_t>(m_mask); }

  // The first entry with this hash for which match(entry) holds, in walk order. The probe of the
  // table is inline (a map lookup is little more than this loop); a small store walks its list out
  // of line.
  template <typename Match>
  [[gnu::always_inline]] T* Find(uint32_t hash, Match match) const {
    if (m_pCells == nullptr) return FindInList(hash, match);
    const uint64_t live = StateAndHash(kCellLive, hash);
    uint32_t i = Home(hash);
    // No node's probe starts here: the hash is absent, known without reading a cell.
    if (((m_pHomes[i >> 6] >> (i & 63)) & 1) == 0) return nullptr;
    Node* cell = CellAt(m_pCells, i);
    for (;;) {
      const uint64_t stateAndHash = LoadStateAndHash(cell);
      if (stateAndHash == live && match(cell->m_obj)) return &cell->m_obj;
      if ((stateAndHash >> 32) == kCellEmpty) return nullptr;
      i = (i + 1) & m_cellMask;
      cell = CellAt(m_pCells, i);
    }
  }

  // Reserves n nodes in one block for the next inserts; only once, and only while nothing was ever
  // inserted. When memory runs out nothing is reserved and inserts allocate as usual.
  void Reserve(int n) {
    if (m_pReserve != nullptr || m_pHead != nullptr || m_pCells != nullptr || n <= 0) return;
    m_pReserve = static_cast<Node*>(MemoryManager::Alloc(sizeof(Node) * static_cast<size_t>(n), __FILE__, __LINE__, false));
    m_reserveCount = m_pReserve != nullptr ? n : 0;
  }

  // Appends a node for hash at the end of its bucket; its entry is zero bytes. Null when memory
  // runs out. Entries of the store may move (see above).
  T* Insert(uint32_t hash) {
    const bool full = m_pCells == nullptr ? m_count >= kSmallCount
                                          : (static_cast<size_t>(m_cellsUsed) + 1) * 4 > CellCount() * 3;
    if (full) {
      if (m_pBuckets == nullptr) MakeBuckets();
      Rebuild();
    }
    Node* node;
    if (m_pCells != nullptr) {
      // A failed rebuild leaves the table as it was: fuller, which only makes probes longer, as
      // long as one cell stays empty to end them.
      if (static_cast<size_t>(m_cellsUsed) + 2 > CellCount()) return nullptr;
      node = PlaceCell(m_pCells, m_cellMask, m_cellShift, hash);
      m_cellsUsed++;
    } else {
      node = NewListNode();
      if (node == nullptr) return nullptr;
    }
    node->m_hash = hash;
    uint32_t b = BucketIndex(hash);
    LinkAfter(node, PlaceFor(b));
    if (m_pBuckets != nullptr) {
      Bucket& bucket = m_pBuckets[b];
      if (bucket.m_pFirst == nullptr) bucket.m_pFirst = node;
      bucket.m_pLast = node;
    }
    m_count++;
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

  // Empties the store back to a small one; the bucket array (when made) stays.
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
    // The block's nodes are not handed out again: its free list goes with the entries.
    m_pFree = nullptr;
    MemoryManager::Free(m_pCells);
    m_pCells = nullptr;
    m_pHomes = nullptr;
    m_cellMask = 0;
    m_cellsUsed = 0;
    if (m_pBuckets != nullptr) memset(m_pBuckets, 0, sizeof(Bucket) * (static_cast<size_t>(m_mask) + 1));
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
  // Cells are a cache line apart (64 bytes for a map's entries).
  static constexpr size_t kCellBytes = (sizeof(Node) + 63) / 64 * 64;
  static constexpr int kFewestCellBits = 5;
  static_assert(offsetof(Node, m_state) == offsetof(Node, m_hash) + 4, "a probe reads hash and state as one word");

  static Node* CellAt(Node* cells, uint32_t i) {
    return reinterpret_cast<Node*>(reinterpret_cast<char*>(cells) + static_cast<size_t>(i) * kCellBytes);
  }
  size_t CellCount() const { return static_cast<size_t>(m_cellMask) + 1; }

  static uint64_t StateAndHash(uint32_t state, uint32_t hash) { return (static_cast<uint64_t>(state) << 32) | hash; }
  static uint64_t LoadStateAndHash(const Node* cell) {
    uint64_t word;
    memcpy(&word, &cell->m_hash, sizeof word);
    return word;
  }

  // Where hash's probe sequence starts: its Fibonacci product's top bits, which spread the CRC's
  // values over the whole table.
  static uint32_t HomeIn(uint32_t hash, int shift) { return (hash * 0x9E3779B1u) >> shift; }
  uint32_t Home(uint32_t hash) const { return HomeIn(hash, m_cellShift); }

  // The home bits of a table, after its cells: a word per 64 cells.
  static uint64_t* HomesOf(Node* cells, uint32_t mask) { return reinterpret_cast<uint64_t*>(CellAt(cells, mask + 1)); }
  static size_t TableBytes(size_t cells) { return cells * kCellBytes + (cells + 63) / 64 * sizeof(uint64_t); }

  // The first empty cell of hash's probe sequence, now live for hash; its entry is zero bytes. The
  // sequence's first cell is marked as a home.
  static Node* PlaceCell(Node* cells, uint32_t mask, int shift, uint32_t hash) {
    uint32_t i = HomeIn(hash, shift);
    HomesOf(cells, mask)[i >> 6] |= uint64_t{1} << (i & 63);
    while (CellAt(cells, i)->m_state != kCellEmpty) i = (i + 1) & mask;
    Node* cell = CellAt(cells, i);
    cell->m_state = kCellLive;
    cell->m_hash = hash;
    return cell;
  }
  static bool IsLive(const Node* cell) { return cell->m_state == kCellLive; }

  // Find in a small store: along hash's bucket, or the whole list while it has no buckets.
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
    LinkBuckets(buckets);
    m_pBuckets = buckets;
  }

  // Records each bucket's first and last node from the list.
  void LinkBuckets(Bucket* buckets) const {
    for (Node* node = m_pHead; node != nullptr; node = node->m_pNext) {
      Bucket& b = buckets[BucketIndex(node->m_hash)];
      if (b.m_pFirst == nullptr) b.m_pFirst = node;
      b.m_pLast = node;
    }
  }

  // A zeroed node of a small store: a removed one of the free list, the next one of the reserved
  // block, else a node of its own.
  Node* NewListNode() {
    Node* node;
    uint32_t state = kBlockNode;
    if (m_pFree != nullptr) {
      node = m_pFree;
      m_pFree = node->m_pNext;
    } else if (m_reserveUsed < m_reserveCount) {
      node = &m_pReserve[m_reserveUsed++];
    } else {
      node = static_cast<Node*>(MemoryManager::Alloc(sizeof(Node), __FILE__, __LINE__, false));
      if (node == nullptr) return nullptr;
      state = kOwnNode;
    }
    memset(static_cast<void*>(node), 0, sizeof(Node));
    node->m_state = state;
    return node;
  }

  // The cell count for the next table: the same when dropping the deleted cells leaves the table
  // at most five eighths full, else the fewest that leave it at most half full.
  size_t NextCellCount() const {
    const size_t live = static_cast<size_t>(m_count) + 1;
    if (m_pCells != nullptr && live * 8 <= CellCount() * 5) return CellCount();
    size_t cells = size_t{1} << kFewestCellBits;
    while (cells < live * 2) cells *= 2;
    return cells;
  }

  // Moves every node into a new table (from the list of a small store, or from the old table
  // without its deleted cells) and links the list and the buckets through the moved nodes. When
  // memory runs out nothing changes.
  void Rebuild() {
    const size_t cells = NextCellCount();
    Node* table = static_cast<Node*>(HashBlockAlloc(TableBytes(cells)));
    if (table == nullptr) return;
    memset(static_cast<void*>(table), 0, TableBytes(cells));
    const uint32_t mask = static_cast<uint32_t>(cells - 1);
    const int shift = 32 - __builtin_ctzll(cells);
    if (m_pCells == nullptr)
      MoveList(table, mask, shift);
    else
      MoveCells(table, mask, shift);
    MemoryManager::Free(m_pCells);
    m_pCells = table;
    m_pHomes = HomesOf(table, mask);
    m_cellMask = mask;
    m_cellShift = shift;
    m_cellsUsed = static_cast<uint32_t>(m_count);
  }

  // The nodes of a small store go in walk order, so equal hashes are probed in insertion order.
  // Each node is given back without releasing its entry, which the cell now holds.
  void MoveList(Node* table, uint32_t mask, int shift) {
    Node* prev = nullptr;
    for (Node* n = m_pHead; n != nullptr;) {
      Node* next = n->m_pNext;
      Node* cell = PlaceCell(table, mask, shift, n->m_hash);
      memcpy(static_cast<void*>(&cell->m_obj), static_cast<const void*>(&n->m_obj), sizeof(T));
      cell->m_pPrev = prev;
      if (prev != nullptr)
        prev->m_pNext = cell;
      else
        m_pHead = cell;
      FreeListNode(n);
      prev = cell;
      n = next;
    }
    if (prev != nullptr) prev->m_pNext = nullptr;
    m_pTail = prev;
    if (m_pBuckets != nullptr) {
      memset(m_pBuckets, 0, sizeof(Bucket) * (static_cast<size_t>(m_mask) + 1));
      LinkBuckets(m_pBuckets);
    }
  }

  // The old table is read in cell order, a stream the processor fetches ahead, where a walk of the
  // list would wait for each node's line before it knows the next. The read starts after an empty
  // cell, so each run of occupied cells, and with it every probe sequence, is met from its start:
  // equal hashes reach the new table in the order they were probed in the old. Each moved node
  // leaves its new address in its old cell's m_pNext; a pass over the new table then turns the
  // old addresses of the list, the buckets, the head and the tail into new ones.
  void MoveCells(Node* table, uint32_t mask, int shift) {
    const uint32_t oldMask = m_cellMask;
    uint32_t start = 0;
    // A table keeps an empty cell.
    while (CellAt(m_pCells, start)->m_state != kCellEmpty) start++;
    for (uint32_t k = 1; k <= oldMask + 1; k++) {
      Node* old = CellAt(m_pCells, (start + k) & oldMask);
      if (!IsLive(old)) continue;
      Node* cell = PlaceCell(table, mask, shift, old->m_hash);
      memcpy(static_cast<void*>(cell), static_cast<const void*>(old), sizeof(Node));
      old->m_pNext = cell;
    }
    const auto moved = [](Node* old) { return old != nullptr ? old->m_pNext : nullptr; };
    for (uint32_t i = 0; i <= mask; i++) {
      Node* cell = CellAt(table, i);
      if (!IsLive(cell)) continue;
      cell->m_pPrev = moved(cell->m_pPrev);
      cell->m_pNext = moved(cell->m_pNext);
    }
    m_pHead = moved(m_pHead);
    m_pTail = moved(m_pTail);
    if (m_pBuckets != nullptr) {
      for (size_t b = 0; b <= static_cast<size_t>(m_mask); b++) {
        m_pBuckets[b].m_pFirst = moved(m_pBuckets[b].m_pFirst);
        m_pBuckets[b].m_pLast = moved(m_pBuckets[b].m_pLast);
      }
    }
  }

  void FreeListNode(Node* node) {
    if (node->m_state == kOwnNode) {
      MemoryManager::Free(node);
    } else {
      node->m_pNext = m_pFree;
      m_pFree = node;
    }
  }

  // A cell stays deleted until the table is made again; a node of the list is freed or goes on
  // the free list.
  void Dispose(Node* node, eHashDeleteType type) {
    if (type != eDelete_FreeOnly) node->m_obj.Release();
    if (m_pCells != nullptr)
      node->m_state = kCellDeleted;
    else
      FreeListNode(node);
  }
};
