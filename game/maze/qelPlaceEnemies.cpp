// Script asset qelPlaceEnemies: a section's enemies on chosen spots of its shape grid.
#include "Maze.h"

namespace {

// The enemy kinds 0 to 6; kind 5, the conga, comes as a line of up to three.
constexpr int kKinds[] = {obj::oEnemyWander, obj::oEnemyChaser, obj::oEnemyBashful, obj::oEnemyAmbusher,
                          obj::oEnemyPokey,  obj::oEnemyConga,  obj::oEnemySleepy};
constexpr int kConga = 5;

}  // namespace

// qelPlaceEnemies(grid, column, row): minEnemiesToGenerate to maxEnemiesToGenerate enemies on
// distinct spots, each of a kind drawn after its offset.
KQL_SCRIPT_VOID(kql_Script_qelPlaceEnemies) {
  using namespace maze;
  kql::Self s(self, other);
  PlaceOnSpots(s, kql::Argument(argc, args, 0), kql::Num(kql::Argument(argc, args, 1)),
               kql::Num(kql::Argument(argc, args, 2)), Store(s, var::minEnemiesToGenerate),
               Store(s, var::maxEnemiesToGenerate), [&](double shape, const kql::Value& block) {
                 const kql::Value offset = s.script(kql_Script_qelEnemyLocFromGridNum, shape);
                 const kql::Value kind = s.call(fn::irandom, 6);
                 s.script(kql_Script_qelPlaceEnemyAt, offset, kind, block);
               });
}

// qelEnemyLocFromGridNum(shape): the cell offset [row, column] of an enemy in its block, as for
// pickups.
KQL_SCRIPT_FN(kql_Script_qelEnemyLocFromGridNum) {
  kql::Self s(self, other);
  result = maze::SpotOffset(s, kql::Argument(argc, args, 0));
  return result;
}

// qelPlaceEnemyAt(offset, kind, block): one enemy of the kind at the block's point moved by the
// offset; a conga also gets a partner 32 pixels left and right of it where no wall stands there.
// Any other kind creates nothing.
KQL_SCRIPT_VOID(kql_Script_qelPlaceEnemyAt) {
  using namespace maze;
  kql::Self s(self, other);
  const kql::Value& offset = kql::Argument(argc, args, 0);
  const kql::Value& block = kql::Argument(argc, args, 2);
  const double kind = kql::Num(kql::Argument(argc, args, 1));
  double x = 0, y = 0;
  SpotPoint(block, offset, x, y);
  for (int k = 0; k < 7; ++k) {
    if (!kql::Eq(kind, k)) continue;
    s.call(fn::instance_create_layer, x, y, "layerEnemies", kKinds[k]);
    if (k != kConga) break;
    for (double side : {x - 32, x + 32})
      if (kql::Num(s.call(fn::instance_position, side, y, obj::oWall)) == kql::kNoone)
        s.call(fn::instance_create_layer, side, y, "layerEnemies", obj::oEnemyConga);
  }
}
