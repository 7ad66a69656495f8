// Script asset BuildLineWall: the straight border walls of a section.
#include "Maze.h"

namespace {

void Piece(const kql::Self& s, double x, double y) {
  s.call(fn::instance_create_layer, x, y, "tilesObstacles", obj::oWallSegment);
}

}  // namespace

// BuildHorizontalWall(row): pieces along the row from the grid origin's column to x 1248, the
// last cell before the playfield's right edge, whatever the section's width.
KQL_SCRIPT_VOID(kql_Script_BuildHorizontalWall) {
  using namespace maze;
  kql::Self s(self, other);
  const double y = Store(s, var::qelTableStartY) + 32 * kql::Num(kql::Argument(argc, args, 0));
  for (double x = Store(s, var::qelTableStartX); kql::Le(x, 1264); x += 32) Piece(s, x, y);
}

// BuildVerticalWall(row, column): pieces down the column from the row, to y 700 + 32 x row: 20
// pieces with the grid origin at y 64.
KQL_SCRIPT_VOID(kql_Script_BuildVerticalWall) {
  using namespace maze;
  kql::Self s(self, other);
  const double row = kql::Num(kql::Argument(argc, args, 0));
  const double x = Store(s, var::qelTableStartX) + 32 * kql::Num(kql::Argument(argc, args, 1));
  const double end = 700 + 32 * row;
  for (double y = Store(s, var::qelTableStartY) + 32 * row; kql::Le(y, end); y += 32) Piece(s, x, y);
}
