// The socket pool, its lock, the per-step poll and the networking event raisers. See
// NetworkManager.h.
#include "net/NetworkManager.h"

#include <cstring>

#include "core/Console.h"
#include "core/Thread.h"
#include "core/WorldConstants.h"
#include "data/AsyncRequest.h"
#include "data/DS_Common.h"
#include "data/DS_Helpers.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "net/ReliableUDP.h"
#include "net/qzServer.h"
#include "net/qzSocket.h"

SocketPoolEntry g_SocketPool[kSocketPoolSize];
bool g_SocketInitDone = false;

Mutex* SocketMutex() {
  static Mutex* mutex = new Mutex("SocketMutex");
  return mutex;
}

SOCKET_AutoMutex::SOCKET_AutoMutex() { SocketMutex()->Lock(); }
SOCKET_AutoMutex::~SOCKET_AutoMutex() { SocketMutex()->Unlock(); }

void Network_EnsureStartup() {
  if (!g_SocketInitDone && qzSocket::Startup() == 0) g_SocketInitDone = true;
}

int AllocSocket() {
  SOCKET_AutoMutex lock;
  for (int i = 0; i < kSocketPoolSize; ++i) {
    if (g_SocketPool[i].m_inUse) continue;
    g_SocketPool[i] = SocketPoolEntry{};
    g_SocketPool[i].m_inUse = true;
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
  for (int i = 0; i < kSocketPoolSize; ++i) {
    SocketPoolEntry& slot = g_SocketPool[i];
    if (!slot.m_inUse) continue;
    if (slot.m_pSocket != nullptr) slot.m_pSocket->ProcessWrap();
    if (slot.m_pServer != nullptr) {
      slot.m_pServer->Process();
      continue;
    }
    qzSocket* s = slot.m_pSocket;
    if (s == nullptr || s->m_pRecvBuffer == nullptr || slot.m_accepted) continue;
    if (s->m_bSocketConnecting || s->m_bWSConnecting || s->m_bHandshakePending) continue;
    if (SocketKindIsStream(s->m_Type)) {
      s->ReadAndProcessDataStream(nullptr);
    } else if (SocketKindIsDatagram(s->m_Type)) {
      s->ProcessUDP();
    }
  }
  RelyTick();
}

void PollServersOnly() {
  SOCKET_AutoMutex lock;
  for (SocketPoolEntry& slot : g_SocketPool) {
    if (slot.m_inUse && slot.m_pServer != nullptr) slot.m_pServer->Process();
  }
}

// ---- Event raisers ----

namespace {

// The keys of the networking event maps. Every event map holds the same few keys, so each key's
// string and map hash are made once and shared: a string value never changes, so maps may share
// its holder. A busy server raises thousands of events a step, and six new key strings (two
// allocations each) with their hashes were most of an event's cost. The entries, their order and
// the map's handle are what adding each key by name would give.
enum EventKey { kType, kId, kSocket, kPort, kOtherPort, kIp, kBuffer, kSize, kSucceeded, kMessageType, kEventKeys };

struct SharedKey {
  RValue name;
  uint32_t hash;
};

const SharedKey* SharedKeys() {
  static const SharedKey* keys = [] {
    static const char* const names[kEventKeys] = {"type", "id",     "socket", "port",      "other_port",
                                                  "ip",   "buffer", "size",   "succeeded", "message_type"};
    static SharedKey made[kEventKeys];
    for (int i = 0; i < kEventKeys; ++i) {
      DS_SetUndefined(&made[i].name);
      QZCreateString(&made[i].name, names[i]);
      made[i].hash = DS_MapHash(&made[i].name);
    }
    return made;
  }();
  return keys;
}

// A new event map of the given number of entries, filled in the order of the calls; its entries'
// room is made at once, in one block. The caller holds the data-structure lock.
class EventMap {
 public:
  explicit EventMap(int entries) : m_handle(CreateDsMap(0)), m_map(DS_GetMap(m_handle)) {
    if (m_map != nullptr) m_map->Reserve(entries);
  }
  int handle() const { return m_handle; }

  EventMap& Add(EventKey key, double value) {
    RValue v;
    DS_SetReal(&v, value);
    Put(key, &v);
    return *this;
  }
  // A text value. Events of one peer repeat its address: the last address's string is kept and
  // shared while it stays the same.
  EventMap& Add(EventKey key, const char* text) {
    static RValue last = [] {
      RValue v;
      DS_SetUndefined(&v);
      QZCreateString(&v, "");
      return v;
    }();
    const char* held = RValue_GetText(&last);
    if (held == nullptr || std::strcmp(held, text) != 0) QZCreateString(&last, text);
    Put(key, &last);
    return *this;
  }

 private:
  void Put(EventKey key, const RValue* value) {
    if (m_map == nullptr) return;
    const SharedKey& k = SharedKeys()[key];
    m_map->Insert(&k.name, value, k.hash);
  }

  int m_handle;
  CDS_Map* m_map;
};

// The locks an event raiser holds while it makes its map and queues it: the event list's and then
// the data-structure lock, the order the asynchronous stage takes them in (the queued record's
// constructor takes both again, nested, which costs no atomic operation).
class EventLocks {
 public:
  EventLocks() : m_list(HttpMutex()) {}

 private:
  Mutex_AutoLock m_list;
  DS_AutoMutex m_ds;
};

void QueueEvent(int map, int buffer) {
  if (buffer >= 0) {
    CreateAsynEventWithDSMapAndBuffer(map, buffer, ev_async_networking);
  } else {
    CreateAsynEventWithDSMap(map, ev_async_networking);
  }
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
  EventMap map(6);
  map.Add(kType, connected ? 1.0 : 2.0)
      .Add(kId, serverId)
      .Add(kSocket, socketId)
      .Add(kPort, port)
      .Add(kOtherPort, otherPort)
      .Add(kIp, ip != nullptr ? ip : "");
  QueueEvent(map.handle(), -1);
}

void ThrowNonBlockingConnectSocketNetworkEvent(int id, bool succeeded) {
  SOCKET_AutoMutex lock;
  EventLocks locks;
  const char* ip;
  int port;
  SlotAddress(id, &ip, &port);
  EventMap map(6);
  map.Add(kType, 4.0).Add(kSocket, id).Add(kId, id).Add(kSucceeded, succeeded ? 1.0 : 0.0).Add(kIp, ip).Add(kPort, port);
  QueueEvent(map.handle(), -1);
}

void ThrowNetworkEvent(int id, int buffer, int size, const int* messageType) {
  SOCKET_AutoMutex lock;
  EventLocks locks;
  const char* ip;
  int port;
  SlotAddress(id, &ip, &port);
  EventMap map(messageType != nullptr ? 7 : 6);
  map.Add(kType, 3.0).Add(kId, id).Add(kBuffer, buffer).Add(kSize, size).Add(kIp, ip).Add(kPort, port);
  if (messageType != nullptr) map.Add(kMessageType, *messageType);
  QueueEvent(map.handle(), buffer);
}
