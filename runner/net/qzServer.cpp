// The server: accepting, greeting and upgrading clients, reading them, reporting connects,
// disconnects and data, and the datagram server. See qzServer.h.
#include "net/qzServer.h"

#include <poll.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/Console.h"
#include "core/Hash.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "data/Buffer.h"
#include "net/DebuggerLink.h"
#include "net/NetworkManager.h"

namespace {

// The system's queue of connections it completed that the server has not accepted yet must hold
// every connect that arrives between two steps (a step accepts one). Past it, the system drops the
// last packet of a client's handshake while the client believes it is connected: the client sends,
// closes and never reaches the game, nor hears a refusal. The server refuses past its own limit
// itself, where the client sees it ("KQ:BYE"), so the queue is the system's largest (which the
// system may cap further).
constexpr int kListenBacklog = SOMAXCONN;
constexpr int kDatagramGrowth = 32768;
constexpr char kWebSocketGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// Longest Sec-WebSocket-Key value taken; the RFC's keys are 24 characters.
constexpr int kMaxKeyLength = 128;

uint32_t Word(const unsigned char* p, int index) {
  uint32_t w;
  std::memcpy(&w, p + 4 * index, 4);
  return w;
}

bool AwaitingLogin(const qzSocket* s) {
  return s->m_LoginState == eLogin_GreetingSent || s->m_LoginState == eLogin_UpgradeAwaited;
}

// The connection accepted longest ago that has not logged in: among a server's clients (set), or
// among the clients of every server that hold slots of the socket pool (set null); null when all
// have logged in.
qzSocket* OldestAwaitingLogin(const SocketSet* set, const qzSocket* mainSocket) {
  qzSocket* oldest = nullptr;
  const auto consider = [&oldest](qzSocket* s) {
    if (s == nullptr || !AwaitingLogin(s)) return;
    if (oldest == nullptr || s->m_HandshakeStart < oldest->m_HandshakeStart) oldest = s;
  };
  if (set != nullptr) {
    for (qzSocket* s : set->m_table) {
      if (s != mainSocket) consider(s);
    }
  } else {
    for (const SocketPoolEntry& slot : g_SocketPool) {
      if (slot.m_inUse && slot.m_accepted && slot.m_pSocket != nullptr && slot.m_pSocket->m_pServer != nullptr) {
        consider(slot.m_pSocket);
      }
    }
  }
  return oldest;
}

}  // namespace

void WebSocketAcceptValue(const char* key, int keyLength, char* out) {
  SHA1Context sha;
  SHA1Reset(&sha);
  SHA1Input(&sha, reinterpret_cast<const unsigned char*>(key), static_cast<unsigned>(keyLength));
  SHA1Input(&sha, reinterpret_cast<const unsigned char*>(kWebSocketGuid), sizeof kWebSocketGuid - 1);
  SHA1Result(&sha);
  unsigned char digest[20];
  for (int i = 0; i < 5; ++i) {
    const uint32_t w = sha.Message_Digest[i];
    digest[4 * i] = static_cast<unsigned char>(w >> 24);
    digest[4 * i + 1] = static_cast<unsigned char>(w >> 16);
    digest[4 * i + 2] = static_cast<unsigned char>(w >> 8);
    digest[4 * i + 3] = static_cast<unsigned char>(w);
  }
  base64_encode(reinterpret_cast<const char*>(digest), sizeof digest, out);
}

// ---- SocketSet ----

void SocketSet::Add(qzSocket* socket) {
  for (qzSocket*& entry : m_table) {
    if (entry != nullptr) continue;
    entry = socket;
    ++m_count;
    return;
  }
}

bool SocketSet::Remove(qzSocket* socket) {
  for (qzSocket*& entry : m_table) {
    if (entry != socket) continue;
    entry = nullptr;
    --m_count;
    return true;
  }
  return false;
}

bool SocketSet::Contains(const qzSocket* socket) const {
  for (const qzSocket* entry : m_table) {
    if (entry == socket) return true;
  }
  return false;
}

// ---- Life ----

qzServer::qzServer(bool raw) : m_bRaw(raw) {
  m_pDatagramBuffer = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(m_DatagramBufferSize), __FILE__, __LINE__, true));
  Network_EnsureStartup();
}

