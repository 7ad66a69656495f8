// CDS_Map: the hash map of values behind ds_map handles.
//
// Entries (key, value) live in a chained hash store with a bucket count fixed at creation (256
// buckets by default, mask = count - 1); past a few entries they live in the store's table, which
// grows with the map, so an entry's address holds only until the next insert. A key's hash is the
// CRC register (no final inversion) of its payload: the text of a string, the 8 bytes of a real,
// the pointer of a reference kind, the double of other numbers; undefined and unset hash to 0. So
// int32 5, int64 5 and real 5 are one key, while "5" and 5 are two, and two reals equal only within
// the tolerance are normally two keys. Iteration order (every walk, the text form and JSON) is
// bucket 0 upward, each bucket in insertion order.
//
// Values stored under a mark are handles of lists and maps the map owns: Clear and the destructor
// destroy them; Delete and Set do not. Only Clear (and so the destructor) takes the data-structure
// lock; every other operation runs under whatever lock the caller holds.
#pragma once

#include <cstdint>

#include "core/Hash.h"
#include "core/RValue.h"
#include "data/ChainedHash.h"
#include "data/DS_Common.h"

class DS_GCProxy;
class CGCGeneration;

// One entry: the key, then the value.
struct MapStore {
  RValue m_key;
  RValue m_value;
  void Release();
};

class CDS_Map {
 public:
  CDS_Map();
  explicit CDS_Map(int buckets);
  ~CDS_Map();
  CDS_Map(const CDS_Map&) = delete;
  CDS_Map& operator=(const CDS_Map&) = delete;

  // Inserts only when no equal key exists; true when inserted.
  bool Add(const RValue* key, const RValue* value);
  // Add with a string key and, as value, text when it is not null, else real.
  bool Add(const char* key, double real, const char* text);
  // Inserts or overwrites. out (when given) receives the previous value of a present key, or the
  // new value of a new one. Keys of kinds other than real, string, array, ptr, undefined, object,
  // int32, int64 and bool report "Illegal key type for ds_map" (and are stored when continued).
  void Set(const RValue* key, const RValue* value, RValue* out);
  // Overwrites a present key's value (true); adds an absent key (false).
  bool Replace(const RValue* key, const RValue* value);
  void Delete(const RValue* key);
  // Find and FindHashed are always inline: the find and set built-ins are one lookup each, and
  // the calls between them and the probe loop would cost about as much as the probe itself.
  MapStore* Find(const RValue* key) const;
  // Find with the key's hash already computed.
  MapStore* FindHashed(const RValue* key, uint32_t hash) const;
  bool Exists(const RValue* key) const { return Find(key) != nullptr; }
  MapStore* FindFirst() const { return m_pStore->First(); }
  MapStore* FindLast() const { return m_pStore->Last(); }
  // The entry after / before the first entry whose key equals key (a walk of the whole map).
  MapStore* FindNext(const RValue* key) const;
  MapStore* FindPrevious(const RValue* key) const;
  // Iteration in map order.
  MapStore* Next(MapStore* entry) const { return m_pStore->Next(entry); }
  void Clear();
  // Shallow copy of source (marks included); owned containers of this map are not destroyed.
  void Assign(const CDS_Map* source);
  int Size() const { return m_pStore->m_count; }
  // The bucket count less one: maps of one key sequence reused in place must agree on it.
  int32_t BucketMask() const { return m_pStore->m_mask; }
  // Makes room for the first n entries of a new map in one block (see Hash::Reserve).
  void Reserve(int n) { m_pStore->Reserve(n); }
  bool Empty() const { return m_pStore->m_count == 0; }

  // Text form; out is a new memory-manager text the caller frees.
  void WriteToString(const char*& out);
  // Clears the map, then reads the text; false when it is not a map text (the map stays empty).
  bool ReadFromString(const char* text, bool legacy);

  // Collector support over every key and value.
  void Mark4GC(unsigned* bitmap, int bits);
  void Add4GC(CGCGeneration* generation);
  void MarkOnlyChildren4GC(unsigned* bitmap, int bits);

  // Appends an entry holding copies of key and value with the given hash, without looking for an
  // equal key (the readers and Assign).
  MapStore* Insert(const RValue* key, const RValue* value, uint32_t hash);

  // The entries. The store lives in the map's own block (one allocation per map, not two); the
  // pointer is how the map reaches it.
  Hash<MapStore> m_store;
  Hash<MapStore>* const m_pStore = &m_store;
  uint32_t m_DestroyStamp = 0;
  DS_GCProxy* m_pProxy = nullptr;
  // Set while Clear runs, so that an ownership cycle cannot destroy the map under itself.
  bool m_bClearing = false;
};

// The hash of a map key.
uint32_t DS_MapHash(const RValue* key);

// DS_MapHash, with string keys (the common case) hashed without the dispatch over kinds.
inline uint32_t DS_MapKeyHash(const RValue* key) {
  return key->kind == VALUE_STRING ? CalcCRC_string(RValue_GetText(key)) : DS_MapHash(key);
}

// Both are strings holding one text object (so equal, and a copy of one over the other is a no-op).
inline bool DS_MapSameString(const RValue* a, const RValue* b) {
  return a->pRefString == b->pRefString && a->pRefString != nullptr && (a->kind & MASK_KIND_RVALUE) == VALUE_STRING &&
         (b->kind & MASK_KIND_RVALUE) == VALUE_STRING;
}

// A stored key equals a probe key. A string key stored from the same text object as the probe is
// equal without reading the text.
inline bool DS_MapKeyMatches(const RValue* stored, const RValue* key) {
  return DS_MapSameString(stored, key) || DS_Equal(stored, key);
}

[[gnu::always_inline]] inline MapStore* CDS_Map::FindHashed(const RValue* key, uint32_t hash) const {
  return m_pStore->Find(hash, [key](const MapStore& e) { return DS_MapKeyMatches(&e.m_key, key); });
}

[[gnu::always_inline]] inline MapStore* CDS_Map::Find(const RValue* key) const {
  return FindHashed(key, DS_MapKeyHash(key));
}
