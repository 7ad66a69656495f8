// Script asset MakeHolesInWall: the openings in a section's top wall.
#include "Maze.h"

namespace {

// Destroys the one wall piece found at the point, if any.
void Clear(const kql::Self& s, double x, double y) {
  s.call(fn::instance_destroy, s.call(fn::instance_position, x, y, obj::oWall));
}

}  // namespace

// MakeHolesInWall(row, count, range): count openings two cells wide, each starting one column
// right of irandom(range); each clears its two columns in the wall row and the rows below and
// above it, one piece per probe point.
KQL_SCRIPT_VOID(kql_Script_MakeHolesInWall) {
  using namespace maze;
  kql::Self s(self, other);
  const double count = kql::Num(kql::Argument(argc, args, 1));
  if (kql::Lt(count, 1)) return;
  const double x0 = Store(s, var::qelTableStartX) + 2 + 32;
  const double y = Store(s, var::qelTableStartY) + 32 * kql::Num(kql::Argument(argc, args, 0));
  const kql::Value& range = kql::Argument(argc, args, 2);
  for (int n = 0; kql::Lt(n, count); ++n) {
    const double c = kql::Num(s.call(fn::irandom, range));
    for (double dy : {0.0, 32.0, -32.0}) {
      Clear(s, x0 + 32 * c, y + dy);
      Clear(s, x0 + 32 * (c + 1), y + dy);
    }
  }
}

// MatchHolesInWallBelow(row): opens the row, and the row above it, in every column where the row
// below holds no wall piece.
KQL_SCRIPT_VOID(kql_Script_MatchHolesInWallBelow) {
  using namespace maze;
  kql::Self s(self, other);
  const double row = kql::Num(kql::Argument(argc, args, 0));
  const double x0 = Store(s, var::qelTableStartX) + 1, top = Store(s, var::qelTableStartY);
  const double above = top + 32 * (row - 1) + 1, at = top + 32 * row + 1, below = top + 32 * (row + 1) + 1;
  for (int i = 0; i <= 29; ++i) {
    if (kql::Num(s.call(fn::instance_position, x0 + 32 * i, below, obj::oWall)) != kql::kNoone) continue;
    Clear(s, x0 + 32 * i, at);
    Clear(s, x0 + 32 * i, above);
  }
}
