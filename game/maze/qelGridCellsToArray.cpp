// Script asset qelGridCellsToArray: turns a table whose cells have their boxes into a mirrored tile
// array of "_" (blank), "." (marked) and "|" (wall), with the accessors of its sub-tile grid and
// tile array.
//
// Sizes for nr x nc cells: the sub-tile grid has R = 3nr + 3 rows of K = 3nc + 2 columns, sub-tile
// (x, y) at index (x - 2) + y * K (the first two positions have no storage); the tile array has R
// rows of W = 2M tiles, M = 3nc, and sub-tile (x, y) owns the tiles of row y in columns M + x - 2
// and M + 1 - x, so every write is mirrored and every read gives the right-half tile.
#include <cstring>

#include "Maze.h"

namespace {

constexpr int UP = 0, RIGHT = 1, DOWN = 2;

bool OutOfRange(double x, double y, double k, double r) { return x < 0 || x > k - 1 || y < 0 || y > r - 1; }

int ArgInt(int argc, QZRValue** args, int i) { return kql::Int(kql::Argument(argc, args, i)); }

// The array argument i, written in place (the caller's array).
kql::Value& ArrayArg(int argc, QZRValue** args, int i) {
  static kql::Value none;
  return i < argc ? *args[i] : none;
}

bool IsText(const kql::Value& v, const char* text) {
  return (v.kind & MASK_KIND_RVALUE) == VALUE_STRING && std::strcmp(v.pRefString->m_thing, text) == 0;
}

}  // namespace

// qelSetTileCell(x, y, cell, K, R, grid).
KQL_SCRIPT_VOID(kql_Script_qelSetTileCell) {
  using namespace maze;
  const double x = kql::Num(kql::Argument(argc, args, 0)), y = kql::Num(kql::Argument(argc, args, 1));
  const double k = kql::Num(kql::Argument(argc, args, 3)), r = kql::Num(kql::Argument(argc, args, 4));
  if (OutOfRange(x, y, k, r)) return;
  const int i = static_cast<int>(x - 2 + y * k);
  if (i >= 0) SetElement(ArrayArg(argc, args, 5), i, kql::Argument(argc, args, 2));
}

// qelGetTileCell(x, y, K, R, grid): the entry, or "X" outside the grid.
KQL_SCRIPT_FN(kql_Script_qelGetTileCell) {
  using namespace maze;
  (void)self, (void)other;
  const double x = kql::Num(kql::Argument(argc, args, 0)), y = kql::Num(kql::Argument(argc, args, 1));
  const double k = kql::Num(kql::Argument(argc, args, 2)), r = kql::Num(kql::Argument(argc, args, 3));
  const int i = static_cast<int>(x - 2 + y * k);
  if (OutOfRange(x, y, k, r) || i < 0)
    result = kql::Text("X");
  else
    result = Element(kql::Argument(argc, args, 4), i);
  return result;
}

// qelSetTile(x, y, tile, M, W, K, R, tiles): both mirrored tiles of sub-tile (x, y).
KQL_SCRIPT_VOID(kql_Script_qelSetTile) {
  using namespace maze;
  const int x = ArgInt(argc, args, 0), y = ArgInt(argc, args, 1);
  const int m = ArgInt(argc, args, 3), w = ArgInt(argc, args, 4);
  if (OutOfRange(x, y, ArgInt(argc, args, 5), ArgInt(argc, args, 6))) return;
  kql::Value& tiles = ArrayArg(argc, args, 7);
  SetElement(tiles, m + x - 2 + y * w, kql::Argument(argc, args, 2));
  SetElement(tiles, m + 1 - x + y * w, kql::Argument(argc, args, 2));
}

// qelGetTile(x, y, M, W, K, R, tiles): the right-half tile of sub-tile (x, y), or "X" outside.
KQL_SCRIPT_FN(kql_Script_qelGetTile) {
  using namespace maze;
  (void)self, (void)other;
  const int x = ArgInt(argc, args, 0), y = ArgInt(argc, args, 1);
  const int m = ArgInt(argc, args, 2), w = ArgInt(argc, args, 3);
  if (OutOfRange(x, y, ArgInt(argc, args, 4), ArgInt(argc, args, 5)))
    result = kql::Text("X");
  else
    result = Element(kql::Argument(argc, args, 6), m + x - 2 + y * w);
  return result;
}

