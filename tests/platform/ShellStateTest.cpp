// The shell's start-up state machine and its vertical-blank wait, ticked in process with the
// runner's side replaced by counters and the shell's clock and sleep by fakes; and the folders the
// shell takes from the data file's path and the environment.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/Console.h"
#include "platform/AppDelegate.h"
#include "platform/Events.h"
#include "platform/FileChooser.h"
#include "platform/FrameTimer.h"
#include "platform/GLView.h"
#include "platform/PlatformServices.h"
#include "platform/Shell.h"
#include "run/CommandLine.h"
#include "run/MainLoop.h"
#include "run/RunGlobals.h"
#include "run/Startup.h"
#include "support/ConsoleCapture.h"
#include "support/Process.h"
#include "support/ScopedEnv.h"

namespace {

// A clock that moves only when told to, or by `step` at every read (for the spin of the wait).
int64_t g_now = 0;
int64_t g_step = 0;
std::vector<int64_t> g_sleeps;
int64_t FakeClock() { return g_now += g_step; }
void FakeSleep(int64_t us) {
  g_sleeps.push_back(us);
  if (us > 0) g_now += us;
}

struct Calls {
  int startup = 0, second = 0, process = 0, end = 0;
} g_calls;
bool StubStartup() { return ++g_calls.startup, true; }
void StubSecondPass() {
  ++g_calls.second;
  Run_Running = true;
}
int StubProcess() { return ++g_calls.process, 60; }
void StubEnd() { ++g_calls.end; }

class ShellState : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1000000;
    g_step = 0;
    g_sleeps.clear();
    g_calls = {};
    g_pShellClock = FakeClock;
    g_pShellSleep = FakeSleep;
    g_pFrameClock = FakeClock;
    g_ShellRunner = {StubStartup, StubSecondPass, StubProcess, StubEnd};
    g_pShellHasSplash = [] { return true; };
    g_RunTest = false;
    g_bHeadless = false;
    g_UseSleepTiming = true;  // no window here: the ticks need not wait for blanks
    g_DisplayRefresh = 60.0;
    VSync_Reset();
  }
  void TearDown() override {
    g_ShellRunner = {Mac_Startup, BeginToEnd, Mac_Process, Mac_End};
    g_pShellHasSplash = GLView_HasSplash;
    g_UseSleepTiming = false;
    g_RunTest = false;
    Run_Running = false;
  }

  // From state 5 to the running state, with -runTest.
  void StartRunning(Mac_RunnerAppDelegate& d) {
    g_RunTest = true;
    d.enterState(5);
    TickUntil(d, 11, 20, 0);
  }

  // Ticks until the machine reaches `state` or `limit` ticks ran; the states seen, one per tick.
  std::vector<int> TickUntil(Mac_RunnerAppDelegate& d, int state, int limit, int64_t advance) {
    std::vector<int> seen;
    for (int i = 0; i < limit && d.engineState != state; ++i) {
      seen.push_back(d.engineState);
      d.timerFunc();
      g_now += advance;
    }
    return seen;
  }
};

TEST_F(ShellState, RunTestEndsEverySplashPhaseInOneTick) {
  g_RunTest = true;
  Mac_RunnerAppDelegate d;
  d.enterState(5);
  std::vector<int> seen = TickUntil(d, 11, 20, 0);
  EXPECT_EQ((std::vector<int>{5, 6, 7, 8, 9}), seen);
  EXPECT_EQ(1, g_calls.startup);
  EXPECT_EQ(1, g_calls.second);
  d.timerFunc();
  EXPECT_EQ(1, g_calls.process);
}

TEST_F(ShellState, WithoutRunTestTheSplashHoldsForThreeSeconds) {
  Mac_RunnerAppDelegate d;
  d.enterState(5);
  // 10 ms per tick: 0.2 s in state 6, 0.2 s in state 7, 3.0 s in state 8.
  std::vector<int> seen = TickUntil(d, 9, 1000, 10000);
  int ticks8 = 0;
  for (int s : seen) ticks8 += s == 8;
  // The first tick in state 8 comes 10 ms after it was entered; the 300th sees 3.0 s go by.
  EXPECT_EQ(300, ticks8);
  EXPECT_EQ(0, g_calls.second);
}

