// The end of the runner's child processes after a quit signal (Events.h), and the count of box
// processes up that it waits on (ChildProcesses.h).
//
// SDL shows a message box in a process of its own and reaps it on the box's thread; when that
// process fails (killed, or zenity not found), SDL tries its next kind of box in a new process. So
// one pass over the children cannot end a box. After a quit signal a new process ends as soon as it
// is forked, and the end kills each child it finds until every box thread has returned, leaving the
// reaping of their processes to those threads (reaping one under SDL makes it take the box for
// failed and try the next). Only then, with no thread waiting on a child, does it kill and reap
// whatever is left itself, so nothing of the runner outlives it whatever the system's first process
// does with orphans.
#include "platform/linux/ChildProcesses.h"

#include <dirent.h>
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/Events.h"

namespace {

std::mutex g_BoxLock;
std::atomic<int> g_BoxesUp{0};
bool g_Ending = false;  // once set, the runner stays a subreaper to its end

// How long the end waits for the box threads; one held up elsewhere must not hold up the end.
constexpr auto kBoxThreadWait = std::chrono::milliseconds(500);

// The parent process id from /proc/<pid>/stat ("pid (name) state ppid ..."); the name may hold
// blanks and parentheses, so the fields are read after its last ')'.
pid_t ParentOf(pid_t pid) {
  char path[64], line[512];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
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

// Through the system calls: the C library's own declarations of these lack C linkage in some
// versions.
int OpenProcess(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0U)); }
void KillProcess(int fd) { syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0U); }

// Kills `pid` when it is a child of `self`; false when it is not. The process is held through a
// descriptor while its parent is checked, so a box thread that reaps it in between cannot turn the
// kill onto another process given the same id.
bool KillIfChild(pid_t pid, pid_t self) {
  const int fd = OpenProcess(pid);
  if (fd < 0) {
    if (errno == ESRCH || ParentOf(pid) != self) return false;
    kill(pid, SIGKILL);  // a kernel without process descriptors
    return true;
  }
  const bool child = ParentOf(pid) == self;
  if (child) KillProcess(fd);
  close(fd);
  return child;
}

// Calls `each` with the id of every process that may be a child: the lists the kernel keeps per
// thread of this process, or, on a kernel without them, every process.
template <typename Each>
void ForEachCandidate(Each each) {
  bool listed = false;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* task = readdir(tasks)) {
      if (task->d_name[0] == '.') continue;
      char path[300];
      std::snprintf(path, sizeof path, "/proc/self/task/%s/children", task->d_name);
      FILE* f = std::fopen(path, "r");
      if (f == nullptr) continue;
      listed = true;
      int pid = 0;
      while (std::fscanf(f, "%d", &pid) == 1) each(static_cast<pid_t>(pid));
      std::fclose(f);
    }
    closedir(tasks);
  }
  if (listed) return;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return;
  while (const dirent* entry = readdir(proc))
    if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9') each(static_cast<pid_t>(std::atoi(entry->d_name)));
  closedir(proc);
}

// Kills every child (and reaps it when `reap`); the number found.
int KillChildren(bool reap) {
  const pid_t self = getpid();
  int found = 0;
  ForEachCandidate([&](pid_t pid) {
    if (!KillIfChild(pid, self)) return;
    ++found;
    if (reap) {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  });
  return found;
}

void SetSubreaper(bool on) { prctl(PR_SET_CHILD_SUBREAPER, on ? 1UL : 0UL, 0UL, 0UL, 0UL); }

// In the new process of a fork, before the forking code goes on there.
void EndForkAfterQuit() {
  if (Platform_QuitSignalled()) _exit(0);
}

}  // namespace

void ChildProcesses_Install() { pthread_atfork(nullptr, nullptr, EndForkAfterQuit); }

void ChildProcesses_KillAll() { KillChildren(false); }

void ChildProcesses_BoxOpened() {
  std::lock_guard<std::mutex> lock(g_BoxLock);
  if (g_BoxesUp.fetch_add(1) == 0) SetSubreaper(true);
}

void ChildProcesses_BoxClosed() {
  std::lock_guard<std::mutex> lock(g_BoxLock);
  if (g_BoxesUp.fetch_sub(1) == 1 && !g_Ending) SetSubreaper(false);
}

void Platform_EndChildProcesses() {
  {
    std::lock_guard<std::mutex> lock(g_BoxLock);
    g_Ending = true;
    SetSubreaper(true);
  }
  const auto until = std::chrono::steady_clock::now() + kBoxThreadWait;
  for (;;) {
    KillChildren(false);
    if (g_BoxesUp.load() == 0 || std::chrono::steady_clock::now() > until) break;
    const timespec pause{0, 2'000'000};
    nanosleep(&pause, nullptr);
  }
  // A killed process's own children come back to the runner as it dies, so a pass that found any
  // is followed by another; the bound only guards against a child that keeps starting more.
  for (int pass = 0; pass < 64 && KillChildren(true) > 0; ++pass) {
  }
}
