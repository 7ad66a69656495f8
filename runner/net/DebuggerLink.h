// The debugger link as the rest of the runner sees it: the calls the main loop, start-up and the
// link's server make whether or not a link was ever started. The link exists only while g_pServer
// (vm/VM.h) is set; no option of the runner starts it, so in a player's run every call here returns
// at once. Main thread only.
#pragma once

// At start-up: starts nothing.
void Debug_InitRemoteInterface();
// Once per frame (paused or not) after the profiler's frame end: serves the link when one exists.
void TickDebugger();
// After a game restarted by the debugger has started: the breakpoints go back into the byte code.
void Debug_RestartedTarget();
// The IDE completed its login (true) or went away (false).
void DebuggerSetConnected(bool connected);

// Hold the game before its first step until an IDE has connected and sent breakpoints.
extern bool g_bWaitForDebuggerConnect;
// At least one breakpoint list has arrived.
extern bool bDebug_GotBreakpoints;
