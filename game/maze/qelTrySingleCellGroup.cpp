// Script asset qelTrySingleCellGroup: joins the state's current cell to the top or bottom border as
// a one-cell group, once per row.
#include "Maze.h"

// qelTrySingleCellGroup(state): true when it joined the cell (top row UP, bottom row DOWN, while
// that row's count is 0); false for no current cell, a middle row or a row already used. It draws
// no random number.
KQL_SCRIPT_FN(kql_Script_qelTrySingleCellGroup) {
  using namespace maze;
  kql::Self s(self, other);
  const kql::Value& st = kql::Argument(argc, args, 0);
  result = kql::Bool(false);
  const kql::Value c = Get(s, st, var::cell);
  if (Undefined(c)) return result;
  const kql::Value t = Get(s, st, var::table);
  const int row = kql::Int(Get(s, c, var::thisY));
  const kql::Value count = GetAt(s, st, var::singleCount, row);
  if (Number(s, c, var::thisX) < Number(s, t, var::numCols) && !Undefined(count) && kql::Eq(kql::Num(count), 0)) {
    const kql::Value d = row == 0 ? Get(s, c, var::UP) : Get(s, c, var::DOWN);
    SetAt(s, c, var::connect, kql::Int(d), kql::Bool(true));
    SetAt(s, st, var::singleCount, row, count + 1);
    result = kql::Bool(true);
  }
  return result;
}
