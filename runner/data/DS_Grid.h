// CDS_Grid: the two-dimensional array of values behind ds_grid handles, with whole-region
// arithmetic, disk-shaped regions, statistics, searches, sorting by a column and shuffling.
//
// Cell (x, y) is slot x + y * width: a row is width consecutive slots. The grid holds counted
// copies; the first array, struct or accessor stored makes its collector proxy (DS_GCProxy, kind
// 5), which stays until destruction (SetSize and Resize keep it). A grid whose width or height is
// below 1 has no cells; its width and height still read back as they were given, and every cell
// test fails for it because the tests compare signed coordinates.
//
// Rectangles are clipped to the grid and visited with x outer, y inner; disks visit the cells of
// their clipped bounding box whose corner (x, y) lies within the radius. Values compare with
// QZCompareVal and the container tolerance theprec. Runs on the game thread only.
#pragma once

#include <cstdint>

#include "core/RValue.h"

class DS_GCProxy;
class CGCGeneration;

// Cell operation codes.
enum eGridOp {
  GRID_OP_SET = 1,
  GRID_OP_ADD = 2,
  GRID_OP_MULTIPLY = 3,
};

class CDS_Grid {
 public:
  CDS_Grid(int w, int h);
  ~CDS_Grid();
  CDS_Grid(const CDS_Grid&) = delete;
  CDS_Grid& operator=(const CDS_Grid&) = delete;

  // Releases every cell; w or h below 1 frees the storage (sizes kept as given), otherwise the
  // grid becomes w x h cells of real 0.
  void SetSize(int w, int h);
  // New size keeping the cells inside both sizes; new cells are real 0.
  void Resize(int w, int h);

  int GetWidth() const { return m_Width; }
  int GetHeight() const { return m_Height; }
  bool InGrid(int x, int y) const { return x >= 0 && y >= 0 && x < m_Width && y < m_Height; }
  // The cell, untested: callers test with InGrid.
  RValue* Cell(int x, int y) const { return &m_pCells[x + y * m_Width]; }
  // Cell (x, y) = counted copy of v (untested coordinates).
  void Set(int x, int y, const RValue* v);
  // Every cell = copy of v.
  void Clear(const RValue* v);
  // Copy of source (a grid assigned to itself is left as it is).
  void Assign(const CDS_Grid* source);

  // Cell operations (eGridOp); other codes do nothing. id is the grid's handle for the report
  // of a cell outside the grid, which changes nothing.
  void Cell_Operation(int id, int op, int x, int y, const RValue* v);
  void Region_Operation(int op, int x1, int y1, int x2, int y2, const RValue* v);
  void Disk_Operation(int op, double cx, double cy, double r, const RValue* v);
  // Applies each cell of source's rectangle onto this grid at (xpos, ypos); source may be this
  // grid (the visiting order makes it an overlapping move).
  void Grid_Operation(int op, const CDS_Grid* source, int x1, int y1, int x2, int y2, int xpos, int ypos);

  // Statistics: sum and mean give real 0 over an empty region; max and min leave out unchanged.
  void Get_Sum(RValue& out, int x1, int y1, int x2, int y2);
  void Get_Max(RValue& out, int x1, int y1, int x2, int y2);
  void Get_Min(RValue& out, int x1, int y1, int x2, int y2);
  void Get_Mean(RValue& out, int x1, int y1, int x2, int y2);
  void Get_Disk_Sum(RValue& out, double cx, double cy, double r);
  void Get_Disk_Max(RValue& out, double cx, double cy, double r);
  void Get_Disk_Min(RValue& out, double cx, double cy, double r);
  void Get_Disk_Mean(RValue& out, double cx, double cy, double r);

  // Searches: 1 / x / y of the first equal cell in visiting order, else 0 / -1 / -1.
  void Value_Exists(RValue& out, int x1, int y1, int x2, int y2, const RValue* v);
  void Value_X(RValue& out, int x1, int y1, int x2, int y2, const RValue* v);
  void Value_Y(RValue& out, int x1, int y1, int x2, int y2, const RValue* v);
  void Value_Disk_Exists(RValue& out, double cx, double cy, double r, const RValue* v);
  void Value_Disk_X(RValue& out, double cx, double cy, double r, const RValue* v);
  void Value_Disk_Y(RValue& out, double cx, double cy, double r, const RValue* v);

  void Shuffle();
  // Reorders whole rows by one column; direction +1 ascending, -1 descending. A column outside
  // the grid does nothing.
  void Sort(int column, int direction);

  // Text form; out is a new memory-manager text the caller frees.
  void WriteToString(const char*& out);
  // False (grid unchanged) when the text is not a grid text or its sizes promise more cells than
  // it holds.
  bool ReadFromString(const char* text, bool legacy);

  // Collector support over every cell.
  void Mark4GC(unsigned* bitmap, int bits);
  void Add4GC(CGCGeneration* generation);
  void MarkOnlyChildren4GC(unsigned* bitmap, int bits);

  RValue* m_pCells = nullptr;
  int32_t m_Width = 0;
  int32_t m_Height = 0;
  DS_GCProxy* m_pProxy = nullptr;

  // Makes the proxy when v must be seen by the collector and there is none yet.
  void EnsureProxy(const RValue* v);

 private:
  int CellCount() const { return m_pCells == nullptr ? 0 : m_Width * m_Height; }
  void ReleaseCells();
};
