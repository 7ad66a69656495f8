// The socket pool, its lock, the per-step poll and the networking event raisers. See
// NetworkManager.h.
#include "net/NetworkManager.h"

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/Console.h"
#include "core/Thread.h"
#include "core/Timing.h"
#include "core/WorldConstants.h"
#include "data/AsyncRequest.h"
#include "data/DS_Common.h"
#include "data/DS_Tables.h"
#include "data/MapShelf.h"
#include "net/RawWebSocketClient.h"
#include "net/ReliableUDP.h"
#include "net/qzServer.h"
#include "net/qzSocket.h"

SocketPoolEntry g_SocketPool[kSocketPoolSize];
bool g_SocketInitDone = false;

namespace {

// The locks an event raiser holds while it makes its map and queues it: the event list's and then
// the data-structure lock, the order the asynchronous stage takes them in (the shelf and the
// queued record's constructor take both again, nested, which costs no locked instruction).
class EventLocks {
 public:
  EventLocks() : m_list(HttpMutex()) {}

 private:
  Mutex_AutoLock m_list;
  DS_AutoMutex m_ds;
};

// The step's count of packets handed on (kPacketsPerStep) and the poll running now, if any.
struct StepPackets {
  int left = kPacketsPerStep;
  bool begun = false;  // a step began since the last step's poll, and reset the count
  // Of left, what the poll running now leaves to the step's poll still to come.
  int kept = 0;
  int polls = 0;    // polls running
  int waiting = 0;  // connections marked in waitingIn
  // Slot i's connection had something to read when the poll began and has not been read since.
  bool waitingIn[kSocketPoolSize] = {};
};
StepPackets g_step;

bool Awaited(const qzSocket* s) {
  const int id = s->m_ID;
  return id >= 0 && id < kSocketPoolSize && g_step.waitingIn[id] && g_SocketPool[id].m_pSocket == s;
}

// Whether the step's poll reads this slot's socket itself (a server reads its clients).
bool PollReads(const SocketPoolEntry& slot) {
  const qzSocket* s = slot.m_pSocket;
  return s != nullptr && slot.m_pServer == nullptr && !slot.m_accepted && s->m_pRecvBuffer != nullptr &&
         !s->m_bSocketConnecting && !s->m_bWSConnecting && !s->m_bHandshakePending;
}

// One poll of the sockets: marks the connections it will read that have something to read now
// (bytes, the end of the stream, or packets an earlier read left waiting), among which the step's
// count is shared out. A server's clients always; the sockets the step's poll reads itself unless
// only the servers are polled. Polls of the servers alone made before the step's poll (a blocking
// connect in Begin Step) keep out of their share what the step's poll can hand on itself, a
// connection's bound for each connection it reads, with something to read now or not (bytes may
// arrive before it): the step's poll then gives each its share as though no connect had polled,
// however many polls the connect makes, and those polls take only what it could not.
class PollScope {
 public:
  explicit PollScope(bool serversOnly) {
    ++g_step.polls;
    g_step.waiting = 0;
    g_step.kept = 0;
    std::fill(std::begin(g_step.waitingIn), std::end(g_step.waitingIn), false);
    // With the count spent there is nothing to share out (a connect's polls, after a flood).
    if (g_step.left == 0) return;
    pollfd fds[kSocketPoolSize];
    int ids[kSocketPoolSize];
    int n = 0;
    int stepReads = 0;  // connections the step's poll reads
    for (int i = 0; i < kSocketPoolSize; ++i) {
      const SocketPoolEntry& slot = g_SocketPool[i];
      const qzSocket* s = slot.m_pSocket;
      if (!slot.m_inUse || s == nullptr) continue;
      if (slot.m_accepted ? s->m_pServer == nullptr : !PollReads(slot) || !SocketKindIsStream(s->m_Type)) continue;
      ++stepReads;
      if (serversOnly && !slot.m_accepted) continue;
      if (s->Resuming()) {
        Mark(i);
      } else if (s->m_Socket >= 0) {
        fds[n] = pollfd{s->m_Socket, POLLIN, 0};
        ids[n++] = i;
      }
    }
    if (serversOnly && g_step.begun) {
      g_step.kept = std::min(g_step.left, stepReads * RawWebSocketClient::kMessagesPerStep);
    }
    if (n > 0 && poll(fds, static_cast<nfds_t>(n), 0) > 0) {
      for (int k = 0; k < n; ++k) {
        if (fds[k].revents != 0) Mark(ids[k]);
      }
    }
  }
  ~PollScope() { --g_step.polls; }
  PollScope(const PollScope&) = delete;
  PollScope& operator=(const PollScope&) = delete;

