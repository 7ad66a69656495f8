// The box processes of the runner and their end (ChildProcesses.h, Events.h).
//
// SDL shows a message box in a process it forks on the box's thread and reaps there; when that
// process fails (killed, or zenity not found), SDL tries its next kind of box in a new process.
// zenity's file panel is a process the runner starts itself. These, with what they started, are the
// box processes, and the end ends them and nothing else: another child of the runner (a helper a
// native extension started, say) is left to its own end.
//
// A box process is known as one from its start: zenity's by the id recorded when it is started,
// SDL's as a child of a thread that is inside SDL's box (the kernel keeps each thread's children
// apart). What they started is found by walking down from them, each process stopped before its
// children are read, so none starts another behind the walk; then every process of the tree is
// killed. From the end's first step on the runner is its descendants' subreaper: the children of a
// killed process come back to it, not to the system's first process, and it reaps those it killed.
// It is one as well while a panel holds the game, so that what zenity started comes back to it even
// when a signal to the whole process group ends zenity first; but not while an SDL box is up beside
// the running game, when the orphans of the game's other processes would come back to it too (and
// SDL's own box process starts none). Every process is held through a descriptor from the moment
// it is found and checked to be where it was found, so one that is reaped meanwhile cannot turn a
// signal onto another given its id. Zombies that came back to the runner and that it did not kill
// are reaped at the very end of the process (Platform_ReapChildren).
//
// After the end began a new fork ends at once, which stops SDL's chain of boxes at its next step.
// The end kills the box processes until every box thread has returned, leaving the reaping of SDL's
// processes to those threads (reaping one under SDL makes it take the box for failed and try the
// next), then reaps the rest itself.
#include "platform/linux/ChildProcesses.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/Events.h"

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A process found as a box process, held through a process descriptor (-1 on a kernel without them).
struct Held {
  pid_t pid;
  int fd;
};

std::mutex g_Lock;  // guards the lists below and the walk
std::atomic<int> g_BoxesUp{0};
std::atomic<bool> g_Ending{false};  // set by the end's first step; the runner is a subreaper from then on
std::vector<pid_t> g_BoxThreads;    // threads inside SDL's box: their children are box processes
std::vector<Held> g_Panels;         // panel processes the runner started, until their waiter reaped them
std::vector<Held> g_Killed;         // processes the end killed, held until reaped
thread_local bool t_StartingDetached = false;  // this thread forks the detached start's intermediate

// How long the end waits for the box threads; one held up elsewhere must not hold up the end.
constexpr auto kBoxThreadWait = std::chrono::milliseconds(500);
// How long it waits for the killed processes to come back to it and be reaped.
constexpr auto kReapWait = std::chrono::milliseconds(200);
// How long the walk waits for a process to stop.
constexpr auto kStopWait = std::chrono::milliseconds(50);

void Pause(long nanoseconds) {
  const timespec pause{0, nanoseconds};
  nanosleep(&pause, nullptr);
}

// The process ids listed in a file of /proc, such as a thread's "children".
void ReadIds(const std::string& path, std::vector<pid_t>* ids) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return;
  int id = 0;
  while (std::fscanf(f, "%d", &id) == 1) ids->push_back(static_cast<pid_t>(id));
  std::fclose(f);
}

// The thread ids of a process ("self" for the runner's own).
std::vector<std::string> Threads(const std::string& process) {
  std::vector<std::string> threads;
  if (DIR* tasks = opendir(("/proc/" + process + "/task").c_str())) {
    while (const dirent* task = readdir(tasks))
      if (task->d_name[0] != '.') threads.emplace_back(task->d_name);
    closedir(tasks);
  }
  return threads;
}

std::vector<pid_t> ThreadChildren(pid_t thread) {
  std::vector<pid_t> children;
  ReadIds("/proc/self/task/" + std::to_string(thread) + "/children", &children);
  return children;
}

std::vector<pid_t> ProcessChildren(pid_t pid) {
  const std::string process = std::to_string(pid);
  std::vector<pid_t> children;
  for (const std::string& thread : Threads(process))
    ReadIds("/proc/" + process + "/task/" + thread + "/children", &children);
  return children;
}

bool Contains(const std::vector<pid_t>& ids, pid_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Through the system calls: the C library's own declarations of these lack C linkage in some
// versions.
int OpenProcess(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0U)); }
void Signal(const Held& process, int signal) {
  if (process.fd >= 0)
    syscall(SYS_pidfd_send_signal, process.fd, signal, nullptr, 0U);
  else
    kill(process.pid, signal);  // a kernel without process descriptors
}

