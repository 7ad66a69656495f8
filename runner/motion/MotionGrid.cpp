// Motion planning grids; see MotionGrid.h. Forbidding an instance's cells reads instances and
// lives with the other instance-reading planners (MotionPlanning.cpp).
#include "motion/MotionGrid.h"

#include <algorithm>
#include <cstdint>

#include "core/Error.h"
#include "core/RValue.h"
#include "data/DS_Grid.h"
#include "data/DS_Tables.h"
#include "draw/Primitives.h"
#include "motion/Path.h"

namespace {

// Grid table indexed by grid number. A destroyed grid leaves null in its slot, and
// Motion_Grid_Create refills such a slot before it grows the vector.
std::vector<CGrid*> gridstruct;

// The search queue shared by every grid: a ring of cell indices whose capacity is a power of
// two; one entry always stays empty, so it holds at most capacity - 1 indices.
int32_t* g_pPathBuff = nullptr;
// Capacity of g_pPathBuff. It is 0 until the first Queue_Reset allocates 4096 slots, and it only
// grows, doubling in Queue_Push.
int g_path_currsize = 0;
int g_path_head = 0;
int g_path_tail = 0;
// Entries waiting in the queue. FindPath loops while this is above 0, because Queue_Pop itself
// never checks for an empty queue.
int g_path_queue_count = 0;

// Empties the queue without freeing it, so later searches reuse the largest buffer any earlier
// search needed.
void Queue_Reset() {
  if (g_pPathBuff == nullptr) {
    g_path_currsize = 4096;
    g_pPathBuff = new int32_t[static_cast<size_t>(g_path_currsize)];
  }
  g_path_head = g_path_tail = g_path_queue_count = 0;
}

void Queue_Push(int32_t cell) {
  // Full when advancing head would meet tail: with 4096 slots this happens at 4095 entries.
  if ((g_path_head + 1) % g_path_currsize == g_path_tail) {
    // Full: the waiting entries move, in order, to the start of storage twice as large.
    const int size = g_path_currsize * 2;
    int32_t* grown = new int32_t[static_cast<size_t>(size)];
    int n = 0;
    for (int i = g_path_tail; i != g_path_head; i = (i + 1) % g_path_currsize) grown[n++] = g_pPathBuff[i];
    delete[] g_pPathBuff;
    g_pPathBuff = grown;
    g_path_currsize = size;
    g_path_tail = 0;
    // Example: for 4095 waiting entries the new buffer has 8192 slots, tail 0 and head 4095, so
    // the push below lands in slot 4095.
    g_path_head = n;
  }
  g_pPathBuff[g_path_head] = cell;
  g_path_head = (g_path_head + 1) % g_path_currsize;
  ++g_path_queue_count;
}

// Precondition: at least one entry waits (g_path_queue_count > 0).
int32_t Queue_Pop() {
  const int32_t cell = g_pPathBuff[g_path_tail];
  g_path_tail = (g_path_tail + 1) % g_path_currsize;
  --g_path_queue_count;
  return cell;
}

// Room coordinates to a column or row, truncating toward zero as the grid's integer division does.
int64_t CellIndex(int64_t coordinate, int64_t origin, int64_t size) { return (coordinate - origin) / size; }

}  // namespace

// Every cell starts at 0 (free). Motion_Grid_Create has already checked hcells * vcells against
// INT32_MAX.
CGrid::CGrid(int left, int top, int hcells, int vcells, int cellwidth, int cellheight)
    : m_left(left),
      m_top(top),
      m_cellwidth(cellwidth),
      m_cellheight(cellheight),
      m_hcells(hcells),
      m_vcells(vcells),
      m_cells(static_cast<size_t>(hcells) * static_cast<size_t>(vcells), 0) {}