TEST_F(ShellState, WithoutASplashPictureNothingIsHeld) {
  g_pShellHasSplash = [] { return false; };
  Mac_RunnerAppDelegate d;
  d.enterState(5);
  EXPECT_EQ((std::vector<int>{5, 6, 7, 8, 9}), TickUntil(d, 11, 20, 10000));
  EXPECT_EQ(1, g_calls.second);
}

TEST_F(ShellState, MinimisedWindowRunsNoTicksUntilRestored) {
  Mac_RunnerAppDelegate d;
  StartRunning(d);
  d.handleEvent(ShellEvent{ShellEventType::Minimised});
  for (int i = 0; i < 5; ++i) d.timerFunc();
  EXPECT_EQ(0, g_calls.process);
  d.handleEvent(ShellEvent{ShellEventType::Restored});
  d.timerFunc();
  EXPECT_EQ(1, g_calls.process);
}

TEST_F(ShellState, QuitEndsTheRunnerOnceAndFocusRaisesThePause) {
  Mac_RunnerAppDelegate d;
  StartRunning(d);
  d.handleEvent(ShellEvent{ShellEventType::FocusLost});
  EXPECT_TRUE(g_OSPauseEventRaised);
  d.handleEvent(ShellEvent{ShellEventType::FocusGained});
  EXPECT_FALSE(g_OSPauseEventRaised);
  d.handleEvent(ShellEvent{ShellEventType::Quit});
  d.timerFunc();
  EXPECT_EQ(13, d.engineState);
  EXPECT_EQ(1, g_calls.end);
  EXPECT_EQ(0, g_calls.process);
  d.handleEvent(ShellEvent{ShellEventType::WindowClose});  // already finished: nothing changes
  d.timerFunc();
  EXPECT_EQ(13, d.engineState);
  EXPECT_EQ(1, g_calls.end);
}

TEST_F(ShellState, FailedInitSkipsTheSecondPass) {
  g_ShellRunner.startup = [] { return false; };
  Mac_RunnerAppDelegate d;
  d.enterState(5);
  d.timerFunc();
  EXPECT_EQ(13, d.engineState);
  EXPECT_EQ(0, g_calls.second);
  EXPECT_EQ(1, g_calls.end);
}

// At 60 Hz a blank falls every 16,666.67 us from the count's start.
TEST_F(ShellState, WaitForThreeBlanksSleepsToTwoMillisecondsBeforeTheLast) {
  CurrVSync();             // the count starts now, on a blank
  g_now += 100;            // just after it
  g_step = 1;              // the spin's clock reads advance time
  int reached = WaitForVBlank(3);
  ASSERT_EQ(1u, g_sleeps.size());
  EXPECT_NEAR(2 * 16666 - 2000, g_sleeps[0], 2);
  EXPECT_EQ(3, reached);
  EXPECT_GE(g_now - 1000000, 50000);  // it ended at the third blank
  EXPECT_LT(g_now - 1000000, 50000 + 50);
}

TEST_F(ShellState, WaitForOneBlankRightAfterAWaitOnlySpins) {
  CurrVSync();
  g_step = 1;
  WaitForVBlank(1);
  g_sleeps.clear();
  const int64_t before = g_now;
  EXPECT_EQ(2, WaitForVBlank(1));
  EXPECT_TRUE(g_sleeps.empty());
  EXPECT_LE(g_now - before, 16667 + 2);
}

// The spin's cost is counted on the benchmark's clock only while one is given, and the sleep before
// the spin is not part of it.
TEST_F(ShellState, SpinTimeIsCountedOnlyWhenAskedAndWithoutTheSleep) {
  CurrVSync();
  g_now += 100;
  g_step = 1;
  g_VBlankSpinMicroseconds = 0;
  WaitForVBlank(3);
  EXPECT_EQ(0, g_VBlankSpinMicroseconds);
  g_pVBlankSpinClock = [] { return g_now; };
  g_sleeps.clear();
  const int64_t before = g_now;
  WaitForVBlank(3);
  g_pVBlankSpinClock = nullptr;
  ASSERT_EQ(1u, g_sleeps.size());
  EXPECT_NEAR(g_now - before - g_sleeps[0], g_VBlankSpinMicroseconds, 5);
  EXPECT_GT(g_VBlankSpinMicroseconds, 2000);
}

