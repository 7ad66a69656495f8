// The grid container behind ds_grid handles, as far as other subsystems fill it directly (the
// motion grids' export): its size and storing one cell. Grids are not made yet (ds_grid_create
// arrives with the grid container), so the grid table stays empty and nothing calls Set.
// Game thread only.
#pragma once

#include "core/RValue.h"

class CDS_Grid {
 public:
  int GetWidth() const { return m_Width; }
  int GetHeight() const { return m_Height; }
  // Cell (x, y) = counted copy of v (untested coordinates).
  void Set(int x, int y, const RValue* v) { COPY_RValue(&m_pCells[x + y * m_Width], v); }

 private:
  RValue* m_pCells = nullptr;
  int m_Width = 0;
  int m_Height = 0;
};
