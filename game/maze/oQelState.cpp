// The generator's working state oQelState: one generation attempt's table, the group being grown
// and the counters. It stays active; the driver finds it as the first instance of its object.
#include "Maze.h"

using namespace maze;

KQL_EVENT_FN(kql_Object_oQelState_Create_0) {
  kql::Self s(self, other);
  kql::Value t = s.script(kql_Script_makeQelTable);
  s.set(var::table, t);
  s.set(var::cell, kql::Value());
  s.set(var::newCell, kql::Value());
  s.set(var::firstCell, kql::Value());
  s.set(var::numFilled, 0);
  s.set(var::numGroups, 0);
  s.set(var::size, 0);
  // One entry per row; only the top and bottom rows count their edge-joined single cells.
  const kql::Value rows = s.get(kql::Int(t), var::numRows);
  kql::Value counts = s.call(fn::array_create, rows, kql::Value());
  SetElement(counts, 0, kql::Real(0));
  SetElement(counts, kql::Int(rows) - 1, kql::Real(0));
  s.set(var::singleCount, counts);
}