// qelGridCellsToArray(unused, state): the tile array of the table. Cells go into the sub-tile grid
// by their boxes (one row lower than the box's y); the marking pass marks cells on a group border
// or without an upward join below a cell, empty sub-tiles next to a cell not joined towards them,
// and closes inside corners, reading what it marked before; the wall pass then sets "|" on every
// unmarked tile touching a marked one (eight neighbours).
KQL_SCRIPT_FN(kql_Script_qelGridCellsToArray) {
  using namespace maze;
  kql::Self s(self, other);
  const kql::Value t = Get(s, kql::Argument(argc, args, 1), var::table);
  const int nc = kql::Int(Get(s, t, var::numCols)), nr = kql::Int(Get(s, t, var::numRows));
  const kql::Value all = Get(s, t, var::cells);
  const int R = 3 * nr + 3, K = 3 * nc + 2, M = K - 2, W = 2 * M;
  kql::Value tiles = EmptyArray(), grid = EmptyArray();
  const kql::Value blank = kql::Text("_"), none = kql::Text("X"), mark = kql::Text("."), wall = kql::Text("|");
  for (int i = R * W - 1; i >= 0; --i) SetElement(tiles, i, blank);
  for (int i = R * K - 1; i >= 0; --i) SetElement(grid, i, none);

  auto setCell = [&](int x, int y, const kql::Value& c) { s.script(kql_Script_qelSetTileCell, x, y, c, K, R, grid); };
  auto cellAt = [&](int x, int y) { return s.script(kql_Script_qelGetTileCell, x, y, K, R, grid); };
  auto tile = [&](int x, int y) { return s.script(kql_Script_qelGetTile, x, y, M, W, K, R, tiles); };
  auto setTile = [&](int x, int y, const kql::Value& v) { s.script(kql_Script_qelSetTile, x, y, v, M, W, K, R, tiles); };
  auto isCell = [](const kql::Value& v) { return !IsText(v, "X"); };
  // Groups compare as values: two cells without a group (never grown) are in the same one.
  auto otherGroup = [&](const kql::Value& a, const kql::Value& b) {
    return Get(s, a, var::group) != Get(s, b, var::group);
  };

  for (int i = 0; i < nr * nc; ++i) {
    const kql::Value c = s.call(fn::ds_list_find_value, all, i);
    const int fx = kql::Int(Get(s, c, var::final_x)), fy = kql::Int(Get(s, c, var::final_y));
    for (int a = 0; a < Number(s, c, var::final_w); ++a)
      for (int b = 0; b < Number(s, c, var::final_h); ++b) setCell(fx + a, fy + 1 + b, c);
  }

  for (int y = 0; y < R; ++y)
    for (int x = 0; x < K; ++x) {
      const kql::Value c = cellAt(x, y), l = cellAt(x - 1, y), u = cellAt(x, y - 1);
      if (isCell(c)) {
        if ((isCell(l) && otherGroup(l, c)) || (isCell(u) && otherGroup(u, c)) ||
            (isCell(u) && !Flag(s, c, var::connect, UP)))
          setTile(x, y, mark);
      } else if ((isCell(l) && (!Flag(s, l, var::connect, RIGHT) || IsText(tile(x - 1, y), "."))) ||
                 (isCell(u) && (!Flag(s, u, var::connect, DOWN) || IsText(tile(x, y - 1), ".")))) {
        setTile(x, y, mark);
      }
      if (IsText(tile(x - 1, y), ".") && IsText(tile(x, y - 1), ".") && IsText(tile(x - 1, y - 1), "_"))
        setTile(x, y, mark);
    }

  static constexpr int kAround[8][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int x = 0; x < K; ++x)
    for (int y = 0; y < R; ++y) {
      if (IsText(tile(x, y), ".")) continue;
      for (const auto& d : kAround)
        if (IsText(tile(x + d[0], y + d[1]), ".")) {
          setTile(x, y, wall);
          break;
        }
    }
  result = tiles;
  return result;
}
