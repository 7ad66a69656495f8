// Script asset DestroyWall: clears wall pieces, pickups or enemies from a maze row, or from one
// column of a section, and its binder.
#include "Maze.h"

namespace {

const kql::Global g_DestroyWall("DestroyWall");
const kql::Global g_DestroyPower("DestroyPower");
const kql::Global g_DestroyEnemy("DestroyEnemy");
const kql::Global g_DestroyWallCol("DestroyWallCol");
const kql::Global g_DestroyPowerCol("DestroyPowerCol");
const kql::Global g_DestroyEnemyCol("DestroyEnemyCol");

// Destroys the one instance of the object found at each of count points from (x, y) by (dx, dy).
void ClearLine(const kql::Self& s, double x, double y, double dx, double dy, int count, int object) {
  for (int i = 0; i < count; ++i, x += dx, y += dy)
    s.call(maze::fn::instance_destroy, s.call(maze::fn::instance_position, x, y, object));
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
KQL_SCRIPT_FN(kql_Script_DestroyWall) {
  ClearRow(kql::Self(self, other), argc, args, 1, obj::oWall);
  result = kql::Value();
  return result;
}

// DestroyPower(row): pickups at each cell's top-left corner.
KQL_SCRIPT_FN(kql_Script_DestroyPower) {
  ClearRow(kql::Self(self, other), argc, args, 0, obj::oPowerUp);
  result = kql::Value();
  return result;
}

// DestroyEnemy(row): enemies at each cell's top-left corner.
KQL_SCRIPT_FN(kql_Script_DestroyEnemy) {
  ClearRow(kql::Self(self, other), argc, args, 0, obj::oEnemy);
  result = kql::Value();
  return result;
}

// DestroyWallCol(column, row): wall pieces of the column, rows row - 1 to row + 19.
KQL_SCRIPT_FN(kql_Script_DestroyWallCol) {
  ClearColumn(kql::Self(self, other), argc, args, 1, obj::oWall);
  result = kql::Value();
  return result;
}

// DestroyPowerCol(column, row): pickups of the column, rows row - 1 to row + 19.
KQL_SCRIPT_FN(kql_Script_DestroyPowerCol) {
  ClearColumn(kql::Self(self, other), argc, args, 0, obj::oPowerUp);
  result = kql::Value();
  return result;
}

// DestroyEnemyCol(column, row): enemies of the column, rows row - 1 to row + 19.
KQL_SCRIPT_FN(kql_Script_DestroyEnemyCol) {
  ClearColumn(kql::Self(self, other), argc, args, 0, obj::oEnemy);
  result = kql::Value();
  return result;
}

MAZE_BINDER(DestroyWall, {&g_DestroyWall, kql_Script_DestroyWall}, {&g_DestroyPower, kql_Script_DestroyPower},
            {&g_DestroyEnemy, kql_Script_DestroyEnemy}, {&g_DestroyWallCol, kql_Script_DestroyWallCol},
            {&g_DestroyPowerCol, kql_Script_DestroyPowerCol}, {&g_DestroyEnemyCol, kql_Script_DestroyEnemyCol})
