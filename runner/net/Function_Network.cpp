// The network built-ins: making sockets and servers, connecting, sending, resolving, destroying,
// time-outs and configuration, and their registration. Every handler that touches a slot holds
// "SocketMutex". Send sizes are clamped to the buffer's size; a negative size sends nothing.
#include <cstring>

#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "net/NetworkManager.h"
#include "net/ReliableUDP.h"
#include "net/qzServer.h"
#include "net/qzSocket.h"

namespace {

// CreateServer rejects any client count above this value, so exactly 1014 clients is still
// accepted.
constexpr int kMaxServerClients = 1014;
// Each socket MakeSocket builds gets a receive buffer of this many bytes, whether or not it is
// bound.
constexpr int kClientReceiveBuffer = 65536;

// The slot's socket when the id names an in-use slot holding one; else null.
qzSocket* ClientSocket(int id) {
  // A server's slot holds only m_pServer, so its id gives null here. Connecting through a server
  // id therefore tries nothing, unlike SocketForSlot, which falls back to the server's main
  // socket.
  if (id < 0 || id >= kSocketPoolSize || !g_SocketPool[id].m_inUse) return nullptr;
  return g_SocketPool[id].m_pSocket;
}

// The bytes a send may take from a buffer: the size asked, clamped to the buffer's; -1 when the
// size is negative.
int SendSize(const IBuffer* b, int size) {
  // Worked example: asking for 100 bytes from a 64-byte buffer sends 64. Asking for -5 gives -1,
  // and every caller then returns with its preset -1 result.
  if (size < 0) return -1;
  return size > b->m_Size ? b->m_Size : size;
}

// The new socket is stored in its slot before Init and the bind. That way a failed bind's
// FreeSocket(id) finds it, closes and deletes it, and frees the slot. Datagram kinds get their
// system socket even when unbound. For eSocketType_reserved3 the socket is created but BindAny is
// skipped.
int MakeSocket(int kind, bool bindPort, int port) {
  if (kind == eSocketType_bluetooth) {
    QZError("Error: Bluetooth not yet implemented");
    return -1;
  }
  const int id = AllocSocket();
  if (id < 0) {
    QZError("Cannot allocate any more sockets");
    return -1;
  }
  auto* s = new qzSocket(static_cast<eSocketType>(kind));
  g_SocketPool[id].m_pSocket = s;
  s->Init();
  s->m_ID = id;
  s->AllocateBuffer(kClientReceiveBuffer);
  if (bindPort || SocketKindIsDatagram(kind)) s->CreateSocket();
  if (bindPort && kind != eSocketType_reserved3 && s->BindAny(port) != 0) {
    FreeSocket(id);
    return -1;
  }
  return id;
}

void F_NETWORK_Create_Socket(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, -1);
  SOCKET_AutoMutex lock;
  // Network_EnsureStartup marks startup done only when qzSocket::Startup returns 0, so a failed
  // startup is retried by the next network call.
  Network_EnsureStartup();
  Result_Real(result, MakeSocket(QZGetInt32(args, 0), false, 0));
}

void F_NETWORK_Create_Socket_Ext(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, -1);
  Network_EnsureStartup();
  SOCKET_AutoMutex lock;
  Result_Real(result, MakeSocket(QZGetInt32(args, 0), true, QZGetInt32(args, 1)));
}

// The checks run in this order: too many clients, fewer than one, WSS, Bluetooth, then a free
// slot. Each failure leaves the result at -1. For example, maxClients 0 fails the second check.
void CreateServer(RValue& result, RValue* args, bool raw) {
  Result_Real(result, -1);
  SOCKET_AutoMutex lock;
  Network_EnsureStartup();
  const int kind = QZGetInt32(args, 0);
  const int port = QZGetInt32(args, 1);
  const int maxClients = QZGetInt32(args, 2);
  if (maxClients > kMaxServerClients) {
    QZError("Maximum number of clients for server must be less than %d on this platform", kMaxServerClients);
    return;
  }
  if (maxClients < 1) {
    QZError("Maximum number of clients for server cannot be less than 1");
    return;
  }
  if (kind == eSocketType_wss) {
    QZError("Error: WSS not yet implemented");
    return;
  }
  if (kind == eSocketType_bluetooth) {
    QZError("Error: Bluetooth not yet implemented");
    return;
  }
  const int id = AllocSocket();
  if (id < 0) {
    QZError("Cannot allocate anymore sockets");
    return;
  }
  auto* server = new qzServer(raw);
  // The server is stored in the slot before Init, in the same way MakeSocket stores a socket.
  g_SocketPool[id].m_pServer = server;
  if (server->Init(static_cast<eSocketType>(kind), port, maxClients, false) < 0) {
    // The slot is reset by hand rather than through FreeSocket. The default entry clears m_inUse,
    // returning the slot, and the server is deleted here because the slot no longer points at it.
    delete server;
    g_SocketPool[id] = SocketPoolEntry{};
    return;
  }
  // The slot id is handed to the server only after Init succeeds; the result then names the slot.
  server->SetSocketID(id);
  Result_Real(result, id);
}

