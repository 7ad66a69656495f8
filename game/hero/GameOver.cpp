// Script asset GameOver: leaves the run for the game-over room, and its binder.
#include "game/GameApi.h"

namespace {

const kql::Global gThisScript("GameOver");

namespace fn {
const kql::Builtin instance_exists("instance_exists");
const kql::Builtin instance_create_layer("instance_create_layer");
}  // namespace fn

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

KQL_SCRIPT_FN(kql_GlobalScript_GameOver) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script_GameOver);
  return result;
}
