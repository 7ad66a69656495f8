// Game networking's services that the step, the built-in registration and shut-down call, as
// hooks the networking layer fills (set in platform/ShellHooks.cpp, linked into every executable
// that links the runner). Each does nothing until then, so the run layer works without
// networking. Main thread only.
#pragma once

struct NetworkRunHooks {
  // The network built-ins, registered under "Networking..".
  void (*registerFunctions)() = [] {};
  // Once per step, after Begin Step: connects, servers and sockets are served.
  void (*process)() = [] {};
  // At shut-down: every socket and server is freed.
  void (*quit)() = [] {};
};
extern NetworkRunHooks g_NetworkRunHooks;
