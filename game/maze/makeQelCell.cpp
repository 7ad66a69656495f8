// Script asset makeQelCell: one inactive generator cell at a column and row.
#include "Maze.h"

// makeQelCell(column, row): the new cell's id.
KQL_SCRIPT_FN(kql_Script_makeQelCell) {
  using namespace maze;
  kql::Self s(self, other);
  const kql::Value c = s.call(fn::instance_create_layer, 0, 0, "layerTempObjects", obj::oQelCell);
  Set(s, c, var::thisX, kql::Argument(argc, args, 0));
  Set(s, c, var::thisY, kql::Argument(argc, args, 1));
  s.call(fn::instance_deactivate_object, c);
  result = c;
  return result;
}
