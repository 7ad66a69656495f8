// Script asset qelGridToWalls: wall pieces from a grid of shape numbers or from a tile array.
#include <cstring>

#include "Maze.h"

namespace {

void Piece(const kql::Self& s, double x, double y) {
  s.call(fn::instance_create_layer, x, y, "tilesObstacles", obj::oWallSegment);
}

}  // namespace

// qelGridToWalls(grid, column, row, split): one block of 2 x 2 cells per entry at a 64-pixel
// pitch from the cell (column, row) of the grid origin; with split, the right half of the grid
// sits one cell further left, so the two halves share the centre column, and the last column
// closes the right edge.
KQL_SCRIPT_VOID(kql_Script_qelGridToWalls) {
  using namespace maze;
  kql::Self s(self, other);
  const kql::Value& grid = kql::Argument(argc, args, 0);
  const double y0 = Store(s, var::qelTableStartY) + 32 * kql::Num(kql::Argument(argc, args, 2));
  const double x0 = Store(s, var::qelTableStartX) + 32 * kql::Num(kql::Argument(argc, args, 1));
  const int h = kql::Int(s.call(fn::array_height_2d, grid));
  int half = 0;
  if (kql::Truth(kql::Argument(argc, args, 3))) half = kql::Int(s.call(fn::array_length_2d, grid, 0)) / 2;
  for (int i = 0; i < h; ++i) {
    const kql::Value row = Element(grid, i);
    const int w = kql::Int(s.call(fn::array_length_2d, grid, i));
    const double y = y0 + 64 * i;
    for (int j = 0; j < w; ++j) {
      const kql::Value n = Element(row, j);
      if (j < half)
        s.script(kql_Script_qelNumberDrawAt, n, x0 + 64 * j, y, kql::Bool(false));
      else
        s.script(kql_Script_qelNumberDrawAt, n, x0 + 64 * j - 32, y, kql::Bool(j == w - 1));
    }
  }
}

// qelNumberDrawAt(n, x, y, last): the pieces of one block for shape number n: always the lower
// right cell, the upper right towards an upward join, the lower left towards a left join; in the
// last column the cells right of the block close the right edge. Anything else creates nothing.
KQL_SCRIPT_VOID(kql_Script_qelNumberDrawAt) {
  using namespace maze;
  kql::Self s(self, other);
  const kql::Value& number = kql::Argument(argc, args, 0);
  if (!IsNumber(number)) return;
  const double n = kql::Num(number);
  const double x = kql::Num(kql::Argument(argc, args, 1)), y = kql::Num(kql::Argument(argc, args, 2));
  const bool last = kql::Truth(kql::Argument(argc, args, 3));
  int shape = -1;
  for (int k = 0; k <= 15; ++k)
    if (kql::Eq(n, k)) shape = k;
  if (shape < 0) return;
  const bool up = shape & 1, left = shape & 2, right = shape & 4;
  // 13 closes both right-edge cells; otherwise an upward join closes the upper one, else the
  // right join the lower one.
  const bool upperEdge = last && right && up;
  const bool lowerEdge = last && right && (!up || shape == 13);
  if (up) Piece(s, x + 32, y);
  if (upperEdge) Piece(s, x + 64, y);
  if (left) Piece(s, x, y + 32);
  Piece(s, x + 32, y + 32);
  if (lowerEdge) Piece(s, x + 64, y + 32);
}

// qelArrayToWalls(tiles, column, row, rows, cols): a wall piece at each "|" tile.
KQL_SCRIPT_VOID(kql_Script_qelArrayToWalls) {
  using namespace maze;
  kql::Self s(self, other);
  const kql::Value& tiles = kql::Argument(argc, args, 0);
  const double y0 = Store(s, var::qelTableStartY) + 32 * kql::Num(kql::Argument(argc, args, 2));
  const double x0 = Store(s, var::qelTableStartX) + 32 * kql::Num(kql::Argument(argc, args, 1));
  const int rows = kql::Int(kql::Argument(argc, args, 3)), cols = kql::Int(kql::Argument(argc, args, 4));
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const kql::Value t = Element(tiles, i * cols + j);
      if ((t.kind & MASK_KIND_RVALUE) == VALUE_STRING && std::strcmp(t.pRefString->m_thing, "|") == 0)
        Piece(s, x0 + 32 * j, y0 + 32 * i);
    }
}
