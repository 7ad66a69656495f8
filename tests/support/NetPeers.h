// Raw loopback peers for the networking tests: a TCP client that reads and writes bytes by hand, a
// TCP listener that accepts and stays silent (or answers by hand), and a UDP peer. Every wait has a
// deadline in milliseconds; nothing here touches anything but 127.0.0.1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace net_test {

// A port on 127.0.0.1 that nothing was bound to a moment ago (SOCK_STREAM or SOCK_DGRAM).
int FreePort(int type);

using Bytes = std::vector<uint8_t>;
Bytes Words(std::initializer_list<uint32_t> words);
Bytes Text(const std::string& text);

class RawTcp {
 public:
  RawTcp() = default;
  explicit RawTcp(int fd) : m_fd(fd) {}
  ~RawTcp();
  RawTcp(const RawTcp&) = delete;
  RawTcp& operator=(const RawTcp&) = delete;

  // Connects to 127.0.0.1:port; false when it fails.
  bool Connect(int port);
  bool Write(const Bytes& bytes);
  bool Write(const std::string& text) { return Write(Text(text)); }
  // Exactly n bytes, or fewer when the peer closed or the time ran out.
  Bytes Read(size_t n, int ms = 2000);
  // Whatever arrives within ms after the first byte (at most max bytes).
  Bytes ReadSome(int ms = 2000, size_t max = 1 << 20);
  // True when the peer closed the connection within ms (bytes before the close are discarded).
  bool WaitClosed(int ms = 2000);
  void Close();
  int fd() const { return m_fd; }

 private:
  int m_fd = -1;
};

class RawListener {
 public:
  RawListener();
  ~RawListener();
  RawListener(const RawListener&) = delete;
  RawListener& operator=(const RawListener&) = delete;
  int port() const { return m_port; }
  // The next connection's descriptor, or -1 after ms.
  int Accept(int ms = 2000);

 private:
  int m_fd = -1;
  int m_port = 0;
};

// A listener that never answers: its accept queue is full (room for one connection, which it
// holds and never accepts), so the system drops every further connection request unanswered and
// a connect to its port waits until the connector gives up.
class DeafListener {
 public:
  DeafListener();
  ~DeafListener();
  DeafListener(const DeafListener&) = delete;
  DeafListener& operator=(const DeafListener&) = delete;
  int port() const { return m_port; }
  // Whether the queue was filled (the one connection it has room for completed).
  bool full() const { return m_full; }

 private:
  int m_fd = -1;
  int m_port = 0;
  bool m_full = false;
  RawTcp m_filler;
};

class UdpPeer {
 public:
  UdpPeer();
  ~UdpPeer();
  UdpPeer(const UdpPeer&) = delete;
  UdpPeer& operator=(const UdpPeer&) = delete;
  int port() const { return m_port; }
  bool SendTo(int port, const Bytes& bytes);
  // The next datagram (empty after ms).
  Bytes Receive(int ms = 2000, int* fromPort = nullptr);

 private:
  int m_fd = -1;
  int m_port = 0;
};

}  // namespace net_test
