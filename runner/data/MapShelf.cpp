// Maps kept between uses; see MapShelf.h.
#include "data/MapShelf.h"

#include "core/InternalCheck.h"
#include "core/MemoryManager.h"
#include "core/Prefetch.h"
#include "data/DS_Common.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"

namespace {

using Node = Hash<MapStore>::Node;

// Starts fetching, for writing, every line of the count nodes at nodes.
void PrefetchNodes(const Node* nodes, int count) { PrefetchRangeForWrite(nodes, sizeof(Node) * static_cast<size_t>(count)); }

}  // namespace

MapShelf::MapShelf(const char* const* keys, int count) : m_count(count) {
  QZ_INTERNAL_CHECK(count >= 0 && count <= kMaxKeys);
  for (int i = 0; i < count; ++i) {
    DS_SetUndefined(&m_keys[i].name);
    QZCreateString(&m_keys[i].name, keys[i]);
    m_keys[i].hash = DS_MapHash(&m_keys[i].name);
  }
}

MapShelf::~MapShelf() {
  {
    DS_AutoMutex lock;
    while (m_kept > 0) delete m_shelf[--m_kept].map;
  }
  MemoryManager::Free(m_shelf);
  for (int i = 0; i < m_count; ++i) FREE_RValue(&m_keys[i].name);
}

CDS_Map* MapShelf::Fresh(const RValue* values) {
  auto* map = new CDS_Map();
  map->Reserve(m_count);
  for (int i = 0; i < m_count; ++i) map->Insert(&m_keys[i].name, &values[i], m_keys[i].hash);
  if (m_walkKnown || map->Size() != m_count) return map;
  // Every map of these keys, added in this order, walks them in the same order: learn it once.
  int place = 0;
  for (MapStore* e = map->FindFirst(); e != nullptr; e = map->Next(e), ++place) {
    int key = 0;
    while (!DS_MapSameString(&e->m_key, &m_keys[key].name)) ++key;
    m_walk[place] = key;
  }
  m_buckets = map->BucketMask();
  m_walkKnown = true;
  return map;
}

void MapShelf::PrefetchMap(int handle) {
  if (const CDS_Map* map = DS_GetMap(handle)) PrefetchRangeForWrite(map, sizeof(CDS_Map));
}

void MapShelf::PrefetchEntries(int handle) {
  if (const CDS_Map* map = DS_GetMap(handle)) PrefetchNodes(map->m_pStore->m_pReserve, map->m_pStore->m_reserveCount);
}

int MapShelf::Make(const RValue* values) {
  DS_AutoMutex lock;
  const int handle = DS_ReserveSlot(themaps, mapnumb, mapcapacity, mapfirstfree);
  if (handle < 0) return -1;
  bool plain = m_kept > 0;
  for (int i = 0; plain && i < m_count; ++i) plain = !DS_IsCollectable(&values[i]);
  CDS_Map* map;
  if (plain) {
    const Entry kept = m_shelf[--m_kept];
    map = kept.map;
    // The keys are in place and the values released: node i of the block holds key i.
    auto* nodes = static_cast<Node*>(kept.nodes);
    for (int i = 0; i < m_count; ++i) DS_CopyInto(&nodes[i].m_obj.m_value, &values[i]);
    // The next map's entries start on their way now, for the next event's writes.
    if (m_kept > 0) PrefetchNodes(static_cast<const Node*>(m_shelf[m_kept - 1].nodes), m_count);
  } else {
    map = Fresh(values);
  }
  themaps[handle] = map;
  return handle;
}

bool MapShelf::TakeBack(CDS_Map* map, void** block) const {
  if (!m_walkKnown || map->m_bClearing || map->m_pProxy != nullptr || map->Size() != m_count ||
      map->BucketMask() != m_buckets)
    return false;
  // Every entry must still be the node of the block that was made for its key.
  Node* nodes = map->m_pStore->m_pReserve;
  if (m_count > 0 && (nodes == nullptr || map->m_pStore->m_reserveCount != m_count)) return false;
  // The nodes are fetched together rather than one link at a time.
  PrefetchNodes(nodes, m_count);
  *block = nodes;
  int place = 0;
  for (MapStore* e = map->FindFirst(); e != nullptr; e = map->Next(e)) {
    const int index = m_walk[place++];
    const RValue& key = m_keys[index].name;
    if (e != &nodes[index].m_obj || !DS_MapSameString(&e->m_key, &key) || e->m_key.flags != key.flags) return false;
    // A value that owns a container destroys it with the map; a collected one needs the
    // collector's view of the map.
    if (DS_IsMarked(&e->m_value) || DS_IsCollectable(&e->m_value)) return false;
    // What the value holds goes now, as it would with the map (a map not taken back is destroyed,
    // so releasing before the walk ends changes nothing).
    DS_Release(&e->m_value);
  }
  return true;
}

void MapShelf::Release(int handle) {
  DS_AutoMutex lock;
  CDS_Map* map = DS_GetMap(handle);
  if (map == nullptr) return;
  if (m_kept == m_capacity && m_capacity < kMaxKept) {
    const int grown = m_capacity == 0 ? 64 : 2 * m_capacity;
    auto* shelf = static_cast<Entry*>(
        MemoryManager::ReAlloc(m_shelf, sizeof(Entry) * static_cast<size_t>(grown), __FILE__, __LINE__, false));
    if (shelf != nullptr) {
      m_shelf = shelf;
      m_capacity = grown;
    }
  }
  void* nodes = nullptr;
  if (m_kept == m_capacity || !TakeBack(map, &nodes)) {
    DS_DestroyMapHandle(handle);
    return;
  }
  themaps[handle] = nullptr;
  DS_SlotFreed(mapfirstfree, handle);
  m_shelf[m_kept++] = Entry{map, nodes};
}
