// The folder choice: the game path found in a chosen folder or application bundle, and the
// panel's completion moving the shell's state machine.
#include <gtest/gtest.h>

#include <string>

#include "platform/AppDelegate.h"
#include "platform/FolderPanel.h"
#include "run/CommandLine.h"
#include "run/RunGlobals.h"

namespace {

// Checks how a chosen folder becomes a game path, and how the panel's answer moves the app
// delegate's engine state. findKortvidFileIn maps any path ending in .app, in any letter case, to
// Contents/Resources/<name>.g70. That holds with a trailing slash, or as a file URL with dot
// segments. Any other path comes back normalised, without its trailing slash. FolderPanel_Show
// takes its answer from the global g_pFolderPanelChooser, which each test swaps and then restores.
TEST(FolderPanel, TheGameOfABundleIsAmongItsResourcesNamedAfterIt) {
  const struct {
    const char* chosen;
    const char* game;
  } cases[] = {
      {"/games/Foo.app", "/games/Foo.app/Contents/Resources/Foo.g70"},
      {"/games/Foo.APP/", "/games/Foo.APP/Contents/Resources/Foo.g70"},
      {"file:///games/./old/../Bar.App", "/games/Bar.App/Contents/Resources/Bar.g70"},
      {"/games/Foo.app.bak", "/games/Foo.app.bak"},
      {"/games/data/", "/games/data"},
      {"/games/app", "/games/app"},
      {"/games/my.game.ios", "/games/my.game.ios"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.game, Mac_RunnerAppDelegate::findKortvidFileIn(c.chosen)) << c.chosen;
}

TEST(FolderPanel, AChoiceStartsTheGameFoundThereAndCancelEndsTheRun) {
  Mac_RunnerAppDelegate d;
  const auto saved = g_pFolderPanelChooser;
  // Return code 1 counts as a choice; the bundle path resolves as in the cases above.
  g_pFolderPanelChooser = [] { return FolderPanelAnswer{1, "/games/Foo.app/"}; };
  d.enterState(ENGINE_FETCH_GAME);
  // Set beforehand so the test can see the accepted choice clear it.
  g_InitFilePathBuffer = true;
  FolderPanel_Show(&d);
  const std::string game = "/games/Foo.app/Contents/Resources/Foo.g70";
  EXPECT_EQ(ENGINE_START_RUNNER, d.engineState);
  EXPECT_EQ(game, d.executableGameFile);
  EXPECT_EQ(game, g_requestedExecutableFile);
  ASSERT_NE(nullptr, g_pGameName);
  EXPECT_EQ(game, g_pGameName);
  EXPECT_FALSE(g_InitFilePathBuffer);

  // An answer that is neither changes nothing; cancel ends the run, unless it is ending already.
  d.selectPlaceFolderPanelDidEnd(2, "/elsewhere");
  EXPECT_EQ(ENGINE_START_RUNNER, d.engineState);
  EXPECT_EQ(game, d.executableGameFile);
  // A default answer, code 0, is taken as cancel.
  g_pFolderPanelChooser = [] { return FolderPanelAnswer{}; };
  FolderPanel_Show(&d);
  EXPECT_EQ(ENGINE_SHUT_DOWN, d.engineState);
  // Once the run has finished, a cancel leaves the state as it is.
  d.enterState(ENGINE_FINISHED);
  FolderPanel_Show(&d);
  EXPECT_EQ(ENGINE_FINISHED, d.engineState);
  // Restoring matters: the next test calls the default chooser through this global.
  g_pFolderPanelChooser = saved;
}

TEST(FolderPanel, TheDefaultChooserTakesTheFolderFromTheEnvironment) {
  // With the variable unset, the default chooser answers code 0.
  unsetenv("QZ_GAME_FOLDER");
  EXPECT_EQ(0, g_pFolderPanelChooser().returnCode);
  setenv("QZ_GAME_FOLDER", "/games/Foo.app", 1);
  const FolderPanelAnswer answer = g_pFolderPanelChooser();
  EXPECT_EQ(1, answer.returnCode);
  EXPECT_EQ("/games/Foo.app", answer.url);
  unsetenv("QZ_GAME_FOLDER");
}

}  // namespace
