// The network manager: the pool of 64 slots through which game code names its sockets and servers
// by number, the recursive lock "SocketMutex" that guards the pool and every socket and server in
// it, the once-per-step poll, and the raisers that turn network happenings into asynchronous
// events (Other event 68, a map game code reads as async_load). The built-ins are
// Function_Network.cpp.
//
// Threads: the main thread (built-ins, the step's poll). Every entry here takes "SocketMutex"
// itself except GetSocketIndex (no lock) and ThrowConnectingSocketNetworkEvent (its callers hold
// it). Lock order: "SocketMutex", then "HttpMutex", then "DsMutex"; the step's poll holds all
// three throughout, so that the events it raises take only nested holds.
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
class SOCKET_AutoMutex {
 public:
  SOCKET_AutoMutex();
  ~SOCKET_AutoMutex();
  SOCKET_AutoMutex(const SOCKET_AutoMutex&) = delete;
  SOCKET_AutoMutex& operator=(const SOCKET_AutoMutex&) = delete;
};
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
// never receives them.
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

void ThrowConnectingSocketNetworkEvent(int serverId, int socketId, int port, int otherPort, const char* ip, bool connected);
void ThrowNonBlockingConnectSocketNetworkEvent(int id, bool succeeded);
// A data event with the buffer attached (freed after the event); messageType only for WebSocket
// messages (1 binary, 2 text).
void ThrowNetworkEvent(int id, int buffer, int size, const int* messageType);
