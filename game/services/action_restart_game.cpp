// Script asset action_restart_game: the legacy action that restarts the game from its first room.
#include "game/GameApi.h"

KQL_SCRIPT_VOID(kql_Script_action_restart_game) {
  kql::Self s(self, other);
  s.call(fn::game_restart);
}