qzServer::~qzServer() {
  delete m_pMainSocket;
  delete m_pMasterSet;
  MemoryManager::Free(m_pDatagramBuffer);
}

int qzServer::Init(eSocketType kind, int port, int maxClients, bool debugger) {
  m_MaxClients = maxClients;
  m_SocketType = kind;
  if (kind > eSocketType_wss || kind < 0 || kind == eSocketType_bluetooth) return -1;
  delete m_pMainSocket;
  m_pMainSocket = nullptr;
  auto* main = new qzSocket(kind);
  main->Init();
  main->m_bDebugger = debugger;
  if (main->Create() != 0 || main->m_Socket < 0) {
    dbg_csol->Output("Error: Can't open main server socket\n");
    delete main;
    return -1;
  }
  const int bound = main->BindAny(port);
  if (bound != 0) {
    dbg_csol->Output("cannot bind port ");
    delete main;
    return bound < 0 ? bound : -1;
  }
  if (SocketKindIsStream(kind)) {
    const int listening = main->Listen(kListenBacklog);
    if (listening != 0) {
      dbg_csol->Output("cannot listen on selected port");
      delete main;
      return listening < 0 ? listening : -1;
    }
  } else {
    // A datagram server's one socket is also its only "client": debugger requests that reach it
    // are answered from this buffer.
    main->m_pDebugBuffer = NewReplyBuffer();
  }
  m_pMainSocket = main;
  main->m_Port = port;
  delete m_pMasterSet;
  m_pMasterSet = new SocketSet();
  m_pMasterSet->Add(main);
  return 0;
}

void qzServer::SetSocketID(int id) {
  m_ServerID = id;
  if (m_pMainSocket != nullptr) m_pMainSocket->m_ID = id;
}

Buffer_Standard* qzServer::NewReplyBuffer() const {
  return new Buffer_Standard(m_ReplyBufferSize, eBuffer_Format_Grow, 1);
}

void qzServer::SendCommand(qzSocket* client, eNetworkCommand command) {
  if (client == nullptr) return;
  uint32_t header[kDebugPacketHeaderSize / 4] = {kDebugPacketMagic, kDebugPacketHeaderSize, kDebugPacketHeaderSize,
                                                  static_cast<uint32_t>(command)};
  client->Write(header, sizeof header);
}

bool qzServer::DeleteSocket(qzSocket* socket) {
  if (m_pMasterSet == nullptr || socket == m_pMainSocket || !m_pMasterSet->Remove(socket)) return false;
  --m_NumClients;
  return true;
}

void qzServer::Process() {
  if (m_pMainSocket == nullptr) return;
  if (SocketKindIsStream(m_SocketType)) {
    ProcessTCP();
  } else {
    ProcessUDP();
  }
}

// ---- Stream servers ----