 private:
  static void Mark(int id) {
    g_step.waitingIn[id] = true;
    ++g_step.waiting;
  }
};

}  // namespace

int NetworkStep_Share(const qzSocket* socket) {
  constexpr int kEach = RawWebSocketClient::kMessagesPerStep;
  if (g_step.polls == 0) return kEach;
  const int among = g_step.waiting + (Awaited(socket) ? 0 : 1);
  const int share = std::min(kEach, std::max(g_step.left - g_step.kept, 0) / among);
  const bool loggingIn = socket->m_pServer != nullptr && (socket->m_LoginState == eLogin_GreetingSent ||
                                                          socket->m_LoginState == eLogin_UpgradeAwaited);
  return share == 0 && loggingIn ? 1 : share;
}

void NetworkStep_Begin() {
  SOCKET_AutoMutex lock;
  g_step.left = kPacketsPerStep;
  g_step.begun = true;
}

void NetworkStep_Took(const qzSocket* socket, int packets) {
  if (g_step.polls == 0) return;
  g_step.left -= std::min(std::max(packets, 0), g_step.left);
  if (Awaited(socket)) {
    g_step.waitingIn[socket->m_ID] = false;
    --g_step.waiting;
  }
}

Mutex* SocketMutex() {
  static Mutex* mutex = new Mutex("SocketMutex");
  return mutex;
}

namespace {
thread_local bool t_standsInForMainThread = false;
}  // namespace

void Network_StandInForParkedMainThread() { t_standsInForMainThread = true; }

SOCKET_AutoMutex::SOCKET_AutoMutex() {
  if (!t_standsInForMainThread) SocketMutex()->Lock();
}
SOCKET_AutoMutex::~SOCKET_AutoMutex() {
  if (!t_standsInForMainThread) SocketMutex()->Unlock();
}

void Network_EnsureStartup() {
  if (!g_SocketInitDone && qzSocket::Startup() == 0) g_SocketInitDone = true;
}

namespace {

// The holder each slot was last given to: a serial counted up, over all slots, each time a slot is
// given out, so that every socket or server a number has named has its own (never 0, which names
// nothing). A networking event names the holders it belongs to, and network_destroy drops the
// queued events that name the holder it destroys and no other's: a client its server let go keeps
// its events, the disconnect last, even when game code gives its number to a socket and destroys
// that before they are dispatched. An event would have to wait through 2^32 slots given out to
// be taken for a later holder's. Under "SocketMutex".
uint32_t s_holder[kSocketPoolSize];
uint32_t s_lastHolder = 0;

bool InPool(int id) { return id >= 0 && id < kSocketPoolSize; }

// The name a slot's holder gives its events; 0 for an id outside the pool.
uint32_t HolderOf(int id) { return InPool(id) ? s_holder[id] : 0; }

}  // namespace

int AllocSocket() {
  SOCKET_AutoMutex lock;
  for (int i = 0; i < kSocketPoolSize; ++i) {
    if (g_SocketPool[i].m_inUse) continue;
    g_SocketPool[i] = SocketPoolEntry{};
    g_SocketPool[i].m_inUse = true;
    if (++s_lastHolder == 0) ++s_lastHolder;
    s_holder[i] = s_lastHolder;
    return i;
  }
  return -1;
}

void FreeSocket(int id) {
  if (id < 0 || id >= kSocketPoolSize) {
    dbg_csol->Output("FreeSocket: Specified socket %d invalid\n", id);
    return;
  }
  SOCKET_AutoMutex lock;
  SocketPoolEntry& slot = g_SocketPool[id];
  if (!slot.m_inUse) return;
  slot.m_inUse = slot.m_accepted = false;
  if (qzServer* server = slot.m_pServer) {
    for (SocketPoolEntry& client : g_SocketPool) {
      if (!client.m_accepted || client.m_pSocket == nullptr || !server->DeleteSocket(client.m_pSocket)) continue;
      client.m_accepted = false;
      delete client.m_pSocket;
      client.m_pSocket = nullptr;
      client.m_inUse = false;
    }
    delete server;
  }
  if (qzSocket* socket = slot.m_pSocket) {
    for (SocketPoolEntry& other : g_SocketPool) {
      if (other.m_inUse && other.m_pServer != nullptr) other.m_pServer->DeleteSocket(socket);
    }
    socket->Close();
    socket->m_LoginState = eLogin_Closed;
    delete socket;
  }
  slot.m_pSocket = nullptr;
  slot.m_pServer = nullptr;
}

