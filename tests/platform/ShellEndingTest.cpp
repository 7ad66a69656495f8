// How the runner process ends from outside: SIGINT and SIGTERM in a headless run, in a windowed
// run, while a message box is up (on a virtual X server) or the file panel is, a start without any
// display, and ends before the window while the GL driver may still be loading. A run a signal
// ends leaves no process behind, live or zombie, with or without a zenity on PATH; a panel the
// desktop portal holds open does not hold the end. Every end ends the box's processes and no other
// child of the runner, and an opened URL leaves no zombie in it.
#include <dbus/dbus.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "datafile/DataFileWriter.h"
#include "datafile/Header.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "support/PrivateBus.h"
#include "support/Process.h"
#include "RunnerProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long a run may take to end once it is told to. What is checked is that it ends and leaves
// nothing behind; a machine loaded several times over its cores can take seconds to schedule the
// processes that end (the runner, its box's, the X server's side), so this is a bound on hanging,
// not a measure of speed.
constexpr double kEndSeconds = 30;
// The same for a run to reach the state a test signals it in.
constexpr double kStartSeconds = 60;

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// A game of one empty room, which runs until it is stopped.
std::string WriteEndlessGame(const TempDir& dir) {
  datafile::Writer w;
  datafile::Gen8Header header;
  header.roomOrder.push_back(0);
  std::vector<std::optional<datafile::RoomEntry>> rooms(1);
  rooms[0].emplace();
  rooms[0]->name = "only";
  WriteHeader(w, header);
  WriteRooms(w, rooms);
  std::string path = dir.File("t.ios");
  EXPECT_TRUE(datafile::WriteFile(path, w.Finish()));
  return path;
}

// A game of one room holding one instance of an object whose Step event is code 0.
std::string WriteStepGame(const TempDir& dir) {
  datafile::Writer w;
  datafile::Gen8Header header;
  header.roomOrder.push_back(0);
  std::vector<std::optional<datafile::ObjectEntry>> objects(1);
  objects[0].emplace();
  objects[0]->name = "box";
  objects[0]->events = {{3, 0, 0}};  // Step: code 0
  std::vector<std::optional<datafile::RoomEntry>> rooms(1);
  rooms[0].emplace();
  rooms[0]->name = "room";
  datafile::RoomInstance instance;
  instance.object = 0;
  instance.id = 100001;
  rooms[0]->instances.push_back(instance);
  WriteHeader(w, header);
  WriteObjects(w, objects);
  WriteRooms(w, rooms);
  std::string path = dir.File("t.ios");
  EXPECT_TRUE(datafile::WriteFile(path, w.Finish()));
  return path;
}

// The processes whose parent is `parent`, live or zombie, as "pid (name) state".
std::vector<std::string> ChildrenOf(pid_t parent, std::vector<pid_t>* pids = nullptr) {
  std::vector<std::string> children;
  DIR* proc = opendir("/proc");
  while (const dirent* e = proc != nullptr ? readdir(proc) : nullptr) {
    const std::string stat = ReadTextFile(std::string("/proc/") + e->d_name + "/stat");
    const size_t close = stat.rfind(')');
    char state = 0;
    int ppid = 0;
    if (close == std::string::npos || std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2 ||
        ppid != parent)
      continue;
    children.push_back(stat.substr(0, close + 1) + " " + state);
    if (pids != nullptr) pids->push_back(static_cast<pid_t>(std::atoi(e->d_name)));
  }
  if (proc != nullptr) closedir(proc);
  return children;
}

bool HasChild(pid_t parent) { return !ChildrenOf(parent).empty(); }

// The state letter of a process ('Z' for a zombie); 0 when there is no such process.
char StateOf(pid_t pid) {
  const std::string stat = ReadTextFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}
bool Alive(pid_t pid) { return StateOf(pid) != 0 && StateOf(pid) != 'Z'; }

