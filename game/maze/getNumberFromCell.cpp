// Script asset getNumberFromCell: a cell's shape number.
#include "Maze.h"

// getNumberFromCell(cell): 1 x up + 2 x left + 4 x right + 8 x down of its joins.
KQL_SCRIPT_FN(kql_Script_getNumberFromCell) {
  using namespace maze;
  kql::Self s(self, other);
  const kql::Value& c = kql::Argument(argc, args, 0);
  const kql::Value joins = Get(s, c, var::connect);
  auto bit = [&](const kql::Var& d) { return kql::Truth(Element(joins, kql::Int(Get(s, c, d)))) ? 1 : 0; };
  result = kql::Real(bit(var::UP) + 2 * bit(var::LEFT) + 4 * bit(var::RIGHT) + 8 * bit(var::DOWN));
  return result;
}
