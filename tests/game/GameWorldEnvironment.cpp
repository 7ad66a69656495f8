// Ends the in-process game world (GameWorld.h) after the last test, as the runner ends a game, so
// that a run leaves nothing allocated behind it. While the game's tests run, every collision walk
// that looks at only some of a list checks what it passed over (g_CollisionWalkCheck).
#include <gtest/gtest.h>

#include "GameWorld.h"
#include "run/CollisionQuery.h"

namespace {

class GameWorldEnvironment : public testing::Environment {
 public:
  void SetUp() override { g_CollisionWalkCheck = true; }
  void TearDown() override {
    g_CollisionWalkCheck = false;
    GameWorld_End();
  }
};

testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new GameWorldEnvironment);

}  // namespace
