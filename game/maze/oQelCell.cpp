// The generator cell oQelCell: its place in the table, its joins by direction, its links to its
// neighbours, whether and in which group it is filled, and its box. Inactive from the start.
#include "Maze.h"

using namespace maze;

KQL_EVENT_FN(kql_Object_oQelCell_Create_0) {
  kql::Self s(self, other);
  s.set(var::UP, 0);
  s.set(var::RIGHT, 1);
  s.set(var::DOWN, 2);
  s.set(var::LEFT, 3);
  s.set(var::thisX, 0);
  s.set(var::thisY, 0);
  s.set(var::filled, kql::Bool(false));
  s.set(var::connect, s.call(fn::array_create, 4, kql::Bool(false)));
  s.set(var::next, s.call(fn::array_create, 4, kql::Value()));
  s.set(var::no, kql::Value());
  s.set(var::group, kql::Value());
  s.set(var::isJoinCandidate, kql::Bool(false));
  s.set(var::final_w, 3);
  s.set(var::final_h, 3);
  s.set(var::final_x, 0);
  s.set(var::final_y, 0);
}
