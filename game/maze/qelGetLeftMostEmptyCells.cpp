// Script asset qelGetLeftMostEmptyCells: the empty cells of the left-most column that has any.
#include "Maze.h"

// qelGetLeftMostEmptyCells(table): a new ds_list (the caller's) of those cells, top to bottom;
// empty when every cell is filled.
KQL_SCRIPT_FN(kql_Script_qelGetLeftMostEmptyCells) {
  using namespace maze;
  kql::Self s(self, other);
  const kql::Value& t = kql::Argument(argc, args, 0);
  const kql::Value list = s.call(fn::ds_list_create);
  // Cell (column j, row i) is entry i x numCols + j of the list of all cells.
  // Nothing in the scan changes the table's size: it is read once.
  const kql::Value all = Get(s, t, var::cells);
  const double cols = Number(s, t, var::numCols), rows = Number(s, t, var::numRows);
  const int nc = kql::Int(Get(s, t, var::numCols));
  for (int j = 0; j < cols; ++j) {
    for (int i = 0; i < rows; ++i) {
      const kql::Value c = s.call(fn::ds_list_find_value, all, i * nc + j);
      if (!kql::Truth(Get(s, c, var::filled))) s.call(fn::ds_list_add, list, c);
    }
    if (kql::Num(s.call(fn::ds_list_size, list)) > 0) break;
  }
  result = list;
  return result;
}
