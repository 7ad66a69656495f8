// Script asset MoveBarrierTo: puts the rising barrier on a maze row of the playfield's grid.
#include "Maze.h"

namespace {

const kql::Var vX("x");
const kql::Var vY("y");

}  // namespace

// MoveBarrierTo(row): the first barrier to (320, 64 + 32 * row), the playfield's fixed edges (not
// the grid origin); its countdown goes on.
KQL_SCRIPT_FN(kql_Script_MoveBarrierTo) {
  kql::Self s(self, other);
  const double y = 64 + 32 * kql::Num(kql::Argument(argc, args, 0));
  const kql::Value barrier = s.call(fn::instance_find, obj::oBarrier, 0);
  s.set(kql::Int(barrier), vX, 320.0);
  s.set(kql::Int(barrier), vY, y);
  result = kql::Value();
  return result;
}
