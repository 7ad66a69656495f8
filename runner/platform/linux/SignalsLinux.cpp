// SIGINT and SIGTERM as the shell's quit request (Events.h). The handler only records the signal;
// the event pollers hand it out once as a Quit event, so the game ends the way a closed window ends
// it, in every state of the shell, with or without a window.
//
// A process forked from the runner without a new program (SDL shows its message boxes in such a
// child) inherits the handler: there the signal ends the child at once. The runner's own end after
// a signal ends and reaps its box processes, and a fork after the signal ends at once
// (ChildProcesses.cpp).
#include <signal.h>
#include <unistd.h>

#include <SDL.h>

#include "platform/Events.h"
#include "platform/linux/ChildProcesses.h"

namespace {

volatile sig_atomic_t g_QuitSignal = 0;
pid_t g_MainProcess = 0;

void OnQuitSignal(int signal) {
  if (getpid() != g_MainProcess) _exit(0);
  g_QuitSignal = signal;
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
  ChildProcesses_Install();
}

bool Platform_QuitSignalled() { return g_QuitSignal != 0; }
