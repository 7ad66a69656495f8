// Raw loopback peers for the networking tests. See NetPeers.h.
#include "support/NetPeers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace net_test {

namespace {

// Port 0 makes the following bind pick any free port; ports are converted to network byte order.
sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

// Reads back the port the system assigned after a bind to port 0.
int BoundPort(int fd) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin_port);
}

// True only when data, or an end-of-stream, is ready within ms; a timeout or a poll error both
// give false.
bool WaitReadable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// The socket is closed before returning, so nothing holds the port once the caller gets it.
int FreePort(int type) {
  const int fd = socket(AF_INET, type, 0);
  sockaddr_in a = Loopback(0);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  const int port = BoundPort(fd);
  close(fd);
  return port;
}

// Each word is copied in the machine's native byte order, four bytes per word, so {1, 2} gives 8
// bytes.
Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes out(words.size() * 4);
  size_t at = 0;
  for (uint32_t w : words) {
    std::memcpy(out.data() + at, &w, 4);
    at += 4;
  }
  return out;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

RawTcp::~RawTcp() { Close(); }

// Resetting m_fd to -1 makes a second Close, or the destructor after one, do nothing.
void RawTcp::Close() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

// Any earlier connection is closed first, so one RawTcp can reconnect many times.
bool RawTcp::Connect(int port) {
  Close();
  m_fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = Loopback(port);
  return connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

// MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE; true
// only when one send took every byte.
bool RawTcp::Write(const Bytes& bytes) {
  return send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// The deadline is fixed once, and each wait gets only what is left of it. For n = 100000 the first
// recv asks for up to 65536 bytes and the next for the remaining 34464.
Bytes RawTcp::Read(size_t n, int ms) {
  Bytes out;
  const int64_t end = NowMs() + ms;
  while (out.size() < n) {
    const int64_t left = end - NowMs();
    if (left <= 0 || !WaitReadable(m_fd, static_cast<int>(left))) break;
    uint8_t chunk[65536];
    const size_t want = n - out.size() < sizeof chunk ? n - out.size() : sizeof chunk;
    const ssize_t got = recv(m_fd, chunk, want, 0);
    // 0 means the peer closed, negative means an error; either ends the read with what arrived so
    // far.
    if (got <= 0) break;
    out.insert(out.end(), chunk, chunk + got);
  }
  return out;
}

// ms bounds only the wait for the first data; after that, reading goes on while more arrives
// within 50 ms. max is checked between receives, so the result can pass it by less than one chunk.
Bytes RawTcp::ReadSome(int ms, size_t max) {
  Bytes out;
  if (!WaitReadable(m_fd, ms)) return out;
  while (out.size() < max && WaitReadable(m_fd, 50)) {
    uint8_t chunk[65536];
    const ssize_t got = recv(m_fd, chunk, sizeof chunk, 0);
    if (got <= 0) break;
    out.insert(out.end(), chunk, chunk + got);
  }
  return out;
}

bool RawTcp::WaitClosed(int ms) {
  const int64_t end = NowMs() + ms;
  for (;;) {
    const int64_t left = end - NowMs();
    if (left <= 0 || !WaitReadable(m_fd, static_cast<int>(left))) return false;
    uint8_t chunk[4096];
    const ssize_t got = recv(m_fd, chunk, sizeof chunk, 0);
    // An orderly close (0) and an error such as a reset both count as closed; data that arrives
    // first is read and thrown away.
    if (got <= 0) return true;
  }
}

RawListener::RawListener() {
  m_fd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a = Loopback(0);
  bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // The port is read back after bind, because binding to port 0 lets the system choose it.
  listen(m_fd, 8);
  m_port = BoundPort(m_fd);
}

RawListener::~RawListener() { close(m_fd); }

// Returns -1 when no connection is pending within ms; otherwise accept's descriptor, which the
// caller owns, for example by wrapping it in RawTcp(fd).
int RawListener::Accept(int ms) {
  if (!WaitReadable(m_fd, ms)) return -1;
  return accept(m_fd, nullptr, nullptr);
}

DeafListener::DeafListener() {
  m_fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = Loopback(0);
  bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // A backlog of 0, together with the filler connection below that is never accepted, leaves no
  // room for further connections.
  listen(m_fd, 0);
  m_port = BoundPort(m_fd);
  // m_full records whether the filler's connect succeeded.
  m_full = m_filler.Connect(m_port);
}

DeafListener::~DeafListener() {
  m_filler.Close();
  if (m_fd >= 0) close(m_fd);
}

UdpPeer::UdpPeer() {
  m_fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a = Loopback(0);
  bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  m_port = BoundPort(m_fd);
}

UdpPeer::~UdpPeer() { close(m_fd); }

bool UdpPeer::SendTo(int port, const Bytes& bytes) {
  sockaddr_in a = Loopback(port);
  return sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
         static_cast<ssize_t>(bytes.size());
}

Bytes UdpPeer::Receive(int ms, int* fromPort) {
  if (!WaitReadable(m_fd, ms)) return {};
  uint8_t chunk[65536];
  sockaddr_in from{};
  socklen_t n = sizeof from;
  const ssize_t got = recvfrom(m_fd, chunk, sizeof chunk, 0, reinterpret_cast<sockaddr*>(&from), &n);
  // The sender's port is written even when recvfrom fails, in which case it is 0; a timeout, an
  // error and an empty datagram all return an empty result.
  if (fromPort != nullptr) *fromPort = ntohs(from.sin_port);
  if (got < 0) return {};
  return Bytes(chunk, chunk + got);
}

}  // namespace net_test
