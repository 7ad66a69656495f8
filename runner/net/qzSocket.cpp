// The operating-system half of qzSocket: descriptors, options, connects (blocking with a time-out
// or in the background), reads, writes, resolving host names, broadcasts and datagrams.
// See qzSocket.h.
#include "net/qzSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "data/Buffer.h"
#include "net/RawWebSocketClient.h"
#include "net/WebSocketURL.h"

// One value shared by every socket: the status of the latest Resolve or Connect run by any of
// them, whichever socket ran it.
int32_t qzSocket::m_LastError = 0;
// In milliseconds: Connect hands it to poll as is, while ProcessTCP multiplies it by 1000 to
// compare with Timing_Time; 50000 is 50 seconds.
int g_network_connect_timeout = 50000;
// When set, Connect returns 0 as soon as the connect has started, and the caller polls
// ProcessBackgroundConnect for the outcome.
bool g_network_async_connect = false;

namespace {

// Size of the receive buffer each accepted client socket gets when it is constructed with allocate
// set.
constexpr int kAcceptedReceiveBuffer = 4096;

// A time-out in milliseconds as the platform's option value.
timeval Milliseconds(int ms) {
  // Negative times become 0. For example, 1500 ms gives 1 second and 500000 microseconds.
  if (ms < 0) ms = 0;
  timeval tv{};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  return tv;
}

// Shuts the descriptor down before closing it, then stores -1, so a second call on the same field
// does nothing; Close and the destructor may both reach it.
void CloseDescriptor(int32_t& fd) {
  if (fd < 0) return;
  shutdown(fd, SHUT_RDWR);
  close(fd);
  fd = -1;
}

// Waits until fd is writable: 1 writable, 0 timed out, -1 failed. A negative time waits forever.
int WaitWritable(int fd, int ms) {
  // A signal that interrupts poll is retried rather than counted as a failure.
  pollfd p{fd, POLLOUT, 0};
  int r;
  do {
    r = poll(&p, 1, ms);
  } while (r < 0 && errno == EINTR);
  return r;
}

// After a non-blocking connect becomes writable, SO_ERROR holds its outcome; when getsockopt
// itself fails, errno is returned, so any nonzero result means the connect did not succeed.
int PendingSocketError(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

}  // namespace

// ---- Construction ----

qzSocket::qzSocket(eSocketType kind) { InitSocket(kind); }

// Wraps a descriptor the server has already accepted; the socket owns it from here and closes it
// on destruction.
qzSocket::qzSocket(int descriptor, eSocketType kind, bool allocate) {
  InitSocket(kind);
  m_Socket = descriptor;
  if (allocate) AllocateBuffer(kAcceptedReceiveBuffer);
}

// CommonDestructor frees the WebSocket client and the receive buffer first; the descriptors,
// stores, send buffer and debugger reply buffer follow.
qzSocket::~qzSocket() {
  CommonDestructor();
  CloseDescriptor(m_Socket);
  CloseDescriptor(m_BroadcastSocket);
  delete m_wsURL;
  m_wsURL = nullptr;
  m_PendingKQS.release();
  m_PendingWS.release();
  MemoryManager::Free(m_pSendBuffer);
  m_pSendBuffer = nullptr;
  delete m_pDebugBuffer;
  m_pDebugBuffer = nullptr;
}

// Frees the receive buffer and zeroes its size, so a later AllocateBuffer or GrowExactly starts
// from nothing.
void qzSocket::CommonDestructor() {
  delete m_wsClient;
  m_wsClient = nullptr;
  MemoryManager::Free(m_pRecvBuffer);
  m_pRecvBuffer = nullptr;
  m_RecvBufferSize = 0;
  m_WSMessage.release();
}

// Resets every field. The 120 read and write time-outs are milliseconds, turned into option values
// by Milliseconds when ApplyTimeouts runs.
void qzSocket::InitSocket(eSocketType kind) {
  m_Socket = m_BroadcastSocket = -1;
  m_Type = kind;
  m_Flags = 0;
  m_AddrLen = 0;
  m_Addr = sockaddr_in{};
  m_LoginState = eLogin_None;
  m_bDebugger = m_bSocketConnecting = m_bWSConnecting = false;
  m_bHandshake = m_bHandshakeExpected = m_bHandshakePending = m_bReliable = false;
  m_HandshakeState = 0;
  m_HandshakeStart = m_ConnectStart = 0;
  m_pDebugBuffer = nullptr;
  m_pRecvBuffer = m_pSendBuffer = nullptr;
  m_RecvBufferSize = m_SendBufferSize = 0;
  m_ID = 0;
  m_IP[0] = '\0';
  m_Port = m_OtherPort = 0;
  m_ReadTimeout = m_WriteTimeout = 120;
  m_wsClient = nullptr;
  m_bIPv6 = false;
  m_pServer = nullptr;
  m_bWSText = false;
  m_bRefused = false;
  m_LastError = 0;
}

// The previous buffer is freed, not grown, so nothing it held survives.
uint8_t* qzSocket::AllocateBuffer(int size) {
  MemoryManager::Free(m_pRecvBuffer);
  m_pRecvBuffer = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(size), __FILE__, __LINE__, true));
  m_RecvBufferSize = size;
  return m_pRecvBuffer;
}

