// zenity's file selection as the file chooser of a desktop without the portal: a child process
// started from PATH with an argument vector (no shell, so no text of the game is ever parsed as a
// command), its standard output read to the end. It prints the chosen path and a line feed and
// exits 0, or exits 1 when the user cancels. A quit signal while the panel is up ends zenity and
// answers as a cancel, so the run goes on to its end (ChildProcesses.h).
// zenity 3 replaces an existing file without asking unless told to confirm; zenity 4's save panel
// (GTK 4's) always asks, and zenity 4 warns that the option is deprecated and to be removed. So a
// save panel first asks zenity its version, and the option goes to zenity 3 and older (and to a
// zenity whose version cannot be read). The question has a short time limit: a zenity that does not
// answer it in time is ended, with what it started, and counts as one whose version cannot be read.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/LoadSave.h"
#include "platform/Events.h"
#include "platform/linux/ChildProcesses.h"
#include "platform/linux/FileChooserLinux.h"

extern char** environ;

namespace {

constexpr char kChooser[] = "zenity";

bool Given(const char* text) { return text != nullptr && *text != '\0'; }

// zenity splits the patterns of a filter at spaces and has no escape for one. A blank of a pattern
// becomes a bracket expression that matches a space and nothing else without holding one: not a
// control character and not one from "!" up. A bracket expression of the game's own that holds a
// blank becomes "?", which matches more but hides nothing.
std::string ZenityPattern(const std::string& glob) {
  constexpr char kSpace[] = "[!\x01-\x1f!-\xf4\x8f\xbf\xbf]";  // "!" to U+10FFFF
  std::string pattern;
  for (size_t at = 0; at < glob.size(); ++at) {
    if (glob[at] == '[') {
      size_t end = at + 1;
      if (end < glob.size() && (glob[end] == '!' || glob[end] == '^')) ++end;
      end = glob.find(']', end + 1);  // a "]" first in the set is one of its characters
      if (end != std::string::npos) {
        const std::string set = glob.substr(at, end + 1 - at);
        pattern += set.find(' ') == std::string::npos ? set : "?";
        at = end;
        continue;
      }
    }
    if (glob[at] == ' ') pattern += kSpace;
    else pattern += glob[at];
  }
  return pattern;
}

std::vector<std::string> Arguments(const FileChooserRequest& request, bool confirmOverwrite) {
  std::vector<std::string> args = {kChooser, "--file-selection"};
  if (request.save) args.emplace_back("--save");
  if (confirmOverwrite) args.emplace_back("--confirm-overwrite");
  if (Given(request.title)) args.push_back(std::string("--title=") + request.title);
  // A name ending in "/" opens that folder; a full path also fills the name field.
  std::string start;
  if (Given(request.folder)) {
    start = request.folder;
    if (start.back() != '/') start += '/';
  }
  if (Given(request.defaultName)) start += request.defaultName;
  if (!start.empty()) args.push_back("--filename=" + start);
  // "name | pattern pattern ...".
  const FileChooserFilter filter = FileChooser_Filter(request);
  if (!filter.globs.empty()) {
    std::string patterns;
    for (const std::string& glob : filter.globs) patterns += (patterns.empty() ? "" : " ") + ZenityPattern(glob);
    args.push_back("--file-filter=" + filter.label + " | " + patterns);
  }
  return args;
}

// How often the wait for zenity looks for a quit signal.
constexpr int kSignalCheckMs = 20;
// How long zenity has to tell its version: it answers at once, but a machine loaded many times over
// may take a while to start it. Past the limit the panel opens as for zenity 3, where zenity 4 only
// warns of the option.
constexpr auto kVersionTimeout = std::chrono::seconds(2);

using Clock = std::chrono::steady_clock;

// How a read of zenity's output ended.
enum class ReadEnd { kWhole, kQuit, kTimedOut };

// Reads the descriptor to its end, keeping at most `limit` bytes, unless a quit signal comes or the
// deadline (when there is one) passes first.
ReadEnd ReadAll(int fd, std::string* out, size_t limit, std::optional<Clock::time_point> deadline) {
  char chunk[4096];
  for (;;) {
    if (Platform_QuitSignalled()) return ReadEnd::kQuit;
    if (deadline && Clock::now() >= *deadline) return ReadEnd::kTimedOut;
    pollfd ready{fd, POLLIN, 0};
    const int polled = poll(&ready, 1, kSignalCheckMs);
    if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return ReadEnd::kWhole;
    out->append(chunk, std::min(static_cast<size_t>(n), limit - out->size()));
  }
}

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// One run of zenity: how it ended and what it printed.
struct Run {
  enum How { kEnded, kQuit, kTimedOut, kNotStarted } how = kNotStarted;
  int status = 0;      // kEnded and kTimedOut: the wait status
  std::string output;  // at most the limit asked for
  std::string reason;  // kNotStarted: why
};

// Runs zenity with the arguments; with a time limit, zenity is ended once it has passed.
Run RunZenity(std::vector<std::string> args, size_t limit, std::optional<Clock::duration> timeLimit = std::nullopt) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  Run run;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    run.reason = std::strerror(errno);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, kChooser, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    run.reason = std::strerror(spawned);
    return run;
  }
  ChildProcesses_PanelStarted(pid);
  std::optional<Clock::time_point> deadline;
  if (timeLimit) deadline = Clock::now() + *timeLimit;
  const ReadEnd end = ReadAll(out[0], &run.output, limit, deadline);
  close(out[0]);
  if (end == ReadEnd::kQuit) ChildProcesses_EndBoxes();
  if (end == ReadEnd::kTimedOut) ChildProcesses_EndPanel(pid);
  run.status = Wait(pid);
  ChildProcesses_PanelReaped(pid);
  run.how = end == ReadEnd::kWhole ? Run::kEnded : end == ReadEnd::kQuit ? Run::kQuit : Run::kTimedOut;
  return run;
}

