// MapShelf: maps of one fixed key sequence that the runner makes and destroys by the thousand a
// step, kept between uses.
//
// Every asynchronous event carries a new map that game code reads as async_load, and every
// request record a response-header map. A busy server raises thousands of events a step, and
// making each map (the map, its entries' block, an insert per key) and destroying it (a release
// per entry, the frees) was over half of what an event cost. A shelf keeps the maps it made when
// they come back as made: the next map of its key sequence is one of those, its entries still in
// place, and only the values are written.
//
// What game code sees is exactly what a new map filled key by key gives: the handle is the lowest
// free one, taken when the map is made; the keys, their walk order and the values are the same.
// A map that comes back changed in any way that could show later (a key added, removed or
// re-added, a value that owns a container, a collected value, another bucket count) is destroyed
// as before, and so is one that comes back while the shelf is full.
//
// Every call takes the data-structure lock (callers that hold it already pay no atomic).
#pragma once

#include <cstdint>

#include "core/RValue.h"

class CDS_Map;

class MapShelf {
 public:
  // The maps hold count keys, added in the given order (count 0: empty maps). The shelf keeps
  // its own copies of the key strings.
  MapShelf(const char* const* keys, int count);
  // Destroys the kept maps (the runner's shelves live as long as the process).
  ~MapShelf();
  MapShelf(const MapShelf&) = delete;
  MapShelf& operator=(const MapShelf&) = delete;

  // A new map under the lowest free handle, holding values[i] under keys[i] (values may be null
  // for a shelf of empty maps); -1 when the map table cannot grow. Values that the collector
  // must see (arrays, structs) get a map made afresh.
  int Make(const RValue* values);
  // Ends a map this shelf made: its slot becomes free and the map is kept for a later Make when
  // it is as made, else destroyed as ds_map_destroy would. A free slot does nothing.
  void Release(int handle);

  // Start fetching a map's object, or (once that is in the cache) the block of entries it
  // holds, for a Release soon: a busy step's maps went round long before they come back. Under
  // the data-structure lock; a free slot does nothing.
  static void PrefetchMap(int handle);
  static void PrefetchEntries(int handle);

  // Maps waiting for a Make (statistics and tests).
  int Kept() const { return m_kept; }

  // At most this many maps wait on a shelf: enough for a step of some thousand events; about
  // 8 MB for the six-key event maps.
  static constexpr int kMaxKept = 16384;

 private:
  static constexpr int kMaxKeys = 8;
  struct Key {
    RValue name;
    uint32_t hash;
  };
  // A map waiting on the shelf with its entries: the block reserved with the map, whose node i
  // holds key i (null for a shelf of empty maps). Keeping the block's address here lets Make
  // write the values straight into it, without reading the map: a busy step's maps went round
  // megabytes ago, and walking one node to the next waited for each from memory.
  struct Entry {
    CDS_Map* map;
    void* nodes;
  };

  CDS_Map* Fresh(const RValue* values);
  // True when the map is what Make gives, values aside; its values are released then, and its
  // entries' block goes in *block (perhaps some of the values are released when false: the
  // caller destroys such a map).
  bool TakeBack(CDS_Map* map, void** block) const;

  Key m_keys[kMaxKeys];
  int m_count;
  // m_walk[p]: the key at place p of a map's walk; known once the first map was made.
  int m_walk[kMaxKeys];
  bool m_walkKnown = false;
  int32_t m_buckets = 0;  // the bucket mask of a new map
  Entry* m_shelf = nullptr;
  int m_kept = 0;
  int m_capacity = 0;
};