// While it lives, the test process is the subreaper of what it starts: a process the runner leaves
// behind comes back to the test rather than to the system's first process, so the test sees it
// (and reaps it) whatever that process does with orphans.
class Subreaper {
 public:
  Subreaper() { EXPECT_EQ(0, prctl(PR_SET_CHILD_SUBREAPER, 1UL, 0UL, 0UL, 0UL)); }
  ~Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 0UL, 0UL, 0UL, 0UL); }
  Subreaper(const Subreaper&) = delete;
  Subreaper& operator=(const Subreaper&) = delete;

  // Kills and reaps the test's children other than those in `keep`; what they were.
  static std::vector<std::string> TakeLeftBehind(const std::vector<pid_t>& keep) {
    std::vector<pid_t> pids;
    const std::vector<std::string> children = ChildrenOf(getpid(), &pids);
    std::vector<std::string> left;
    for (size_t i = 0; i < pids.size(); ++i) {
      if (std::find(keep.begin(), keep.end(), pids[i]) != keep.end()) continue;
      left.push_back(children[i]);
      kill(pids[i], SIGKILL);
      waitpid(pids[i], nullptr, 0);
    }
    return left;
  }
};

// The PATHs a run gets: one whose zenity shows nothing and sleeps in a child of its own (so a
// zenity killed alone orphans that child), one with no zenity at all, and the test's own when a
// zenity is installed there.
struct ZenityPath {
  const char* name;
  std::string path;
};
std::vector<ZenityPath> ZenityPaths(const TempDir& stub, const TempDir& none) {
  const std::string zenity = stub.File("zenity");
  std::ofstream(zenity) << "#!/bin/sh\n/bin/sleep 60 &\nwait\n";
  chmod(zenity.c_str(), 0755);
  std::vector<ZenityPath> paths = {{"a zenity that sleeps", stub.Path()}, {"no zenity", none.Path()}};
  const char* own = std::getenv("PATH");
  std::string dirs = own != nullptr ? own : "";
  for (size_t at = 0; at <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', at), dirs.size());
    if (end > at && access((dirs.substr(at, end - at) + "/zenity").c_str(), X_OK) == 0) {
      paths.push_back({"the installed zenity", dirs});
      break;
    }
    at = end + 1;
  }
  return paths;
}

// A virtual X server for the tests that need a display; skipped when none can be started.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // The server writes its display number and a line break once it takes connections.
    std::string number;
    for (char c = 0; c != '\n';) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 30000) <= 0 || read(fds[0], &c, 1) != 1) break;
      number += c;
    }
    close(fds[0]);
    if (!number.empty() && number.back() == '\n') name_ = ":" + std::to_string(std::atoi(number.c_str()));
  }
  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, name_.empty() ? SIGKILL : SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool Ready() const { return !name_.empty(); }
  const std::string& Name() const { return name_; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

TEST(ShellEnding, SignalsEndARunningGameCleanly) {
  struct Case {
    int signal;
    bool headless;
  } cases[] = {{SIGTERM, true}, {SIGINT, true}, {SIGINT, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.headless ? " headless" : " windowed"));
    TempDir dir;
    const std::string game = WriteEndlessGame(dir);
    std::vector<std::string> args{"-game", game, "-runTest"};
    if (c.headless) args.push_back("-headless");
    RunnerProcess runner(args, {"QZ_TEST_GAME=empty", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                         "XDG_DATA_HOME=" + dir.Path()});
    ASSERT_TRUE(runner.ReadUntil([&] { return Has(runner.Output(), "Entering main loop."); }, kStartSeconds))
        << runner.Output();
    kill(runner.Pid(), c.signal);
    EXPECT_EQ(0, runner.WaitForExit(kEndSeconds)) << runner.Output();
    EXPECT_TRUE(Has(runner.Output(), "Script_Free")) << runner.Output();  // the game's end ran
    EXPECT_TRUE(runner.GroupGone());
  }
}