// The major version zenity names ("3.44.0"); 0 when it names none (or was ended before it did).
int MajorVersion(const Run& run) {
  if (run.how != Run::kEnded || !WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) return 0;
  if (run.output.empty() || !std::isdigit(static_cast<unsigned char>(run.output[0]))) return 0;
  return std::atoi(run.output.c_str());
}

}  // namespace

FileChooserAnswer ZenityFileChooser_Run(const FileChooserRequest& request) {
  const FileChooserAnswer cancelled{FileChooserAnswer::kCancelled, {}, {}};
  bool confirmOverwrite = false;
  if (request.save) {
    const Run version = RunZenity({kChooser, "--version"}, 64, kVersionTimeout);
    if (version.how == Run::kNotStarted) return {FileChooserAnswer::kUnavailable, {}, version.reason};
    if (version.how == Run::kQuit) return cancelled;
    confirmOverwrite = MajorVersion(version) < 4;
  }
  // A path and its line feed, at most: a longer answer is kept cut at one byte more than the file
  // functions take, which is refused below as too long.
  Run run = RunZenity(Arguments(request, confirmOverwrite), LOADSAVE_RESOLVED_MAX + 1);
  if (run.how == Run::kNotStarted) return {FileChooserAnswer::kUnavailable, {}, run.reason};
  if (run.how == Run::kQuit) return cancelled;
  if (!WIFEXITED(run.status)) return FileChooser_Fail(kChooser, "zenity did not end normally");
  if (WEXITSTATUS(run.status) == 1) return cancelled;
  if (WEXITSTATUS(run.status) != 0) return FileChooser_Fail(kChooser, "zenity ended with an error");
  std::string& output = run.output;
  if (!output.empty() && output.back() == '\n') output.pop_back();
  if (output.empty()) return FileChooser_Fail(kChooser, "zenity named no file");
  return FileChooser_Accept(std::move(output), kChooser);
}
