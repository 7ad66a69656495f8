// Script asset makeQelGrid: builds one whole maze section (difficulty step, generator, mirrored
// shape grid, wall pieces, borders and openings, stars, coins, power-ups and enemies, and the
// trimming of a narrow section), with its grid mirroring helpers.
#include "Maze.h"

namespace {

// The widest table; narrower ones leave strips beside the section that side blocks fill.
constexpr int kWidestTable = 7;

}  // namespace

// makeQelGrid(column, row): the section whose top-left cell lies at (column, row) from the grid
// origin. The layout is 4C + 2 columns for a table of C columns: side walls in columns 0 and
// 4C + 1, the top wall in row 0 with 2 to 4 openings, and the full grid's blocks in between. For
// C < 7 everything right of the new right border goes and side blocks fill the strips. Bad input
// (an offset that is not a number, no run object, a missing layer) is a runtime error.
KQL_SCRIPT_VOID(kql_Script_makeQelGrid) {
  using namespace maze;
  kql::Self s(self, other);
  const kql::Value& column = kql::Argument(argc, args, 0);
  const kql::Value& row = kql::Argument(argc, args, 1);
  if (!NumberArgument(column, "column offset", "makeQelGrid") || !NumberArgument(row, "row offset", "makeQelGrid") ||
      !RunObjectExists(s, "makeQelGrid"))
    return;
  for (const char* layer : {"tilesObstacles", "layerStars", "layerPowerUps", "layerEnemies"})
    if (!LayerExists(s, layer, "makeQelGrid")) return;
  const double c = kql::Num(column), r = kql::Num(row);

  s.script(kql_Script_generationUp);
  s.script(kql_Script_qelGenerate);
  const kql::Value grid = s.script(kql_Script_translateToGrid, s.call(fn::instance_find, obj::oQelState, 0));
  const kql::Value mirrored = s.script(kql_Script_inverseQelGrid, grid);
  const kql::Value full = s.script(kql_Script_combineQelGrids, mirrored, grid);
  s.script(kql_Script_qelGridToWalls, full, c + 1, r + 1, kql::Bool(true));
  const double cols = Store(s, var::qelTableCols);
  s.script(kql_Script_BuildVerticalWall, r, c);
  s.script(kql_Script_BuildVerticalWall, r, c + 4 * cols + 1);
  s.script(kql_Script_BuildHorizontalWall, r);
  const kql::Value holes = s.call(fn::irandom, 2) + 2;
  s.script(kql_Script_MakeHolesInWall, r, holes, 4 * cols - 2);
  const double rows = Store(s, var::qelTableRows);
  s.script(kql_Script_FillEmptySpotsWithStars, c, r, 4 * cols + 2, 2 * rows + 2);
  s.script(kql_Script_qelPlacePowerups, full, c, r);
  s.script(kql_Script_qelPlaceEnemies, full, c, r);

  if (kql::Lt(cols, kWidestTable)) {
    for (int i = 29; kql::Gt(i, 4 * Store(s, var::qelTableCols) + 1); --i) {
      s.script(kql_Script_DestroyWallCol, i, r);
      s.script(kql_Script_DestroyPowerCol, i, r);
      s.script(kql_Script_DestroyEnemyCol, i, r);
    }
    const double y = Store(s, var::worldTopSide) + 32 * r;
    for (double k = kWidestTable - Store(s, var::qelTableCols); kql::Gt(k, 0); --k) {
      const double offset = 32 + 64 * (k - 1);
      s.call(fn::instance_create_layer, Store(s, var::worldLeftSide) + offset, y, "tilesObstacles", obj::oWallBigSide);
      s.call(fn::instance_create_layer, Store(s, var::worldRightSide) - offset, y, "tilesObstacles", obj::oWallBigSide);
    }
  }
}

// inverseQelGrid(grid): a new grid with each row reversed and each number mirrored.
KQL_SCRIPT_FN(kql_Script_inverseQelGrid) {
  using namespace maze;
  kql::Self s(self, other);
  const kql::Value& grid = kql::Argument(argc, args, 0);
  kql::Value out = EmptyArray();
  for (int i = Length(grid) - 1; i >= 0; --i) {
    const kql::Value from = Element(grid, i);
    const int w = Length(from);
    kql::Value row = EmptyArray();
    for (int j = w - 1; j >= 0; --j) SetElement(row, w - 1 - j, s.script(kql_Script_inverseQelGridNum, Element(from, j)));
    SetElement(out, i, row);
  }
  result = out;
  return result;
}

// inverseQelGridNum(n): the shape number with its left (2) and right (4) joins exchanged;
// undefined for anything but 0 to 15.
KQL_SCRIPT_FN(kql_Script_inverseQelGridNum) {
  using namespace maze;
  (void)self, (void)other;
  const kql::Value& n = kql::Argument(argc, args, 0);
  result = kql::Value();
  if (!IsNumber(n)) return result;
  for (int k = 0; k <= 15; ++k)
    if (kql::Eq(kql::Num(n), k)) result = kql::Real((k & ~6) | (k & 2 ? 4 : 0) | (k & 4 ? 2 : 0));
  return result;
}

// combineQelGrids(left, right): a new grid whose row i is left's row i followed by right's.
KQL_SCRIPT_FN(kql_Script_combineQelGrids) {
  using namespace maze;
  (void)self, (void)other;
  const kql::Value& left = kql::Argument(argc, args, 0);
  const kql::Value& right = kql::Argument(argc, args, 1);
  kql::Value out = EmptyArray();
  for (int i = 0, h = Length(left); i < h; ++i) {
    const kql::Value a = Element(left, i), b = Element(right, i);
    const int na = Length(a), nb = Length(b);
    kql::Value row = EmptyArray();
    for (int j = 0; j < na; ++j) SetElement(row, j, Element(a, j));
    for (int j = 0; j < nb; ++j) SetElement(row, na + j, Element(b, j));
    SetElement(out, i, row);
  }
  result = out;
  return result;
}
