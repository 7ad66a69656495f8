// The debugger link's server, its start and end, the per-frame service, the blocking loop of a
// paused game and the control commands. See DebuggerLink.h; the requests are DebuggerPackets.cpp.
#include <cstdlib>

#include "core/Console.h"
#include "core/DebuggerOutput.h"
#include "core/DebuggerTags.h"
#include "core/Error.h"
#include "core/Interpreter.h"
#include "core/Profiler.h"
#include "core/RuntimeMode.h"
#include "core/Thread.h"
#include "core/Timing.h"
#include "draw/GraphicsPerf.h"
#include "net/DebuggerLink.h"
#include "net/NetworkManager.h"
#include "net/qzServer.h"
#include "run/Function_GameRoom.h"
#include "run/Header.h"
#include "run/MainLoop.h"
#include "run/RunGlobals.h"
#include "run/ShellHooks.h"
#include "vm/DebugExpression.h"
#include "vm/VM.h"
#include "vm/VMDebug.h"

bool g_bWaitForDebuggerConnect = false;
bool bDebug_GotBreakpoints = false;
bool g_bKillDebugServer = false;
bool g_DoLineSingleStep = false;
int64_t g_DbgLastTickTime = 0;
float* g_DebugFPSSamples = nullptr;
int g_DebugFPSCount = 0;
float g_DebugFPSTotal = 0.0f;

namespace {

constexpr int kPortsTried = 5;
constexpr int kFPSSamples = 128;
constexpr int kBackgroundPollMs = 16;

CThread* g_pDebuggerThread = nullptr;

// The "Debugger Thread": polls the server while the main thread is blocked in a modal dialog,
// until its stop flag is set under its "TermMutex". It stands in for the main thread in the socket
// layer: event code may have opened the dialog under the dispatch's hold of "SocketMutex", which
// is let go only after the dialog's end has joined this thread.
void* DebuggerThreadMain(void* arg) {
  Network_StandInForParkedMainThread();
  auto* thread = static_cast<CThread*>(arg);
  for (;;) {
    if (DbgServer* server = Debug_Server()) server->Process();
    bool stop;
    {
      Mutex_AutoLock lock(thread->m_pTermMutex);
      stop = thread->m_bTerminate;
    }
    if (stop) return nullptr;
    CThread::Sleep(kBackgroundPollMs);
  }
}

}  // namespace

// ---- The server ----

DbgServer::DbgServer(bool force) {
  m_pNetServer = new qzServer(false);
  m_bUsable = g_SocketInitDone || force;
}

DbgServer::~DbgServer() { delete m_pNetServer; }

bool DbgServer::Init() {
  if (!m_bUsable) {
    rel_csol->Output("m_Debugger already set\n");
    return false;
  }
  rel_csol->Output("Creating Debugger server port:%d\n", g_DebuggerServerPort);
  int tried = 1;
  while (m_pNetServer->Init(eSocketType_tcp, g_DebuggerServerPort, 1, true) != 0) {
    if (tried == kPortsTried) return false;
    ++tried;
    ++g_DebuggerServerPort;
    rel_csol->Output("Creating Debugger server port:%d\n", g_DebuggerServerPort);
  }
  rel_csol->Output("[DbgServer]%d\n", g_DebuggerServerPort);
  return true;
}

void DbgServer::Process() {
  SOCKET_AutoMutex lock;
  m_pNetServer->Process();
}

int DbgServer::GetBufferSize() const { return m_pNetServer->m_DatagramBufferSize; }

DbgServer* Debug_Server() { return static_cast<DbgServer*>(g_pServer); }

namespace {

void StopLink() {
  delete Debug_Server();
  g_pServer = nullptr;
}

// The game paused by a breakpoint or a step waits here with the breakpoints lifted.
void BreakpointLoop() { Debug_MessageLoop(); }

// The error window, while an IDE is attached, hands it the message instead of showing it.
void ErrorLoop() {
  g_DebugStepType = -1;
  Debug_MessageLoop();
}

}  // namespace

bool Debug_StartLink(bool force) {
  if (g_pServer != nullptr) return true;
  auto* server = new DbgServer(force);
  g_pServer = server;
  if (!server->Init()) {
    StopLink();
    return false;
  }
  DebuggerMessageLoop = BreakpointLoop;
  Debug_ExecuteBreakCondition = Debug_EvaluateBreakCondition;
  g_pDebuggerErrorLoop = ErrorLoop;
  g_bSendDebuggerOutput = true;
  return true;
}

void Debug_InitRemoteInterface() {}

// ---- Per-frame service ----

