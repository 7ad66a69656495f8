// Script asset DestroyWall: clears wall pieces, pickups or enemies from a maze row, or from one
// column of a section.
#include "Maze.h"

namespace {

// Destroys the one instance of the object found at each of count points from (x, y) by (dx, dy).
void ClearLine(const kql::Self& s, double x, double y, double dx, double dy, int count, int object) {
  for (int i = 0; i < count; ++i, x += dx, y += dy)
    s.call(fn::instance_destroy, s.call(fn::instance_position, x, y, object));
}

// A row: 31 points, the first one cell left of the grid origin; `inset` pixels inside each cell.
void ClearRow(const kql::Self& s, int argc, QZRValue** args, double inset, int object) {
  using namespace maze;
  const double y = Store(s, var::qelTableStartY) + 32 * kql::Num(kql::Argument(argc, args, 0)) + inset;
  ClearLine(s, Store(s, var::qelTableStartX) + inset - 32, y, 32, 0, 31, object);
}

// A column of a section: 21 points, from the row above the section's top row.
void ClearColumn(const kql::Self& s, int argc, QZRValue** args, double inset, int object) {
  using namespace maze;
  const double x = Store(s, var::qelTableStartX) + 32 * kql::Num(kql::Argument(argc, args, 0)) + inset;
  const double y0 = Store(s, var::qelTableStartY) + 32 * kql::Num(kql::Argument(argc, args, 1));
  ClearLine(s, x, y0 - 32, 0, 32, 21, object);
}

}  // namespace

// DestroyWall(row): wall pieces, probed one pixel inside each cell's top-left corner.
KQL_SCRIPT_VOID(kql_Script_DestroyWall) {
  ClearRow(kql::Self(self, other), argc, args, 1, obj::oWall);
}

// DestroyPower(row): pickups at each cell's top-left corner.
KQL_SCRIPT_VOID(kql_Script_DestroyPower) {
  ClearRow(kql::Self(self, other), argc, args, 0, obj::oPowerUp);
}

// DestroyEnemy(row): enemies at each cell's top-left corner.
KQL_SCRIPT_VOID(kql_Script_DestroyEnemy) {
  ClearRow(kql::Self(self, other), argc, args, 0, obj::oEnemy);
}

// DestroyWallCol(column, row): wall pieces of the column, rows row - 1 to row + 19.
KQL_SCRIPT_VOID(kql_Script_DestroyWallCol) {
  ClearColumn(kql::Self(self, other), argc, args, 1, obj::oWall);
}

// DestroyPowerCol(column, row): pickups of the column, rows row - 1 to row + 19.
KQL_SCRIPT_VOID(kql_Script_DestroyPowerCol) {
  ClearColumn(kql::Self(self, other), argc, args, 0, obj::oPowerUp);
}

// DestroyEnemyCol(column, row): enemies of the column, rows row - 1 to row + 19.
KQL_SCRIPT_VOID(kql_Script_DestroyEnemyCol) {
  ClearColumn(kql::Self(self, other), argc, args, 0, obj::oEnemy);
}
