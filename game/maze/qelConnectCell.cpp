// Script asset qelConnectCell: joins a cell to its neighbour in one direction.
#include "Maze.h"

// qelConnectCell(cell, direction): the join is recorded on both cells; a column-0 cell that joins
// to its right is also joined across the centre line (LEFT), so its piece runs on into the mirrored
// half. The neighbour in that direction must exist.
KQL_SCRIPT_VOID(kql_Script_qelConnectCell) {
  using namespace maze;
  kql::Self s(self, other);
  const kql::Value& c = kql::Argument(argc, args, 0);
  const int d = kql::Int(kql::Argument(argc, args, 1));
  SetAt(s, c, var::connect, d, kql::Bool(true));
  SetAt(s, GetAt(s, c, var::next, d), var::connect, (d + 2) % 4, kql::Bool(true));
  if (kql::Eq(Number(s, c, var::thisX), 0) && kql::Eq(d, Number(s, c, var::RIGHT)))
    SetAt(s, c, var::connect, kql::Int(Get(s, c, var::LEFT)), kql::Bool(true));
}