void F_NETWORK_Create_Server(RValue& result, CInstance*, CInstance*, int, RValue* args) { CreateServer(result, args, false); }
void F_NETWORK_Create_Server_Raw(RValue& result, CInstance*, CInstance*, int, RValue* args) { CreateServer(result, args, true); }

// ---- Connecting ----

// The checks every connect built-in makes; the socket to connect, or null (nothing is tried).
qzSocket* ConnectTarget(int argc, RValue* args, bool countChecked) {
  // Only network_connect and network_connect_async demand exactly three arguments; the raw
  // variants skip the count check.
  if (countChecked && argc != 3) {
    QZError("Illegal argument count");
    return nullptr;
  }
  const int id = QZGetInt32(args, 0);
  // A negative id is reported. An id past the pool, or naming an unused or server slot, yields
  // null with no message.
  if (id < 0) {
    QZError("Illegal socket index");
    return nullptr;
  }
  return ClientSocket(id);
}

void F_NETWORK_Connect(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // This built-in reports failure as 0, where the other connect built-ins report -1.
  Result_Real(result, 0);
  Network_EnsureStartup();
  qzSocket* s = ConnectTarget(argc, args, true);
  if (s == nullptr) return;
  SOCKET_AutoMutex lock;
  Result_Real(result, s->ConnectWrap(QZGetString(args, 1), QZGetInt32(args, 2), true));
}

void F_NETWORK_Connect_Raw(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1);
  SOCKET_AutoMutex lock;
  Network_EnsureStartup();
  qzSocket* s = ConnectTarget(argc, args, false);
  if (s == nullptr) return;
  const char* host = QZGetString(args, 1);
  const int port = QZGetInt32(args, 2);
  // WebSocket kinds still go through ConnectWrap, with the handshake flag off. Every other kind
  // connects directly.
  Result_Real(result, SocketKindIsWebSocket(s->m_Type) ? s->ConnectWrap(host, port, false) : s->Connect(host, port));
}

void ConnectAsync(RValue& result, int argc, RValue* args, bool handshake) {
  Result_Real(result, -1);
  SOCKET_AutoMutex lock;
  Network_EnsureStartup();
  qzSocket* s = ConnectTarget(argc, args, handshake);
  if (s == nullptr) return;
  // The global is forced on only for this one ConnectWrap call. Restoring it afterwards keeps the
  // value set by network_set_config option 1 for later blocking connects.
  const bool saved = g_network_async_connect;
  g_network_async_connect = true;
  const int r = s->ConnectWrap(QZGetString(args, 1), QZGetInt32(args, 2), handshake);
  g_network_async_connect = saved;
  // On success the socket's own id is returned rather than ConnectWrap's result.
  if (r >= 0) Result_Real(result, QZGetInt32(args, 0));
}

void F_NETWORK_Connect_Async(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  ConnectAsync(result, argc, args, true);
}
void F_NETWORK_Connect_Raw_Async(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  ConnectAsync(result, argc, args, false);
}

// ---- Sending ----

void F_NETWORK_Send_Packet(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, -1);
  SOCKET_AutoMutex lock;
  // A server slot resolves to its main socket here, so packets can be sent through a server id.
  qzSocket* s = SocketForSlot(QZGetInt32(args, 0));
  IBuffer* b = GetIBuffer(QZGetInt32(args, 1));
  if (s == nullptr || b == nullptr) return;
  const int size = SendSize(b, QZGetInt32(args, 2));
  if (size < 0) return;
  // WebSocket sockets wrap the bytes in a WebSocket frame; other kinds use SendPacket.
  if (SocketKindIsWebSocket(s->m_Type)) {
    Result_Real(result, s->SendWSPacket(b->m_pData, size, true, false));
  } else {
    Result_Real(result, s->SendPacket(b->m_pData, size));
  }
}

