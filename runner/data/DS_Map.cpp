// CDS_Map; see DS_Map.h.
#include "data/DS_Map.h"

#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/Hash.h"
#include "core/InternalCheck.h"
#include "core/ValueConversion.h"
#include "data/DS_Common.h"
#include "data/DS_GCProxy.h"
#include "data/DS_Tables.h"

namespace {

const int kDefaultBuckets = 256;

// Kinds a key set through Set may have: real, string, array, ptr, undefined, object, int32, int64,
// bool.
const uint32_t kAllowedKeyKinds = 0x24EF;

// The stored key is the given one bit for bit (for a string, the same text object).
bool StoredAsGiven(const RValue* stored, const RValue* key) {
  // Kind, flags and the raw 64-bit payload must all match. So a string counts only when it is the
  // very text object stored, not merely equal text, and an int32 key never matches a stored real
  // here.
  return stored->kind == key->kind && stored->flags == key->flags && stored->v64 == key->v64;
}

// True when either side needs the collector proxy. Insert and Set create the proxy on the first
// such pair, so a map of reals and strings never gets one.
bool IsCollectablePair(const RValue* key, const RValue* value) {
  return DS_IsCollectable(key) || DS_IsCollectable(value);
}

}  // namespace

void MapStore::Release() {
  FREE_RValue(&m_key);
  FREE_RValue(&m_value);
}

// For reference kinds and reals, the 8 payload bytes are hashed as they lie. Other numbers go
// through REAL_RValue first. For example, int64 5 becomes the double 5.0, whose 8 bytes are those
// of real 5, so both land on one hash.
uint32_t DS_MapHash(const RValue* key) {
  uint32_t kind = key->kind & MASK_KIND_RVALUE;
  switch (kind) {
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_VEC3:
    case VALUE_OBJECT:
    case VALUE_VEC4:
    case VALUE_VEC44:
    case VALUE_ACCESSOR:
    case VALUE_REAL:
      return CalcCRC(reinterpret_cast<const char*>(&key->v64), 8);
    case VALUE_STRING:
      return CalcCRC_string(RValue_GetText(key));
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
      // Undefined and unset keys all share hash 0. They are told apart only by the equality test
      // inside the store.
      return 0;
    default: {
      double d = REAL_RValue(key);
      return CalcCRC(reinterpret_cast<const char*>(&d), 8);
    }
  }
}

// Only this constructor calls InitFastCRC before any key is hashed.
CDS_Map::CDS_Map() : m_store(kDefaultBuckets) { InitFastCRC(); }

// A bucket count below 1 falls back to the default of 256. For example, 0 or -3 both give a
// 256-bucket store.
CDS_Map::CDS_Map(int buckets) : m_store(buckets >= 1 ? buckets : kDefaultBuckets) {}

CDS_Map::~CDS_Map() {
  Clear();
  DS_DetachProxy(m_pProxy);
}

// The proxy is made before the copies so the GCContextScope can record collectable copies against
// it. When the store cannot make a node, nothing is copied and null comes back.
MapStore* CDS_Map::Insert(const RValue* key, const RValue* value, uint32_t hash) {
  if (m_pProxy == nullptr && IsCollectablePair(key, value)) m_pProxy = new DS_GCProxy(DS_KIND_MAP, this);
  MapStore* e = m_pStore->Insert(hash);
  if (e == nullptr) return nullptr;
  GCContextScope scope(m_pProxy);
  DS_CopyInto(&e->m_key, key);
  DS_CopyInto(&e->m_value, value);
  return e;
}

// The hash is computed once and shared by the duplicate check and the insert.
bool CDS_Map::Add(const RValue* key, const RValue* value) {
  uint32_t hash = DS_MapKeyHash(key);
  if (FindHashed(key, hash) != nullptr) return false;
  return Insert(key, value, hash) != nullptr;
}

// The text wins over the real whenever it is not null. For example, Add("hp", 3, "full") stores
// the string "full". Add keeps its own copies, so both temporaries are freed afterwards.
bool CDS_Map::Add(const char* key, double real, const char* text) {
  RValue k;
  RValue v;
  DS_SetUndefined(&k);
  DS_SetUndefined(&v);
  QZCreateString(&k, key);
  if (text != nullptr)
    QZCreateString(&v, text);
  else
    DS_SetReal(&v, real);
  bool added = Add(&k, &v);
  FREE_RValue(&k);
  FREE_RValue(&v);
  return added;
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* out) {
  uint32_t keyKind = key->kind & MASK_KIND_RVALUE;
  // The error report does not leave the function, so the key goes on to be stored. Kinds above
  // VALUE_BOOL are tested first so the shift stays within the mask's bits.
  if (keyKind > VALUE_BOOL || ((1u << keyKind) & kAllowedKeyKinds) == 0) QZError("Illegal key type for ds_map");
  bool needProxy = IsCollectablePair(key, value);
  if (needProxy && m_pProxy == nullptr) m_pProxy = new DS_GCProxy(DS_KIND_MAP, this);
  uint32_t hash = DS_MapKeyHash(key);
  MapStore* e = FindHashed(key, hash);
  if (e != nullptr) {
    if (out != nullptr) COPY_RValue(out, &e->m_value);
    if (StoredAsGiven(&e->m_key, key) && !RValue_NeedsRelease(e->m_value.kind) && !RValue_NeedsRelease(value->kind)) {
      // Plain bytes over plain bytes under the very key given: nothing to count, release or
      // record for the collector, so the common update of a counter or a flag is one store.
      e->m_value = *value;
      return;
    }
    // The node keeps its hash: an equal key hashes the same.
    GCContextScope scope(needProxy ? m_pProxy : nullptr);
    // The same string object as key already stored changes nothing when copied over itself.
    if (!DS_MapSameString(&e->m_key, key) || e->m_key.flags != key->flags) COPY_RValue(&e->m_key, key);
    // This copy runs under the proxy scope only when the key or value needs the collector.
    // Otherwise it runs under a null scope.
    COPY_RValue(&e->m_value, value);
    return;
  }
  // For a new key, out receives the value being stored, not an old one.
  if (out != nullptr) COPY_RValue(out, value);
  Insert(key, value, hash);
}

