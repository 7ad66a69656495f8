// CHashMap: the open-addressing hash map with robin-hood displacement that holds script-object
// variable maps, the collector's root sets, the global object container and the name lookups.
//
// Buckets hold (value, key, stored hash); a stored hash of 0 marks an empty bucket. The stored
// hash is the key hash with bit 31 cleared (and never 0: a key whose hash would be 0 is stored as
// 1). Every lookup compares the key as well as the stored hash, so two keys that share a hash are
// never confused. The map grows (doubling) when an insert finds more entries than 0.6 of the
// buckets; it starts with 2^N buckets and Shrink never goes below that.
//
// Bucket arrays come from the memory manager. Maps are used from one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class QZObjectBase;

// Zeroed bucket storage from the memory manager, and its release.
void* CHashMap_AllocBuckets(size_t bytes);
void CHashMap_FreeBuckets(void* p);

// Key hashes: integer keys key * 0x9E3779B1 + 1, pointer keys (address >> 6) * 7 + 1, text keys
// murmurhash of the text (seed 0).
inline uint32_t CHashMapCalculateHash(int key) { return static_cast<uint32_t>(key) * 0x9E3779B1u + 1u; }
inline uint32_t CHashMapCalculateHash(const void* key) {
  return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(key) >> 6) * 7u + 1u);
}
uint32_t CHashMapCalculateHash(const char* key);
// 64-bit keys (the object event maps): the top half of key * 0x9E3779B97F4A7C55, plus 1.
inline uint32_t CHashMapCalculateHash(uint64_t key) {
  return static_cast<uint32_t>((key * 0x9E3779B97F4A7C55ull) >> 32) + 1u;
}

inline bool CHashMapCompareKeys(int a, int b) { return a == b; }
inline bool CHashMapCompareKeys(uint64_t a, uint64_t b) { return a == b; }
inline bool CHashMapCompareKeys(const void* a, const void* b) { return a == b; }
inline bool CHashMapCompareKeys(const char* a, const char* b) { return a == b || (a && b && strcmp(a, b) == 0); }

template <typename K, typename V, int N>
class CHashMap {
 public:
  struct Element {
    V v;
    K k;
    uint32_t hash;  // 0: empty
  };
  // Called with an entry's key and the entry when it is replaced, removed or cleared.
  typedef void (*ReleaseHook)(K key, Element* entry);

  int32_t m_numBuckets;
  int32_t m_numUsed;
  int32_t m_mask;
  int32_t m_growAt;
  Element* m_pBuckets;
  ReleaseHook m_pReleaseHook;

  CHashMap() : m_numBuckets(1 << N), m_numUsed(0), m_mask(0), m_growAt(0), m_pBuckets(nullptr), m_pReleaseHook(nullptr) {
    Init();
  }
  ~CHashMap() { CHashMap_FreeBuckets(m_pBuckets); }
  CHashMap(const CHashMap&) = delete;
  CHashMap& operator=(const CHashMap&) = delete;

  static uint32_t StoredHash(K key) {
    uint32_t h = CHashMapCalculateHash(key) & 0x7FFFFFFFu;
    return h != 0 ? h : 1u;
  }

  // A zeroed bucket array of m_numBuckets; no entries.
  void Init() {
    CHashMap_FreeBuckets(m_pBuckets);
    m_pBuckets = static_cast<Element*>(CHashMap_AllocBuckets(sizeof(Element) * m_numBuckets));
    m_numUsed = 0;
    SetSize(m_numBuckets);
  }

  // The entry holding key, or null.
  Element* FindElement(K key) const {
    uint32_t h = StoredHash(key);
    int32_t i = static_cast<int32_t>(h & m_mask);
    int32_t dist = -1;
    for (;;) {
      const Element& e = m_pBuckets[i];
      if (e.hash == 0) return nullptr;
      if (e.hash == h && CHashMapCompareKeys(e.k, key)) return &m_pBuckets[i];
      ++dist;
      if (ProbeDistance(e.hash, i) < dist) return nullptr;
      i = (i + 1) & m_mask;
    }
  }

