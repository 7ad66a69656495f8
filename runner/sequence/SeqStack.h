// The path stack of the track-tree walks and the maps keyed by its snapshots.
//
// One key of an instance or audio track can be reached along several paths (a nested sequence
// used by two keyframes, or by two sequences), and each path needs its own spawned instance or
// emitter. While a walk runs, g_SeqStack holds the chain of objects from the top-level sequence
// down to the current payload; every walker pushes on entering an object and pops on leaving. A
// snapshot of the stack at a payload keys the per-instance maps. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

class QZObjectBase;

class CSeqStackSnapshot {
 public:
  CSeqStackSnapshot() = default;
  ~CSeqStackSnapshot();
  CSeqStackSnapshot(const CSeqStackSnapshot&) = delete;
  CSeqStackSnapshot& operator=(const CSeqStackSnapshot&) = delete;
  // Takes other's entries.
  void MoveFrom(CSeqStackSnapshot& other);
  bool Equals(const CSeqStackSnapshot& other) const;
  // Whether obj is on the path.
  bool Contains(const QZObjectBase* obj) const;
  // Whether the snapshot holds exactly the stack's entries.
  bool EqualsStack(const class CSeqStack& stack) const;

  int32_t m_count = 0;
  QZObjectBase** m_pEntries = nullptr;
  uint64_t m_hash = 0;
};

class CSeqStack {
 public:
  CSeqStack() = default;
  ~CSeqStack();
  CSeqStack(const CSeqStack&) = delete;
  CSeqStack& operator=(const CSeqStack&) = delete;

  void Push(QZObjectBase* obj);
  void Pop() {
    if (m_count > 0) --m_count;
  }
  // Whether obj is already on the path (walks use it to cut cycles).
  bool Contains(const QZObjectBase* obj) const;
  // Copies the stack into out (replacing what it held).
  void Snapshot(CSeqStackSnapshot& out) const;
  // The hash a snapshot of the stack would have.
  uint64_t Hash() const;

  int32_t m_count = 0;
  int32_t m_capacity = 0;
  QZObjectBase** m_pItems = nullptr;
};

extern CSeqStack g_SeqStack;

// Pushes an object for the lifetime of a scope, so early returns pop it too.
class SeqStackScope {
 public:
  explicit SeqStackScope(QZObjectBase* obj) { g_SeqStack.Push(obj); }
  ~SeqStackScope() { g_SeqStack.Pop(); }
  SeqStackScope(const SeqStackScope&) = delete;
  SeqStackScope& operator=(const SeqStackScope&) = delete;
};

// A map from snapshots to small records (V: trivially copyable), in insertion order. Instances
// hold few keys, so a lookup compares the hashes of a short array.
template <typename V>
class CSeqSnapshotMap {
 public:
  struct Entry {
    CSeqStackSnapshot key;
    V value;
  };
  CSeqSnapshotMap() = default;
  ~CSeqSnapshotMap() { Clear(); }
  CSeqSnapshotMap(const CSeqSnapshotMap&) = delete;
  CSeqSnapshotMap& operator=(const CSeqSnapshotMap&) = delete;

  V* Find(const CSeqStackSnapshot& key) {
    for (int32_t i = 0; i < m_count; ++i)
      if (m_pEntries[i].key.m_hash == key.m_hash && m_pEntries[i].key.Equals(key)) return &m_pEntries[i].value;
    return nullptr;
  }
  // The entry of the path g_SeqStack holds now, without copying it (the per-step lookups).
  V* FindCurrentPath() {
    const uint64_t hash = g_SeqStack.Hash();
    for (int32_t i = 0; i < m_count; ++i)
      if (m_pEntries[i].key.m_hash == hash && m_pEntries[i].key.EqualsStack(g_SeqStack)) return &m_pEntries[i].value;
    return nullptr;
  }
  // Adds an entry taking key's entries; the key must not be present.
  V* Insert(CSeqStackSnapshot& key, const V& value) {
    if (m_count == m_capacity) Grow();
    Entry& e = m_pEntries[m_count++];
    e.key.MoveFrom(key);
    e.value = value;
    return &e.value;
  }
  void Remove(const CSeqStackSnapshot& key) {
    for (int32_t i = 0; i < m_count; ++i) {
      if (m_pEntries[i].key.m_hash != key.m_hash || !m_pEntries[i].key.Equals(key)) continue;
      for (int32_t j = i; j + 1 < m_count; ++j) {
        m_pEntries[j].key.MoveFrom(m_pEntries[j + 1].key);
        m_pEntries[j].value = m_pEntries[j + 1].value;
      }
      CSeqStackSnapshot dropped;
      dropped.MoveFrom(m_pEntries[--m_count].key);
      return;
    }
  }
  void Clear();
  int32_t Count() const { return m_count; }
  Entry& At(int32_t i) { return m_pEntries[i]; }

 private:
  void Grow();
  Entry* m_pEntries = nullptr;
  int32_t m_count = 0;
  int32_t m_capacity = 0;
};

// Storage of the maps' entry arrays (memory manager).
void* SeqSnapshotMap_Realloc(void* p, size_t bytes);
void SeqSnapshotMap_Free(void* p);

template <typename V>
void CSeqSnapshotMap<V>::Clear() {
  for (int32_t i = 0; i < m_count; ++i) m_pEntries[i].key.~CSeqStackSnapshot();
  SeqSnapshotMap_Free(m_pEntries);
  m_pEntries = nullptr;
  m_count = m_capacity = 0;
}

template <typename V>
void CSeqSnapshotMap<V>::Grow() {
  const int32_t capacity = m_capacity > 0 ? m_capacity * 2 : 8;
  auto* grown = static_cast<Entry*>(SeqSnapshotMap_Realloc(nullptr, sizeof(Entry) * static_cast<size_t>(capacity)));
  for (int32_t i = 0; i < capacity; ++i) new (&grown[i].key) CSeqStackSnapshot();
  for (int32_t i = 0; i < m_count; ++i) {
    grown[i].key.MoveFrom(m_pEntries[i].key);
    grown[i].value = m_pEntries[i].value;
  }
  for (int32_t i = 0; i < m_capacity; ++i) m_pEntries[i].key.~CSeqStackSnapshot();
  SeqSnapshotMap_Free(m_pEntries);
  m_pEntries = grown;
  m_capacity = capacity;
}
