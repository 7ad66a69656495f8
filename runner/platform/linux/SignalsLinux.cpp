// SIGINT and SIGTERM as the shell's quit request (Events.h). The handler only records the signal;
// the event pollers hand it out once as a Quit event, so the game ends the way a closed window ends
// it, in every state of the shell, with or without a window.
//
// A process forked from the runner without a new program (SDL shows its message boxes in such a
// child) inherits the handler: there the signal ends the child at once, so a signal to the whole
// process group leaves nothing behind.
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "platform/Events.h"

namespace {

volatile sig_atomic_t g_QuitSignal = 0;
pid_t g_MainProcess = 0;

void OnQuitSignal(int signal) {
  if (getpid() != g_MainProcess) _exit(0);
  g_QuitSignal = signal;
}

// The parent process id from /proc/<pid>/stat ("pid (name) state ppid ..."); the name may hold
// blanks and parentheses, so the fields are read after its last ')'.
pid_t ParentOf(const char* pid) {
  char path[64], line[512];
  std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return 0;
  const size_t n = std::fread(line, 1, sizeof line - 1, f);
  std::fclose(f);
  line[n] = '\0';
  const char* close = nullptr;
  for (const char* p = line; *p != '\0'; ++p)
    if (*p == ')') close = p;
  char state = 0;
  int parent = 0;
  if (close == nullptr || std::sscanf(close + 1, " %c %d", &state, &parent) != 2) return 0;
  return parent;
}

}  // namespace

void Platform_InstallQuitSignals() {
  g_MainProcess = getpid();
  // SDL would install handlers of its own when video starts; this one stays in place.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  struct sigaction action = {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool Platform_QuitSignalled() { return g_QuitSignal != 0; }

void Platform_EndChildProcesses() {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return;
  const pid_t self = getpid();
  while (const dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    if (ParentOf(entry->d_name) != self) continue;
    // Killed and reaped, so nothing of the runner outlives it (another thread may reap it first).
    const pid_t child = static_cast<pid_t>(std::atoi(entry->d_name));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  closedir(proc);
}
