// Script asset qelIsOpenCell: whether a group may grow from a cell in a direction.
#include "Maze.h"

// qelIsOpenCell(cell, direction, lastDir, size): false when a two-cell group would grow straight
// on or back (only with both lastDir and size given), when the table ends that way, when the
// neighbour is filled, or when the neighbour's own left neighbour is still empty (cells fill from
// the centre line outwards). Every link is tested before it is followed.
KQL_SCRIPT_FN(kql_Script_qelIsOpenCell) {
  using namespace maze;
  kql::Self s(self, other);
  const kql::Value& c = kql::Argument(argc, args, 0);
  const double d = kql::Num(kql::Argument(argc, args, 1));
  const kql::Value& lastDir = kql::Argument(argc, args, 2);
  const kql::Value& size = kql::Argument(argc, args, 3);
  result = kql::Bool(false);
  if (!Undefined(size) && kql::Eq(kql::Num(size), 2) && !Undefined(lastDir)) {
    const double last = kql::Num(lastDir);
    if (kql::Eq(d, last) || kql::Eq(std::fmod(d + 2, 4), last)) return result;
  }
  const kql::Value n = GetAt(s, c, var::next, static_cast<int>(d));
  if (!kql::Truth(n) || kql::Truth(Get(s, n, var::filled))) return result;
  const kql::Value left = GetAt(s, n, var::next, kql::Int(Get(s, c, var::LEFT)));
  if (kql::Truth(left) && !kql::Truth(Get(s, left, var::filled))) return result;
  result = kql::Bool(true);
  return result;
}
