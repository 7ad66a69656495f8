// Script asset makeQelTable: a new generator table with all its cells, linked to their neighbours.
#include "Maze.h"

// makeQelTable(): creates the table on "layerTempObjects", its numRows x numCols cells row by row
// (into the row lists and the list of all cells), links each cell to its neighbours, deactivates
// the table and returns its id.
KQL_SCRIPT_FN(kql_Script_makeQelTable) {
  using namespace maze;
  kql::Self s(self, other);
  (void)argc, (void)args;
  const kql::Value t = s.call(fn::instance_create_layer, 0, 0, "layerTempObjects", obj::oQelTable);
  const kql::Value rows = Get(s, t, var::table), all = Get(s, t, var::cells);
  for (int i = 0; i < Number(s, t, var::numRows); ++i) {
    kql::Value row = s.call(fn::ds_list_create);
    for (int j = 0; j < Number(s, t, var::numCols); ++j) {
      kql::Value c = s.script(kql_Script_makeQelCell, j, i);
      s.call(fn::ds_list_add, all, c);
      s.call(fn::ds_list_add, row, c);
    }
    s.call(fn::ds_list_add, rows, row);
  }
  const int n = kql::Int(s.call(fn::ds_list_size, all));
  const int nc = kql::Int(Get(s, t, var::numCols)), nr = kql::Int(Get(s, t, var::numRows));
  const int up = kql::Int(Get(s, t, var::UP)), right = kql::Int(Get(s, t, var::RIGHT));
  const int down = kql::Int(Get(s, t, var::DOWN)), left = kql::Int(Get(s, t, var::LEFT));
  auto at = [&](int x, int y) { return s.call(fn::ds_list_find_value, all, x + y * nc); };
  for (int k = 0; k < n; ++k) {
    const kql::Value c = s.call(fn::ds_list_find_value, all, k);
    const int x = kql::Int(Get(s, c, var::thisX)), y = kql::Int(Get(s, c, var::thisY));
    if (x > 0) SetAt(s, c, var::next, left, at(x - 1, y));
    if (x < nc - 1) SetAt(s, c, var::next, right, at(x + 1, y));
    if (y > 0) SetAt(s, c, var::next, up, at(x, y - 1));
    if (y < nr - 1) SetAt(s, c, var::next, down, at(x, y + 1));
  }
  s.call(fn::instance_deactivate_object, t);
  result = t;
  return result;
}
