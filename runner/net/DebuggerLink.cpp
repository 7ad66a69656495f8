// The debugger link's calls from the main loop, start-up and the server; see DebuggerLink.h.
#include "net/DebuggerLink.h"

#include "core/Console.h"
#include "core/DebuggerTags.h"
#include "core/Profiler.h"
#include "run/Function_GameRoom.h"
#include "run/MainLoop.h"
#include "vm/VM.h"
#include "vm/VMDebug.h"

bool g_bWaitForDebuggerConnect = false;
bool bDebug_GotBreakpoints = false;

void Debug_InitRemoteInterface() {}

void TickDebugger() {
  if (g_pServer == nullptr) return;
}

void Debug_RestartedTarget() {
  // This runs once per restart: the flag is cleared first, so any later call returns at once.
  if (g_pServer == nullptr || !g_DebuggerRestartingGame) return;
  g_DebuggerRestartingGame = false;
  VM::WriteBreakpointsToMemory();
}

// On a disconnect, the two settings that a ping's flags can change are put back: room-speed sync
// on and the profiler off.
void DebuggerSetConnected(bool connected) {
  g_bDebuggerConnected = connected;
  if (connected) {
    rel_csol->Output("Debugger connected\n");
    return;
  }
  rel_csol->Output("Debugger disconnected\n");
  g_bRoomSpeedSync = true;
  g_Profiler.Enable(false);
}
