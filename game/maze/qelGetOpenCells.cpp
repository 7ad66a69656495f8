// Script asset qelGetOpenCells: the directions a group may grow in from a cell.
#include "Maze.h"

// qelGetOpenCells(cell, lastDir, size): a new array of the open directions, UP first.
KQL_SCRIPT_FN(kql_Script_qelGetOpenCells) {
  using namespace maze;
  kql::Self s(self, other);
  const kql::Value& c = kql::Argument(argc, args, 0);
  const kql::Value& lastDir = kql::Argument(argc, args, 1);
  const kql::Value& size = kql::Argument(argc, args, 2);
  kql::Value open = EmptyArray();
  int n = 0;
  for (int d = 0; d < 4; ++d)
    if (kql::Truth(s.script(kql_Script_qelIsOpenCell, c, d, lastDir, size))) SetElement(open, n++, kql::Real(d));
  result = open;
  return result;
}
