// Script asset qelPlacePowerups: coins and power-ups on chosen spots of a section's shape grid, the
// spot search and numbering the enemy placement shares.
#include <cmath>

#include "Maze.h"

namespace {

// Pickups go on entries with at most two joins, and not on a straight vertical (shape 9).
bool IsSpot(double shape) {
  for (double taken : {7, 9, 11, 13, 14, 15})
    if (kql::Eq(shape, taken)) return false;
  return true;
}

}  // namespace

// qelPlacePowerups(grid, column, row): the coins, then the power-ups.
KQL_SCRIPT_VOID(kql_Script_qelPlacePowerups) {
  kql::Self s(self, other);
  const kql::Value& grid = kql::Argument(argc, args, 0);
  const kql::Value& column = kql::Argument(argc, args, 1);
  const kql::Value& row = kql::Argument(argc, args, 2);
  s.script(kql_Script_qelPlaceCoins, grid, column, row);
  s.script(kql_Script_qelPlaceSkills, grid, column, row);
}

// qelPlaceCoins(grid, column, row): minCoinsToGenerate to maxCoinsToGenerate coins on distinct
// spots.
KQL_SCRIPT_VOID(kql_Script_qelPlaceCoins) {
  using namespace maze;
  kql::Self s(self, other);
  PlaceOnSpots(s, kql::Argument(argc, args, 0), kql::Num(kql::Argument(argc, args, 1)),
               kql::Num(kql::Argument(argc, args, 2)), Store(s, var::minCoinsToGenerate),
               Store(s, var::maxCoinsToGenerate), [&](double shape, const kql::Value& block) {
                 const kql::Value offset = s.script(kql_Script_qelPowerUpLocFromGridNum, shape);
                 s.script(kql_Script_qelPlacePowerUpAt, offset, 0, block);
               });
}

// qelPlaceSkills(grid, column, row): minPowerUpsToGenerate to maxPowerUpsToGenerate placements on
// distinct spots, each of the kind choosePowerUp draws after the offset (a quarter of them, kind
// 4, place nothing).
KQL_SCRIPT_VOID(kql_Script_qelPlaceSkills) {
  using namespace maze;
  kql::Self s(self, other);
  PlaceOnSpots(s, kql::Argument(argc, args, 0), kql::Num(kql::Argument(argc, args, 1)),
               kql::Num(kql::Argument(argc, args, 2)), Store(s, var::minPowerUpsToGenerate),
               Store(s, var::maxPowerUpsToGenerate), [&](double shape, const kql::Value& block) {
                 const kql::Value offset = s.script(kql_Script_qelPowerUpLocFromGridNum, shape);
                 const kql::Value kind = s.script(kql_Script_choosePowerUp);
                 s.script(kql_Script_qelPlacePowerUpAt, offset, kind, block);
               });
}

// qelFindPowerupSpots(grid): a new array of the spot numbers (row x W + column) of the entries
// that can take a pickup, in row-major order.
KQL_SCRIPT_FN(kql_Script_qelFindPowerupSpots) {
  using namespace maze;
  kql::Self s(self, other);
  const kql::Value& grid = kql::Argument(argc, args, 0);
  kql::Value spots = EmptyArray();
  int n = 0;
  const int h = kql::Int(s.call(fn::array_height_2d, grid));
  for (int row = 0; row < h; ++row) {
    const int w = kql::Int(s.call(fn::array_length_2d, grid, row));
    const kql::Value entries = Element(grid, row);
    for (int column = 0; column < w; ++column)
      if (IsSpot(kql::Num(Element(entries, column)))) SetElement(spots, n++, kql::Real(row * w + column));
  }
  result = spots;
  return result;
}

// qelSpotNoToGridIJ(spot, W): [row, column] of a spot number.
KQL_SCRIPT_FN(kql_Script_qelSpotNoToGridIJ) {
  (void)self, (void)other;
  double spot = kql::Num(kql::Argument(argc, args, 0));
  const double w = kql::Num(kql::Argument(argc, args, 1));
  double row = 0;
  // A row length below 1 would never end the subtraction: such a spot stays in row 0.
  if (kql::Ge(w, 1) && kql::Ge(spot, w)) {
    row = std::floor(spot / w);
    spot -= row * w;
    if (kql::Ge(spot, w)) ++row, spot -= w;
  }
  result = kql::Array({row, spot});
  return result;
}

// qelPowerUpLocFromGridNum(shape): the cell offset [row, column] of a pickup in its block.
KQL_SCRIPT_FN(kql_Script_qelPowerUpLocFromGridNum) {
  kql::Self s(self, other);
  result = maze::SpotOffset(s, kql::Argument(argc, args, 0));
  return result;
}

// qelPlacePowerUpAt(offset, kind, block): kind 0 a coin, 1 to 3 the attack, defense and support
// power-ups, at the block's point moved by the offset in cells; any other kind nothing.
KQL_SCRIPT_VOID(kql_Script_qelPlacePowerUpAt) {
  using namespace maze;
  kql::Self s(self, other);
  const kql::Value& offset = kql::Argument(argc, args, 0);
  const kql::Value& block = kql::Argument(argc, args, 2);
  const double kind = kql::Num(kql::Argument(argc, args, 1));
  double x = 0, y = 0;
  SpotPoint(block, offset, x, y);
  static constexpr int kObjects[] = {obj::oBigCoin, obj::oPowerUpAttack, obj::oPowerUpDefense, obj::oPowerUpSupport};
  for (int k = 0; k < 4; ++k)
    if (kql::Eq(kind, k)) s.call(fn::instance_create_layer, x, y, "layerPowerUps", kObjects[k]);
}