TEST_F(ShellState, AFrameLongerThanTheWaitDoesNotWait) {
  CurrVSync();
  g_now += 5 * 16667;  // five blanks passed since the (first) wait began
  g_step = 1;
  const int64_t before = g_now;
  EXPECT_EQ(5, WaitForVBlank(2));
  EXPECT_TRUE(g_sleeps.empty());
  EXPECT_LT(g_now - before, 5);
}

TEST_F(ShellState, SwapThatWaitedBecomesTheBlank) {
  CurrVSync();
  g_now += 16667 + 9000;  // past half way from blank 1 to blank 2 ...
  VSync_SwapWaited();     // ... a real blank arrives: the count rounds to it
  EXPECT_EQ(2, CurrVSync());
  g_now += 16666;
  EXPECT_EQ(2, CurrVSync());
  g_now += 2;
  EXPECT_EQ(3, CurrVSync());
}

TEST_F(ShellState, SavePrefixAndFilePrefixOfABareDataFileName) {
  TempDir home, folder;
  const char* oldHome = std::getenv("XDG_DATA_HOME");
  const std::string savedHome = oldHome != nullptr ? oldHome : "";
  setenv("XDG_DATA_HOME", home.Path().c_str(), 1);
  const char* savedId = g_pBundleID;
  g_pBundleID = "shelltest";
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  ASSERT_EQ(0, chdir(folder.Path().c_str()));
  { FILE* f = fopen("game.ios", "wb"); ASSERT_NE(nullptr, f); fclose(f); }
  ProcessCommandLine("-game game.ios");
  Mac_RunnerAppDelegate d;
  d.startGame();
  EXPECT_EQ(5, d.engineState);
  EXPECT_EQ(folder.Path() + "/game.ios", std::string(g_pGameName));
  EXPECT_EQ(folder.Path() + "/", std::string(GetFilePrePend()));
  const std::string save = GetSavePrePend();
  EXPECT_EQ(home.Path() + "/shelltest/", save);
  EXPECT_EQ(0, access(save.c_str(), F_OK));
  ASSERT_EQ(0, chdir(cwd));
  g_InitFilePathBuffer = false;
  g_pBundleID = savedId;
  CommandLine_Free();
  if (oldHome != nullptr)
    setenv("XDG_DATA_HOME", savedHome.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

// A relative or empty XDG base-directory variable counts as unset, as the base-directory rules have
// it; an absolute one is taken. The save folder is then ~/.local/share/<game id> (with a relative
// XDG_DATA_HOME it followed the current folder, where copies of the save failed), and the user's bus
// socket is looked for only in an absolute XDG_RUNTIME_DIR.
TEST_F(ShellState, RelativeOrEmptyXdgFoldersCountAsUnset) {
  TempDir home, current, absolute;
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  ASSERT_EQ(0, chdir(current.Path().c_str()));
  // A bus socket nobody listens on, in the relative folder "run" and in the absolute one.
  for (const std::string& folder : {current.File("run"), absolute.File("run")}) {
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, (folder + "/bus").c_str(), sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
    close(fd);
  }
  const char* savedId = g_pBundleID;
  g_pBundleID = "xdgtest";
  {
    ScopedEnv user("HOME", home.Path()), bus("DBUS_SESSION_BUS_ADDRESS", ""), noZenity("PATH", current.Path());
    const struct {
      std::string value;
      bool taken;
    } cases[] = {{"run", false}, {"", false}, {absolute.File("run"), true}};
    for (const auto& c : cases) {
      SCOPED_TRACE("XDG_* = \"" + c.value + "\"");
      ScopedEnv data("XDG_DATA_HOME", c.value), runtime("XDG_RUNTIME_DIR", c.value);
      EXPECT_EQ((c.taken ? c.value : home.File(".local/share")) + "/xdgtest", std::string(pathForDataFile()));
      ConsoleCapture console(rel_csol);
      EXPECT_FALSE(Platform_ChooseFile(FileChooserRequest{}).has_value());
      EXPECT_EQ(!c.taken, console.Text().find("(no session bus)") != std::string::npos) << console.Text();
    }
  }
  g_pBundleID = savedId;
  ASSERT_EQ(0, chdir(cwd));
}

}  // namespace
