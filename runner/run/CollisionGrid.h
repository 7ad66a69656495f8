// CollisionGrid: the entries of one object's instances in a uniform grid of 64-pixel cells, for
// queries about one object family. A query whose rectangle spans a few cells touches only the
// entries filed in them, where the collision tree walks down through every node whose cover meets
// the rectangle, nodes that mix all objects' entries.
//
// Cells live in an open-addressed table keyed by cell coordinates, and each holds a chain of
// entries (rectangle and instance) from a pool; both grow as needed and are reused, so filing and
// removing entries allocates only when the grid grows. An entry is filed in every cell its
// rectangle meets; one that would span more than kMaxEntryCells cells, or lies where cell
// coordinates cannot reach, is kept on a list every search visits. Rectangles are closed, as in
// the tree: an entry meets a query when they share a point, edges included. Not thread-safe.
#pragma once

#include <cstdint>
#include <vector>

#include "run/CollisionIndex.h"

class CollisionGrid {
 public:
  typedef CollisionTree::Rect Rect;

  // Files the entry; the instance must not have one.
  void Insert(const Rect& rect, CInstance* instance);
  // Removes the instance's entry, looking first in the cells of hint (null: none), then
  // everywhere; true when it was found, with its rectangle in *removed.
  bool Remove(CInstance* instance, const Rect* hint, Rect* removed);

  // A rectangle's cell span; false when a coordinate is not finite or beyond the cells' reach.
  struct Span {
    int32_t x0, y0, x1, y1;
  };
  // A search rectangle with its span, prepared once for any number of grids.
  struct Query {
    Rect rect;
    Span span;
  };
  // Prepares a search of the rectangle; false when it is not finite or spans more than
  // kMaxQueryCells cells (a wider one is better searched in the tree).
  static bool Prepare(const Rect& rect, Query* query);
  // Visits each entry meeting the query's rectangle once; false when the visitor stopped the
  // search.
  bool Visit(const Query& query, CollisionTree::Callback visitor, void* context) const;

  int Count() const { return m_count; }

  static constexpr float kCellSize = 64.0f;
  static constexpr int kMaxEntryCells = 16;
  static constexpr int kMaxQueryCells = 64;

 private:
  struct Entry {
    Rect rect;
    CInstance* instance;
    int32_t next;    // the next entry of the chain, or -1
    int32_t x0, y0;  // the first cell the entry is filed in
  };
  struct Cell {
    int64_t key;
    int32_t head;  // the cell's first entry, or -1
  };
  static bool SpanOf(const Rect& rect, Span* span);
  static int64_t Key(int32_t x, int32_t y);

  // The slot of the cell, or -1 when it has none.
  int64_t FindCell(int64_t key) const;
  Cell* FindOrAddCell(int64_t key);
  void Rehash(size_t capacity);
  int32_t NewEntry(const Rect& rect, int32_t x0, int32_t y0, CInstance* instance, int32_t next);
  // Unlinks the instance's entry from the chain starting at *head; true when it was there.
  bool Unlink(int32_t* head, CInstance* instance, Rect* removed);
  void RemoveFromSpan(const Span& span, CInstance* instance);

  std::vector<Entry> m_entries;
  int32_t m_freeEntry = -1;
  std::vector<Cell> m_cells;  // a power of two in size, or empty
  size_t m_cellsUsed = 0;
  int32_t m_wide = -1;  // the chain of entries kept out of the cells
  int m_count = 0;
};
