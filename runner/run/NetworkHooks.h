// The services of the layers above run that the step, the main loop, start-up and shut-down call:
// game networking, the debugger link (both in net) and the interpreter's start and end (vm), as
// hooks those layers fill (set in platform/ShellHooks.cpp, linked into every executable that links
// the runner). Each does nothing until then, so the run layer works without them. Main thread only.
#pragma once

class Mutex;

struct NetworkRunHooks {
  // The network built-ins, registered under "Networking..".
  void (*registerFunctions)() = [] {};
  // Once per step, before Begin Step: the step's count of packets handed on starts whole, for the
  // step's poll and every poll a connect in its events makes.
  void (*beginStep)() = [] {};
  // The sockets' lock, which the dispatch of asynchronous events takes before its own: event code
  // calls the network built-ins, which take it, and the step's poll takes it before the events'
  // locks. Null while networking is not part of the program.
  Mutex* (*socketLock)() = [] () -> Mutex* { return nullptr; };
  // Once per step, after Begin Step: connects, servers and sockets are served.
  void (*poll)() = [] {};
  // At shut-down: every socket and server is freed.
  void (*quit)() = [] {};

  // The debugger link: once at start-up (it starts nothing); once per frame after the profiler's
  // frame end, paused or not; after a restarted game has started.
  void (*initRemoteInterface)() = [] {};
  void (*tickDebugger)() = [] {};
  void (*restartedTarget)() = [] {};
  // After the scripts are prepared: holds the start-up until an IDE has connected and sent its
  // breakpoints, when the link was asked to wait for one.
  void (*waitForDebugger)() = [] {};

  // The interpreter at start-up and shut-down.
  void (*vmInit)() = [] {};
  void (*vmQuit)() = [] {};
};
extern NetworkRunHooks g_NetworkRunHooks;
