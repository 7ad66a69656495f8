// Script asset qelUpdateConnects: joins every cell to each neighbour it has.
#include "Maze.h"

// qelUpdateConnects(state): each cell's connect[d] becomes whether it has a neighbour that way.
KQL_SCRIPT_VOID(kql_Script_qelUpdateConnects) {
  using namespace maze;
  kql::Self s(self, other);
  const kql::Value t = Get(s, kql::Argument(argc, args, 0), var::table);
  const kql::Value rows = Get(s, t, var::table);
  for (int i = 0; i < Number(s, t, var::numRows); ++i)
    for (int j = 0; j < Number(s, t, var::numCols); ++j) {
      const kql::Value c = s.call(fn::ds_list_find_value, s.call(fn::ds_list_find_value, rows, i), j);
      for (int d = 0; d <= 3; ++d) SetAt(s, c, var::connect, d, kql::Bool(!Undefined(GetAt(s, c, var::next, d))));
    }
}
