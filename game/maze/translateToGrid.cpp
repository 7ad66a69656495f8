// Script asset translateToGrid: the accepted table as a grid of shape numbers.
#include "Maze.h"

// translateToGrid(state): a new grid[row][column] of the table's shape numbers, row 0 at the top,
// column 0 on the centre line.
KQL_SCRIPT_FN(kql_Script_translateToGrid) {
  using namespace maze;
  kql::Self s(self, other);
  const kql::Value t = Get(s, kql::Argument(argc, args, 0), var::table);
  const int nc = kql::Int(Get(s, t, var::numCols)), nr = kql::Int(Get(s, t, var::numRows));
  const kql::Value rows = Get(s, t, var::table);
  kql::Value grid = EmptyArray();
  for (int y = 0; y < nr; ++y) {
    const kql::Value cells = s.call(fn::ds_list_find_value, rows, y);
    kql::Value row = EmptyArray();
    for (int x = 0; x < nc; ++x)
      SetElement(row, x, s.script(kql_Script_getNumberFromCell, s.call(fn::ds_list_find_value, cells, x)));
    SetElement(grid, y, row);
  }
  result = grid;
  return result;
}
