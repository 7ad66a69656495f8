// Script asset FillEmptySpotsWithStars: a star in every free cell of a section.
#include "Maze.h"

// FillEmptySpotsWithStars(column, row, columns, rows): tests the top-left corner of each cell of
// the block (columns outer, rows inner) for a wall and puts a star where there is none.
KQL_SCRIPT_VOID(kql_Script_FillEmptySpotsWithStars) {
  using namespace maze;
  kql::Self s(self, other);
  const double x0 = Store(s, var::qelTableStartX) + 32 * kql::Num(kql::Argument(argc, args, 0));
  const double y0 = Store(s, var::qelTableStartY) + 32 * kql::Num(kql::Argument(argc, args, 1));
  const double columns = kql::Num(kql::Argument(argc, args, 2)), rows = kql::Num(kql::Argument(argc, args, 3));
  for (int i = 0; kql::Lt(i, columns); ++i)
    for (int j = 0; kql::Lt(j, rows); ++j) {
      const double x = x0 + 32 * i, y = y0 + 32 * j;
      if (kql::Num(s.call(fn::instance_position, x, y, obj::oWall)) < 0)
        s.call(fn::instance_create_layer, x, y, "layerStars", obj::oPower);
    }
}
