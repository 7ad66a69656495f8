// Script asset action_end_game: the legacy action that ends the game, and its binder. game_end is
// called without arguments so the process return code stays as it was.
#include "game/GameApi.h"

namespace {

const kql::Global gThisScript("action_end_game");
const kql::Builtin game_end("game_end");

}  // namespace

KQL_SCRIPT_FN(kql_Script_action_end_game) {
  kql::Self s(self, other);
  (void)argc, (void)args;
  s.call(game_end);
  result = kql::Value();
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript_action_end_game) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script_action_end_game);
  return result;
}