int FreeSocket(qzSocket* socket) {
  SOCKET_AutoMutex lock;
  const int id = GetSocketIndex(socket);
  if (id >= 0) FreeSocket(id);
  return id;
}

// ---- Events of destroyed sockets ----

namespace {

// The slot of the server whose client the slot holds; else the id itself.
int ServerSlotOf(int id) {
  if (!InPool(id)) return id;
  const qzSocket* s = g_SocketPool[id].m_pSocket;
  const qzServer* server = s != nullptr ? s->m_pServer : nullptr;
  if (server == nullptr) return id;
  return InPool(server->m_ServerID) && g_SocketPool[server->m_ServerID].m_pServer == server ? server->m_ServerID : id;
}

}  // namespace

void Network_Destroy(int id) {
  SOCKET_AutoMutex lock;
  // A walk of the queued events: destroys are few, and no event pays for them.
  if (InPool(id) && g_SocketPool[id].m_inUse) DropQueuedEvents(s_holder[id]);
  FreeSocket(id);
}

int GetSocketIndex(const qzSocket* socket) {
  for (int i = 0; i < kSocketPoolSize; ++i) {
    if (g_SocketPool[i].m_inUse && g_SocketPool[i].m_pSocket == socket) return i;
  }
  return -1;
}

qzSocket* SocketForSlot(int id) {
  if (id < 0 || id >= kSocketPoolSize || !g_SocketPool[id].m_inUse) return nullptr;
  const SocketPoolEntry& slot = g_SocketPool[id];
  if (slot.m_pSocket != nullptr) return slot.m_pSocket;
  return slot.m_pServer != nullptr ? slot.m_pServer->m_pMainSocket : nullptr;
}

void InitNetworking() {
  SOCKET_AutoMutex lock;
  for (SocketPoolEntry& slot : g_SocketPool) slot = SocketPoolEntry{};
}

void QuitNetworkingFunctions() {
  for (int i = 0; i < kSocketPoolSize; ++i) FreeSocket(i);
}

void ProcessNetworking() {
  SOCKET_AutoMutex lock;
  // Every event of the poll is raised under this one hold of the event locks: a busy server
  // raises thousands a poll, and each raiser's own take is then a nested one. A first take is a
  // locked instruction, which also waits for the packet's copy into its new buffer to drain.
  EventLocks events;
  // The step's poll: unless the step's start reset the count, it starts whole here.
  if (!g_step.begun) g_step.left = kPacketsPerStep;
  g_step.begun = false;
  PollScope poll(false);
  for (int i = 0; i < kSocketPoolSize; ++i) {
    SocketPoolEntry& slot = g_SocketPool[i];
    if (!slot.m_inUse) continue;
    if (slot.m_pSocket != nullptr) slot.m_pSocket->ProcessWrap();
    if (slot.m_pServer != nullptr) {
      slot.m_pServer->Process();
      continue;
    }
    qzSocket* s = slot.m_pSocket;
    if (!PollReads(slot)) continue;
    if (SocketKindIsStream(s->m_Type)) {
      // With the step's count spent, what waits stays in the system's buffer until the next step.
      if (NetworkStep_Share(s) > 0) s->ReadAndProcessDataStream(nullptr);
    } else if (SocketKindIsDatagram(s->m_Type)) {
      s->ProcessUDP();
    }
  }
  // After the reads: a connection whose bytes were waiting has just made its progress, however
  // long the step before this one took. Stalls are judged over the budget's own period, never the
  // game's connect time-out.
  PendingBytes_DropStalled(Timing_Time());
  RelyTick();
}

void PollServersOnly() {
  SOCKET_AutoMutex lock;
  PollScope poll(true);
  for (SocketPoolEntry& slot : g_SocketPool) {
    if (slot.m_inUse && slot.m_pServer != nullptr) slot.m_pServer->Process();
  }
}

