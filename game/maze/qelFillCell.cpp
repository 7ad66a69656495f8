// Script asset qelFillCell: marks a cell filled, numbers it and gives it the current group.
#include "Maze.h"

// qelFillCell(state, cell).
KQL_SCRIPT_VOID(kql_Script_qelFillCell) {
  using namespace maze;
  kql::Self s(self, other);
  const kql::Value& st = kql::Argument(argc, args, 0);
  const kql::Value& c = kql::Argument(argc, args, 1);
  Set(s, c, var::filled, kql::Bool(true));
  const kql::Value n = Get(s, st, var::numFilled) + 1;
  Set(s, st, var::numFilled, n);
  Set(s, c, var::no, n);
  Set(s, c, var::group, Get(s, st, var::numGroups));
}
