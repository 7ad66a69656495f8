// Script asset generationUp: the difficulty step at the start of every section.
#include "Maze.h"

// generationUp(): counts the section; every 20th lowers the power-up range (while its minimum is
// above 1), every 10th raises the minimum enemies, every 5th the maximum enemies and narrows the
// table by a column (not below the minimum, moving the grid origin 64 pixels right); every
// section lowers the enemy move cooldown to its minimum and the barrier's to 1.
KQL_SCRIPT_VOID(kql_Script_generationUp) {
  using namespace maze;
  kql::Self s(self, other);
  if (!RunObjectExists(s, "generationUp")) return;
  constexpr int store = obj::oDataStore;
  auto add = [&](const kql::Var& field, double by) { s.set(store, field, kql::Real(Store(s, field) + by)); };
  add(var::generations, 1);
  const double g = Store(s, var::generations);
  const bool every5 = kql::Eq(std::fmod(g, 5), 0), every10 = kql::Eq(std::fmod(g, 10), 0);
  const bool every20 = kql::Eq(std::fmod(g, 20), 0);
  if (every20 && kql::Gt(Store(s, var::minPowerUpsToGenerate), 1)) {
    add(var::minPowerUpsToGenerate, -1);
    add(var::maxPowerUpsToGenerate, -1);
  }
  if (every10) add(var::minEnemiesToGenerate, 1);
  if (every5) {
    add(var::maxEnemiesToGenerate, 1);
    if (kql::Gt(Store(s, var::qelTableCols), Store(s, var::qelTableColsMin))) {
      add(var::qelTableCols, -1);
      add(var::qelTableStartX, 64);
    }
  }
  if (kql::Gt(Store(s, var::enemyMoveCooldown), Store(s, var::enemyMoveCooldownMin))) add(var::enemyMoveCooldown, -1);
  if (kql::Gt(Store(s, var::barrierMoveCooldown), 1)) add(var::barrierMoveCooldown, -1);
}
