// Ends the in-process game world (GameWorld.h) after the last test, as the runner ends a game, so
// that a run leaves nothing allocated behind it.
#include <gtest/gtest.h>

#include "GameWorld.h"

namespace {

class GameWorldEnvironment : public testing::Environment {
 public:
  void TearDown() override { GameWorld_End(); }
};

testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new GameWorldEnvironment);

}  // namespace