// An absent key goes through Add and gives false even when the add succeeds. False here means
// "added", not "failed".
bool CDS_Map::Replace(const RValue* key, const RValue* value) {
  MapStore* e = Find(key);
  if (e == nullptr) {
    Add(key, value);
    return false;
  }
  if (m_pProxy == nullptr && DS_IsCollectable(value)) m_pProxy = new DS_GCProxy(DS_KIND_MAP, this);
  GCContextScope scope(m_pProxy);
  COPY_RValue(&e->m_value, value);
  return true;
}

void CDS_Map::Delete(const RValue* key) {
  MapStore* e = Find(key);
  if (e != nullptr) m_pStore->Remove(e, eDelete_ReleaseAndDelete);
}

// The walk follows map order: the first matching key sets found, and the entry after it is
// returned. Null comes back when the match is the last entry or there is no match. The match uses
// the tolerance comparison, with mark bits masked off the stored key's kind.
MapStore* CDS_Map::FindNext(const RValue* key) const {
  bool found = false;
  for (MapStore* e = m_pStore->First(); e != nullptr; e = m_pStore->Next(e)) {
    if (found) return e;
    RValue stored = e->m_key;
    stored.kind &= MASK_KIND_RVALUE;
    if (QZCompareVal(*key, stored, theprec, false) == 0) found = true;
  }
  return nullptr;
}

// A match on the very first entry returns null, the same as no match at all.
MapStore* CDS_Map::FindPrevious(const RValue* key) const {
  MapStore* previous = nullptr;
  for (MapStore* e = m_pStore->First(); e != nullptr; e = m_pStore->Next(e)) {
    RValue stored = e->m_key;
    stored.kind &= MASK_KIND_RVALUE;
    if (QZCompareVal(*key, stored, theprec, false) == 0) return previous;
    previous = e;
  }
  return nullptr;
}

// Owned values are destroyed while every entry still exists, and only then is the store emptied. A
// re-entrant Clear reached through an ownership cycle sees m_bClearing and returns at once.
void CDS_Map::Clear() {
  DS_AutoMutex lock;
  if (m_bClearing) return;
  DS_ClearingScope clearing(m_bClearing);
  for (MapStore* e = m_pStore->First(); e != nullptr; e = m_pStore->Next(e))
    if (DS_IsMarked(&e->m_value)) DS_DestroyOwned(&e->m_value);
  m_pStore->Clear(eDelete_ReleaseAndDelete);
  QZ_INTERNAL_CHECK(m_pStore->m_count == 0);
  DS_DetachProxy(m_pProxy);
}

void CDS_Map::Assign(const CDS_Map* source) {
  // A null source leaves this map untouched. Each source node's stored hash is reused, so no key
  // is rehashed.
  if (source == this || source == nullptr) return;
  m_pStore->Clear(eDelete_ReleaseAndDelete);
  if (source->m_pProxy != nullptr && m_pProxy == nullptr) m_pProxy = new DS_GCProxy(DS_KIND_MAP, this);
  for (MapStore* e = source->m_pStore->First(); e != nullptr; e = source->m_pStore->Next(e))
    Insert(&e->m_key, &e->m_value, Hash<MapStore>::NodeOf(e)->m_hash);
}

// The bitmap arguments are unused; every key and value is reported.
void CDS_Map::Mark4GC(unsigned*, int) {
  for (MapStore* e = m_pStore->First(); e != nullptr; e = m_pStore->Next(e)) {
    AddGCRefRValue(&e->m_key);
    AddGCRefRValue(&e->m_value);
  }
}

void CDS_Map::Add4GC(CGCGeneration* generation) {
  for (MapStore* e = m_pStore->First(); e != nullptr; e = m_pStore->Next(e)) {
    RVALUE_GC_ADDROOT(&e->m_key, generation);
    RVALUE_GC_ADDROOT(&e->m_value, generation);
  }
}

void CDS_Map::MarkOnlyChildren4GC(unsigned* bitmap, int bits) {
  for (MapStore* e = m_pStore->First(); e != nullptr; e = m_pStore->Next(e)) {
    RVALUE_GC_THISONLY(&e->m_key, bitmap, bits);
    RVALUE_GC_THISONLY(&e->m_value, bitmap, bits);
  }
}
