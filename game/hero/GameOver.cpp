// Script asset GameOver: leaves the run for the game-over room.
#include "game/GameApi.h"

namespace {

}  // namespace

// GameOver(): the game-over transition at (0, 0) on "layerTransition", unless one exists already.
KQL_SCRIPT_FN(kql_Script_GameOver) {
  kql::Self s(self, other);
  (void)argc, (void)args;
  if (!kql::Truth(s.call(fn::instance_exists, obj::oTransToGameOver)))
    s.call(fn::instance_create_layer, 0, 0, "layerTransition", obj::oTransToGameOver);
  result = kql::Value();
  return result;
}
