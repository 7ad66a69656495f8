// libFuzzer target: arbitrary bytes as what a TLS server sends to a secure WebSocket's stream. The
// stream runs over one end of a socket pair; the input arrives at the other end in pieces whose
// sizes come from the input, between handshake steps, reads and readiness checks, while what the
// client sends is read away. Nothing may crash, block or read outside the stream's buffers, and a
// stream that fails must fail that connection alone (its result 2), leaving the shared context
// sound for the next input. One stream held for the whole run keeps that context (and the
// certificate bundle it loaded) alive, as a game with a secure WebSocket open does: otherwise each
// input would free it and load the bundle again, at a second or so an input.
//
// Seeded with fuzz/regressions-tls (TLS records: an alert, a server hello, a cut record):
//   build-fuzz/bin/fuzz_tls_stream -max_total_time=60 corpus-tls fuzz/regressions-tls
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "net/RawWebSocketClient.h"
#include "net/qzSocket.h"

namespace {

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  MemoryManager::Init();
  Timing_Init();
  g_InhibitConsoleStdout = true;
  g_fSuppressErrors = true;
  static qzSocket idle(eSocketType_wss);
  static RawWebSocketClientSSLStream holder(&idle, "fuzz.example");
}

void ReadAway(int fd) {
  char sink[4096];
  while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size > 1 << 16) return 0;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  for (int fd : fds) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  {
    qzSocket socket(fds[0], eSocketType_ws, false);
    RawWebSocketClientSSLStream stream(&socket, "fuzz.example");
    int state = stream.ProcessConnection();  // makes the connection: 0, or 2 without OpenSSL
    size_t at = 0;
    char plain[512];
    for (int step = 0; state != 2 && step < 4096; ++step) {
      ReadAway(fds[1]);
      if (at < size) {
        size_t n = 1 + data[at] % 251;
        if (n > size - at) n = size - at;
        send(fds[1], data + at, n, MSG_NOSIGNAL);
        at += n;
      } else if (at == size) {
        shutdown(fds[1], SHUT_WR);  // the peer is done: every path must see the end
        ++at;
      }
      if (state == 0) {
        state = stream.ProcessConnection();
      } else if (stream.ReadWaiting()) {
        if (stream.Read(plain, sizeof plain) <= 0 && at > size) break;
      } else if (at > size) {
        break;
      }
      if (state == 0 && at > size && step > 64) break;  // a handshake the input cannot finish
    }
  }
  close(fds[1]);
  return 0;
}
