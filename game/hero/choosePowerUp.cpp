// Script asset choosePowerUp: the kind of a power-up placed in the maze.
#include "game/GameApi.h"

// choosePowerUp(): 1 attack, 2 defense, 3 support or 4 (nothing placed), each equally likely.
KQL_SCRIPT_FN(kql_Script_choosePowerUp) {
  kql::Self s(self, other);
  (void)argc, (void)args;
  result = s.call(fn::irandom, 3) + 1;
  return result;
}