void CGrid::SetRectangle(int x1, int y1, int x2, int y2, int32_t value) {
  // Columns and rows are clamped to the grid, so a rectangle partly outside still marks the cells
  // it overlaps. Example: m_left -10, width 16, x1 -15 gives (-15 + 10) / 16, which truncates to
  // 0, so column 0 is marked though the point lies 5 units left of the grid.
  const int64_t h1 = std::max<int64_t>(CellIndex(std::min(x1, x2), m_left, m_cellwidth), 0);
  const int64_t h2 = std::min<int64_t>(CellIndex(std::max(x1, x2), m_left, m_cellwidth), m_hcells - 1);
  const int64_t v1 = std::max<int64_t>(CellIndex(std::min(y1, y2), m_top, m_cellheight), 0);
  const int64_t v2 = std::min<int64_t>(CellIndex(std::max(y1, y2), m_top, m_cellheight), m_vcells - 1);
  // A rectangle wholly outside the grid, or a grid with no columns or rows, leaves nothing to set.
  if (h1 > h2 || v1 > v2) return;
  for (int64_t h = h1; h <= h2; ++h)
    for (int64_t v = v1; v <= v2; ++v) Cell(static_cast<int>(h), static_cast<int>(v)) = value;
}

bool CGrid::CellOf(int x, int y, int& h, int& v) const {
  const int64_t dx = static_cast<int64_t>(x) - m_left, dy = static_cast<int64_t>(y) - m_top;
  // Negative offsets are rejected before dividing, so truncation toward zero cannot pull an
  // outside point into column or row 0. The extent is computed in 64 bits.
  if (dx < 0 || dy < 0 || dx >= int64_t{m_cellwidth} * m_hcells || dy >= int64_t{m_cellheight} * m_vcells) return false;
  h = static_cast<int>(dx / m_cellwidth);
  v = static_cast<int>(dy / m_cellheight);
  return true;
}

// Breadth-first wave: the start cell gets 1 and each newly reached cell gets its predecessor's
// value plus 1, so a reached cell's value is one more than its step count from the start.
// Forbidden (-1) and already reached cells are never entered.
bool CGrid::FindPath(CPath* path, int xstart, int ystart, int xgoal, int ygoal, bool diagonals) {
  if (path == nullptr) return false;
  Queue_Reset();
  int hs, vs, hg, vg;
  // A start or goal outside the grid or on a forbidden cell fails at once and leaves path
  // untouched.
  if (!CellOf(xstart, ystart, hs, vs) || Cell(hs, vs) == -1) return false;
  if (!CellOf(xgoal, ygoal, hg, vg) || Cell(hg, vg) == -1) return false;

  // Cells are stored column by column, so index = h * rows + v. With 4 rows, cell (2,1) is index
  // 9, its left neighbour 5, right 13, up 8 and down 10.
  const int rows = m_vcells;
  int32_t* cells = m_cells.data();
  bool found = false;
  cells[hs * rows + vs] = 1;
  Queue_Push(hs * rows + vs);
  while (g_path_queue_count > 0) {
    const int32_t index = Queue_Pop();
    const int h = index / rows, v = index % rows;
    const int32_t w = cells[index];
    // The goal is recognised when it is popped, not when it is reached. When start and goal share
    // a cell, this happens on the first pop.
    if (h == hg && v == vg) {
      BuildPath(path, xstart, ystart, xgoal, ygoal, hg, vg, hs, vs, diagonals);
      found = true;
      break;
    }
    // Which neighbours are inside and not yet reached, noted before any of them changes.
    const bool left = h > 0 && cells[index - rows] == 0;
    const bool right = h < m_hcells - 1 && cells[index + rows] == 0;
    const bool up = v > 0 && cells[index - 1] == 0;
    const bool down = v < rows - 1 && cells[index + 1] == 0;
    // Marks a cell with the next wave value before queueing it, so the cell is never queued twice
    // or entered again.
    auto reach = [&](int32_t cell) {
      cells[cell] = w + 1;
      Queue_Push(cell);
    };
    if (left) reach(index - rows);
    if (right) reach(index + rows);
    if (up) reach(index - 1);
    if (down) reach(index + 1);
    if (!diagonals) continue;
    // A diagonal is entered only when both cells beside it were free and unreached.
    if (left && down && cells[index - rows + 1] == 0) reach(index - rows + 1);
    if (left && up && cells[index - rows - 1] == 0) reach(index - rows - 1);
    if (right && down && cells[index + rows + 1] == 0) reach(index + rows + 1);
    if (right && up && cells[index + rows - 1] == 0) reach(index + rows - 1);
  }
  // Clears only wave values (positive), keeping forbidden cells, so the grid holds just 0 and -1
  // again. This runs after success and failure alike.
  for (int32_t& c : m_cells)
    if (c > 0) c = 0;
  return found;
}

