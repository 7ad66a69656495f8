// Motion planning grids: a rectangle of equal cells laid over the room, cells marked free (0) or
// forbidden (-1), and a breadth-first search for a path between two room points through free
// cells (with or without diagonal moves) written into a path asset.
//
// Grids are numbered by their slot in a table that grows one slot at a time and never shrinks;
// a destroyed grid empties its slot, which the next grid created takes. Every operation ignores
// a number outside the table or naming an empty slot and returns its default (false, or -1 for a
// cell). The search writes its wave numbers into the grid's own cells and resets them to 0
// before it returns, and one queue serves every search of the run, so a search allocates nothing
// once the queue is large enough. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CInstance;
class CPath;

class CGrid {
 public:
  CGrid(int left, int top, int hcells, int vcells, int cellwidth, int cellheight);
  virtual ~CGrid() = default;

  // Cell (h, v) is stored at h * vcells + v: column by column.
  int32_t& Cell(int h, int v) { return m_cells[static_cast<size_t>(h) * static_cast<size_t>(m_vcells) + v]; }
  bool Inside(int h, int v) const { return h >= 0 && h < m_hcells && v >= 0 && v < m_vcells; }
  // Sets every cell a room rectangle touches to value (truncating toward zero at the grid's edge).
  void SetRectangle(int x1, int y1, int x2, int y2, int32_t value);
  // Forbids the cells an instance covers (see MotionPlanning.cpp, which reads instances).
  void AddInstance(CInstance* instance, bool prec);
  bool FindPath(CPath* path, int xstart, int ystart, int xgoal, int ygoal, bool diagonals);
  void Draw();

  int32_t m_left, m_top;
  int32_t m_cellwidth, m_cellheight;
  int32_t m_hcells, m_vcells;
  std::vector<int32_t> m_cells;

 private:
  // The cell holding a room point, false when the point lies outside the grid.
  bool CellOf(int x, int y, int& h, int& v) const;
  void BuildPath(CPath* path, int xstart, int ystart, int xgoal, int ygoal, int h, int v, int hs, int vs,
                 bool diagonals);
};

// A new grid with every cell free in the first empty slot (or a new last slot); its number.
// A cell width or height below 1, or a negative column or row count, is reported as a runtime
// error naming the argument and gives -1.
int Motion_Grid_Create(int left, int top, int hcells, int vcells, int cellwidth, int cellheight);
void Motion_Grid_Destroy(int id);
void Motion_Grid_ClearAll(int id);
void Motion_Grid_ClearCell(int id, int h, int v);
void Motion_Grid_AddCell(int id, int h, int v);
// The cell's value, or -1 for a missing grid or a cell outside it.
int Motion_Grid_GetCell(int id, int h, int v);
void Motion_Grid_ClearRectangle(int id, int x1, int y1, int x2, int y2);
void Motion_Grid_AddRectangle(int id, int x1, int y1, int x2, int y2);
void Motion_Grid_AddInstance(int id, CInstance* instance, bool prec);
// True when a path from start to goal through free cells was found and written into path; the
// path is left as it was otherwise.
bool Motion_Grid_Path(int id, CPath* path, int xstart, int ystart, int xgoal, int ygoal, bool diagonals);
// Draws every cell as a filled rectangle: red when forbidden, green (128) when free.
void Motion_Grid_Draw(int id);
// Copies the cells (0 or -1, as reals) into a ds_grid of the same size; a bad grid or a size
// mismatch is reported as a runtime error.
void Motion_Grid_to_dsGrid(int id, int dsgrid);
// The number of live grids; the table's length goes to size (the debug resource counts).
int CountMpGridEntries(int& size);
// At shut-down: destroys every grid and empties the table (the search queue is kept).
void FINALIZE_Motion_Grid();
// The grid of a number, or null.
CGrid* Motion_Grid_Data(int id);
