// The processes the runner's threads show boxes and panels in (SDL's message boxes, zenity's file
// panel), and how they end with a run that a signal ends (Platform_EndChildProcesses, Events.h).
#pragma once

// A thread that waits on a box or panel process of its own calls Opened before the process starts
// and Closed once it has reaped it; any thread may call them. While any such process is up, the
// runner is its descendants' subreaper: what a box process starts and leaves behind comes back to
// the runner rather than to the system's first process, so the end can reap it too.
void ChildProcesses_BoxOpened();
void ChildProcesses_BoxClosed();
