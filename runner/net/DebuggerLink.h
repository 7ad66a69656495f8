// The debugger link: an IDE attaches over TCP to a running game, asks for its state and health,
// pauses, steps and restarts it and sets breakpoints. The runner is the server (one IDE at a
// time, the runner's connect handshake, packets beginning with 0xBE11C0DE). The link exists only
// while g_pServer (vm/VM.h) is set; no option of the runner starts it (Debug_InitRemoteInterface
// starts nothing), so in a player's run every call here returns at once. Debug_StartLink is the
// one way to start it.
//
// Threads: the main thread, except the "Debugger Thread" that polls the server while a modal
// dialog blocks the main thread.
#pragma once

#include <cstdint>

class Buffer_Standard;
class qzServer;
class qzSocket;

enum eNetworkCommand {
  eNetworkCommand_Ping = 1,
  eNetworkCommand_GameStructure = 2,
  eNetworkCommand_Pause = 3,
  eNetworkCommand_Run = 4,
  eNetworkCommand_Reserved5 = 5,
  eNetworkCommand_Step = 6,
  eNetworkCommand_Instances = 7,
  eNetworkCommand_Structs = 8,
  eNetworkCommand_Breakpoints = 9,
  eNetworkCommand_Watches = 10,
  eNetworkCommand_Update = 11,
  eNetworkCommand_Arrays = 12,
  eNetworkCommand_Structures = 13,
  eNetworkCommand_Restart = 14,
  eNetworkCommand_SelectedInstance = 15,
  eNetworkCommand_Buffers = 16,
  eNetworkCommand_PokeStructure = 17,
  eNetworkCommand_Textures = 18,
  eNetworkCommand_Batch = 19,
  eNetworkCommand_Quit = 20,
  eNetworkCommand_DebugFile = 21,
};

constexpr uint32_t kDebugReplyMagic = 0xBE11C0DEu;
constexpr int kDebugRequestHeaderSize = 44;

// The link's server: a one-client qzServer whose client is the IDE.
class DbgServer {
 public:
  // Makes the qzServer (which runs the socket layer's start-up); usable when that start-up
  // succeeded or force is set.
  explicit DbgServer(bool force);
  ~DbgServer();
  DbgServer(const DbgServer&) = delete;
  DbgServer& operator=(const DbgServer&) = delete;
  // Opens g_DebuggerServerPort, else each of the four ports above it; false when none opens.
  bool Init();
  // One poll: every request that has arrived is handled now.
  void Process();
  int GetBufferSize() const;

  qzServer* m_pNetServer = nullptr;
  bool m_bUsable = false;
};
DbgServer* Debug_Server();

// Starts the link: makes g_pServer, opens its port and forwards the console to the IDE. When the
// port cannot be opened the link is dropped again and the game runs on without it (false).
bool Debug_StartLink(bool force);

// At start-up: starts nothing.
void Debug_InitRemoteInterface();
// Once per frame (paused or not) after the profiler's frame end: lifts the breakpoints, serves the
// requests that arrived, puts the breakpoints back, counts the frame rate, and closes the link
// once the IDE asked for it and has gone.
void TickDebugger();
// The blocking loop of a paused game (a breakpoint, a finished step, the error window): serves the
// IDE until it resumes the game; true when it ended because a step was asked for.
bool DebuggerMessageLoopTick();
bool Debug_MessageLoop();
// Around a modal dialog while an IDE is attached: the "Debugger Thread" serves the IDE every 16 ms
// until stopped (the profiler pauses meanwhile).
void DebuggerRunBackgroundMessageLoop();
void DebuggerStopBackgroundMessageLoop();
// At start-up, when g_bWaitForDebuggerConnect is set: serves the link until an IDE has let the game
// run and sent its breakpoints (or the link is gone).
void Debug_WaitForDebugger();
// After a game restarted by the debugger has started: the breakpoints go back into the byte code.
void Debug_RestartedTarget();
// The IDE completed its login (true) or went away (false).
void DebuggerSetConnected(bool connected);

// Control, as the IDE's commands do it.
void Debug_StartStopTarget(bool pause);
void Debug_DoSingleStep(int stepType);
void Debug_RestartTarget();
void Debug_QuitDebugger();
void Debug_DeleteALLBreakPoints();

// One whole request from the IDE's connection (the server checked its size word); replies go out
// through the connection, built in reply (rewound to 0 by the caller). Requests shorter than
// their parameters are logged and get no reply.
void ProcessDebugPacket(qzSocket* client, Buffer_Standard* reply, const unsigned char* packet, int size);

// The announcement: with the IDE's address and port given, a UDP socket of the pool sends it the
// framed datagram "KQS:Ping" at most every half second from TickDebugger until the IDE logs in
// (no option of the runner gives an address, so in a player's run nothing is announced).
void DebuggerCreateIPSocket();
void DebuggerPingIP();
void DebuggerDestroyIPSocket();
extern const char* g_pszDebuggerIP;
extern int g_DebuggerIPPort;
extern int g_DebuggerPingSocket;
extern bool g_bDebuggerPingActive;
extern int64_t g_DebuggerLastPingTime;  // microseconds

// Hold the game before its first step until an IDE has connected and sent breakpoints.
extern bool g_bWaitForDebuggerConnect;
// At least one breakpoint list has arrived.
extern bool bDebug_GotBreakpoints;
// A line step is under way (cleared by pause, run and the structure request).
extern bool g_DoLineSingleStep;
// The IDE asked the link to close.
extern bool g_bKillDebugServer;
// When the link was last serviced (microseconds).
extern int64_t g_DbgLastTickTime;
// The frame-rate record the ping empties: the newer runtime keeps up to 128 samples, the older a
// sum and a count.
extern float* g_DebugFPSSamples;
extern int g_DebugFPSCount;
extern float g_DebugFPSTotal;
