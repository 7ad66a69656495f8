// The runner's whole shell as a process: the start banner and rebuilt command line, the ending
// through the shell's last states, a quit request, a missing video driver, and which runs load the
// GL driver.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "datafile/DataFileWriter.h"
#include "datafile/Header.h"
#include "datafile/Rooms.h"
#include "support/Process.h"

namespace {

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

std::string WriteGame(const TempDir& dir, bool withRoom) {
  datafile::Writer w;
  datafile::Gen8Header header;
  std::vector<std::optional<datafile::RoomEntry>> rooms;
  if (withRoom) {
    header.roomOrder.push_back(0);
    datafile::RoomEntry room;
    room.name = "only";
    rooms.push_back(room);
  }
  WriteHeader(w, header);
  if (withRoom) WriteRooms(w, rooms);
  std::string path = dir.File("t.ios");
  EXPECT_TRUE(datafile::WriteFile(path, w.Finish()));
  return path;
}

TEST(Shell, BannerRebuiltCommandLineAndExitThroughTheLastStates) {
  TempDir dir;
  const std::string game = WriteGame(dir, false);
  ProcessResult r = RunTestGame("empty", {"-game", game}, dir.Path());
  EXPECT_EQ(0, r.status) << r.output;
  EXPECT_TRUE(Has(r.output, "\n***************************************\n*     Zuva Games Mac Runner V0.1      *\n"
                            "***************************************\t \n"))
      << r.output;
  EXPECT_TRUE(Has(r.output, "CommandLine: -game " + game + " -runTest -game \"" + game + "\" \n")) << r.output;
  EXPECT_TRUE(Has(r.output, "Script_Free")) << r.output;  // the shut-down steps ran
}

TEST(Shell, NoUsableVideoDriverEndsWithStatusOne) {
  TempDir dir;
  const std::string game = WriteGame(dir, false);
  ProcessResult r = RunTestGame("empty", {"-game", game}, dir.Path(), {"SDL_VIDEODRIVER=no_such_driver"});
  EXPECT_EQ(1, r.status) << r.output;
  EXPECT_TRUE(Has(r.output, "Could not initialise video: ")) << r.output;
  EXPECT_FALSE(Has(r.output, "Reading File")) << r.output;
}

// The GL driver's load starts before the command line is parsed, yet a run with -headless never
// loads it; a windowed run that ends at once still waits for the load and ends cleanly. The
// loader's own trace (LD_DEBUG=files) names every library opened at run time.
TEST(Shell, OnlyAWindowedRunLoadsTheGLDriver) {
  TempDir dir;
  const std::string game = WriteGame(dir, false);
  for (const bool headless : {false, true}) {
    SCOPED_TRACE(headless ? "headless" : "windowed");
    std::vector<std::string> args = {"-game", game};
    if (headless) args.push_back("-headless");
    ProcessResult r = RunTestGame("empty", args, dir.Path(), {"LD_DEBUG=files"});
    EXPECT_EQ(0, r.status) << r.output;
    EXPECT_EQ(!headless, Has(r.output, "file=libEGL.so.1 ")) << r.output;
  }
}

// A running game ends through the shell when asked to quit (SDL turns SIGTERM into a quit event).
TEST(Shell, QuitRequestEndsARunningGameCleanly) {
  TempDir dir;
  const std::string game = WriteGame(dir, true);
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    setenv("QZ_TEST_GAME", "empty", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    execl(QZ_TESTGAME_PATH, QZ_TESTGAME_PATH, "-game", game.c_str(), "-runTest", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string output;
  char buffer[4096];
  bool signalled = false;
  const auto start = std::chrono::steady_clock::now();
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
    output.append(buffer, static_cast<size_t>(n));
    if (!signalled && Has(output, "Entering main loop.")) {
      kill(pid, SIGTERM);
      signalled = true;
    }
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) kill(pid, SIGKILL);
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(signalled) << output;
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(0, WEXITSTATUS(status)) << output;
  EXPECT_TRUE(Has(output, "Script_Free")) << output;
}

}  // namespace