// Holds `pid` when it is (still) in the list `children` reads, after the descriptor was opened: a
// process that left the list meanwhile (reaped, its id perhaps given to another) is not held.
template <typename Children>
bool Hold(pid_t pid, Children children, Held* held) {
  const int fd = OpenProcess(pid);
  if (fd < 0 && errno == ESRCH) return false;
  if (!Contains(children(), pid)) {
    if (fd >= 0) close(fd);
    return false;
  }
  *held = {pid, fd};
  return true;
}

// Whether every thread of `pid` has stopped (or ended), from their states in /proc; false when no
// thread's state could be read (the process is gone).
bool AllThreadsStopped(pid_t pid, bool* stopped) {
  const std::string process = std::to_string(pid);
  bool read = false;
  *stopped = true;
  for (const std::string& thread : Threads(process)) {
    char line[512];
    FILE* f = std::fopen(("/proc/" + process + "/task/" + thread + "/stat").c_str(), "r");
    if (f == nullptr) continue;
    const size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    line[n] = '\0';
    // "pid (name) state ...": the name may hold blanks and parentheses.
    const char* close = nullptr;
    for (const char* p = line; *p != '\0'; ++p)
      if (*p == ')') close = p;
    char state = 0;
    if (close == nullptr || std::sscanf(close + 1, " %c", &state) != 1) continue;
    read = true;
    if (state != 'T' && state != 't' && state != 'Z' && state != 'X') *stopped = false;
  }
  return read;
}

// Stops the process and waits, a bounded time, until each of its threads has stopped (or it has
// ended): a stopped process starts no other, so its children lists are then whole.
void Stop(const Held& process) {
  Signal(process, SIGSTOP);
  const auto until = Clock::now() + kStopWait;
  bool stopped = false;
  while (AllThreadsStopped(process.pid, &stopped) && !stopped && Clock::now() < until) Pause(100'000);
}

bool Holds(const std::vector<Held>& list, pid_t pid) {
  return std::any_of(list.begin(), list.end(), [&](const Held& h) { return h.pid == pid; });
}

void SetSubreaper(bool on) { prctl(PR_SET_CHILD_SUBREAPER, on ? 1UL : 0UL, 0UL, 0UL, 0UL); }

// A panel process held through a descriptor of its own.
Held HeldPanel(const Held& panel) { return {panel.pid, panel.fd >= 0 ? dup(panel.fd) : -1}; }

// Stops the processes of `tree` (the roots) and all they started, then kills them. Descriptors of
// the processes below the roots go to g_Killed to be reaped; the roots are reaped by the threads
// that wait on them. Under g_Lock.
void KillTrees(std::vector<Held> tree) {
  const size_t roots = tree.size();
  for (size_t i = 0; i < tree.size(); ++i) {
    const Held parent = tree[i];
    Stop(parent);
    for (const pid_t child : ProcessChildren(parent.pid)) {
      Held held;
      if (!Holds(tree, child) && Hold(child, [&] { return ProcessChildren(parent.pid); }, &held)) tree.push_back(held);
    }
  }
  for (size_t i = 0; i < tree.size(); ++i) {
    Signal(tree[i], SIGKILL);
    if (i >= roots && !Holds(g_Killed, tree[i].pid))
      g_Killed.push_back(tree[i]);
    else if (tree[i].fd >= 0)
      close(tree[i].fd);
  }
}

// Every box process and all they started. Under g_Lock.
void KillBoxTrees() {
  if (!g_Ending.exchange(true)) SetSubreaper(true);
  std::vector<Held> roots;
  for (const Held& panel : g_Panels) roots.push_back(HeldPanel(panel));
  for (const pid_t thread : g_BoxThreads) {
    for (const pid_t child : ThreadChildren(thread)) {
      Held held;
      if (Hold(child, [&] { return ThreadChildren(thread); }, &held)) roots.push_back(held);
    }
  }
  KillTrees(std::move(roots));
}

// Reaps the killed processes as they come back to the runner (each when the process above it has
// died), waiting a bounded time. Under g_Lock.
void ReapKilled() {
  const auto until = Clock::now() + kReapWait;
  while (!g_Killed.empty() && Clock::now() < until) {
    for (auto it = g_Killed.begin(); it != g_Killed.end();) {
      siginfo_t info{};
      bool done;
      if (it->fd < 0) {
        done = true;  // without process descriptors its id is not safe to wait on
      } else if (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(it->fd), &info, WEXITED | WNOHANG) == 0) {
        done = info.si_pid != 0;
      } else {
        // Not (yet) a child of the runner: done once it is gone altogether.
        done = errno != ECHILD || (syscall(SYS_pidfd_send_signal, it->fd, 0, nullptr, 0U) != 0 && errno == ESRCH);
      }
      if (!done) {
        ++it;
        continue;
      }
      if (it->fd >= 0) close(it->fd);
      it = g_Killed.erase(it);
    }
    if (!g_Killed.empty()) Pause(1'000'000);
  }
}