// A message box is up: the one that says the data file is missing, which holds the start, or one
// the running game opened without waiting for it. A signal to the runner alone or to its whole
// group ends the run, box and all: SDL shows its box in a process of its own and, when that one
// dies, tries zenity in another, which must not outlive the run either.
TEST(ShellEnding, SignalEndsARunWithAMessageBoxUpAndLeavesNoProcess) {
  VirtualDisplay display;
  if (!display.Ready()) GTEST_SKIP() << "no virtual X server";
  Subreaper subreaper;
  TempDir stub, none;
  for (const ZenityPath& path : ZenityPaths(stub, none)) {
    for (const bool missingGame : {true, false}) {
      for (const bool wholeGroup : {false, true}) {
        SCOPED_TRACE(std::string(path.name) + (missingGame ? ", missing-game box" : ", the game's box") +
                     (wholeGroup ? ", signal to the group" : ", signal to the runner"));
        TempDir dir;
        const std::vector<std::string> args =
            missingGame ? std::vector<std::string>{"-game", dir.File("missing.ios")}
                        : std::vector<std::string>{"-game", WriteStepGame(dir), "-runTest"};
        // A bus address that leads nowhere: with a display and none, libdbus autolaunches a session
        // bus for the display (dbus-launch, where installed), a daemon meant to outlive the runner.
        RunnerProcess runner(args, {missingGame ? "QZ_TEST_GAME=empty" : "QZ_TEST_GAME=message_box", "SDL_VIDEODRIVER=",
                             "SDL_AUDIODRIVER=dummy", "DISPLAY=" + display.Name(), "XDG_DATA_HOME=" + dir.Path(),
                             "PATH=" + path.path, "DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir.File("no-bus")});
        // The run may start a short-lived process of its own before it gets to the box.
        const char* opening = missingGame ? "FAILED to load File" : "message-box-opened";
        ASSERT_TRUE(
            runner.ReadUntil([&] { return Has(runner.Output(), opening) && HasChild(runner.Pid()); }, kStartSeconds))
            << runner.Output();
        runner.ReadUntil([] { return false; }, 0.3);  // the box is up
        kill(wholeGroup ? -runner.Pid() : runner.Pid(), SIGTERM);
        EXPECT_EQ(0, runner.WaitForExit(kEndSeconds)) << runner.Output();
        EXPECT_TRUE(runner.GroupGone());
        EXPECT_EQ(std::vector<std::string>{}, Subreaper::TakeLeftBehind({display.Pid()}));
      }
    }
  }
}

// Beside its box the game has a plain child (one a native extension would start for a helper) and
// has opened a URL through an opener that hands it to a browser it leaves running, as xdg-open does.
// The opener leaves no zombie in the runner; and the run's end, by a signal or by the game itself,
// ends the box's processes and nothing else: the child and the browser run on.
TEST(ShellEnding, TheEndEndsTheBoxProcessesAndNoOtherChild) {
  VirtualDisplay display;
  if (!display.Ready()) GTEST_SKIP() << "no virtual X server";
  Subreaper subreaper;
  TempDir stub, none, opener;
  const std::string script = opener.File("xdg-open");
  std::ofstream(script) << "#!/bin/sh\n/bin/sleep 60 &\necho \"$$ $!\" >> '" << opener.File("opened") << "'\n";
  chmod(script.c_str(), 0755);
  for (const ZenityPath& path : ZenityPaths(stub, none)) {
    for (const bool bySignal : {true, false}) {
      SCOPED_TRACE(std::string(path.name) + (bySignal ? ", ended by a signal" : ", ended by the game"));
      std::remove(opener.File("opened").c_str());
      TempDir dir;
      RunnerProcess runner({"-game", WriteStepGame(dir), "-runTest"},
                    {"QZ_TEST_GAME=box_among_children", "QZ_TEST_END_FILE=" + dir.File("end"), "SDL_VIDEODRIVER=",
                     "SDL_AUDIODRIVER=dummy", "DISPLAY=" + display.Name(), "XDG_DATA_HOME=" + dir.Path(),
                     "PATH=" + opener.Path() + ":" + path.path,
                     "DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir.File("no-bus")});
      // The plain child runs and a process of the box's has appeared beside it.
      pid_t plain = 0;
      ASSERT_TRUE(runner.ReadUntil(
          [&] {
            const size_t at = runner.Output().find("plain-child ");
            if (at == std::string::npos || !Has(runner.Output(), "message-box-opened")) return false;
            plain = static_cast<pid_t>(std::atoi(runner.Output().c_str() + at + 12));
            std::vector<pid_t> children;
            ChildrenOf(runner.Pid(), &children);
            return std::any_of(children.begin(), children.end(), [&](pid_t c) { return c != plain; });
          },
          kStartSeconds))
          << runner.Output();
      // The opener has handed the URL on and exited.
      int openerPid = 0, browser = 0;
      ASSERT_TRUE(runner.ReadUntil(
          [&] {
            return std::sscanf(ReadTextFile(opener.File("opened")).c_str(), "%d %d", &openerPid, &browser) == 2 &&
                   !Alive(openerPid);
          },
          kStartSeconds))
          << runner.Output();
      for (const std::string& child : ChildrenOf(runner.Pid())) EXPECT_NE('Z', child.back()) << child;
      runner.ReadUntil([] { return false; }, 0.3);  // the box is up
      if (bySignal)
        kill(runner.Pid(), SIGTERM);
      else
        std::ofstream(dir.File("end")) << "end";
            EXPECT_EQ(0, runner.WaitForExit(kEndSeconds)) << runner.Output();
      EXPECT_TRUE(Alive(plain));
      EXPECT_TRUE(Alive(browser));
      EXPECT_EQ(std::vector<std::string>{}, Subreaper::TakeLeftBehind({display.Pid(), plain, browser, openerPid}));
      Subreaper::TakeLeftBehind({display.Pid()});
    }
  }
}

// The file panel's zenity holds the game's step; a signal ends it (and what it started), the panel
// answers as cancelled and the run ends.
TEST(ShellEnding, SignalEndsARunHeldAtTheFilePanelAndLeavesNoProcess) {
  Subreaper subreaper;
  TempDir stub, none;
  const ZenityPath sleeper = ZenityPaths(stub, none)[0];
  for (const bool wholeGroup : {false, true}) {
    SCOPED_TRACE(wholeGroup ? "signal to the group" : "signal to the runner");
    TempDir dir;
    // No session bus, so the panel is zenity's. No display either: with one, and no bus address,
    // SDL's screensaver inhibition has libdbus autolaunch a session bus for the display (dbus-launch,
    // where installed), a daemon meant to outlive the process that started it.
    RunnerProcess runner({"-game", WriteStepGame(dir), "-runTest"},
                  {"QZ_TEST_GAME=file_panel", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                   "XDG_DATA_HOME=" + dir.Path(), "PATH=" + sleeper.path, "DBUS_SESSION_BUS_ADDRESS=",
                   "XDG_RUNTIME_DIR=", "DISPLAY="});
    ASSERT_TRUE(runner.ReadUntil([&] { return Has(runner.Output(), "file-panel-opening") && HasChild(runner.Pid()); },
                                 kStartSeconds))
        << runner.Output();
    runner.ReadUntil([] { return false; }, 0.3);  // zenity has started its child
    kill(wholeGroup ? -runner.Pid() : runner.Pid(), SIGTERM);
    EXPECT_EQ(0, runner.WaitForExit(kEndSeconds)) << runner.Output();
    EXPECT_TRUE(Has(runner.Output(), "file-panel-answered")) << runner.Output();
    EXPECT_TRUE(runner.GroupGone());
    EXPECT_EQ(std::vector<std::string>{}, Subreaper::TakeLeftBehind({}));
  }
}

// The desktop portal with a panel the user leaves open: it takes every file panel request and never
// answers it.
class SilentPortal {
 public:
  explicit SilentPortal(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    m_bus = dbus_connection_open_private(address.c_str(), &error);
    if (m_bus != nullptr && dbus_bus_register(m_bus, &error) &&
        dbus_bus_request_name(m_bus, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) ==
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
      m_thread = std::thread([this] { Serve(); });
    dbus_error_free(&error);
  }
  ~SilentPortal() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_bus != nullptr) {
      dbus_connection_close(m_bus);
      dbus_connection_unref(m_bus);
    }
  }
  SilentPortal(const SilentPortal&) = delete;
  SilentPortal& operator=(const SilentPortal&) = delete;
  bool Ok() const { return m_thread.joinable(); }
  int Requests() const { return m_requests; }

 private:
  void Serve() {
    while (!m_stop && dbus_connection_read_write(m_bus, 20)) {
      while (DBusMessage* message = dbus_connection_pop_message(m_bus)) {
        if (dbus_message_is_method_call(message, "org.freedesktop.portal.FileChooser", "OpenFile") ||
            dbus_message_is_method_call(message, "org.freedesktop.portal.FileChooser", "SaveFile")) {
          DBusMessage* reply = dbus_message_new_method_return(message);
          const char* handle = "/org/freedesktop/portal/desktop/request/held/panel";
          dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID);
          dbus_connection_send(m_bus, reply, nullptr);
          dbus_message_unref(reply);
          ++m_requests;
        }
        dbus_message_unref(message);
      }
    }
  }

  DBusConnection* m_bus = nullptr;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_requests{0};
};

TEST(ShellEnding, SignalEndsARunHeldAtThePortalsPanel) {
  Subreaper subreaper;
  PrivateBus bus;
  ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start";
  SilentPortal portal(bus.Address());
  ASSERT_TRUE(portal.Ok());
  TempDir dir, none;
  RunnerProcess runner({"-game", WriteStepGame(dir), "-runTest"},
                {"QZ_TEST_GAME=file_panel", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                 "XDG_DATA_HOME=" + dir.Path(), "PATH=" + none.Path(), "DBUS_SESSION_BUS_ADDRESS=" + bus.Address(),
                 "XDG_RUNTIME_DIR="});
  ASSERT_TRUE(runner.ReadUntil(
      [&] { return Has(runner.Output(), "file-panel-opening") && portal.Requests() > 0; }, kStartSeconds))
      << runner.Output();
  kill(runner.Pid(), SIGTERM);
  EXPECT_EQ(0, runner.WaitForExit(kEndSeconds)) << runner.Output();
  EXPECT_TRUE(Has(runner.Output(), "file-panel-answered")) << runner.Output();
  EXPECT_TRUE(runner.GroupGone());
  EXPECT_EQ(std::vector<std::string>{}, Subreaper::TakeLeftBehind({bus.Pid()}));
}

TEST(ShellEnding, NoDisplayIsOneClearLineAndStatusOne) {
  TempDir dir;
  const std::string game = WriteEndlessGame(dir);
  ProcessResult r = RunTestGame("empty", {"-game", game}, dir.Path(),
                                {"SDL_VIDEODRIVER=", "DISPLAY=", "WAYLAND_DISPLAY="});
  EXPECT_EQ(1, r.status) << r.output;
  EXPECT_TRUE(Has(r.output, "No display found")) << r.output;
  EXPECT_TRUE(Has(r.output, "-headless")) << r.output;
  EXPECT_FALSE(Has(r.output, "Reading File")) << r.output;
}

// The GL driver's load starts before the command line is parsed, so a run that ends before its
// window (no display; -help) may end while the driver's libraries run their static constructors:
// it must wait for the load rather than run their destructors under them (which hung or aborted
// in a fifth to a third of such runs). Several runs of each give the race its chances.
TEST(ShellEnding, EndsBeforeTheWindowWaitForTheDriverLoad) {
  TempDir dir;
  const std::string game = WriteEndlessGame(dir);
  for (int run = 0; run < 16; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ProcessResult noDisplay =
        RunTestGame("empty", {"-game", game}, dir.Path(), {"SDL_VIDEODRIVER=", "DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(1, noDisplay.status) << noDisplay.output;
    ProcessResult help = RunTestGame("empty", {"-help"}, dir.Path());
    EXPECT_EQ(0, help.status) << help.output;
  }
}

}  // namespace
