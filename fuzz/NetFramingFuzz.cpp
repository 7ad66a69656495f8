// libFuzzer target: arbitrary bytes as what a peer sends over a raw stream connection of the
// runner's packet framing. The connection is a real one of the socket pool (a socket pair, or a
// local connection its server accepts) and every byte goes through the step's poll
// (ProcessNetworking): the stream reader that cuts packets out of each slice read, its bound on
// the packets one read hands on (the rest waits in the system's buffer for the next steps), the
// carry-over of packets still arriving, and the data events. The first byte chooses the
// connection (NetEventDrain.h gives the rest of the input's layout):
//   0  a client socket, connected
//   1  a client socket doing the connect handshake (the server's greeting, then its accept words)
//   2  a server's client: the handshake answer after the greeting, then packets
//   3  a raw server's client, logged in at once
//
// Seeded with fuzz/regressions-net (written by fuzz_seeds --network):
//   build-fuzz/bin/fuzz_net_framing -max_total_time=60 -max_len=65536 corpus-net fuzz/regressions-net
#include <cstdint>

#include "NetEventDrain.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "net/NetworkManager.h"
#include "net/qzServer.h"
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
}

// A client socket connected to the peer, as network_connect leaves one; with handshake, its
// connect handshake waits for the server's greeting.
bool Client(NetFuzzPeer& peer, bool handshake) {
  qzSocket* s = peer.Client(eSocketType_tcp);
  if (s == nullptr) return false;
  if (handshake) {
    s->m_bHandshake = s->m_bHandshakeExpected = s->m_bHandshakePending = true;
    s->m_HandshakeState = 0;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  NetFuzzInput in;
  if (!ParseNetFuzzInput(data, size, &in)) return 0;
  NetFuzzPeer peer;
  const int choice = in.choice % 4;
  const bool made = choice < 2 ? Client(peer, choice == 1) : peer.Serve(eSocketType_tcp, choice == 3);
  if (made) peer.Play(in);
  return 0;
}