void F_NETWORK_Send_Raw(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1);
  SOCKET_AutoMutex lock;
  // The fourth argument is optional. Bit 1 asks for binary and bit 2 for text. Because it is read
  // as unsigned, -1 becomes a huge value and fails the check against 4. An option value of 3 fails
  // the combined-use check first.
  const unsigned options = argc > 3 ? static_cast<unsigned>(QZGetInt32(args, 3)) : 0;
  const bool binary = (options & 1) != 0;
  const bool text = (options & 2) != 0;
  if (binary && text) {
    QZError("network_send_raw() - Invalid combined use of network_send_binary and network_send_text");
    return;
  }
  if (options >= 4) {
    QZError("network_send_raw() - Invalid 'options' parameter");
    return;
  }
  qzSocket* s = SocketForSlot(QZGetInt32(args, 0));
  IBuffer* b = GetIBuffer(QZGetInt32(args, 1));
  if (s == nullptr || b == nullptr) return;
  const int size = SendSize(b, QZGetInt32(args, 2));
  if (size < 0) return;
  if (SocketKindIsWebSocket(s->m_Type)) {
    Result_Real(result, s->SendWSPacket(b->m_pData, size, false, text));
    return;
  }
  // On a non-WebSocket socket the flags only raise messages, and the bytes are still written
  // unframed.
  if (binary) QZError("network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket");
  if (text) QZError("network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket");
  Result_Real(result, s->Write(b->m_pData, static_cast<unsigned>(size)));
}

void SendUdp(RValue& result, RValue* args, bool framed) {
  Result_Real(result, -1);
  SOCKET_AutoMutex lock;
  const int id = QZGetInt32(args, 0);
  qzSocket* s = SocketForSlot(id);
  // The buffer number is kept, not just its data, because the reliable path takes the number.
  const int number = QZGetInt32(args, 3);
  IBuffer* b = GetIBuffer(number);
  if (s == nullptr || b == nullptr) return;
  const int size = SendSize(b, QZGetInt32(args, 4));
  if (size < 0) return;
  const char* address = QZGetString(args, 1);
  const int port = QZGetInt32(args, 2);
  // The reliable path needs a framed send, m_bReliable set, and the slot's own socket. A server's
  // main socket reached through SocketForSlot never qualifies.
  if (framed && s->m_bReliable && g_SocketPool[id].m_pSocket == s) {
    Result_Real(result, RelySendReliable(id, address, port, number, size));
  } else {
    Result_Real(result, s->SendUDPPacket(address, port, b->m_pData, size, framed));
  }
}

void F_NETWORK_Send_UDP(RValue& result, CInstance*, CInstance*, int, RValue* args) { SendUdp(result, args, true); }
void F_NETWORK_Send_UDP_Raw(RValue& result, CInstance*, CInstance*, int, RValue* args) { SendUdp(result, args, false); }

void F_NETWORK_Send_Broadcast(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1);
  SOCKET_AutoMutex lock;
  // Unlike the other senders, a bad buffer here is reported, while a missing socket is still
  // silent.
  IBuffer* b = GetIBuffer(QZGetInt32(args, 2));
  if (b == nullptr) {
    QZError("Illegal Buffer ID");
    return;
  }
  qzSocket* s = SocketForSlot(QZGetInt32(args, 0));
  if (s == nullptr) return;
  // Without a fourth argument the buffer's used size is sent. Example: 10 used bytes in a 64-byte
  // buffer sends 10.
  const int size = SendSize(b, argc > 3 ? QZGetInt32(args, 3) : b->m_UsedSize);
  if (size < 0) return;
  const int r = s->Broadcast(QZGetInt32(args, 1), b->m_pData, size);
  // On success the byte count sent is returned, not Broadcast's own result.
  Result_Real(result, r >= 0 ? size : r);
}

// ---- The rest ----

