// Script asset qelStartNewGroup: starts a group at a random left-most empty cell.
#include "Maze.h"

// qelStartNewGroup(state): the group's first cell, filled and made the state's first and current
// cell; undefined (and nothing changed) when the table is full. The group count is not changed.
KQL_SCRIPT_FN(kql_Script_qelStartNewGroup) {
  using namespace maze;
  kql::Self s(self, other);
  const kql::Value& st = kql::Argument(argc, args, 0);
  const kql::Value candidates = s.script(kql_Script_qelGetLeftMostEmptyCells, Get(s, st, var::table));
  const kql::Value c = s.script(kql_Script_randomDsListMember, candidates);
  s.call(fn::ds_list_destroy, candidates);
  if (!Undefined(c)) {
    s.script(kql_Script_qelFillCell, st, c);
    Set(s, st, var::firstCell, c);
    Set(s, st, var::cell, c);
  }
  result = c;
  return result;
}