// Grows only when size exceeds the capacity, and then to exactly size with no headroom.
void qzSocket::GrowExactly(uint8_t** buffer, int32_t* capacity, int size) {
  if (size <= *capacity) return;
  *buffer = static_cast<uint8_t*>(MemoryManager::ReAlloc(*buffer, static_cast<size_t>(size), __FILE__, __LINE__, false));
  *capacity = size;
}

// Reads errno, so it must run before any other call can change it.
void qzSocket::DumpError() { dbg_csol->Output("socket error %d (%s)\n", errno, std::strerror(errno)); }

// ---- Descriptors and options ----

int qzSocket::Create() {
  // Stream for tcp and ws, datagram for udp; any other kind returns -1 before a descriptor is
  // made.
  int type;
  int protocol = 0;
  if (m_Type == eSocketType_tcp || m_Type == eSocketType_ws) {
    type = SOCK_STREAM;
  } else if (m_Type == eSocketType_udp) {
    type = SOCK_DGRAM;
    protocol = IPPROTO_UDP;
  } else {
    return -1;
  }
  // A descriptor that already exists is kept and only configured.
  if (m_Socket == -1) {
    m_Socket = socket(AF_INET, type, protocol);
    if (m_Socket < 0) {
      m_Socket = -1;
      dbg_csol->Output("Error: Can't create socket\n");
      return -1;
    }
  }
  // TCP_NODELAY sends small frames without coalescing delay. Debugger sockets get linger on with a
  // zero time-out, so closing them resets the connection; other sockets keep lingering off.
  if (m_Type != eSocketType_udp) {
    int one = 1;
    int r = setsockopt(m_Socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (r != 0) return r;
    linger l{m_bDebugger ? 1 : 0, 0};
    r = setsockopt(m_Socket, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    if (r != 0) return r;
  }
  int on = 1;
  // Non-blocking mode lets accept and reads return at once when nothing is waiting; a failure here
  // is only logged.
  if (ioctl(m_Socket, FIONBIO, &on) != 0) dbg_csol->Output("Error: Can't put socket into ASYNC mode\n");
  // A listening socket may be rebound at once after a server is destroyed.
  setsockopt(m_Socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // The result of Create is the result of setting the two time-outs.
  return ApplyTimeouts();
}

// Makes the descriptor only, with none of Create's options; every kind but udp gets a stream
// socket.
int qzSocket::CreateSocket() {
  if (m_Socket >= 0) return m_Socket;
  m_Socket = socket(AF_INET, m_Type == eSocketType_udp ? SOCK_DGRAM : SOCK_STREAM, 0);
  if (m_Socket < 0) m_Socket = -1;
  return m_Socket;
}

// Sets the read time-out, then the write time-out; the write time-out is not set when the read
// time-out fails.
int qzSocket::ApplyTimeouts() {
  timeval read = Milliseconds(m_ReadTimeout);
  int r = setsockopt(m_Socket, SOL_SOCKET, SO_RCVTIMEO, &read, sizeof read);
  if (r != 0) return r;
  timeval write = Milliseconds(m_WriteTimeout);
  return setsockopt(m_Socket, SOL_SOCKET, SO_SNDTIMEO, &write, sizeof write);
}

int qzSocket::SetTimeout(int read, int write) {
  m_ReadTimeout = read;
  m_WriteTimeout = write;
  return ApplyTimeouts();
}

// Turns lingering off, the same setting Create gives sockets that are not the debugger's.
int qzSocket::AvoidTimeWait() {
  linger l{0, 0};
  return setsockopt(m_Socket, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

int qzSocket::Bind(const sockaddr* address, int length) {
  const int r = bind(m_Socket, address, static_cast<socklen_t>(length));
  if (r != 0) {
    // The port is read from the address only when the length covers a sockaddr_in; otherwise the
    // log shows 0.
    const int port = length >= static_cast<int>(sizeof(sockaddr_in))
                         ? ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port)
                         : 0;
    dbg_csol->Output("Error: Socket %d Can't bind port %d -- %d\n", m_Socket, port, errno);
  }
  return r;
}

// Binds on every IPv4 interface. The port is cut to 16 bits, so 70000 becomes 4464.
int qzSocket::BindAny(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return Bind(reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

// Failure is logged, and the listen result is returned unchanged.
int qzSocket::Listen(int backlog) {
  const int r = listen(m_Socket, backlog);
  if (r != 0) dbg_csol->Output("Error: Can't listen to socket\n");
  return r;
}

// m_AddrLen is reset before each call because accept writes the peer's length back into it. On a
// non-blocking listener with nobody waiting, this returns -1.
int qzSocket::Accept() {
  m_AddrLen = sizeof m_Addr;
  const int fd = accept(m_Socket, reinterpret_cast<sockaddr*>(&m_Addr), &m_AddrLen);
  return fd < 0 ? -1 : fd;
}

// ---- Names ----

sockaddr_in* qzSocket::Resolve(const char* host) {
  auto* a = static_cast<sockaddr_in*>(MemoryManager::Alloc(sizeof(sockaddr_in), __FILE__, __LINE__, true));
  a->sin_family = AF_INET;
  // A null host is looked up as the empty string.
  if (host == nullptr) host = "";
  if (std::strcmp(host, "localhost") == 0) {
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }
  const in_addr_t dotted = inet_addr(host);
  if (dotted != INADDR_NONE) {
    a->sin_addr.s_addr = dotted;
    return a;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  m_LastError = getaddrinfo(host, nullptr, &hints, &found);
  if (m_LastError == 0 && found != nullptr && found->ai_addrlen >= sizeof(sockaddr_in)) {
    a->sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return a;
  }
  if (found != nullptr) freeaddrinfo(found);
  // getaddrinfo's statuses are negative on this platform; the positive value keeps a failed lookup
  // apart from the connect failures (-1, -5, -6).
  if (m_LastError < 0) m_LastError = -m_LastError;
  // A lookup that reported success but gave no usable address is still returned as a failure
  // status.
  if (m_LastError == 0) m_LastError = EAI_FAIL < 0 ? -EAI_FAIL : EAI_FAIL;
  dbg_csol->Output("getaddrinfo(%s) (ipv4) - failed with error %d\n", host, m_LastError);
  MemoryManager::Free(a);
  return nullptr;
}

// The copy belongs to the caller, who frees it with MemoryManager::Free; null when the lookup
// fails.
char* qzSocket::ResolveToString(const char* host) {
  sockaddr_in* a = Resolve(host);
  if (a == nullptr) return nullptr;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
  MemoryManager::Free(a);
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
  std::memcpy(copy, text, n);
  return copy;
}

// When getpeername fails, m_IP and m_OtherPort keep their old values.
void qzSocket::ResolveIP() {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  if (getpeername(m_Socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return;
  const auto* b = reinterpret_cast<const uint8_t*>(&peer.sin_addr.s_addr);
  // The address bytes are in network order, so printing them first to last gives, for example,
  // 192.168.1.5.
  std::snprintf(m_IP, sizeof m_IP, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  m_OtherPort = ntohs(peer.sin_port);
}

// ---- Connecting ----

int qzSocket::Connect(const char* host, int port) {
  // Returns 0, a positive lookup status, -1 on socket or connect failure, -5 on time-out or -6
  // when poll fails. m_Port is set even when the lookup fails.
  m_Port = port;
  sockaddr_in* a = Resolve(host);
  if (a == nullptr) return m_LastError;
  a->sin_port = htons(static_cast<uint16_t>(port));
  inet_ntop(AF_INET, &a->sin_addr, m_IP, sizeof m_IP);
  // Always a stream socket, whatever m_Type is.
  if (m_Socket == -1) m_Socket = socket(AF_INET, SOCK_STREAM, 0);
  if (m_Socket < 0) {
    m_Socket = -1;
    MemoryManager::Free(a);
    m_LastError = -1;
    return -1;
  }
  // Non-blocking, so connect returns at once with EINPROGRESS and the wait below can be bounded by
  // the connect time-out.
  const int flags = fcntl(m_Socket, F_GETFL, 0);
  fcntl(m_Socket, F_SETFL, flags | O_NONBLOCK);
  m_LastError = connect(m_Socket, reinterpret_cast<sockaddr*>(a), sizeof *a);
  if (m_LastError != 0) {
    if (errno != EINPROGRESS) {
      dbg_csol->Output("socket error connecting %d\n", errno);
      CloseDescriptor(m_Socket);
      MemoryManager::Free(a);
      m_LastError = -1;
      return -1;
    }
    m_LastError = 0;
  }
  MemoryManager::Free(a);
  // In background mode the socket stays non-blocking, and m_ConnectStart marks when the wait
  // began.
  if (g_network_async_connect) {
    m_bSocketConnecting = true;
    m_ConnectStart = Timing_Time();
    return 0;
  }
  const int waited = WaitWritable(m_Socket, g_network_connect_timeout);
  if (waited == 0) {
    dbg_csol->Output("Socket timeout connecting\n");
    CloseDescriptor(m_Socket);
    m_LastError = -5;
  } else if (waited > 0) {
    const int error = PendingSocketError(m_Socket);
    if (error != 0) {
      dbg_csol->Output("Socket error connecting %d\n", error);
      CloseDescriptor(m_Socket);
      m_LastError = -1;
    } else {
      // On success the flags read before connect are restored.
      fcntl(m_Socket, F_SETFL, flags);
    }
  } else {
    dbg_csol->Output("Socket error selecting %d\n", errno);
    CloseDescriptor(m_Socket);
    m_LastError = -6;
  }
  return m_LastError;
}

// 0 while still connecting, 1 once connected, -1 on failure or when there is no descriptor.
int qzSocket::ProcessBackgroundConnect() {
  if (m_Socket < 0) return -1;
  const int r = WaitWritable(m_Socket, 0);
  if (r == 0) return 0;
  if (r < 0) return -1;
  return PendingSocketError(m_Socket) == 0 ? 1 : -1;
}

// ---- Traffic ----

int qzSocket::Read(void* buffer, unsigned size, unsigned flags) {
  // -1 without a descriptor; m_Flags are added to every read.
  if (m_Socket < 0) return -1;
  // The readers above count what of it grows their unfinished packets (PendingBuffer.h).
  return static_cast<int>(recv(m_Socket, buffer, size, static_cast<int>(flags) | m_Flags));
}

int qzSocket::ReadFrom(void* buffer, unsigned size, unsigned flags, char** fromAddress, int* fromPort) {
  // The sender's text is shared by all sockets; the next ReadFrom overwrites it.
  static char s_from[INET_ADDRSTRLEN];
  if (m_Socket < 0) return -1;
  sockaddr_in from{};
  socklen_t length = sizeof from;
  const int n = static_cast<int>(
      recvfrom(m_Socket, buffer, size, static_cast<int>(flags) | m_Flags, reinterpret_cast<sockaddr*>(&from), &length));
  inet_ntop(AF_INET, &from.sin_addr, s_from, sizeof s_from);
  if (fromAddress != nullptr) *fromAddress = s_from;
  if (fromPort != nullptr) *fromPort = ntohs(from.sin_port);
  return n;
}

// Bytes the system holds for the socket; 0 when there is no descriptor or the query fails.
int qzSocket::Peek() {
  if (m_Socket < 0) return 0;
  int waiting = 0;
  if (ioctl(m_Socket, FIONREAD, &waiting) != 0) return 0;
  return waiting > 0 ? waiting : 0;
}

// Hangup and error count as readable too, so the caller's next read reports the end or the
// failure.
bool qzSocket::ReadableNow() const {
  if (m_Socket < 0) return false;
  pollfd p{m_Socket, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE.
int qzSocket::Write(const void* data, unsigned length) {
  if (m_Socket < 0) return -1;
  if (m_bDebugger && SocketKindIsDatagram(m_Type)) {
    // A debugger datagram server is connected to nobody: its replies go to the last sender.
    const int sent = SendTo(m_IP, m_Port, static_cast<const unsigned char*>(data), static_cast<int>(length));
    // SendTo returns 0 only when every byte went out, which is reported as the whole length
    // written.
    return sent == 0 ? static_cast<int>(length) : -1;
  }
  return static_cast<int>(send(m_Socket, data, length, m_Flags | MSG_NOSIGNAL));
}

int qzSocket::WriteNow(const void* data, unsigned length) {
  if (m_Socket < 0) return -1;
  // Never blocks: it returns -1 when the system's send buffer is full.
  return static_cast<int>(send(m_Socket, data, length, m_Flags | MSG_NOSIGNAL | MSG_DONTWAIT));
}

void qzSocket::Close() {
  CloseDescriptor(m_Socket);
  StopAwaitingRoom();  // nothing more is read: the room would wait for nobody
}

// A client held by a server is only shut down, keeping its descriptor, so that ProcessTCP sees
// m_bRefused and disconnects it with its event. A socket with no server is closed here. The stores
// are emptied but keep their memory.
void qzSocket::RefuseOversized() {
  m_bRefused = true;
  StopAwaitingRoom();
  DropResume();
  m_PendingKQS.m_curSize = 0;
  m_PendingWS.m_curSize = 0;
  m_WSMessage.m_curSize = 0;
  if (m_pServer != nullptr) {
    if (m_Socket >= 0) shutdown(m_Socket, SHUT_RDWR);
  } else {
    Close();
  }
}

// When the budget refuses the reservation but the socket awaits room, false is returned with the
// connection left open; otherwise the connection is refused.
bool qzSocket::ReservePending(PendingBuffer& store, int64_t size, int64_t upTo) {
  if (store.reserve(size, upTo)) return true;
  if (AwaitsRoom()) return false;
  dbg_csol->Output("Socket(%d): unfinished packets would pass the budget of %lld bytes for all connections, closing the "
                   "connection.\n",
                   m_ID, static_cast<long long>(PendingBytes_Limit()));
  RefuseOversized();
  return false;
}

void qzSocket::TrimPending() {
  m_PendingKQS.trim();
  m_PendingWS.trim();
  m_WSMessage.trim();
  if (m_wsClient != nullptr) m_wsClient->Trim();
}

int64_t qzSocket::UnfinishedBytes() const {
  // While the rest of a message waits for the game to take its packets, nothing read waits on the
  // peer: the connection is neither stalled nor the slowest (its stores keep that rest, counted
  // against the budget, until the connection ends). Frames left unparsed by the step's bound alone
  // do not make it so: pings or empty frames reach the bound without handing the game anything,
  // and a message still being assembled behind them waits on the peer.
  if (m_resumeAt != nullptr) return 0;
  // The unfinished bytes of the socket's own three stores, plus those of its WebSocket client when
  // it has one.
  const int64_t own = static_cast<int64_t>(m_PendingKQS.m_curSize) + m_PendingWS.m_curSize + m_WSMessage.m_curSize;
  return own + (m_wsClient != nullptr ? m_wsClient->UnfinishedBytes() : 0);
}

void qzSocket::ReleaseEmptyStores() {
  // Only stores holding nothing give their memory back.
  for (PendingBuffer* store : {&m_PendingKQS, &m_PendingWS, &m_WSMessage}) {
    if (store->m_curSize == 0) store->release();
  }
  if (m_wsClient != nullptr) m_wsClient->ReleaseEmptyStores();
}

// Unlike RefuseOversized, this frees every store's memory and abandons the WebSocket client's
// unfinished data.
void qzSocket::EvictPending(const char* reason) {
  dbg_csol->Output("Socket(%d): %s, closing the connection.\n", m_ID, reason);
  m_PendingKQS.release();
  m_PendingWS.release();
  m_WSMessage.release();
  if (m_wsClient != nullptr) m_wsClient->Abandon();
  RefuseOversized();
}

int qzSocket::Broadcast(int port, const unsigned char* data, int length) {
  // The broadcast socket is made on first use and kept until destruction. When SO_BROADCAST cannot
  // be set, the failure is only logged and the send is still tried.
  if (m_BroadcastSocket == -1) {
    m_BroadcastSocket = socket(AF_INET, SOCK_DGRAM, 0);
    if (m_BroadcastSocket < 0) {
      m_BroadcastSocket = -1;
      return -1;
    }
    int one = 1;
    if (setsockopt(m_BroadcastSocket, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) {
      dbg_csol->Output("Error setting SO_BROADCAST\n");
    }
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  to.sin_port = htons(static_cast<uint16_t>(port));
  const ssize_t sent = sendto(m_BroadcastSocket, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                              reinterpret_cast<sockaddr*>(&to), sizeof to);
  if (sent < 0) return -2;
  // 0 when every byte was sent, -2 when sendto failed, -3 when it sent only part.
  return sent < length ? -3 : 0;
}

int qzSocket::SendTo(const char* host, int port, const unsigned char* data, int length) {
  // The host is resolved again on every call; a failed lookup returns its positive status.
  sockaddr_in* to = Resolve(host);
  if (to == nullptr) return m_LastError;
  to->sin_port = htons(static_cast<uint16_t>(port));
  const ssize_t sent = sendto(m_Socket, data, static_cast<size_t>(length), m_Flags | MSG_NOSIGNAL,
                              reinterpret_cast<sockaddr*>(to), sizeof *to);
  MemoryManager::Free(to);
  if (sent < 0) return -2;
  return sent < length ? -3 : 0;
}