void F_NETWORK_Resolve(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  {
    // The braces release "SocketMutex" right after startup, so the name lookup runs without
    // holding it.
    SOCKET_AutoMutex lock;
    Network_EnsureStartup();
  }
  char* text = qzSocket::ResolveToString(QZGetString(args, 0));
  FREE_RValue(&result);
  // A null result from resolution becomes an empty string.
  QZCreateString(&result, text != nullptr ? text : "");
  MemoryManager::Free(text);
}

// Network_Destroy first drops queued events naming the slot's current holder, then frees the slot.
// The result is left untouched.
void F_NETWORK_Destroy(RValue&, CInstance*, CInstance*, int, RValue* args) { Network_Destroy(QZGetInt32(args, 0)); }

void F_NETWORK_Set_Timeout(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // The result stays 0 when the id names no socket.
  Result_Real(result, 0);
  SOCKET_AutoMutex lock;
  qzSocket* s = SocketForSlot(QZGetInt32(args, 0));
  if (s != nullptr) Result_Real(result, s->SetTimeout(QZGetInt32(args, 1), QZGetInt32(args, 2)));
}

void F_NETWORK_Set_Config(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, 0);
  SOCKET_AutoMutex lock;
  const int option = QZGetInt32(args, 0);
  // Option 0 sets the connect time-out, and option 1 sets the default async-connect flag. Options
  // 2 and 3 switch reliable UDP on and off, option 4 calls AvoidTimeWait, and any other option
  // yields -1.
  switch (option) {
    case 0:
      g_network_connect_timeout = QZGetInt32(args, 1);
      return;
    case 1:
      g_network_async_connect = QZGetBool(args, 1);
      return;
    case 2:
    case 3: {
      const int id = QZGetInt32(args, 1);
      // An unknown or free slot is ignored silently, leaving the result at 0.
      if (id < 0 || id >= kSocketPoolSize || !g_SocketPool[id].m_inUse) return;
      if (g_SocketPool[id].m_pServer != nullptr) {
        QZError(option == 2 ? "unable to enable reliable UDP on a server it must be a socket"
                            : "unable to disable reliable UDP on a server it must be a socket");
        return;
      }
      // Only a slot holding a socket changes; the flag is true for option 2 and false for option
      // 3.
      if (qzSocket* s = g_SocketPool[id].m_pSocket) s->m_bReliable = option == 2;
      return;
    }
    case 4:
      // SocketForSlot is used here, so a server id applies AvoidTimeWait to the server's main
      // socket.
      if (qzSocket* s = SocketForSlot(QZGetInt32(args, 1))) Result_Real(result, s->AvoidTimeWait());
      return;
    default:
      QZError("network_set_config : unknown parameter");
      Result_Real(result, -1);
      return;
  }
}

}  // namespace

void InitNetworkingFunctions() {
  // InitNetworking resets every pool slot before any built-in is registered.
  InitNetworking();
  Function_Add("network_create_socket", F_NETWORK_Create_Socket, 1, false);
  Function_Add("network_create_socket_ext", F_NETWORK_Create_Socket_Ext, 2, false);
  Function_Add("network_create_server", F_NETWORK_Create_Server, 3, false);
  Function_Add("network_create_server_raw", F_NETWORK_Create_Server_Raw, 3, false);
  Function_Add("network_connect", F_NETWORK_Connect, 3, false);
  Function_Add("network_connect_raw", F_NETWORK_Connect_Raw, 3, false);
  Function_Add("network_connect_async", F_NETWORK_Connect_Async, 3, false);
  Function_Add("network_connect_raw_async", F_NETWORK_Connect_Raw_Async, 3, false);
  Function_Add("network_send_packet", F_NETWORK_Send_Packet, 3, false);
  Function_Add("network_send_raw", F_NETWORK_Send_Raw, 3, false);
  Function_Add("network_send_broadcast", F_NETWORK_Send_Broadcast, 3, false);
  Function_Add("network_send_udp", F_NETWORK_Send_UDP, 5, false);
  Function_Add("network_send_udp_raw", F_NETWORK_Send_UDP_Raw, 5, false);
  Function_Add("network_resolve", F_NETWORK_Resolve, 1, false);
  Function_Add("network_destroy", F_NETWORK_Destroy, 1, false);
  Function_Add("network_set_timeout", F_NETWORK_Set_Timeout, 3, false);
  Function_Add("network_set_config", F_NETWORK_Set_Config, 2, false);
}