void TickDebugger() {
  DbgServer* server = Debug_Server();
  if (server == nullptr) return;
  g_DbgLastTickTime = Timing_Time();
  VM::ClearBreakpointsFromMemory();
  server->Process();
  VM::WriteBreakpointsToMemory();
  if (g_bWaitForDebuggerConnect && !Run_Paused) g_bWaitForDebuggerConnect = false;
  if (g_bDebuggerPingActive) DebuggerPingIP();
  if (!Run_Paused) {
    if (g_isVesk) {
      if (g_DebugFPSSamples == nullptr) g_DebugFPSSamples = static_cast<float*>(std::calloc(kFPSSamples, sizeof(float)));
      if (g_DebugFPSCount < kFPSSamples) g_DebugFPSSamples[g_DebugFPSCount++] = g_curRoomFPS;
    } else {
      g_DebugFPSTotal += g_curRoomFPS;
      ++g_DebugFPSCount;
    }
  }
  if (!g_bDebuggerConnected && g_bKillDebugServer) {
    rel_csol->Output("Killing debug server\n");
    g_bKillDebugServer = false;
    StopLink();
  }
}

bool DebuggerMessageLoopTick() {
  DbgServer* server = Debug_Server();
  if (server == nullptr || !server->m_bUsable) return false;
  g_ShellRunHooks.processMessages();
  server->Process();
  return true;
}

bool Debug_MessageLoop() {
  g_DoSingleStep = false;
  Run_Paused = true;
  do {
    g_DbgLastTickTime = Timing_Time();
    if (!DebuggerMessageLoopTick()) break;
    if (g_DebugStepType >= 0) return true;
  } while (Run_Paused && !Run_Exit);
  return false;
}

void Debug_WaitForDebugger() {
  if (!g_bWaitForDebuggerConnect) return;
  rel_csol->Output("Waiting for debugger to connect...\n");
  // Without a link nobody could ever release the game: it starts at once.
  while ((g_bWaitForDebuggerConnect || !bDebug_GotBreakpoints) && g_pServer != nullptr && !Run_Exit) {
    TickDebugger();
    CThread::Sleep(1);
  }
}

void Debug_RestartedTarget() {
  if (g_pServer == nullptr || !g_DebuggerRestartingGame) return;
  g_DebuggerRestartingGame = false;
  VM::WriteBreakpointsToMemory();
}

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

// ---- Control ----

void Debug_StartStopTarget(bool pause) {
  g_Profiler.Pause(pause);
  Run_Paused = pause;
  g_SingleStepCurrentLine = -1;
  g_SingleStepCurrentScript = nullptr;
  g_DoLineSingleStep = false;
}

void Debug_DoSingleStep(int stepType) {
  if (VMExec* frame = g_pCurrentExec) {
    const VMRunningCode running = VM_RunningCode(frame);
    g_SingleStepCurrentLine =
        VM::DebugLineNumber(VM::DebugInfo(running.debugInfo, frame->curOffs), running.source, nullptr);
    g_SingleStepCurrentScript = running.source;
    g_SingleStepRetCount = VM_CallDepth();
  } else {
    g_SingleStepCurrentLine = -1;
    g_SingleStepCurrentScript = nullptr;
    g_SingleStepRetCount = 0;
  }
  Run_Paused = false;
  g_DebugStepType = stepType;
}

void Debug_RestartTarget() {
  g_DebuggerRestartingGame = true;
  VM::ClearBreakpointsFromMemory();
  Command_RestartGame();
  if (Run_Paused) Debug_StartStopTarget(false);
}

void Debug_QuitDebugger() {
  g_bKillDebugServer = true;
  rel_csol->Output("Got Debugger quit command\n");
}

void Debug_DeleteALLBreakPoints() {
  // The words go back into the code first: forgetting a breakpoint that is still written would
  // leave its trap word in the code for good.
  VM::ClearBreakpointsFromMemory();
  VM::ResetBreakpoints();
}

// ---- Around a modal dialog ----

void DebuggerRunBackgroundMessageLoop() {
  g_Profiler.Pause(true);
  if (g_pDebuggerThread != nullptr) return;
  g_DoSingleStep = false;
  auto* thread = new CThread();
  thread->m_pTermMutex = new Mutex("TermMutex");
  g_pDebuggerThread = thread;
  char name[] = "Debugger Thread";
  if (!thread->Start(DebuggerThreadMain, nullptr, name, CThread::eLow)) {
    delete thread->m_pTermMutex;
    delete thread;
    g_pDebuggerThread = nullptr;
  }
}

void DebuggerStopBackgroundMessageLoop() {
  if (CThread* thread = g_pDebuggerThread) {
    {
      Mutex_AutoLock lock(thread->m_pTermMutex);
      thread->m_bTerminate = true;
    }
    thread->WaitForExit();
    delete thread->m_pTermMutex;
    delete thread;
    g_pDebuggerThread = nullptr;
  }
  // Only once the thread has ended: serving the IDE may pause or resume the profiler too.
  g_Profiler.Pause(false);
}
