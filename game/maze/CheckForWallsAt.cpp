// Script asset CheckForWallsAt: whether a maze row holds a wall piece, a pickup or an enemy.
#include "Maze.h"

namespace {

// Probes the points (x, y) for x from first to last (inclusive) by step; true at the first that
// touches an instance of the object.
bool Probe(const kql::Self& s, double first, double last, double step, double y, int object) {
  for (double x = first; kql::Le(x, last); x += step)
    if (kql::Num(s.call(fn::instance_position, x, y, object)) != kql::kNoone) return true;
  return false;
}

}  // namespace

// CheckForWallsAt(row): a wall piece on the row's middle line, x from the grid origin + 16 to 1264.
KQL_SCRIPT_FN(kql_Script_CheckForWallsAt) {
  using namespace maze;
  kql::Self s(self, other);
  const double y = Store(s, var::qelTableStartY) + 16 + 32 * kql::Num(kql::Argument(argc, args, 0));
  result = kql::Bool(Probe(s, Store(s, var::qelTableStartX) + 16, 1264, 16, y, obj::oWall));
  return result;
}

// CheckForPowerAt(row): a pickup at a cell corner of the row, x from the grid origin to 1279.
KQL_SCRIPT_FN(kql_Script_CheckForPowerAt) {
  using namespace maze;
  kql::Self s(self, other);
  const double y = Store(s, var::qelTableStartY) + 32 * kql::Num(kql::Argument(argc, args, 0));
  result = kql::Bool(Probe(s, Store(s, var::qelTableStartX), 1279, 32, y, obj::oPowerUp));
  return result;
}

// CheckForEnemyAt(row): an enemy at a cell corner of the row, x from the grid origin to 1279.
KQL_SCRIPT_FN(kql_Script_CheckForEnemyAt) {
  using namespace maze;
  kql::Self s(self, other);
  const double y = Store(s, var::qelTableStartY) + 32 * kql::Num(kql::Argument(argc, args, 0));
  result = kql::Bool(Probe(s, Store(s, var::qelTableStartX), 1279, 32, y, obj::oEnemy));
  return result;
}
