// Script asset qelIsDesirable: the generator's acceptance test with its vertical and horizontal
// pair tests.
#include "Maze.h"

namespace {

bool Pair(const kql::Self& s, PFUNC_SCRIPT test, const kql::Value& state, int x, int y) {
  return kql::Truth(s.script(test, state, x, y));
}

}  // namespace

// qelIsDesirable(state): false when an outer corner is joined to the edge (top: UP or RIGHT,
// bottom: DOWN or RIGHT) or when two vertical two-cell pieces stand side by side at the centre
// line; two such pieces side by side further out are joined into one square piece (the group of
// its top-left cell) and the scan goes on, seeing the new joins. Cells are reached by index
// x + y * numCols, so a test at the outer column reaches column 0 of the rows below.
KQL_SCRIPT_FN(kql_Script_qelIsDesirable) {
  using namespace maze;
  kql::Self s(self, other);
  const kql::Value& state = kql::Argument(argc, args, 0);
  const kql::Value t = Get(s, state, var::table);
  const int up = kql::Int(Get(s, t, var::UP)), down = kql::Int(Get(s, t, var::DOWN));
  const int left = kql::Int(Get(s, t, var::LEFT)), right = kql::Int(Get(s, t, var::RIGHT));
  const int nc = kql::Int(Get(s, t, var::numCols));
  const kql::Value all = Get(s, t, var::cells);
  auto cell = [&](int i) { return s.call(fn::ds_list_find_value, all, i); };
  result = kql::Bool(false);

  const kql::Value top = cell(nc - 1);
  if (Flag(s, top, var::connect, up) || Flag(s, top, var::connect, right)) return result;
  const kql::Value bottom = cell(kql::Int(Get(s, t, var::numRows)) * nc - 1);
  if (Flag(s, bottom, var::connect, down) || Flag(s, bottom, var::connect, right)) return result;

  for (int y = 0; y < Number(s, t, var::numRows); ++y) {
    for (int x = 0; x < nc; ++x) {
      const bool pair = (Pair(s, kql_Script_qelIsHori, state, x, y) && Pair(s, kql_Script_qelIsHori, state, x, y + 1)) ||
                        (Pair(s, kql_Script_qelIsVert, state, x, y) && Pair(s, kql_Script_qelIsVert, state, x + 1, y));
      if (!pair) continue;
      if (x == 0) return result;
      const int i = x + y * nc;
      const kql::Value g = Get(s, cell(i), var::group);
      const struct {
        int index, vertical, horizontal;
      } corners[] = {{i, down, right}, {i + 1, down, left}, {i + nc, up, right}, {i + nc + 1, up, left}};
      for (const auto& k : corners) {
        const kql::Value c = cell(k.index);
        SetAt(s, c, var::connect, k.vertical, kql::Bool(true));
        SetAt(s, c, var::connect, k.horizontal, kql::Bool(true));
        if (k.index != i) Set(s, c, var::group, g);
      }
    }
  }
  result = kql::Bool(true);
  return result;
}

// qelIsVert(state, x, y): whether the cells at x + y * nc and x + (y + 1) * nc form a vertical
// two-cell piece (DOWN only above UP only); in the outer column, whether neither has LEFT, UP or
// DOWN. False on the last row and below, and for any index outside the table.
KQL_SCRIPT_FN(kql_Script_qelIsVert) {
  using namespace maze;
  kql::Self s(self, other);
  const kql::Value t = Get(s, kql::Argument(argc, args, 0), var::table);
  const int x = kql::Int(kql::Argument(argc, args, 1)), y = kql::Int(kql::Argument(argc, args, 2));
  const int nc = kql::Int(Get(s, t, var::numCols)), nr = kql::Int(Get(s, t, var::numRows));
  result = kql::Bool(false);
  if ((y + 1) * nc > nc * nr - 1) return result;
  const int ia = x + y * nc, ib = x + (y + 1) * nc;
  if (ia < 0 || ib < 0 || ia >= nr * nc || ib >= nr * nc) return result;
  const kql::Value all = Get(s, t, var::cells);
  const kql::Value a = s.call(fn::ds_list_find_value, all, ia), b = s.call(fn::ds_list_find_value, all, ib);
  const int up = kql::Int(Get(s, t, var::UP)), down = kql::Int(Get(s, t, var::DOWN));
  const int left = kql::Int(Get(s, t, var::LEFT)), right = kql::Int(Get(s, t, var::RIGHT));
  auto has = [&](const kql::Value& c, int d) { return Flag(s, c, var::connect, d); };
  if (x == nc - 1) {
    result = kql::Bool(!has(a, left) && !has(a, up) && !has(a, down) && !has(b, left) && !has(b, up) && !has(b, down));
  } else {
    result = kql::Bool(has(a, down) && !has(a, left) && !has(a, right) && !has(a, up) && has(b, up) && !has(b, left) &&
                       !has(b, right) && !has(b, down));
  }
  return result;
}

// qelIsHori(state, x, y): no horizontal pair ever counts; false for every row (nothing is read).
KQL_SCRIPT_FN(kql_Script_qelIsHori) {
  (void)self, (void)other, (void)argc, (void)args;
  result = kql::Bool(false);
  return result;
}