void qzServer::ProcessTCP() {
  SOCKET_AutoMutex lock;
  // One poll over the set as it stands; accepts and disconnects below change the set, so each
  // ready socket is checked against it again before it is served. Clients whose login has taken
  // longer than the connect time-out are let go first, so that silent connections cannot keep the
  // client slots (and the pool's) from the clients that would log in.
  pollfd fds[SocketSet::kCapacity];
  qzSocket* owners[SocketSet::kCapacity];
  qzSocket* late[SocketSet::kCapacity];
  int n = 0, lateCount = 0;
  bool resuming = false;
  const int64_t now = Timing_Time();
  const int64_t limit = static_cast<int64_t>(g_network_connect_timeout) * 1000;
  for (qzSocket* s : m_pMasterSet->m_table) {
    if (s == nullptr || s->m_Socket < 0) continue;
    const bool awaiting = s->m_LoginState == eLogin_GreetingSent || s->m_LoginState == eLogin_UpgradeAwaited;
    if (s != m_pMainSocket && awaiting && now - s->m_HandshakeStart > limit) {
      late[lateCount++] = s;
      continue;
    }
    fds[n] = pollfd{s->m_Socket, POLLIN, 0};
    owners[n++] = s;
    resuming = resuming || s->Resuming();
  }
  for (int i = 0; i < lateCount; ++i) {
    dbg_csol->Output("Client(%d) did not log in within %d ms: %s\n", late[i]->m_ID, g_network_connect_timeout, late[i]->m_IP);
    Drop(late[i]);
    Release(late[i]);
  }
  // A client whose last step left packets of what it read waiting is served whether or not more
  // has arrived.
  if (n == 0 || (poll(fds, static_cast<nfds_t>(n), 0) <= 0 && !resuming)) return;
  // The clients are served before a new one is accepted: an accept may let a client go (to make
  // room), and no socket of this poll must be served after that.
  bool incoming = false;
  for (int i = 0; i < n; ++i) {
    qzSocket* s = owners[i];
    if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0 && !s->Resuming()) continue;
    if (s == m_pMainSocket) {
      incoming = true;
      continue;
    }
    if (!m_pMasterSet->Contains(s)) continue;
    // With the step's count spent, what the client sent waits in the system's buffer until the
    // next step (and so does the end of its stream, which comes after it).
    if (NetworkStep_Share(s) == 0) continue;
    // A client that sent past the runner's limits goes as one that left, with its event.
    if (!s->ReadAndProcessDataStream(this) || s->m_bRefused) {
      Disconnect(s);
    } else if (s->Dropped()) {
      Release(s);
    }
  }
  if (incoming) Accept();
}

bool qzServer::MakeRoom(bool pool) {
  qzSocket* oldest = OldestAwaitingLogin(pool ? nullptr : m_pMasterSet, m_pMainSocket);
  if (oldest == nullptr) return false;
  dbg_csol->Output("Client(%d) had not logged in and made way for a new connection: %s\n", oldest->m_ID, oldest->m_IP);
  qzServer* owner = oldest->m_pServer;
  owner->Drop(oldest);
  owner->Release(oldest);
  return true;
}

void qzServer::Refuse(qzSocket* client) {
  client->ResolveIP();
  dbg_csol->Output("Client Refused: %s\n", client->m_IP);
  if (client->Write(kRefusal, kRefusalSize) != kRefusalSize) dbg_csol->Output("send error");
  client->Close();
  delete client;
}

void qzServer::SendGreeting(qzSocket* client) {
  client->m_LoginState = eLogin_GreetingSent;
  if (client->Write(kGreeting, kGreetingSize) == kGreetingSize) return;
  // A client that cannot be greeted is let go: its slot and its place in the count are freed.
  dbg_csol->Output("send error");
  Drop(client);
}

void qzServer::Accept() {
  const int fd = m_pMainSocket->Accept();
  if (fd < 0) return;
  auto* client = new qzSocket(fd, m_SocketType, true);
  client->Init();
  client->m_pServer = this;
  // A full server, or a full pool, lets go of its oldest connection that has not logged in rather
  // than refuse the new one: connections that stay silent up to the login time-out, made again as
  // soon as they are let go, would otherwise keep every client out for good.
  if (m_NumClients >= m_MaxClients && !MakeRoom(false)) {
    Refuse(client);
    return;
  }
  int id = -1;
  if (m_pMainSocket->m_bDebugger) {
    client->m_bDebugger = true;
    client->m_ID = -1;  // the IDE's connection has no pool slot
    client->m_pDebugBuffer = NewReplyBuffer();
  } else {
    id = AllocSocket();
    if (id < 0 && MakeRoom(true)) id = AllocSocket();
    if (id < 0) {
      Refuse(client);
      return;
    }
    g_SocketPool[id].m_accepted = true;
    g_SocketPool[id].m_pSocket = client;
    g_SocketPool[id].m_pServer = nullptr;
  }
  ++m_NumClients;
  m_pMasterSet->Add(client);
  client->m_HandshakeStart = Timing_Time();  // its login must end within the connect time-out
  client->ResolveIP();
  dbg_csol->Output("Client(%d) Connected: %s\n", id, client->m_IP);
  client->m_Port = m_pMainSocket->m_Port;
  if (id >= 0) client->m_ID = id;
  if (!m_bRaw && m_SocketType != eSocketType_ws) {
    SendGreeting(client);
    if (client->Dropped()) {
      Release(client);
      return;
    }
  }
  if (m_SocketType == eSocketType_ws) {
    client->m_LoginState = eLogin_UpgradeAwaited;
  } else if (m_bRaw) {
    LoggedIn(client);
  }
}

