// The grid of one object's collision entries; see CollisionGrid.h.
#include "run/CollisionGrid.h"

#include <climits>

namespace {

// The key stored in an empty slot.
constexpr int64_t kNoKey = INT64_MIN;
// Cell coordinates stay well inside 32 bits, so keys never meet kNoKey.
constexpr float kCellReach = 1 << 30;
// The table size the first growth starts from.
constexpr size_t kMinCells = 16;

// The count is inclusive on both axes, for example x 0..3 and y 0..3 gives 16. Using int64 keeps
// spans at the reach limits from overflowing.
int64_t CellsIn(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return (static_cast<int64_t>(x1) - x0 + 1) * (static_cast<int64_t>(y1) - y0 + 1);
}

// The cell holding coordinate v: floor(v / cell size), without a call to floor (the cell size is a
// power of two, so the division is exact).
bool CellOf(float v, int32_t* cell) {
  // The multiply is exact because 1/64 is a power of two.
  const float c = v * (1.0f / CollisionGrid::kCellSize);
  // Written so that NaN fails.
  if (!(c >= -kCellReach && c <= kCellReach)) return false;
  // The cast truncates toward zero, so negative fractions step down one cell. For v = -10, c =
  // -0.15625 and t = 0, which is greater than c, so the cell is -1. For v = 130 the cell is 2.
  int32_t t = static_cast<int32_t>(c);
  if (static_cast<float>(t) > c) --t;
  *cell = t;
  return true;
}

// A multiplicative hash: the bits from 32 upward are masked to the power-of-two table size.
size_t Slot(int64_t key, size_t mask) {
  return static_cast<size_t>((static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

}  // namespace

// The span fails when any of its four coordinates fails.
bool CollisionGrid::SpanOf(const Rect& rect, Span* span) {
  return CellOf(rect.m_min[0], &span->x0) && CellOf(rect.m_min[1], &span->y0) && CellOf(rect.m_max[0], &span->x1) &&
         CellOf(rect.m_max[1], &span->y1);
}

int64_t CollisionGrid::Key(int32_t x, int32_t y) {
  // x fills the high 32 bits and y the low 32, each taken as unsigned. For example, (1, -1) gives
  // 0x00000001FFFFFFFF.
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y));
}

int64_t CollisionGrid::FindCell(int64_t key) const {
  if (m_cells.empty()) return -1;
  const size_t mask = m_cells.size() - 1;
  // Linear probing. The load limit in FindOrAddCell keeps at least one empty slot, so an absent
  // key reaches kNoKey and the loop ends.
  for (size_t i = Slot(key, mask);; i = (i + 1) & mask) {
    const Cell& cell = m_cells[i];
    if (cell.key == key) return static_cast<int64_t>(i);
    if (cell.key == kNoKey) return -1;
  }
}

CollisionGrid::Cell* CollisionGrid::FindOrAddCell(int64_t key) {
  // At most half the slots in use keeps the probe chains short.
  if ((m_cellsUsed + 1) * 2 > m_cells.size()) {
    size_t live = 0;
    // Only cells with a key and a non-empty chain are counted. For 16 slots with 8 used, 3 live
    // cells keep the size at 16 and the rehash drops the empty cells; 8 live cells grow it to 64.
    for (const Cell& cell : m_cells) live += cell.key != kNoKey && cell.head >= 0;
    size_t capacity = m_cells.empty() ? kMinCells : m_cells.size();
    while ((live + 1) * 4 > capacity) capacity *= 2;
    Rehash(capacity);
  }
  const size_t mask = m_cells.size() - 1;
  for (size_t i = Slot(key, mask);; i = (i + 1) & mask) {
    Cell& cell = m_cells[i];
    // A cell whose chain was emptied keeps its key and is reused here.
    if (cell.key == key) return &cell;
    if (cell.key == kNoKey) {
      cell.key = key;
      cell.head = -1;
      ++m_cellsUsed;
      return &cell;
    }
  }
}

// A table of the given size holding the cells that have entries (emptied cells are dropped here).
void CollisionGrid::Rehash(size_t capacity) {
  std::vector<Cell> old;
  old.swap(m_cells);
  m_cells.assign(capacity, Cell{kNoKey, -1});
  m_cellsUsed = 0;
  const size_t mask = capacity - 1;
  for (const Cell& cell : old) {
    if (cell.key == kNoKey || cell.head < 0) continue;
    size_t i = Slot(cell.key, mask);
    while (m_cells[i].key != kNoKey) i = (i + 1) & mask;
    m_cells[i] = cell;
    ++m_cellsUsed;
  }
}

int32_t CollisionGrid::NewEntry(const Rect& rect, int32_t x0, int32_t y0, CInstance* instance, int32_t next) {
  // Freed entries form a chain through their next fields, headed by m_freeEntry.
  int32_t index = m_freeEntry;
  if (index >= 0) {
    m_freeEntry = m_entries[static_cast<size_t>(index)].next;
    // The first cell of the span is stored so that Visit can report a multi-cell entry once.
    m_entries[static_cast<size_t>(index)] = Entry{rect, instance, next, x0, y0};
  } else {
    index = static_cast<int32_t>(m_entries.size());
    m_entries.push_back(Entry{rect, instance, next, x0, y0});
  }
  return index;
}

void CollisionGrid::Insert(const Rect& rect, CInstance* instance) {
  // Counted once per instance, although the instance may have many entries.
  ++m_count;
  Span span;
  // A box from 0 to 200 spans cells 0..3 on each axis, 16 cells, and is filed in them. A box from
  // 0 to 256 reaches cell 4, giving 25 cells, and goes on the wide list.
  if (!SpanOf(rect, &span) || CellsIn(span.x0, span.y0, span.x1, span.y1) > kMaxEntryCells) {
    m_wide = NewEntry(rect, 0, 0, instance, m_wide);
    return;
  }
  for (int32_t y = span.y0; y <= span.y1; ++y)
    for (int32_t x = span.x0; x <= span.x1; ++x) {
      Cell* cell = FindOrAddCell(Key(x, y));
      // Each cell gets its own entry, pushed at the head of that cell's chain.
      cell->head = NewEntry(rect, span.x0, span.y0, instance, cell->head);
    }
}

bool CollisionGrid::Unlink(int32_t* head, CInstance* instance, Rect* removed) {
  // Walking a pointer to the link unlinks the head and inner entries the same way.
  for (int32_t* link = head; *link >= 0; link = &m_entries[static_cast<size_t>(*link)].next) {
    Entry& entry = m_entries[static_cast<size_t>(*link)];
    if (entry.instance != instance) continue;
    if (removed != nullptr) *removed = entry.rect;
    const int32_t index = *link;
    *link = entry.next;
    // The freed entry is cleared and pushed onto the free chain.
    entry.instance = nullptr;
    entry.next = m_freeEntry;
    m_freeEntry = index;
    return true;
  }
  return false;
}

void CollisionGrid::RemoveFromSpan(const Span& span, CInstance* instance) {
  for (int32_t y = span.y0; y <= span.y1; ++y)
    for (int32_t x = span.x0; x <= span.x1; ++x)
      if (const int64_t slot = FindCell(Key(x, y)); slot >= 0)
        Unlink(&m_cells[static_cast<size_t>(slot)].head, instance, nullptr);
}

bool CollisionGrid::Remove(CInstance* instance, const Rect* hint, Rect* removed) {
  Rect rect;
  bool found = false;
  // Records the rectangle of the instance's entry when the chain holds one.
  auto inChain = [&](int32_t head) {
    for (int32_t i = head; i >= 0; i = m_entries[static_cast<size_t>(i)].next)
      if (m_entries[static_cast<size_t>(i)].instance == instance) {
        rect = m_entries[static_cast<size_t>(i)].rect;
        return true;
      }
    return false;
  };
  // Where the hint says, then on the wide list, then in every cell.
  Span span;
  if (hint != nullptr && SpanOf(*hint, &span) && CellsIn(span.x0, span.y0, span.x1, span.y1) <= kMaxEntryCells)
    for (int32_t y = span.y0; y <= span.y1 && !found; ++y)
      for (int32_t x = span.x0; x <= span.x1 && !found; ++x)
        if (const int64_t slot = FindCell(Key(x, y)); slot >= 0) found = inChain(m_cells[static_cast<size_t>(slot)].head);
  // A wide entry lives only on the wide chain, so one unlink removes it.
  if (!found && inChain(m_wide)) {
    Unlink(&m_wide, instance, removed);
    --m_count;
    return true;
  }
  // When nothing else found it, every cell is scanned.
  for (size_t i = 0; i < m_cells.size() && !found; ++i)
    if (m_cells[i].key != kNoKey) found = inChain(m_cells[i].head);
  if (!found) return false;
  --m_count;
  if (removed != nullptr) *removed = rect;
  // The found rectangle decides where all the copies are, by the same rule Insert used.
  if (SpanOf(rect, &span) && CellsIn(span.x0, span.y0, span.x1, span.y1) <= kMaxEntryCells) {
    RemoveFromSpan(span, instance);
    return true;
  }
  Unlink(&m_wide, instance, nullptr);
  return true;
}

bool CollisionGrid::Prepare(const Rect& rect, Query* query) {
  query->rect = rect;
  // q refers to query->span; the && makes SpanOf fill it before CellsIn reads it.
  const Span& q = query->span;
  // A query from 0 to 512 spans cells 0..8, giving 81 cells, which is over 64, so the result is
  // false.
  return SpanOf(rect, &query->span) && CellsIn(q.x0, q.y0, q.x1, q.y1) <= kMaxQueryCells;
}

bool CollisionGrid::Visit(const Query& query, CollisionTree::Callback visitor, void* context) const {
  const Rect& rect = query.rect;
  const Span& q = query.span;
  // Wide entries are tested first; each sits on this one chain only.
  for (int32_t i = m_wide; i >= 0; i = m_entries[static_cast<size_t>(i)].next) {
    const Entry& entry = m_entries[static_cast<size_t>(i)];
    if (CollisionTree::Overlap(&rect, &entry.rect) && !visitor(entry.instance, context)) return false;
  }
  for (int32_t y = q.y0; y <= q.y1; ++y)
    for (int32_t x = q.x0; x <= q.x1; ++x) {
      const int64_t slot = FindCell(Key(x, y));
      if (slot < 0) continue;
      for (int32_t i = m_cells[static_cast<size_t>(slot)].head; i >= 0; i = m_entries[static_cast<size_t>(i)].next) {
        const Entry& entry = m_entries[static_cast<size_t>(i)];
        if (!CollisionTree::Overlap(&rect, &entry.rect)) continue;
        // An entry filed in several cells of the query is visited in the first of them only: the
        // cell at the larger of each pair of first coordinates.
        if (x != (entry.x0 > q.x0 ? entry.x0 : q.x0) || y != (entry.y0 > q.y0 ? entry.y0 : q.y0)) continue;
        if (!visitor(entry.instance, context)) return false;
      }
    }
  // True when every matching entry was visited without the visitor stopping the search.
  return true;
}