  // Pointer to the value stored under key, or null.
  V* Find(K key) const {
    Element* e = FindElement(key);
    return e ? &e->v : nullptr;
  }

  // Adds the entry, or replaces the value (and key) of an equal key.
  void Insert(K key, V value) {
    if (m_numUsed > m_growAt) Grow();
    ++m_numUsed;
    InsertHashed(key, value, StoredHash(key));
  }

  // Robin-hood deletion: the following displaced entries move back one bucket. True when found.
  bool Remove(K key) {
    Element* e = FindElement(key);
    if (e == nullptr) return false;
    if (m_pReleaseHook) m_pReleaseHook(e->k, e);
    int32_t i = static_cast<int32_t>(e - m_pBuckets);
    for (;;) {
      int32_t next = (i + 1) & m_mask;
      Element& n = m_pBuckets[next];
      if (n.hash == 0 || ProbeDistance(n.hash, next) == 0) break;
      m_pBuckets[i] = n;
      i = next;
    }
    memset(static_cast<void*>(&m_pBuckets[i]), 0, sizeof(Element));
    --m_numUsed;
    return true;
  }

  void Grow() { Rebuild(m_numBuckets * 2); }

  // Resizes to the smallest power of two holding the entries at a load of 0.6, never below 2^N;
  // only ever makes the map smaller.
  void Shrink() {
    int32_t target = static_cast<int32_t>(m_numUsed * 1.6666666);
    if (target < (1 << N)) target = 1 << N;
    int32_t size = 1;
    while (size < target) size <<= 1;
    if (m_numBuckets <= size) return;
    Rebuild(size);
  }

  // Empties the map (release hook on every entry), keeping its size.
  void Clear() {
    if (m_pReleaseHook) {
      for (int32_t i = 0; i < m_numBuckets; ++i)
        if (m_pBuckets[i].hash != 0) m_pReleaseHook(m_pBuckets[i].k, &m_pBuckets[i]);
    }
    Init();
  }

  // Empties the map without looking at its entries (their values were released by whoever held
  // them), keeping its bucket array.
  void Forget() {
    memset(static_cast<void*>(m_pBuckets), 0, sizeof(Element) * static_cast<size_t>(m_numBuckets));
    m_numUsed = 0;
  }

  int32_t ProbeDistance(uint32_t hash, int32_t bucket) const {
    return (bucket + m_numBuckets - static_cast<int32_t>(hash & m_mask)) & m_mask;
  }

 private:
  void SetSize(int32_t buckets) {
    m_numBuckets = buckets;
    m_mask = buckets - 1;
    m_growAt = static_cast<int32_t>(static_cast<float>(buckets) * 0.6f);
  }

  void InsertHashed(K key, V value, uint32_t hash) {
    Element carried{value, key, hash};
    int32_t i = static_cast<int32_t>(hash & m_mask);
    int32_t dist = 0;
    for (;;) {
      Element& e = m_pBuckets[i];
      if (e.hash == 0) {
        e = carried;
        return;
      }
      int32_t resident = ProbeDistance(e.hash, i);
      if (resident < dist) {
        Element t = e;
        e = carried;
        carried = t;
        dist = resident;
      } else if (e.hash == carried.hash && resident == dist && CHashMapCompareKeys(e.k, carried.k)) {
        if (m_pReleaseHook) m_pReleaseHook(e.k, &e);
        e = carried;
        --m_numUsed;
        return;
      }
      i = (i + 1) & m_mask;
      ++dist;
    }
  }

  void Rebuild(int32_t buckets) {
    Element* old = m_pBuckets;
    int32_t oldCount = m_numBuckets;
    m_pBuckets = static_cast<Element*>(CHashMap_AllocBuckets(sizeof(Element) * buckets));
    SetSize(buckets);
    m_numUsed = 0;
    for (int32_t i = 0; i < oldCount; ++i) {
      if (old[i].hash != 0) {
        ++m_numUsed;
        InsertHashed(old[i].k, old[i].v, old[i].hash);
      }
    }
    CHashMap_FreeBuckets(old);
  }
};
