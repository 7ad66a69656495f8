// The run object oDataStore: one instance per run, placed in the play room, holding the playfield,
// the maze generator's settings and the difficulty that rises section by section. Its Create gives
// every field the starting value of a run. (The choice of the run's music, wall sprite and wall
// palette belongs to the hero's side and is not made here yet.)
#include "game/GameApi.h"

namespace {

// A field and its value at the start of a run.
struct Start {
  kql::Var field;
  double value;
};

const Start kStart[] = {
    {kql::Var("worldLeftSide"), 320},
    {kql::Var("worldRightSide"), 1280},
    {kql::Var("worldTopSide"), 64},
    {kql::Var("worldBottomSide"), 704},
    {kql::Var("qelTableStartX"), 320},
    {kql::Var("qelTableStartY"), 64},
    {kql::Var("qelTableRows"), 9},
    {kql::Var("qelTableCols"), 7},
    {kql::Var("qelTableRowsMin"), 5},
    {kql::Var("qelTableColsMin"), 4},
    {kql::Var("generations"), 0},
    {kql::Var("minCoinsToGenerate"), 3},
    {kql::Var("maxCoinsToGenerate"), 5},
    {kql::Var("minPowerUpsToGenerate"), 3},
    {kql::Var("maxPowerUpsToGenerate"), 5},
    {kql::Var("minEnemiesToGenerate"), 6},
    {kql::Var("maxEnemiesToGenerate"), 8},
    {kql::Var("enemyMoveCooldown"), 21},
    {kql::Var("enemyMoveCooldownMin"), 10},
    {kql::Var("barrierMoveCooldown"), 120},
    {kql::Var("energyAttack"), 0},
    {kql::Var("energyDefense"), 0},
    {kql::Var("energySupport"), 0},
    {kql::Var("coinsCollected"), 0},
    {kql::Var("powerCollected"), 0},
};

const kql::Var barrierMove("barrierMove");
const kql::Var isTolvicDead("isTolvicDead");

}  // namespace

KQL_EVENT_FN(kql_Object_oDataStore_Create_0) {
  kql::Self s(self, other);
  for (const Start& f : kStart) s.set(f.field, f.value);
  s.set(barrierMove, kql::Bool(true));
  s.set(isTolvicDead, kql::Bool(false));
}
