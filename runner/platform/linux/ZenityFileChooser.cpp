// zenity's file selection as the file chooser of a desktop without the portal: a child process
// started from PATH with an argument vector (no shell, so no text of the game is ever parsed as a
// command), its standard output read to the end. It prints the chosen path and a line feed and
// exits 0, or exits 1 when the user cancels. A quit signal while the panel is up ends zenity and
// answers as a cancel, so the run goes on to its end (ChildProcesses.h).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/Events.h"
#include "platform/linux/ChildProcesses.h"
#include "platform/linux/FileChooserLinux.h"

extern char** environ;

namespace {

constexpr char kChooser[] = "zenity";

bool Given(const char* text) { return text != nullptr && *text != '\0'; }

std::vector<std::string> Arguments(const FileChooserRequest& request) {
  std::vector<std::string> args = {kChooser, "--file-selection"};
  if (request.save) args.emplace_back("--save");
  if (Given(request.title)) args.push_back(std::string("--title=") + request.title);
  // A name ending in "/" opens that folder; a full path also fills the name field.
  std::string start;
  if (Given(request.folder)) {
    start = request.folder;
    if (start.back() != '/') start += '/';
  }
  if (Given(request.defaultName)) start += request.defaultName;
  if (!start.empty()) args.push_back("--filename=" + start);
  // "name | pattern pattern ...": zenity splits the patterns at spaces.
  const FileChooserFilter filter = FileChooser_Filter(request);
  if (!filter.globs.empty()) {
    std::string patterns;
    for (const std::string& glob : filter.globs) patterns += (patterns.empty() ? "" : " ") + glob;
    args.push_back("--file-filter=" + filter.label + " | " + patterns);
  }
  return args;
}

// How often the wait for zenity looks for a quit signal.
constexpr int kSignalCheckMs = 20;

enum class Read { kWhole, kCut, kQuit };

// Reads the descriptor to its end, keeping at most `limit` bytes; kCut when there were more, kQuit
// when a quit signal came first.
Read ReadAll(int fd, std::string* out, size_t limit) {
  Read result = Read::kWhole;
  char chunk[4096];
  for (;;) {
    if (Platform_QuitSignalled()) return Read::kQuit;
    pollfd ready{fd, POLLIN, 0};
    const int polled = poll(&ready, 1, kSignalCheckMs);
    if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return result;
    const size_t room = limit - out->size();
    if (static_cast<size_t>(n) > room) result = Read::kCut;
    out->append(chunk, std::min(static_cast<size_t>(n), room));
  }
}

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

FileChooserAnswer ZenityFileChooser_Run(const FileChooserRequest& request) {
  std::vector<std::string> args = Arguments(request);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {FileChooserAnswer::kUnavailable, {}, std::strerror(errno)};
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
    return {FileChooserAnswer::kUnavailable, {}, std::strerror(spawned)};
  }
  ChildProcesses_PanelStarted(pid);
  std::string output;
  // A path and its line feed; anything longer cannot be a path the system opens.
  const Read got = ReadAll(out[0], &output, PATH_MAX + 1);
  close(out[0]);
  if (got == Read::kQuit) ChildProcesses_EndBoxes();
  const int status = Wait(pid);
  ChildProcesses_PanelReaped(pid);
  if (got == Read::kQuit) return {FileChooserAnswer::kCancelled, {}, {}};
  if (!WIFEXITED(status)) return FileChooser_Fail(kChooser, "zenity did not end normally");
  if (WEXITSTATUS(status) == 1) return {FileChooserAnswer::kCancelled, {}, {}};
  if (WEXITSTATUS(status) != 0) return FileChooser_Fail(kChooser, "zenity ended with an error");
  if (got == Read::kCut) return FileChooser_Fail(kChooser, "the chosen path is longer than the system allows");
  if (!output.empty() && output.back() == '\n') output.pop_back();
  if (output.empty()) return FileChooser_Fail(kChooser, "zenity named no file");
  return FileChooser_Accept(std::move(output), kChooser);
}