void qzServer::LoggedIn(qzSocket* client) {
  client->m_LoginState = eLogin_LoggedIn;
  if (client->m_bDebugger) {
    DebuggerDestroyIPSocket();  // the IDE found us: the announcement stops
    DebuggerSetConnected(true);
    return;
  }
  ThrowConnectingSocketNetworkEvent(m_ServerID, client->m_ID, client->m_Port, client->m_OtherPort, client->m_IP, true);
}

void qzServer::Disconnect(qzSocket* client) {
  const int state = client->m_LoginState;
  dbg_csol->Output("Client(%d) Disconnected: %s\n", client->m_ID, client->m_IP);
  const int port = client->m_Port;
  const int otherPort = client->m_OtherPort;
  char ip[64];
  std::memcpy(ip, client->m_IP, sizeof ip);
  ip[sizeof ip - 1] = '\0';
  if (m_pMasterSet->Remove(client)) --m_NumClients;
  client->Close();
  client->m_LoginState = eLogin_Closed;
  if (client->m_bDebugger) {
    // The IDE went: the game runs on without its breakpoints.
    Debug_DeleteALLBreakPoints();
    Debug_StartStopTarget(false);
    DebuggerSetConnected(false);
    delete client;
    return;
  }
  const int id = FreeSocket(client);
  if (state >= eLogin_LoggedIn) ThrowConnectingSocketNetworkEvent(m_ServerID, id, port, otherPort, ip, false);
}

void qzServer::Drop(qzSocket* client) {
  if (m_pMasterSet->Remove(client)) --m_NumClients;
  client->m_LoginState = eLogin_Closed;
}

void qzServer::Release(qzSocket* client) {
  // The IDE's connection has no pool slot to free it: it is closed and destroyed here.
  if (client->m_bDebugger) {
    client->Close();
    delete client;
    return;
  }
  FreeSocket(client);
}

// ---- Messages ----

void qzServer::LoginAnswer(qzSocket* client, const unsigned char* data, int size) {
  if (size < 12 || Word(data, 0) != kAnswerWords[0] || Word(data, 1) != kAnswerWords[1] || Word(data, 2) != kAnswerWords[2]) {
    dbg_csol->Output("ERROR: login failed\n");
    Drop(client);
    return;
  }
  if (m_SocketType == eSocketType_ws) {
    client->SendWSPacket(reinterpret_cast<const unsigned char*>(kAcceptWords), sizeof kAcceptWords, false, false);
  } else {
    client->Write(kAcceptWords, sizeof kAcceptWords);
  }
  LoggedIn(client);
}

void qzServer::ProcessDataPacket(qzSocket* client, unsigned char* data, int size, const int* messageType) {
  if (client == nullptr || data == nullptr || size < 0 || client->Stopped()) return;
  const int state = client->m_LoginState;
  if (state == eLogin_GreetingSent) {
    LoginAnswer(client, data, size);
    return;
  }
  if (state == eLogin_UpgradeAwaited) {
    ProcessWSLogin(client, data, size);
    return;
  }
  if (state != eLogin_LoggedIn && !SocketKindIsDatagram(m_SocketType)) return;
  if (size >= 12 && Word(data, 0) == kDebugPacketMagic && Word(data, 1) == kDebugPacketHeaderSize) {
    // A debugger request whose size word disagrees with what arrived is dropped, whoever sent it.
    if (Word(data, 2) != static_cast<uint32_t>(size)) return;
    if (client->m_bDebugger && client->m_pDebugBuffer != nullptr) {
      client->m_pDebugBuffer->Seek(0, 0);
      ProcessDebugPacket(client, client->m_pDebugBuffer, data, size);
      return;
    }
  }
  client->SendDataToEvent(size, data, messageType);
}

