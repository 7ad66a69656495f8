// Shared by the networking fuzz targets: taking the queued asynchronous events as the step would,
// and a peer at the far end of a real connection of the socket pool, which sends the input's
// stream in pieces with a game step's poll (ProcessNetworking) between them, so that the bytes go
// through the same reads, bounds and rests a running game's connections go through.
//
// The input of a streamed target:
//   byte 0      the target's choice (kind of connection)
//   byte 1      how many times the tail is sent: 1 + r below 32, else 32 + (r - 32) * 72 (up to 16,088)
//   byte 2      the tail: the last t bytes of the body (0: the whole body)
//   byte 3      n % 8 piece sizes follow, each c + 1 bytes for c below 128, else (c - 127) * 512
//               bytes; the pieces cycle, up to 1,024 of them (none, or past that: the rest goes as
//               fast as the connection takes it)
//   the rest    the body: its head is sent once, then its tail as many times as byte 1 says
// A tail of one tiny packet sent a few thousand times is a flood no step takes whole, so the rest
// a step leaves is held and handed on by the steps after.
#pragma once

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "core/Thread.h"
#include "core/Timing.h"
#include "data/AsyncRequest.h"
#include "net/NetworkManager.h"
#include "net/qzServer.h"
#include "net/qzSocket.h"

// Takes every queued asynchronous event as the step would (its map destroyed, its buffer freed),
// so that a long run does not pile them up; how many there were.
inline int DrainNetworkEvents() {
  Mutex_AutoLock lock(HttpMutex());
  int taken = 0;
  while (HTTP_REQ_CONTEXT* r = g_pHttpHead) {
    HttpRequest_Unlink(r);
    int map = -1;
    r->m_pProcess(r, r->m_pUserData, &map);
    if (r->m_pCleanup != nullptr) r->m_pCleanup(r);
    delete r;
    ++taken;
  }
  return taken;
}

// A streamed input taken apart (see the top of this file).
struct NetFuzzInput {
  uint8_t choice = 0;
  std::vector<uint8_t> stream;
  std::vector<size_t> pieces;
};

// The most bytes one input streams, and the most pieces it is sent in (a step after each), so
// that an input stays well under a second of work.
constexpr size_t kNetFuzzMaxStream = 2u << 20;
constexpr size_t kNetFuzzMaxPieces = 1024;

inline bool ParseNetFuzzInput(const uint8_t* data, size_t size, NetFuzzInput* in) {
  if (size < 4) return false;
  in->choice = data[0];
  const size_t r = data[1];
  const size_t count = r < 32 ? r + 1 : 32 + (r - 32) * 72;
  const size_t cuts = data[3] % 8;
  if (size < 4 + cuts) return false;
  for (size_t i = 0; i < cuts; ++i) {
    const size_t c = data[4 + i];
    in->pieces.push_back(c < 128 ? c + 1 : (c - 127) * 512);
  }
  const uint8_t* body = data + 4 + cuts;
  const size_t length = size - 4 - cuts;
  const size_t tail = data[2] == 0 || data[2] > length ? length : data[2];
  in->stream.assign(body, body + (length - tail));
  for (size_t i = 0; i < count && tail > 0 && in->stream.size() + tail <= kNetFuzzMaxStream; ++i) {
    in->stream.insert(in->stream.end(), body + (length - tail), body + length);
  }
  return true;
}

