// Script asset action_end_game: the legacy action that ends the game. game_end is called without
// arguments so the process return code stays as it was.
#include "game/GameApi.h"

KQL_SCRIPT_VOID(kql_Script_action_end_game) {
  kql::Self s(self, other);
  s.call(fn::game_end);
}
