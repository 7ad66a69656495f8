// Script asset qelGenerate: the maze generator's driver (grow tables until one is accepted), the
// cell boxes of the accepted table and the random joins of its pieces to the table's edges.
#include "Maze.h"

namespace {

// A stuck generator shows itself in the log after this many rejected tables in one call.
constexpr int kRejectionsLogged = 1000;

}  // namespace

// qelGenerate(): throws the previous generator objects away (activated first: destroying leaves
// inactive instances alone), grows a table and repeats until qelIsDesirable accepts one; the
// accepted table gets its boxes and edge joins and stays for the section builder. A table size
// below 1 or a room without "layerTempObjects" is a runtime error.
KQL_SCRIPT_VOID(kql_Script_qelGenerate) {
  using namespace maze;
  kql::Self s(self, other);
  if (!RunObjectExists(s, "qelGenerate")) return;
  const double rows = Store(s, var::qelTableRows), cols = Store(s, var::qelTableCols);
  if (rows < 1 || cols < 1) {
    QZError("qelGenerate: the table must have at least one row and one column (it has %g x %g)", rows, cols);
    return;
  }
  if (!LayerExists(s, "layerTempObjects", "qelGenerate")) return;
  for (int rejected = 0;; ++rejected) {
    if (rejected == kRejectionsLogged)
      s.call(fn::show_debug_message, "qelGenerate: 1000 tables rejected in one call");
    s.call(fn::instance_activate_object, obj::oQelTable);
    s.call(fn::instance_activate_object, obj::oQelCell);
    s.call(fn::instance_destroy, obj::oQelState);
    s.call(fn::instance_destroy, obj::oQelTable);
    s.call(fn::instance_destroy, obj::oQelCell);
    s.script(kql_Script_qelGenRandomCells);
    const kql::Value state = s.call(fn::instance_find, obj::oQelState, 0);
    if (kql::Truth(s.script(kql_Script_qelIsDesirable, state))) {
      s.script(kql_Script_qelSetUpScaleCoords, state);
      s.script(kql_Script_qelJoinWalls, state);
      return;
    }
  }
}

// qelSetUpScaleCoords(state): every cell's box is 3 x 3 at three times its column and row.
KQL_SCRIPT_VOID(kql_Script_qelSetUpScaleCoords) {
  using namespace maze;
  kql::Self s(self, other);
  const kql::Value t = Get(s, kql::Argument(argc, args, 0), var::table);
  const double nc = Number(s, t, var::numCols), nr = Number(s, t, var::numRows);
  const kql::Value all = Get(s, t, var::cells);
  for (int i = 0; i < nr * nc; ++i) {
    const kql::Value c = s.call(fn::ds_list_find_value, all, i);
    Set(s, c, var::final_x, Get(s, c, var::thisX) * 3);
    Set(s, c, var::final_y, Get(s, c, var::thisY) * 3);
    Set(s, c, var::final_w, kql::Real(3));
    Set(s, c, var::final_h, kql::Real(3));
  }
}

namespace {

// The edge joins of one row: the top row joins UP (edge = UP, inward = DOWN), the bottom row DOWN.
void JoinRow(const kql::Self& s, const kql::Value& all, int row, int nc, int edge, int inward, int left, int right) {
  using namespace maze;
  for (int x = 0; x < nc; ++x) {
    const kql::Value c = s.call(fn::ds_list_find_value, all, x + row * nc);
    if (Flag(s, c, var::connect, left) || Flag(s, c, var::connect, right) || Flag(s, c, var::connect, edge)) continue;
    const kql::Value in = GetAt(s, c, var::next, inward);
    // The inner cell of a vertical piece of three or more cells is not a candidate.
    if (Flag(s, c, var::connect, inward) && Flag(s, in, var::connect, inward)) continue;
    const kql::Value l = GetAt(s, c, var::next, left);
    if (kql::Truth(l) && Flag(s, l, var::connect, edge)) continue;
    const kql::Value r = GetAt(s, c, var::next, right);
    if (!kql::Truth(r) || Flag(s, r, var::connect, edge)) continue;
    if (kql::Truth(in) && Flag(s, in, var::connect, right) && Flag(s, GetAt(s, in, var::next, right), var::connect, right))
      continue;
    Set(s, c, var::isJoinCandidate, kql::Bool(true));
    if (s.chance(0.25)) SetAt(s, c, var::connect, edge, kql::Bool(true));
  }
}

}  // namespace

// qelJoinWalls(state): joins, at random, candidate cells of the top row UP and of the bottom row
// DOWN (chance 0.25 each) and candidates of the outer column RIGHT (0.5): only pieces whose shape
// can take the join, and never two neighbours on one edge. The outer corners are never joined.
KQL_SCRIPT_VOID(kql_Script_qelJoinWalls) {
  using namespace maze;
  kql::Self s(self, other);
  const kql::Value t = Get(s, kql::Argument(argc, args, 0), var::table);
  const kql::Value all = Get(s, t, var::cells);
  const int up = kql::Int(Get(s, t, var::UP)), down = kql::Int(Get(s, t, var::DOWN));
  const int left = kql::Int(Get(s, t, var::LEFT)), right = kql::Int(Get(s, t, var::RIGHT));
  const int nc = kql::Int(Get(s, t, var::numCols)), nr = kql::Int(Get(s, t, var::numRows));
  JoinRow(s, all, 0, nc, up, down, left, right);
  JoinRow(s, all, nr - 1, nc, down, up, left, right);
  for (int y = 1; y < nr - 1; ++y) {
    const kql::Value c = s.call(fn::ds_list_find_value, all, nc - 1 + y * nc);
    if (Flag(s, c, var::connect, right) || Flag(s, c, var::connect, up) || Flag(s, c, var::connect, down)) continue;
    if (Flag(s, GetAt(s, c, var::next, up), var::connect, right)) continue;
    if (Flag(s, GetAt(s, c, var::next, down), var::connect, right)) continue;
    if (!Flag(s, c, var::connect, left)) continue;
    const kql::Value l = GetAt(s, c, var::next, left);
    if (Flag(s, l, var::connect, up) || Flag(s, l, var::connect, down) || Flag(s, l, var::connect, left)) continue;
    Set(s, c, var::isJoinCandidate, kql::Bool(true));
    if (s.chance(0.5)) SetAt(s, c, var::connect, right, kql::Bool(true));
  }
}
