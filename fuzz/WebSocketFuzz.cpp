// libFuzzer target: arbitrary bytes as what a WebSocket peer sends. The connection is a real one of
// the socket pool and every byte goes through the step's poll (ProcessNetworking), so the bound on
// the packets a step hands on, and the rest it leaves held for the next steps, run as in a game.
// The first byte chooses (NetEventDrain.h gives the rest of the input's layout):
//   0  a WebSocket server's client: the upgrade request, the connect handshake's answer in a
//      message, then frames, through the server's frame reader (a rest held inside a message and
//      the frames read behind it)
//   1  the same for a raw server, logged in once upgraded
//   2  a client WebSocket socket with its plaintext stream: the upgrade answer, then frames,
//      through the client's messages and the socket's hand-over of their packets (a message kept
//      across steps, or its rest behind a carry-over); with bit 2 set, the connect handshake's
//      greeting and accept words come first, as messages
//   3  a datagram through the reliable-UDP filter (the rest of the input as it is)
// Every datagram sits in a block of exactly its size, so a read past it is a heap overflow for
// AddressSanitizer.
//
// Seeded with fuzz/regressions-websocket (written by fuzz_seeds --network):
//   build-fuzz/bin/fuzz_websocket -max_total_time=60 -max_len=65536 corpus-ws fuzz/regressions-websocket
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "NetEventDrain.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "net/NetworkManager.h"
#include "net/ReliableUDP.h"
#include "net/WebSocketURL.h"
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

// A client WebSocket socket whose connection has just been made, as a background network_connect
// leaves one: the next step sends the upgrade request and reads the answer.
bool Client(NetFuzzPeer& peer, bool handshake) {
  qzSocket* s = peer.Client(eSocketType_ws);
  if (s == nullptr) return false;
  fcntl(s->m_Socket, F_SETFL, fcntl(s->m_Socket, F_GETFL) | O_NONBLOCK);  // a background connect leaves it so
  s->m_wsURL = new WebSocketURL("ws://fuzz.example/", WebSocketURL::Insecure);
  s->m_bHandshake = s->m_bHandshakeExpected = handshake;
  s->StartWSConnection();
  return true;
}

void Reliable(const uint8_t* data, size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + 1));
  if (size > 0) std::memcpy(block, data, size);
  unsigned char* payload = RelyFilterIncomingPacket(0, block, static_cast<int>(size), "127.0.0.1", 9);
  if (payload != nullptr && payload < block + size) {
    volatile unsigned char first = *payload;
    (void)first;
  }
  std::free(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size == 0) return 0;
  const int choice = data[0] % 4;
  if (choice == 3) {
    Reliable(data + 1, size - 1);
    DrainNetworkEvents();
    RelyReset();
    return 0;
  }
  NetFuzzInput in;
  if (!ParseNetFuzzInput(data, size, &in)) return 0;
  NetFuzzPeer peer;
  const bool made = choice == 2 ? Client(peer, (data[0] & 4) != 0) : peer.Serve(eSocketType_ws, choice == 1);
  if (made) peer.Play(in);
  return 0;
}
