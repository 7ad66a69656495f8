// The socket pool, its lock, the per-step poll and the networking event raisers. See
// NetworkManager.h.
#include "net/NetworkManager.h"

#include "core/Console.h"
#include "core/Thread.h"
#include "data/AsyncRequest.h"
#include "data/DS_Helpers.h"
#include "data/DS_Tables.h"
#include "data/Function_DataStructures.h"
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

void QueueEvent(int map, int buffer) {
  if (buffer >= 0) {
    CreateAsynEventWithDSMapAndBuffer(map, buffer, kNetworkEventSubtype);
  } else {
    CreateAsynEventWithDSMap(map, kNetworkEventSubtype);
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
  DS_AutoMutex ds;
  const int map = CreateDsMap(0);
  F_DsMapAdd_Internal(map, "type", connected ? 1.0 : 2.0);
  F_DsMapAdd_Internal(map, "id", static_cast<double>(serverId));
  F_DsMapAdd_Internal(map, "socket", static_cast<double>(socketId));
  F_DsMapAdd_Internal(map, "port", static_cast<double>(port));
  F_DsMapAdd_Internal(map, "other_port", static_cast<double>(otherPort));
  F_DsMapAdd_Internal(map, "ip", ip != nullptr ? ip : "");
  QueueEvent(map, -1);
}

void ThrowNonBlockingConnectSocketNetworkEvent(int id, bool succeeded) {
  SOCKET_AutoMutex lock;
  DS_AutoMutex ds;
  const char* ip;
  int port;
  SlotAddress(id, &ip, &port);
  const int map = CreateDsMap(0);
  F_DsMapAdd_Internal(map, "type", 4.0);
  F_DsMapAdd_Internal(map, "socket", static_cast<double>(id));
  F_DsMapAdd_Internal(map, "id", static_cast<double>(id));
  F_DsMapAdd_Internal(map, "succeeded", succeeded ? 1.0 : 0.0);
  F_DsMapAdd_Internal(map, "ip", ip);
  F_DsMapAdd_Internal(map, "port", static_cast<double>(port));
  QueueEvent(map, -1);
}

void ThrowNetworkEvent(int id, int buffer, int size, const int* messageType) {
  SOCKET_AutoMutex lock;
  DS_AutoMutex ds;
  const char* ip;
  int port;
  SlotAddress(id, &ip, &port);
  const int map = CreateDsMap(0);
  F_DsMapAdd_Internal(map, "type", 3.0);
  F_DsMapAdd_Internal(map, "id", static_cast<double>(id));
  F_DsMapAdd_Internal(map, "buffer", static_cast<double>(buffer));
  F_DsMapAdd_Internal(map, "size", static_cast<double>(size));
  F_DsMapAdd_Internal(map, "ip", ip);
  F_DsMapAdd_Internal(map, "port", static_cast<double>(port));
  if (messageType != nullptr) F_DsMapAdd_Internal(map, "message_type", static_cast<double>(*messageType));
  QueueEvent(map, buffer);
}