// Walks back from the goal cell (h, v) to the start cell (hs, vs), each step to a neighbour whose
// wave value is one lower, trying straight moves before diagonals in kSteps order. Points go in
// goal first: the exact goal point, then the centre of each cell in between, then the exact start
// point. Reverse finally makes the path run from start to goal.
void CGrid::BuildPath(CPath* path, int xstart, int ystart, int xgoal, int ygoal, int h, int v, int hs, int vs,
                      bool diagonals) {
  path->Clear();
  // Open straight path, so each AddPoint below takes CPath's incremental route instead of
  // rebuilding the polyline.
  path->SetKind(0);
  path->SetClosed(false);
  path->AddPoint(static_cast<float>(xgoal), static_cast<float>(ygoal), 100.0f);
  static const int kSteps[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
  const int tries = diagonals ? 8 : 4;
  while (h != hs || v != vs) {
    const int32_t want = Cell(h, v) - 1;
    int k = 0;
    for (; k < tries; ++k) {
      const int nh = h + kSteps[k][0], nv = v + kSteps[k][1];
      if (Inside(nh, nv) && Cell(nh, nv) == want) break;
    }
    // The wave reached this cell from a neighbour one lower, so one always exists.
    if (k == tries) break;
    h += kSteps[k][0];
    v += kSteps[k][1];
    if (h == hs && v == vs) break;
    // Centre of a cell: with m_left 0 and width 32, column 3 gives 3 * 32 + 16 = 112.
    path->AddPoint(static_cast<float>(int64_t{m_left} + int64_t{h} * m_cellwidth + m_cellwidth / 2),
                   static_cast<float>(int64_t{m_top} + int64_t{v} * m_cellheight + m_cellheight / 2), 100.0f);
  }
  path->AddPoint(static_cast<float>(xstart), static_cast<float>(ystart), 100.0f);
  path->Reverse();
}

// One rectangle per cell. Only -1 picks the forbidden colour; any other value draws as free.
void CGrid::Draw() {
  for (int h = 0; h < m_hcells; ++h) {
    for (int v = 0; v < m_vcells; ++v) {
      const uint32_t colour = Cell(h, v) == -1 ? 0x0000FFu : 0x008000u;
      const float x1 = static_cast<float>(int64_t{m_left} + int64_t{h} * m_cellwidth);
      const float y1 = static_cast<float>(int64_t{m_top} + int64_t{v} * m_cellheight);
      GR_Draw_Rectangle_Ext(x1, y1, x1 + static_cast<float>(m_cellwidth), y1 + static_cast<float>(m_cellheight), colour,
                            colour, colour, colour, false);
    }
  }
}

CGrid* Motion_Grid_Data(int id) {
  // Negative numbers, numbers past the table and emptied slots all give null, which every
  // Motion_Grid_* wrapper treats as nothing to do.
  if (id < 0 || static_cast<size_t>(id) >= gridstruct.size()) return nullptr;
  return gridstruct[static_cast<size_t>(id)];
}

int Motion_Grid_Create(int left, int top, int hcells, int vcells, int cellwidth, int cellheight) {
  // A cell below one unit would make every position query divide by zero (or walk backwards).
  if (cellwidth < 1) {
    QZError("mp_grid_create: the cell width must be at least 1 (got %d)", cellwidth);
    return -1;
  }
  if (cellheight < 1) {
    QZError("mp_grid_create: the cell height must be at least 1 (got %d)", cellheight);
    return -1;
  }
  // No columns or rows gives a grid without cells, where every point lies outside.
  hcells = std::max(hcells, 0);
  vcells = std::max(vcells, 0);
  // Keeps the cell count within int32, the range of FindPath's h * rows + v indices.
  if (int64_t{hcells} * vcells > INT32_MAX) {
    QZError("mp_grid_create: %d columns by %d rows is more cells than a grid can hold", hcells, vcells);
    return -1;
  }
  CGrid* grid = new CGrid(left, top, hcells, vcells, cellwidth, cellheight);
  // The lowest empty slot is reused first, so after grid 0 is destroyed the next grid created is
  // numbered 0 again.
  for (size_t i = 0; i < gridstruct.size(); ++i) {
    if (gridstruct[i] == nullptr) {
      gridstruct[i] = grid;
      return static_cast<int>(i);
    }
  }
  gridstruct.push_back(grid);
  return static_cast<int>(gridstruct.size() - 1);
}

void Motion_Grid_Destroy(int id) {
  if (Motion_Grid_Data(id) == nullptr) return;
  delete gridstruct[static_cast<size_t>(id)];
  gridstruct[static_cast<size_t>(id)] = nullptr;
}

void Motion_Grid_ClearAll(int id) {
  if (CGrid* g = Motion_Grid_Data(id)) std::fill(g->m_cells.begin(), g->m_cells.end(), 0);
}

void Motion_Grid_ClearCell(int id, int h, int v) {
  CGrid* g = Motion_Grid_Data(id);
  if (g != nullptr && g->Inside(h, v)) g->Cell(h, v) = 0;
}

void Motion_Grid_AddCell(int id, int h, int v) {
  CGrid* g = Motion_Grid_Data(id);
  if (g != nullptr && g->Inside(h, v)) g->Cell(h, v) = -1;
}

int Motion_Grid_GetCell(int id, int h, int v) {
  CGrid* g = Motion_Grid_Data(id);
  return g != nullptr && g->Inside(h, v) ? g->Cell(h, v) : -1;
}

void Motion_Grid_ClearRectangle(int id, int x1, int y1, int x2, int y2) {
  if (CGrid* g = Motion_Grid_Data(id)) g->SetRectangle(x1, y1, x2, y2, 0);
}

void Motion_Grid_AddRectangle(int id, int x1, int y1, int x2, int y2) {
  if (CGrid* g = Motion_Grid_Data(id)) g->SetRectangle(x1, y1, x2, y2, -1);
}

void Motion_Grid_AddInstance(int id, CInstance* instance, bool prec) {
  if (CGrid* g = Motion_Grid_Data(id)) g->AddInstance(instance, prec);
}

bool Motion_Grid_Path(int id, CPath* path, int xstart, int ystart, int xgoal, int ygoal, bool diagonals) {
  CGrid* g = Motion_Grid_Data(id);
  return g != nullptr && g->FindPath(path, xstart, ystart, xgoal, ygoal, diagonals);
}

void Motion_Grid_Draw(int id) {
  if (CGrid* g = Motion_Grid_Data(id)) g->Draw();
}

void Motion_Grid_to_dsGrid(int id, int dsgrid) {
  using Function_Data_Structures::gridnumb;
  using Function_Data_Structures::thegrids;
  // Checks the bounds directly rather than through Motion_Grid_Data, so a bad number is reported
  // instead of silently ignored.
  if (id < 0 || static_cast<size_t>(id) >= gridstruct.size() || dsgrid < 0 || dsgrid >= gridnumb) {
    QZError("Invalid source or destination grid");
    return;
  }
  CGrid* g = gridstruct[static_cast<size_t>(id)];
  CDS_Grid* ds = thegrids[dsgrid];
  if (g == nullptr || ds == nullptr) {
    QZError("Invalid source or destination grid");
    return;
  }
  if (g->m_hcells != ds->GetWidth() || g->m_vcells != ds->GetHeight()) {
    QZError("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
    return;
  }
  // One real RValue is reused for every cell, and its address goes to Set each time.
  RValue cell;
  cell.flags = 0;
  cell.kind = VALUE_REAL;
  for (int h = 0; h < g->m_hcells; ++h) {
    for (int v = 0; v < g->m_vcells; ++v) {
      cell.val = g->Cell(h, v);
      ds->Set(h, v, &cell);
    }
  }
}

// Emptied slots are not counted, so size can exceed the result: three slots with one destroyed
// give size 3 and a result of 2.
int CountMpGridEntries(int& size) {
  size = static_cast<int>(gridstruct.size());
  int live = 0;
  for (CGrid* g : gridstruct) live += g != nullptr ? 1 : 0;
  return live;
}

void FINALIZE_Motion_Grid() {
  for (CGrid* g : gridstruct) delete g;
  // Swapping with an empty vector releases the table's storage as well as its contents, so
  // numbering restarts at 0.
  std::vector<CGrid*>().swap(gridstruct);
}
