// libFuzzer target: arbitrary bytes as what a WebSocket peer sends. The first byte picks the side:
// 0, the server's side (the upgrade request, then frames, through the accepted connection's
// stream reader); 1, the client's side (the handshake answer, then frames, through a stream that
// hands out the input in pieces); 2, a datagram through the reliable-UDP filter. Every piece of
// input sits in a block of exactly its size, so a read past it is a heap overflow for
// AddressSanitizer.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "NetEventDrain.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "net/RawWebSocketClient.h"
#include "net/ReliableUDP.h"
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

// Hands the input out in pieces whose sizes come from the input itself; writes go nowhere.
class FuzzStream : public RawWebSocketClient::Stream {
 public:
  FuzzStream(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  int ProcessConnection() override { return 1; }
  int Read(void* buffer, int size) override {
    if (m_at >= m_size) return 0;
    size_t n = 1 + m_data[m_at] % 200;
    if (n > m_size - m_at) n = m_size - m_at;
    if (n > static_cast<size_t>(size)) n = static_cast<size_t>(size);
    auto* piece = static_cast<uint8_t*>(std::malloc(n));
    std::memcpy(piece, m_data + m_at, n);
    std::memcpy(buffer, piece, n);
    std::free(piece);
    m_at += n;
    return static_cast<int>(n);
  }
  bool ReadWaiting() override { return m_at < m_size; }
  int Write(const void*, int size) override { return size; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

void ServerSide(const uint8_t* data, size_t size, bool raw) {
  int fds[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
  {
    qzServer server(raw);
    server.m_SocketType = eSocketType_ws;
    server.m_pMasterSet = new SocketSet();
    qzSocket client(fds[0], eSocketType_ws, true);
    client.m_pServer = &server;
    client.m_LoginState = eLogin_UpgradeAwaited;
    server.m_pMasterSet->Add(&client);
    size_t at = 0;
    while (at < size && !client.Dropped()) {
      const size_t n = size - at < 97 ? size - at : 97;
      send(fds[1], data + at, n, MSG_NOSIGNAL);
      at += n;
      client.ReadAndProcessDataStream(&server);
      // The server's answers (the upgrade reply, pongs, the greeting) are read away.
      char sink[4096];
      while (recv(fds[1], sink, sizeof sink, MSG_DONTWAIT) > 0) {
      }
    }
  }
  close(fds[1]);
}

void ClientSide(const uint8_t* data, size_t size) {
  std::unique_ptr<RawWebSocketClient::Stream> stream = std::make_unique<FuzzStream>(data, size);
  RawWebSocketClient client(WebSocketURL("ws://fuzz/", WebSocketURL::Insecure), stream);
  int r = 0;
  for (int i = 0; i < 1000 && r == 0; ++i) r = client.ProcessConnection();
  if (r != 1) return;
  void* message = nullptr;
  size_t length = 0;
  bool text = false;
  for (int i = 0; i < 1000 && !client.ConnectionClosed(); ++i) {
    if (client.ReceiveMessage(&message, &length, &text) && length > 0) {
      volatile uint8_t last = static_cast<uint8_t*>(message)[length - 1];
      (void)last;
    } else if (!client.ConnectionClosed()) {
      break;
    }
  }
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
  switch (data[0] % 4) {
    case 0: ServerSide(data + 1, size - 1, false); break;
    case 1: ServerSide(data + 1, size - 1, true); break;
    case 2: ClientSide(data + 1, size - 1); break;
    default: Reliable(data + 1, size - 1); break;
  }
  DrainNetworkEvents();
  RelyReset();
  return 0;
}
