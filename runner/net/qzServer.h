// qzServer: a listening server of game networking. A stream server accepts clients into the
// socket pool, greets them with the runner's connect handshake (unless raw), upgrades WebSocket
// clients (kind 6), reads what they send and reports connects, disconnects and data as events; a
// datagram server receives every datagram on one socket and reports each as data.
//
// The server watches its sockets with poll(2), so descriptors past 1023 work. Process runs under
// "SocketMutex", or on the debugger's thread standing in for the main thread (NetworkManager.h);
// client sockets belong to the pool, not to the server (the debugger's one client belongs to the
// server). A client that has not logged in (handshake answer or WebSocket upgrade) within the
// connect time-out, g_network_connect_timeout, is let go; so is the oldest such client when a new
// one finds the server or the socket pool full.
#pragma once

#include <cstdint>

#include "net/DebuggerLink.h"
#include "net/qzSocket.h"

// The sockets a server watches: a table of up to 1024 socket pointers, the main socket first.
class SocketSet {
 public:
  static constexpr int kCapacity = 1024;
  void Add(qzSocket* socket);
  // Clears the first entry holding the socket; false when none held it.
  bool Remove(qzSocket* socket);
  bool Contains(const qzSocket* socket) const;
  int Count() const { return m_count; }
  qzSocket* m_table[kCapacity] = {};

 private:
  int m_count = 0;
};

class qzServer {
 public:
  explicit qzServer(bool raw);
  ~qzServer();
  qzServer(const qzServer&) = delete;
  qzServer& operator=(const qzServer&) = delete;

  // 0 on success, negative on failure (the listening socket is then destroyed).
  int Init(eSocketType kind, int port, int maxClients, bool debugger);
  void SetSocketID(int id);
  void Process();
  void ProcessTCP();
  void ProcessUDP();
  // Handles one complete message from a client according to its login state.
  void ProcessDataPacket(qzSocket* client, unsigned char* data, int size, const int* messageType);
  // The server side of the WebSocket upgrade; data holds size bytes of the request.
  void ProcessWSLogin(qzSocket* client, const unsigned char* data, int size);
  bool DeleteSocket(qzSocket* socket);
  // Writes a bare 44-byte debugger-link request header (magic, header size, total size 44, the
  // command, the rest zero) to the client: a whole packet for the receiving side's framing.
  void SendCommand(qzSocket* client, eNetworkCommand command);
  // Nothing to shut down or draw on this platform.
  void Quit() {}
  void Render() {}

  qzSocket* m_pMainSocket = nullptr;
  SocketSet* m_pMasterSet = nullptr;
  uint8_t* m_pDatagramBuffer = nullptr;
  int m_DatagramBufferSize = 65536;
  // The debugger reply buffers this server makes start this big and grow when a reply needs more.
  int m_ReplyBufferSize = 131072;
  int m_ServerID = 0;
  bool m_bRaw = false;
  eSocketType m_SocketType = eSocketType_tcp;
  int m_MaxClients = 1014;
  int m_NumClients = 0;

 private:
  void Accept();
  void Refuse(qzSocket* client);
  void Disconnect(qzSocket* client);
  void LoginAnswer(qzSocket* client, const unsigned char* data, int size);
  void LoggedIn(qzSocket* client);
  // Takes a client out of the set (lowering the count) and marks it to be freed, silently.
  void Drop(qzSocket* client);
  // Frees a dropped client: its pool slot, or, for the IDE's connection, the socket itself.
  void Release(qzSocket* client);
  // Lets go of the oldest connection that has not logged in, to make room for a new one: one of
  // this server's clients, or with pool, one of any server's that holds a slot of the socket pool.
  // False when every candidate has logged in.
  bool MakeRoom(bool pool);
  void SendGreeting(qzSocket* client);
  Buffer_Standard* NewReplyBuffer() const;
};

// The RFC 6455 accept value for a key: base64 of SHA-1 of the key and the protocol's GUID. out
// holds at least 29 bytes.
void WebSocketAcceptValue(const char* key, int keyLength, char* out);