// The fuzzer's end of one connection of the socket pool.
class NetFuzzPeer {
 public:
  // A client socket of that kind in a slot of the pool, as network_create_socket makes one, whose
  // connection to this side has just been made (a socket pair; the runner's end blocking, as a
  // connect that waited leaves it); null when none could be made.
  qzSocket* Client(eSocketType kind) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return nullptr;
    Own(fds[1]);
    const int slot = AllocSocket();
    if (slot < 0) {
      close(fds[0]);
      return nullptr;
    }
    auto* s = new qzSocket(kind);
    g_SocketPool[slot].m_pSocket = s;
    s->m_ID = slot;
    s->AllocateBuffer(65536);  // network_create_socket's size
    s->m_Socket = fds[0];
    s->m_ConnectStart = Timing_Time();
    return s;
  }

  // A server of that kind in a slot of the pool, listening on a local socket of its own (so that a
  // connect is immediate and uses no port), and this side connected to it: the next step accepts
  // the connection as any client's. False when the server could not be made.
  bool Serve(eSocketType kind, bool raw) {
    const int slot = AllocSocket();
    if (slot < 0) return false;
    auto* server = new qzServer(raw);
    g_SocketPool[slot].m_pServer = server;
    if (server->Init(kind, 0, 4, false) != 0) {
      FreeSocket(slot);
      return false;
    }
    server->SetSocketID(slot);
    static unsigned made = 0;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract name (first byte zero): nothing to remove afterwards.
    const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "qz-fuzz-%d-%u", getpid(), made++);
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    bool listening = listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                     listen(listener, 4) == 0 && dup2(listener, server->m_pMainSocket->m_Socket) >= 0;
    if (listener >= 0) close(listener);
    // The time-outs the server's own listening socket had, which its connections inherit.
    qzSocket* const main = server->m_pMainSocket;
    if (listening) main->SetTimeout(main->m_ReadTimeout, main->m_WriteTimeout);
    const int peer = listening ? socket(AF_UNIX, SOCK_STREAM, 0) : -1;
    if (peer < 0 || connect(peer, reinterpret_cast<sockaddr*>(&address), size) != 0) {
      if (peer >= 0) close(peer);
      FreeSocket(slot);
      return false;
    }
    Own(peer);
    return true;
  }

  ~NetFuzzPeer() {
    for (int i = 0; i < kSocketPoolSize; ++i) FreeSocket(i);
    DrainNetworkEvents();
    m_stop = true;
    if (m_reader.joinable()) m_reader.join();
    if (m_fd >= 0) close(m_fd);
  }

  // One game step's poll; then its events are taken. Whether the step raised an event.
  bool Step() {
    ProcessNetworking();
    return DrainNetworkEvents() > 0;
  }

  // Sends the stream in its pieces, a step after each; then steps while the runner still takes
  // bytes or hands events on (a rest it held); then ends the stream, as a peer that closes does,
  // and lets the steps see the end.
  void Play(const NetFuzzInput& in) {
    Step();  // a server accepts here, a client begins its handshake
    size_t at = 0;
    size_t piece = 0;
    int idle = 0;  // steps in a row that took nothing of a piece waiting to go
    while (at < in.stream.size() && idle < 16) {
      // Past kNetFuzzMaxPieces pieces, the rest goes at once: an input of a thousand tiny pieces has
      // shown what pieces do, and a step each for megabytes of them would take minutes.
      const bool whole = in.pieces.empty() || piece >= kNetFuzzMaxPieces;
      size_t n = whole ? in.stream.size() - at : in.pieces[piece++ % in.pieces.size()];
      if (n > in.stream.size() - at) n = in.stream.size() - at;
      const size_t end = at + n;
      while (at < end && idle < 16) {
        const ssize_t sent = send(m_fd, in.stream.data() + at, end - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
          at += static_cast<size_t>(sent);
          continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Finish();  // the runner closed its end
        const int before = Unread();
        const bool events = Step();
        idle = events || Unread() < before ? 0 : idle + 1;
      }
      Step();
    }
    for (int steps = 0; steps < 4096; ++steps) {
      const int before = Unread();
      if (!Step() && (before == 0 || Unread() == before)) break;
    }
    Finish();
  }

 private:
  void Own(int fd) {
    m_fd = fd;
    // Room for a few megabytes, so that a flood waits whole for one step's read (where the system
    // refuses that much, its maximum).
    const int room = 8 << 20;
    if (setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &room, sizeof room) != 0) {
      setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    }
    // What the runner writes (greetings, answers, pongs) is read away as it comes, while a step
    // runs too, as a peer that reads does: a local socket counts each send's whole bookkeeping
    // against its room, so a step answering a thousand pings would otherwise fill it and wait.
    m_reader = std::thread([this] {
      char sink[4096];
      while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, 5) <= 0) continue;
        const ssize_t got = recv(m_fd, sink, sizeof sink, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) break;  // the runner's end is gone
      }
    });
  }

  // Bytes sent that the runner has not read yet.
  int Unread() const {
    int n = 0;
    return ioctl(m_fd, SIOCOUTQ, &n) == 0 ? n : 0;
  }

  void Finish() {
    shutdown(m_fd, SHUT_WR);
    for (int steps = 0; steps < 64 && Step(); ++steps) {
    }
    Step();
  }

  int m_fd = -1;
  std::atomic<bool> m_stop{false};
  std::thread m_reader;
};