void qzServer::ProcessWSLogin(qzSocket* client, const unsigned char* data, int size) {
  const char* reason = nullptr;
  std::string key;
  bool haveKey = false, haveConnection = false, haveUpgrade = false;
  if (size < 4 || std::memcmp(data, "GET", 3) != 0) {
    reason = "first packet isn't a HTTP request";
  } else {
    const char* text = reinterpret_cast<const char*>(data);
    int at = 0;
    while (at < size && reason == nullptr) {
      int lineEnd = at;
      while (lineEnd < size && text[lineEnd] != '\r' && text[lineEnd] != '\n') ++lineEnd;
      const char* line = text + at;
      const int length = lineEnd - at;
      const void* colonAt = std::memchr(line, ':', static_cast<size_t>(length));
      if (colonAt != nullptr) {
        const int nameLength = static_cast<int>(static_cast<const char*>(colonAt) - line);
        const int valueStart = nameLength + 2 < length ? nameLength + 2 : length;
        const std::string value(line + valueStart, static_cast<size_t>(length - valueStart));
        const std::string name(line, static_cast<size_t>(nameLength));
        if (name == "Sec-WebSocket-Key") {
          haveKey = true;
          key = value.substr(0, kMaxKeyLength);
        } else if (name == "Connection") {
          haveConnection = true;
          if (value.find("Upgrade") == std::string::npos) reason = "'Connection' does not contain 'Upgrade'";
        } else if (name == "Upgrade") {
          haveUpgrade = true;
          if (value.compare(0, 9, "websocket") != 0) reason = "'Upgrade' is not 'websocket'";
        }
      }
      at = lineEnd;
      if (at < size && text[at] == '\r') ++at;
      if (at < size && text[at] == '\n') ++at;
    }
    if (reason == nullptr) {
      if (!haveKey) {
        reason = "'Sec-WebSocket-Key' was not sent";
      } else if (!haveConnection) {
        reason = "'Connection' was not sent";
      } else if (!haveUpgrade) {
        reason = "'Upgrade' was not sent";
      }
    }
  }
  if (reason != nullptr) {
    dbg_csol->Output("Socket(%d): WS handshake failed (%s).\n", client->m_ID, reason);
    if (size < 4 || std::memcmp(data, "GET", 3) != 0) {
      std::string dump = "Request data:";
      char item[8];
      for (int i = 0; i < size; ++i) {
        std::snprintf(item, sizeof item, data[i] >= 0x20 && data[i] <= 0x7F ? " %c" : " %02x", data[i]);
        dump += item;
      }
      dbg_csol->Output("%s\n", dump.c_str());
    }
    Drop(client);
    return;
  }
  char accept[32];
  WebSocketAcceptValue(key.data(), static_cast<int>(key.size()), accept);
  std::string reply =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ";
  reply += accept;
  reply += "\r\n\r\n";
  client->Write(reply.data(), static_cast<unsigned>(reply.size()));
  dbg_csol->Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", client->m_ID);
  if (m_bRaw) {
    LoggedIn(client);
    return;
  }
  client->m_LoginState = eLogin_GreetingSent;
  client->SendWSPacket(reinterpret_cast<const unsigned char*>(kGreeting), kGreetingSize, false, false);
}

// ---- Datagram servers ----

void qzServer::ProcessUDP() {
  qzSocket* s = m_pMainSocket;
  while (s->ReadableNow()) {
    if (s->Peek() > m_DatagramBufferSize) {
      m_DatagramBufferSize += kDatagramGrowth;
      m_pDatagramBuffer = static_cast<uint8_t*>(
          MemoryManager::ReAlloc(m_pDatagramBuffer, static_cast<size_t>(m_DatagramBufferSize), __FILE__, __LINE__, false));
    }
    char* from = nullptr;
    int fromPort = 0;
    const int got = s->ReadFrom(m_pDatagramBuffer, static_cast<unsigned>(m_DatagramBufferSize), MSG_DONTWAIT, &from, &fromPort);
    if (got < 0) return;
    // An empty datagram is taken off the queue and reports nothing.
    if (got == 0) continue;
    std::snprintf(s->m_IP, sizeof s->m_IP, "%s", from);
    s->m_Port = s->m_OtherPort = fromPort;
    ProcessDataPacket(s, m_pDatagramBuffer, got, nullptr);
  }
}
