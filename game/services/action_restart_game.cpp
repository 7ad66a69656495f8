// Script asset action_restart_game: the legacy action that restarts the game from its first room,
// and its binder.
#include "game/GameApi.h"

namespace {

const kql::Global gThisScript("action_restart_game");
const kql::Builtin game_restart("game_restart");

}  // namespace

KQL_SCRIPT_FN(kql_Script_action_restart_game) {
  kql::Self s(self, other);
  (void)argc, (void)args;
  s.call(game_restart);
  result = kql::Value();
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript_action_restart_game) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script_action_restart_game);
  return result;
}