// In the new process of a fork, before the forking code goes on there.
void EndForkAfterQuit() {
  if ((Platform_QuitSignalled() || g_Ending.load()) && !t_StartingDetached) _exit(0);
}

}  // namespace

void ChildProcesses_Install() { pthread_atfork(nullptr, nullptr, EndForkAfterQuit); }

void ChildProcesses_EndBoxes() {
  std::lock_guard<std::mutex> lock(g_Lock);
  KillBoxTrees();
}

void ChildProcesses_BoxOpened() { g_BoxesUp.fetch_add(1); }

void ChildProcesses_BoxShowing() {
  std::lock_guard<std::mutex> lock(g_Lock);
  g_BoxThreads.push_back(static_cast<pid_t>(syscall(SYS_gettid)));
}

void ChildProcesses_BoxClosed() {
  {
    std::lock_guard<std::mutex> lock(g_Lock);
    const auto self = std::find(g_BoxThreads.begin(), g_BoxThreads.end(), static_cast<pid_t>(syscall(SYS_gettid)));
    if (self != g_BoxThreads.end()) g_BoxThreads.erase(self);
  }
  g_BoxesUp.fetch_sub(1);
}

void ChildProcesses_PanelStarted(pid_t pid) {
  {
    std::lock_guard<std::mutex> lock(g_Lock);
    // Not reaped before PanelReaped, so the id cannot be another's when the descriptor is opened.
    g_Panels.push_back({pid, OpenProcess(pid)});
    if (g_Panels.size() == 1) SetSubreaper(true);
  }
  g_BoxesUp.fetch_add(1);
}

void ChildProcesses_EndPanel(pid_t pid) {
  std::lock_guard<std::mutex> lock(g_Lock);
  const auto panel = std::find_if(g_Panels.begin(), g_Panels.end(), [&](const Held& h) { return h.pid == pid; });
  if (panel == g_Panels.end()) return;
  KillTrees({HeldPanel(*panel)});
  // The runner is their subreaper while the panel is held: what the panel started comes back to it
  // once the panel has died.
  ReapKilled();
}

void ChildProcesses_PanelReaped(pid_t pid) {
  {
    std::lock_guard<std::mutex> lock(g_Lock);
    const auto panel = std::find_if(g_Panels.begin(), g_Panels.end(), [&](const Held& h) { return h.pid == pid; });
    if (panel == g_Panels.end()) return;
    if (panel->fd >= 0) close(panel->fd);
    g_Panels.erase(panel);
    if (g_Panels.empty() && !g_Ending.load()) SetSubreaper(false);
  }
  g_BoxesUp.fetch_sub(1);
}

void Platform_EndChildProcesses() {
  const auto until = Clock::now() + kBoxThreadWait;
  for (;;) {
    ChildProcesses_EndBoxes();
    if (g_BoxesUp.load() == 0 || Clock::now() > until) break;
    Pause(2'000'000);
  }
  std::lock_guard<std::mutex> lock(g_Lock);
  // A box thread that did not return leaves its killed processes to be reaped here.
  for (const pid_t thread : g_BoxThreads) {
    for (const pid_t child : ThreadChildren(thread)) {
      Held held;
      if (!Holds(g_Killed, child) && Hold(child, [&] { return ThreadChildren(thread); }, &held))
        g_Killed.push_back(held);
    }
  }
  ReapKilled();
}

void Platform_ReapChildren() {
  siginfo_t info{};
  while (waitid(P_ALL, 0, &info, WEXITED | WNOHANG) == 0 && info.si_pid != 0) info = {};
}

int ChildProcesses_StartDetached(char* const argv[]) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, quits;
  sigemptyset(&none);
  sigemptyset(&quits);
  sigaddset(&quits, SIGINT);
  sigaddset(&quits, SIGTERM);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &quits);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // The intermediate runs nothing of the runner's but this: a session of its own (the terminal's
  // interrupt is not the program's), then the program; the program is left to the system as soon
  // as the intermediate exits, its status the error that kept the program from starting (error
  // numbers fit an exit status).
  t_StartingDetached = true;
  const pid_t intermediate = fork();
  if (intermediate == 0) {
    setsid();
    pid_t program = 0;
    const int error = posix_spawnp(&program, argv[0], &actions, &attributes, argv, environ);
    _exit(error > 0 && error < 256 ? error : error != 0 ? EINVAL : 0);
  }
  const int forkError = errno;
  t_StartingDetached = false;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (intermediate < 0) return forkError;
  int status = 0;
  while (waitpid(intermediate, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  // Killed before it started the program: only the run's end does that.
  if (!WIFEXITED(status)) return EINTR;
  return WEXITSTATUS(status);
}
