// What the maze scripts share: the variables of the generator objects and of the run object, and
// the checks that turn bad input into a runtime error naming the script.
// Records are inline so that every maze source binds the same one once (GameApi.h).
#pragma once

#include <cmath>
#include <functional>

#include "game/GameApi.h"

namespace maze {

// Variables of the generator objects (oQelTable, oQelCell, oQelState).
namespace var {
inline const kql::Var UP("UP");
inline const kql::Var RIGHT("RIGHT");
inline const kql::Var DOWN("DOWN");
inline const kql::Var LEFT("LEFT");
inline const kql::Var numRows("numRows");
inline const kql::Var numCols("numCols");
inline const kql::Var table("table");
inline const kql::Var cells("cells");
inline const kql::Var thisX("thisX");
inline const kql::Var thisY("thisY");
inline const kql::Var filled("filled");
inline const kql::Var connect("connect");
inline const kql::Var next("next");
inline const kql::Var no("no");
inline const kql::Var group("group");
inline const kql::Var isJoinCandidate("isJoinCandidate");
inline const kql::Var final_w("final_w");
inline const kql::Var final_h("final_h");
inline const kql::Var final_x("final_x");
inline const kql::Var final_y("final_y");
inline const kql::Var cell("cell");
inline const kql::Var newCell("newCell");
inline const kql::Var firstCell("firstCell");
inline const kql::Var numFilled("numFilled");
inline const kql::Var numGroups("numGroups");
inline const kql::Var size("size");
inline const kql::Var singleCount("singleCount");

// The run object's fields (oDataStore).
inline const kql::Var worldLeftSide("worldLeftSide");
inline const kql::Var worldRightSide("worldRightSide");
inline const kql::Var worldTopSide("worldTopSide");
inline const kql::Var worldBottomSide("worldBottomSide");
inline const kql::Var qelTableStartX("qelTableStartX");
inline const kql::Var qelTableStartY("qelTableStartY");
inline const kql::Var qelTableRows("qelTableRows");
inline const kql::Var qelTableCols("qelTableCols");
inline const kql::Var qelTableRowsMin("qelTableRowsMin");
inline const kql::Var qelTableColsMin("qelTableColsMin");
inline const kql::Var generations("generations");
inline const kql::Var minCoinsToGenerate("minCoinsToGenerate");
inline const kql::Var maxCoinsToGenerate("maxCoinsToGenerate");
inline const kql::Var minPowerUpsToGenerate("minPowerUpsToGenerate");
inline const kql::Var maxPowerUpsToGenerate("maxPowerUpsToGenerate");
inline const kql::Var minEnemiesToGenerate("minEnemiesToGenerate");
inline const kql::Var maxEnemiesToGenerate("maxEnemiesToGenerate");
inline const kql::Var enemyMoveCooldown("enemyMoveCooldown");
inline const kql::Var enemyMoveCooldownMin("enemyMoveCooldownMin");
inline const kql::Var barrierMoveCooldown("barrierMoveCooldown");
}  // namespace var

// A value of the game language: is it undefined? (A link to a missing neighbour.)
inline bool Undefined(const kql::Value& v) { return (v.kind & MASK_KIND_RVALUE) == VALUE_UNDEFINED; }
// Is it a number (real, int32, int64 or bool)?
bool IsNumber(const kql::Value& v);
// A new empty array value.
kql::Value EmptyArray();
// Element i of an array value (undefined past its end or for a value that is no array).
kql::Value Element(const kql::Value& array, int i);
// The length of an array value (0 for a value that is no array).
int Length(const kql::Value& array);
// Element i of an array value set to x; the array grows as needed (the caller's own array).
void SetElement(kql::Value& array, int i, const kql::Value& x);

// Variables of an instance named by the id a value holds.
inline kql::Value Get(const kql::Self& s, const kql::Value& inst, const kql::Var& v) { return s.get(kql::Int(inst), v); }
inline kql::Value GetAt(const kql::Self& s, const kql::Value& inst, const kql::Var& v, int i) {
  return s.getAt(kql::Int(inst), v, i);
}
inline void Set(const kql::Self& s, const kql::Value& inst, const kql::Var& v, const kql::Value& x) {
  s.set(kql::Int(inst), v, x);
}
inline void SetAt(const kql::Self& s, const kql::Value& inst, const kql::Var& v, int i, const kql::Value& x) {
  s.setAt(kql::Int(inst), v, i, x);
}
inline double Number(const kql::Self& s, const kql::Value& inst, const kql::Var& v) { return kql::Num(Get(s, inst, v)); }
// Entry i of an instance's array of flags; false through a missing link.
inline bool Flag(const kql::Self& s, const kql::Value& inst, const kql::Var& v, int i) {
  return kql::Truth(inst) && kql::Truth(GetAt(s, inst, v, i));
}

// The run object's field, read through its first instance. Call RunObjectExists first where the
// script may run without one.
inline double Store(const kql::Self& s, const kql::Var& field) { return kql::Num(s.get(obj::oDataStore, field)); }

// The placement of coins, power-ups and enemies on a section's shape grid: the spots of
// qelFindPowerupSpots, a count from min up to the spots available (capped at max; min when no more
// are available), that many distinct spots drawn with GetMultipleRandomNumbers (every spot once
// when there are fewer), and for each, in the order drawn, its shape number and its block's
// top-left point, at the pitch of the wall pieces (the right half of the grid 32 pixels left).
using PlaceAt = std::function<void(double shape, const kql::Value& block)>;
void PlaceOnSpots(const kql::Self& s, const kql::Value& grid, double column, double row, double min, double max,
                  const PlaceAt& place);
// The cell offset [row, column] from a block's top-left point for an entry's shape: beside the
// block's lower right cell on a side the entry has no join (shapes 0, 6 and 9 draw the side).
kql::Value SpotOffset(const kql::Self& s, const kql::Value& shape);
// The room point of a spot: the block's point [x, y] moved by the offset [row, column] in 32-pixel
// cells.
void SpotPoint(const kql::Value& block, const kql::Value& offset, double& x, double& y);

// Runtime errors that name the script: false (after the report) when the check fails, so that a
// caller whose errors are suppressed stops too.
bool RunObjectExists(const kql::Self& s, const char* script);
bool LayerExists(const kql::Self& s, const char* layer, const char* script);
bool NumberArgument(const kql::Value& v, const char* what, const char* script);

}  // namespace maze
