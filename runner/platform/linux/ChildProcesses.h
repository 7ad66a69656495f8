// The processes the runner shows its boxes and panels in (SDL's message boxes, zenity's file
// panel), how they end with the run (Platform_EndChildProcesses, Events.h), and the start of a
// program that is none of the runner's business once started (the URL opener).
#pragma once

#include <sys/types.h>

// Installs the rule that a process forked once the run is ending (a quit signal came, or the end
// began) ends at once, before it runs anything: SDL would otherwise try its next kind of box in a
// new process each time the end kills one. Once, at start-up (Platform_InstallQuitSignals); fork's
// other users are not hurt, as the run is ending.
void ChildProcesses_Install();

// Ends every box and panel process and what it started, without waiting for them: the first step
// of the end, taken as soon as the quit signal is handed out (or zenity's wait sees it), so the box
// threads wind down while the game ends. Other children of the runner are left alone.
void ChildProcesses_EndBoxes();

// A box shown through SDL: Opened before its thread starts (the end waits for the thread, a bounded
// time); Showing on that thread just before it calls SDL, which forks the box's processes from it,
// so this thread's children are box processes from then on; Closed on the same thread once SDL has
// returned (and reaped them).
void ChildProcesses_BoxOpened();
void ChildProcesses_BoxShowing();
void ChildProcesses_BoxClosed();

// A panel process the runner started itself (zenity): Started once it runs, Reaped once the thread
// that waits on it has reaped it.
void ChildProcesses_PanelStarted(pid_t pid);
void ChildProcesses_PanelReaped(pid_t pid);
// Ends one panel process that is no longer waited for (between Started and Reaped) and what it
// started, as the end ends them all, and reaps what it started (a bounded wait); the caller reaps
// the panel itself.
void ChildProcesses_EndPanel(pid_t pid);

// Starts argv[0], found on PATH, with the arguments, detached: through a short-lived intermediate
// that the call reaps, in a session of its own, with standard input from /dev/null and none of the
// runner's other descriptors. The program and what it starts are not the runner's children, so
// none is left a zombie in it or ended with it (one started after the end began may come back to
// the runner, then its subreaper, until it exits). 0 when started, else the error number of why
// not (ENOENT: no such program on PATH).
int ChildProcesses_StartDetached(char* const argv[]);
