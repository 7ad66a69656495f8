// Script asset choosePowerUp: the kind of a power-up placed in the maze, and its binder.
#include "game/GameApi.h"

namespace {
const kql::Global gThisScript("choosePowerUp");
const kql::Builtin irandom("irandom");
}  // namespace

// choosePowerUp(): 1 attack, 2 defense, 3 support or 4 (nothing placed), each equally likely.
KQL_SCRIPT_FN(kql_Script_choosePowerUp) {
  kql::Self s(self, other);
  (void)argc, (void)args;
  result = s.call(irandom, 3) + 1;
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript_choosePowerUp) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script_choosePowerUp);
  return result;
}