// ---- Event raisers ----

namespace {

// The event maps of each raiser hold a fixed key sequence: each comes from a shelf of maps of
// that sequence, so that a busy server's thousands of events a step reuse the maps of the last
// step's (see MapShelf).
constexpr const char* kConnectKeys[] = {"type", "id", "socket", "port", "other_port", "ip"};
constexpr const char* kAsyncConnectKeys[] = {"type", "socket", "id", "succeeded", "ip", "port"};
constexpr const char* kDataKeys[] = {"type", "id", "buffer", "size", "ip", "port", "message_type"};

template <size_t N>
MapShelf* NewShelf(const char* const (&keys)[N], int count = N) {
  return new MapShelf(keys, count);
}

MapShelf& ConnectMaps() {
  static MapShelf* shelf = NewShelf(kConnectKeys);
  return *shelf;
}
MapShelf& AsyncConnectMaps() {
  static MapShelf* shelf = NewShelf(kAsyncConnectKeys);
  return *shelf;
}
// Data events without and with the WebSocket message type.
MapShelf& DataMaps(bool messageType) {
  static MapShelf* plain = NewShelf(kDataKeys, 6);
  static MapShelf* typed = NewShelf(kDataKeys);
  return messageType ? *typed : *plain;
}

RValue Real(double value) {
  RValue v;
  DS_SetReal(&v, value);
  return v;
}

// A text value: the kept string itself, uncounted (the map counts its own copy). Events of one
// peer repeat its address: the last address's string is kept and shared while it stays the same
// (a string value never changes, so maps may share its holder).
RValue Text(const char* text) {
  static RValue last = [] {
    RValue v;
    DS_SetUndefined(&v);
    QZCreateString(&v, "");
    return v;
  }();
  const char* held = RValue_GetText(&last);
  if (held == nullptr || std::strcmp(held, text) != 0) QZCreateString(&last, text);
  return last;
}

// Queues a networking event whose map the shelf makes of the values (in the shelf's key order),
// named after the holders of the two slots (ids outside the pool name none), so that destroying
// either holder drops it.
void QueueEvent(MapShelf& shelf, const RValue* values, int buffer, int first, int second) {
  const uint64_t tag = HolderOf(first) | uint64_t{HolderOf(second)} << 32;
  CreateAsynEventWithShelvedMap(shelf.Make(values), &shelf, buffer, ev_async_networking, tag);
}

// The address and port events report for a slot: its socket's, or its server's listening socket's.
void SlotAddress(int id, const char** ip, int* port) {
  *ip = "";
  *port = 0;
  if (const qzSocket* s = SocketForSlot(id)) {
    *ip = s->m_IP;
    *port = s->m_Port;
  }
}

}  // namespace

void ThrowConnectingSocketNetworkEvent(int serverId, int socketId, int port, int otherPort, const char* ip, bool connected) {
  EventLocks locks;
  const RValue values[] = {Real(connected ? 1.0 : 2.0), Real(serverId),  Real(socketId),
                           Real(port),                  Real(otherPort), Text(ip != nullptr ? ip : "")};
  QueueEvent(ConnectMaps(), values, -1, serverId, socketId);
}

void ThrowNonBlockingConnectSocketNetworkEvent(int id, bool succeeded) {
  SOCKET_AutoMutex lock;
  EventLocks locks;
  const char* ip;
  int port;
  SlotAddress(id, &ip, &port);
  const RValue values[] = {Real(4.0), Real(id), Real(id), Real(succeeded ? 1.0 : 0.0), Text(ip), Real(port)};
  QueueEvent(AsyncConnectMaps(), values, -1, id, id);
}

void ThrowNetworkEvent(int id, int buffer, int size, const int* messageType) {
  SOCKET_AutoMutex lock;
  EventLocks locks;
  const char* ip;
  int port;
  SlotAddress(id, &ip, &port);
  const RValue values[] = {Real(3.0), Real(id),   Real(buffer), Real(size),
                           Text(ip),  Real(port), Real(messageType != nullptr ? *messageType : 0)};
  QueueEvent(DataMaps(messageType != nullptr), values, buffer, id, ServerSlotOf(id));
}
