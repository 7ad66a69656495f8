// The processes the runner's threads show boxes and panels in (SDL's message boxes, zenity's file
// panel), and how they end with a run that a signal ends (Platform_EndChildProcesses, Events.h).
#pragma once

// Installs the rule that a process forked after a quit signal ends at once, before it runs
// anything: SDL would otherwise try its next kind of box in a new process each time the end kills
// one. Once, at start-up (Platform_InstallQuitSignals); fork's other users are not hurt, as the run
// is ending.
void ChildProcesses_Install();

// Kills the runner's children without waiting for them: the first step of the end, taken as soon as
// the quit signal is handed out, so the box threads wind down while the game ends.
void ChildProcesses_KillAll();

// A thread that waits on a box or panel process of its own calls Opened before the process starts
// and Closed once it has reaped it; any thread may call them. While any such process is up, the
// runner is its descendants' subreaper: what a box process starts and leaves behind comes back to
// the runner rather than to the system's first process, so the end can reap it too.
void ChildProcesses_BoxOpened();
void ChildProcesses_BoxClosed();
