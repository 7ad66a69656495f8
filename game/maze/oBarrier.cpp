// The rising barrier oBarrier: moves 16 pixels up every barrierMoveCooldown steps while the game
// runs and the hero lives, and knocks the hero out on contact.
#include "Maze.h"
#include "game/Play.h"

namespace {

const kql::Var moveCooldown("moveCooldown");
const kql::Var moveDist("moveDist");
const kql::Var barrierMoveCooldown("barrierMoveCooldown");
const kql::Var barrierMove("barrierMove");
const kql::Var vY("y");

constexpr int kByTheBarrier = 0;

}  // namespace

KQL_EVENT_FN(kql_Object_oBarrier_Create_0) {
  kql::Self s(self, other);
  s.set(moveCooldown, s.get(obj::oDataStore, barrierMoveCooldown));
  s.set(moveDist, 16);
}

// Step: the countdown stands while frozen; the next interval is the cooldown as it is at the move.
KQL_EVENT_FN(kql_Object_oBarrier_Step_0) {
  kql::Self s(self, other);
  if (play::Frozen(s)) return;
  if (!kql::Truth(s.get(obj::oDataStore, barrierMove))) return;
  s.set(moveCooldown, s.get(moveCooldown) - 1);
  if (kql::Le(kql::Num(s.get(moveCooldown)), 0)) {
    s.set(vY, s.get(vY) - s.get(moveDist));
    s.set(moveCooldown, s.get(obj::oDataStore, barrierMoveCooldown));
  }
}

// Touching the hero: a knock-out, unless the hero is already down. A pause does not block it.
KQL_EVENT_FN(kql_Object_oBarrier_Collision_oTolvic) {
  kql::Self s(self, other);
  if (play::HeroDead(s)) return;
  s.script(kql_Script_KOTolvic, kByTheBarrier);
}
