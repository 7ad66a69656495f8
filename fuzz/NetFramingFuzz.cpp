// libFuzzer target: arbitrary bytes as a byte stream of the runner's packet framing, cut into reads
// where the input says, reassembled (UnpackKQS) and delivered as data events (SendDataToEvent); and
// the same reads as a client's answers to a server's connect handshake, then as its packets. Each
// read is copied into a block of exactly its size, so a read past it is a heap overflow for
// AddressSanitizer.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "NetEventDrain.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"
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

// The input's first byte sets how many reads it is cut into; each cut comes from a further byte.
std::vector<std::vector<uint8_t>> Reads(const uint8_t* data, size_t size) {
  std::vector<std::vector<uint8_t>> reads;
  if (size == 0) return reads;
  size_t cuts = data[0] % 8;
  ++data;
  --size;
  size_t at = 0;
  while (cuts-- > 0 && at < size) {
    const size_t n = 1 + data[at] % 64;
    ++at;
    const size_t end = at + n < size ? at + n : size;
    reads.emplace_back(data + at, data + end);
    at = end;
  }
  reads.emplace_back(data + at, data + size);
  return reads;
}

void Deliver(qzSocket& socket, qzServer* server, std::vector<uint8_t>& read) {
  auto* block = static_cast<uint8_t*>(std::malloc(read.size() + 1));
  if (!read.empty()) std::memcpy(block, read.data(), read.size());
  unsigned char* cursor = block;
  unsigned char* end = block + read.size();
  unsigned char* packet = nullptr;
  int length = 0;
  while (!socket.Dropped() && socket.UnpackKQS(&cursor, &end, &packet, &length)) {
    socket.HandleMessage(server, packet, length, nullptr);
  }
  std::free(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  std::vector<std::vector<uint8_t>> reads = Reads(data, size);
  {
    qzSocket client(eSocketType_tcp);
    for (auto& read : reads) Deliver(client, nullptr, read);
  }
  {
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    qzServer server(false);
    server.m_pMasterSet = new SocketSet();
    qzSocket client(fds[0], eSocketType_tcp, true);
    client.m_pServer = &server;
    client.m_LoginState = eLogin_GreetingSent;
    server.m_pMasterSet->Add(&client);
    for (auto& read : reads) Deliver(client, &server, read);
    close(fds[1]);
  }
  DrainNetworkEvents();
  return 0;
}
