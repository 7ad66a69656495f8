// Script asset qelGenRandomCells: grows a new table's cells into random groups of one to five
// cells, each a future wall piece.
#include "Maze.h"

namespace {

constexpr int UP = 0, RIGHT = 1, DOWN = 2, LEFT = 3;
constexpr double kStopChanceBySize[] = {0, 0, 0.1, 0.5, 0.75, 1};
constexpr double kEdgeJoinChance = 0.35;
constexpr int kLongPieceMax = 1;
constexpr double kHookChance = 1;
constexpr double kExtendChance = 0.5;

bool IsOpen(const kql::Self& s, const kql::Value& c, int d) {
  return kql::Truth(s.script(kql_Script_qelIsOpenCell, c, d, kql::Value(), kql::Value()));
}

}  // namespace

// qelGenRandomCells(): a new state whose every cell is filled. Groups start in the left-most
// column that still has empty cells; a first cell in the top or bottom row may become a one-cell
// group joined to that border (one per row and table), one in the outer column is a one-cell
// group joined to the side border, and other groups grow from their first cell (or, when that is
// stuck at two cells, from the second) with the stop chances by size. A table gets at most one
// long piece: the hook (a two-cell group that grew right takes the cell two columns on and one
// above or below it) or an arm extension of a group that stopped at three or four cells. Groups
// started on the centre line stop at three cells.
KQL_SCRIPT_VOID(kql_Script_qelGenRandomCells) {
  using namespace maze;
  kql::Self s(self, other);
  const kql::Value st = s.script(kql_Script_makeQelState);
  Set(s, st, var::numGroups, kql::Real(0));
  kql::Value lastDir;
  int longPieceCount = 0;
  const kql::Value t = Get(s, st, var::table);
  const double outer = Number(s, t, var::numCols) - 1;

  for (;;) {
    // Start a group.
    const kql::Value candidates = s.script(kql_Script_qelGetLeftMostEmptyCells, Get(s, st, var::table));
    const int k = kql::Int(s.call(fn::ds_list_size, candidates));
    if (k == 0) {
      s.call(fn::ds_list_destroy, candidates);
      break;
    }
    Set(s, st, var::cell, s.call(fn::ds_list_find_value, candidates, s.call(fn::irandom, k - 1)));
    s.call(fn::ds_list_destroy, candidates);
    const kql::Value first = Get(s, st, var::cell);
    Set(s, st, var::firstCell, first);
    s.script(kql_Script_qelFillCell, st, first);

    // A one-cell group joined to the top or bottom border.
    const int row = kql::Int(Get(s, first, var::thisY));
    const kql::Value count = GetAt(s, st, var::singleCount, row);
    if (!Undefined(count) && s.chance(kEdgeJoinChance) && kql::Eq(kql::Num(count), 0)) {
      SetAt(s, first, var::connect, row == 0 ? UP : DOWN, kql::Bool(true));
      SetAt(s, st, var::singleCount, row, count + 1);
      Set(s, st, var::numGroups, Get(s, st, var::numGroups) + 1);
      continue;
    }
    Set(s, st, var::size, kql::Real(1));

    // A one-cell group joined to the side border.
    if (kql::Eq(Number(s, first, var::thisX), outer)) {
      SetAt(s, first, var::connect, RIGHT, kql::Bool(true));
      Set(s, st, var::numGroups, Get(s, st, var::numGroups) + 1);
      continue;
    }

    while (Number(s, st, var::size) < 5) {
      bool stopGrowing = false;
      // The hook.
      if (kql::Eq(Number(s, st, var::size), 2)) {
        const kql::Value c = Get(s, st, var::firstCell);
        if (Number(s, c, var::thisX) > 0 && Flag(s, c, var::connect, RIGHT)) {
          const kql::Value second = GetAt(s, c, var::next, RIGHT);
          const kql::Value third = kql::Truth(second) ? GetAt(s, second, var::next, RIGHT) : kql::Value();
          if (kql::Truth(second) && kql::Truth(third) && longPieceCount < kLongPieceMax && s.chance(kHookChance)) {
            const bool up = IsOpen(s, third, UP), down = IsOpen(s, third, DOWN);
            kql::Value d;
            if (up && down)
              d = kql::Real(kql::Int(s.call(fn::irandom, 1)) == 0 ? UP : DOWN);
            else if (up)
              d = kql::Real(UP);
            else if (down)
              d = kql::Real(DOWN);
            if (!Undefined(d)) {
              s.script(kql_Script_qelConnectCell, third, LEFT);
              s.script(kql_Script_qelFillCell, st, third);
              s.script(kql_Script_qelConnectCell, third, d);
              s.script(kql_Script_qelFillCell, st, GetAt(s, third, var::next, kql::Int(d)));
              ++longPieceCount;
              Set(s, st, var::size, Get(s, st, var::size) + 2);
              stopGrowing = true;
            }
          }
        }
      }
      // A growth step.
      if (!stopGrowing) {
        kql::Value open = s.script(kql_Script_qelGetOpenCells, Get(s, st, var::cell), lastDir, Get(s, st, var::size));
        int n = Length(open);
        if (n == 0 && kql::Eq(Number(s, st, var::size), 2)) {
          Set(s, st, var::cell, Get(s, st, var::newCell));
          open = s.script(kql_Script_qelGetOpenCells, Get(s, st, var::cell), lastDir, Get(s, st, var::size));
          n = Length(open);
        }
        if (n == 0) {
          stopGrowing = true;
        } else {
          lastDir = Element(open, kql::Int(s.call(fn::irandom, n - 1)));
          const kql::Value from = Get(s, st, var::cell);
          const kql::Value grown = GetAt(s, from, var::next, kql::Int(lastDir));
          Set(s, st, var::newCell, grown);
          s.script(kql_Script_qelConnectCell, from, lastDir);
          s.script(kql_Script_qelFillCell, st, grown);
          const kql::Value size = Get(s, st, var::size) + 1;
          Set(s, st, var::size, size);
          const int grownTo = kql::Int(size);
          if (kql::Eq(Number(s, Get(s, st, var::firstCell), var::thisX), 0) && grownTo == 3) stopGrowing = true;
          if (s.chance(kStopChanceBySize[grownTo])) stopGrowing = true;
        }
      }
      if (!stopGrowing) continue;
      // Finish the group: an arm extension for a group of three or four cells.
      const double size = Number(s, st, var::size);
      if ((kql::Eq(size, 3) || kql::Eq(size, 4)) && longPieceCount < kLongPieceMax &&
          Number(s, Get(s, st, var::firstCell), var::thisX) > 0 && s.chance(kExtendChance)) {
        const kql::Value c = Get(s, st, var::cell);
        kql::Value arms = EmptyArray();
        int m = 0;
        for (int i = 0; i < 4; ++i)
          if (Flag(s, c, var::connect, i) && IsOpen(s, GetAt(s, c, var::next, i), i)) SetElement(arms, m++, kql::Real(i));
        if (m > 0) {
          const int i = kql::Int(Element(arms, kql::Int(s.call(fn::irandom, m - 1))));
          const kql::Value arm = GetAt(s, c, var::next, i);
          s.script(kql_Script_qelConnectCell, arm, i);
          s.script(kql_Script_qelFillCell, st, GetAt(s, arm, var::next, i));
          ++longPieceCount;
        }
      }
      break;
    }
    Set(s, st, var::numGroups, Get(s, st, var::numGroups) + 1);
  }
}
