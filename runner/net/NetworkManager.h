// The network manager: the pool of 64 slots through which game code names its sockets and servers
// by number, the recursive lock "SocketMutex" that guards the pool and every socket and server in
// it, the once-per-step poll, and the raisers that turn network happenings into asynchronous
// events (Other event 68, a map game code reads as async_load). The built-ins are
// Function_Network.cpp.
//
// Threads: the main thread (built-ins, the step's poll), and the debugger's thread while a modal
// dialog parks the main thread (Network_StandInForParkedMainThread). Every entry here takes
// "SocketMutex" itself except GetSocketIndex (no lock), and ThrowConnectingSocketNetworkEvent and
// the step's count of packets (NetworkStep_Share, NetworkStep_Took), whose callers hold it. Lock
// order: "SocketMutex", then "HttpMutex", then "DsMutex"; the step's poll holds all three
// throughout, so that the events it raises take only nested holds, and the dispatch of
// asynchronous events takes "SocketMutex" first too, since event code calls the built-ins.
#pragma once

class Mutex;
class qzSocket;
class qzServer;

constexpr int kSocketPoolSize = 64;

struct SocketPoolEntry {
  bool m_inUse = false;
  bool m_accepted = false;  // a client a server accepted: read by its server, never by the poll
  qzSocket* m_pSocket = nullptr;
  qzServer* m_pServer = nullptr;
};
extern SocketPoolEntry g_SocketPool[kSocketPoolSize];
extern bool g_SocketInitDone;

// "SocketMutex", created on first use and never destroyed.
Mutex* SocketMutex();
// Holds "SocketMutex" for its scope; takes nothing on a thread standing in for the parked main
// thread.
class SOCKET_AutoMutex {
 public:
  SOCKET_AutoMutex();
  ~SOCKET_AutoMutex();
  SOCKET_AutoMutex(const SOCKET_AutoMutex&) = delete;
  SOCKET_AutoMutex& operator=(const SOCKET_AutoMutex&) = delete;
};
// Makes the calling thread a stand-in for the main thread, for the rest of its life: the debugger's
// thread, which serves the link only while a modal dialog parks the main thread (DebuggerLink.h).
// The main thread may be parked holding "SocketMutex" (the dispatch of asynchronous events holds it
// while event code runs, and event code opens dialogs), and the end of the dialog waits for the
// thread, so SOCKET_AutoMutex takes nothing on it. It needs no lock there: no other thread touches
// the socket layer, and the thread's start and join order its work with the main thread's.
void Network_StandInForParkedMainThread();
// Runs the socket layer's start-up hook once.
void Network_EnsureStartup();

// The lowest free slot, marked in use and cleared; -1 when all 64 are in use.
int AllocSocket();
// Frees a slot and what it holds; a server takes the clients it still holds with it (without
// disconnect events). An id outside 0 to 63 only writes a console line.
void FreeSocket(int id);
// Frees the slot holding that socket and returns its id; -1 when no slot holds it.
int FreeSocket(qzSocket* socket);
// network_destroy: frees the slot as FreeSocket does and, when it was in use, drops every event
// the socket or server queued that has not been dispatched yet (for a server, its clients' too),
// wherever they wait, even in the dispatch under way: a socket or server later given the number
// never receives them. The events of an earlier holder of the number stay (a client its server
// let go, whose disconnect has yet to be dispatched).
void Network_Destroy(int id);
int GetSocketIndex(const qzSocket* socket);
// The socket that sends for a slot: its socket, or its server's listening socket; null when the id
// is outside the pool or the slot is free.
qzSocket* SocketForSlot(int id);

void InitNetworking();
void InitNetworkingFunctions();
void QuitNetworkingFunctions();
// The step's poll: advances connects, serves servers, reads sockets, closes connections whose
// unfinished packets have stalled over the budget's progress period (PendingBuffer.h), then ticks
// reliable UDP.
void ProcessNetworking();
// Serves every server (while a blocking connect waits).
void PollServersOnly();

// The most packets the polls of one step hand on, in all connections: the step's poll and every
// poll until the next step's (a blocking connect polls the servers every few hundred microseconds
// until it completes) draw on this one count, which the step's start resets (NetworkStep_Begin), so
// that a connect in Begin Step, before the step's poll, draws on it too. Every packet becomes an
// event with its map and buffer, so this keeps a step's work a few milliseconds of events however
// many connections flood it and however long a connect waits; what a step does not take waits, in
// order, for the next steps.
constexpr int kPacketsPerStep = 4096;
// The most packets a read of this connection may hand on now. Inside a poll: an even share of what
// the step has left among the connections that had something to read when the poll began and have
// not been read yet (one more when this one was not among them), and at most the bound of one
// connection (RawWebSocketClient::kMessagesPerStep), so that every connection with something to
// read is served each step and what one leaves goes to those read after it. A poll of the servers
// alone made before the step's poll (a blocking connect in Begin Step) shares only what the step's
// poll cannot hand on itself (past the bound of one connection for each connection it reads), so
// that the connect leaves every connection its share there. A connection still logging in to a
// server gets at least one, since a blocking connect to this runner's own server waits for it.
// Outside a poll (a direct read): the bound of one connection.
int NetworkStep_Share(const qzSocket* socket);
// A step begins: its count starts whole. A poll with no step begun since the last poll (a program
// that polls without steps) starts it whole itself.
void NetworkStep_Begin();
// Counts the packets a read of the connection handed on against the step.
void NetworkStep_Took(const qzSocket* socket, int packets);

void ThrowConnectingSocketNetworkEvent(int serverId, int socketId, int port, int otherPort, const char* ip, bool connected);
void ThrowNonBlockingConnectSocketNetworkEvent(int id, bool succeeded);
// A data event with the buffer attached (freed after the event); messageType only for WebSocket
// messages (1 binary, 2 text).
void ThrowNetworkEvent(int id, int buffer, int size, const int* messageType);
