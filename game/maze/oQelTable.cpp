// The generator table oQelTable: numRows x numCols cells, kept as a list of row lists and a list
// of every cell in row-major order. A data record reached by instance id, inactive from the start.
#include "Maze.h"

using namespace maze;

// Sizes are read once, from the run object: later changes there affect only later tables.
KQL_EVENT_FN(kql_Object_oQelTable_Create_0) {
  kql::Self s(self, other);
  s.set(var::UP, 0);
  s.set(var::RIGHT, 1);
  s.set(var::DOWN, 2);
  s.set(var::LEFT, 3);
  s.set(var::numRows, s.get(obj::oDataStore, var::qelTableRows));
  s.set(var::numCols, s.get(obj::oDataStore, var::qelTableCols));
  s.set(var::table, s.call(fn::ds_list_create));
  s.set(var::cells, s.call(fn::ds_list_create));
}

// The table owns its lists (the row lists, cells and table); the cells are instances of their own.
KQL_EVENT_FN(kql_Object_oQelTable_CleanUp_0) {
  kql::Self s(self, other);
  kql::Value rows = s.get(var::table);
  const int n = kql::Int(s.call(fn::ds_list_size, rows));
  for (int i = 0; i < n; ++i) s.call(fn::ds_list_destroy, s.call(fn::ds_list_find_value, rows, i));
  s.call(fn::ds_list_destroy, s.get(var::cells));
  s.call(fn::ds_list_destroy, rows);
}
