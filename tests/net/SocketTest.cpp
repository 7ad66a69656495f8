// The socket layer, the framing's reassembly and the network built-ins' checks and errors.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "NetFixture.h"
#include "core/MemoryManager.h"
#include "support/ConsoleCapture.h"

namespace net_test {
namespace {

using builtin_call::Errors;

// Feeds the stream to UnpackKQS in reads cut at the given offsets; the messages it gives.
std::vector<Bytes> Reassemble(const Bytes& stream, const std::vector<size_t>& cuts) {
  qzSocket s(eSocketType_tcp);
  std::vector<Bytes> out;
  size_t from = 0;
  std::vector<size_t> ends = cuts;
  ends.push_back(stream.size());
  for (size_t to : ends) {
    Bytes read(stream.begin() + static_cast<long>(from), stream.begin() + static_cast<long>(to));
    from = to;
    unsigned char* cursor = read.data();
    unsigned char* end = read.data() + read.size();
    unsigned char* packet = nullptr;
    int length = 0;
    while (s.UnpackKQS(&cursor, &end, &packet, &length)) out.emplace_back(packet, packet + length);
  }
  return out;
}

TEST(Framing, PacketsComeWholeHoweverTheStreamIsCutAfterTheirHeaders) {
  const Bytes a = Framed(Text("first packet"));
  const Bytes b = Framed(Text("second"));
  Bytes stream = a;
  stream.insert(stream.end(), b.begin(), b.end());
  // Any cut that leaves at least 12 bytes of each packet's start together gives both packets whole.
  for (size_t cut = 12; cut < stream.size(); ++cut) {
    if (cut > a.size() && cut < a.size() + 12) continue;
    EXPECT_EQ(Reassemble(stream, {cut}), (std::vector<Bytes>{a, b})) << "cut at " << cut;
  }
  // The tail of one packet with the head of the next, then the rest.
  EXPECT_EQ(Reassemble(stream, {20, a.size() + 13}), (std::vector<Bytes>{a, b}));
}

TEST(Framing, ShortOrUnframedBytesAreOneMessageAsReceived) {
  EXPECT_EQ(Reassemble(Text("abc"), {}), (std::vector<Bytes>{Text("abc")}));
  EXPECT_EQ(Reassemble(Text("not a runner packet"), {}), (std::vector<Bytes>{Text("not a runner packet")}));
  // A read ending inside a header keeps the header's first bytes until the rest comes, so the
  // packets behind it stay framed; bytes that cannot start a header go at once.
  const Bytes p = Framed(Text("xy"));
  Bytes stream = Framed(Text("first"));
  stream.insert(stream.end(), p.begin(), p.end());
  for (size_t cut = 17; cut < 29; ++cut) {
    EXPECT_EQ(Reassemble(stream, {cut}), (std::vector<Bytes>{Framed(Text("first")), p})) << "cut at " << cut;
  }
  EXPECT_EQ(Reassemble(p, {1, 2, 3, 5, 9}), (std::vector<Bytes>{p}));
  const Bytes almost = {0xDE, 0xC0, 0xAD, 0xDF};
  EXPECT_EQ(Reassemble(almost, {}), (std::vector<Bytes>{almost}));
}

// The stores of unfinished packets count their pages against one budget: growth that would pass
// it is refused (twofold growth first falls back to what is needed), the bytes held survive the
// growth, and what a store gives back is free for the others.
TEST(PendingStores, CountTheirPagesAgainstOneBudgetAndGiveThemBack) {
  struct RestoreBudget {
    ~RestoreBudget() { PendingBytes_SetLimit(kPendingBudgetDefault); }
  } restore;
  const int64_t base = PendingBytes_Held();
  PendingBytes_SetLimit(base + (1 << 20));
  PendingBuffer a, b;
  ASSERT_TRUE(a.reserve(600 << 10));
  for (int i = 0; i < 600 << 10; ++i) a.m_pBuffer[i] = static_cast<uint8_t>(i * 7);
  a.m_curSize = 600 << 10;
  ASSERT_TRUE(a.reserve(700 << 10));  // twice 600 KB would pass the budget; 700 KB does not
  EXPECT_EQ(a.m_maxSize, 700 << 10);
  bool kept = true;
  for (int i = 0; i < 600 << 10; ++i) kept = kept && a.m_pBuffer[i] == static_cast<uint8_t>(i * 7);
  EXPECT_TRUE(kept);
  EXPECT_EQ(PendingBytes_Held() - base, static_cast<int64_t>(a.mapped()));
  // Another store's growth past the budget is refused and leaves it as it was.
  EXPECT_FALSE(b.reserve(400 << 10));
  EXPECT_EQ(b.m_pBuffer, nullptr);
  EXPECT_EQ(b.m_maxSize, 0);
  // Holding a few bytes, the large store shrinks to them; empty, it goes; the budget is free again.
  a.m_curSize = 10;
  a.trim();
  EXPECT_LE(a.mapped(), 4096u * 4);
  EXPECT_EQ(a.m_pBuffer[9], 63);
  a.m_curSize = 0;
  a.trim();
  EXPECT_LE(PendingBytes_Held() - base, kPendingKeptBytes);
  EXPECT_TRUE(b.reserve(900 << 10));
  b.release();
  a.release();
  EXPECT_EQ(PendingBytes_Held(), base);
}

// A claim within the limit only waits for its bytes (no room is made for the claim); one past it
// ends the connection at once, keeping nothing.
TEST(Framing, AHeaderClaimWaitsForItsBytesUpToTheLimitAndIsRefusedPastIt) {
  struct Case {
    uint32_t claim;
    int kept;
    bool refused;
  } cases[] = {{(64u << 20) - 12, 100, false}, {(64u << 20) - 11, 0, true}, {0xFFFFFFF0, 0, true}};
  for (const Case& c : cases) {
    ConsoleCapture console;
    qzSocket s(eSocketType_tcp);
    Bytes lie = Words({0xDEADC0DE, 12, c.claim});
    lie.resize(100, 'z');
    unsigned char* cursor = lie.data();
    unsigned char* end = lie.data() + lie.size();
    unsigned char* packet = nullptr;
    int length = 0;
    EXPECT_FALSE(s.UnpackKQS(&cursor, &end, &packet, &length));
    EXPECT_EQ(s.m_PendingKQS.m_curSize, c.kept) << c.claim;
    EXPECT_LE(s.m_PendingKQS.m_maxSize, 200) << c.claim;
    EXPECT_EQ(s.m_bRefused, c.refused) << c.claim;
    EXPECT_EQ(console.Count("is over the limit of 67108864, closing the connection.\n"), c.refused ? 1 : 0) << c.claim;
    // A refused connection takes nothing more.
    cursor = lie.data();
    end = lie.data() + lie.size();
    EXPECT_EQ(s.UnpackKQS(&cursor, &end, &packet, &length), false);
  }
}

TEST_F(Net, SocketLayerResolvesConnectsAndBinds) {
  ConsoleCapture console;
  char* loopback = qzSocket::ResolveToString("localhost");
  ASSERT_NE(loopback, nullptr);
  EXPECT_STREQ(loopback, "127.0.0.1");
  MemoryManager::Free(loopback);
  EXPECT_EQ(console.Count("getaddrinfo"), 0);

  // Nobody listens: the blocking connect fails with -1.
  const int s = static_cast<int>(CallNum("network_create_socket", {Num(0)}));
  EXPECT_EQ(CallNum("network_connect_raw", {Num(s), Str("127.0.0.1"), Num(FreePort(SOCK_STREAM))}), -1);
  EXPECT_EQ(g_SocketPool[s].m_pSocket->m_Socket, -1);

  // A port already bound: -1, and the slot stays free.
  UdpPeer holder;
  const int before = AllocSocket();
  FreeSocket(before);
  EXPECT_EQ(CallNum("network_create_socket_ext", {Num(1), Num(holder.port())}), -1);
  EXPECT_FALSE(g_SocketPool[before].m_inUse);
}

TEST_F(Net, AConnectThatIsNeverAnsweredTimesOut) {
  DeafListener deaf;
  ASSERT_TRUE(deaf.full());
  // Configured down from a wait of a minute: the bounds below tell the two apart with room for a
  // loaded machine.
  g_network_connect_timeout = 60000;
  CallNum("network_set_config", {Num(0), Num(200)});
  using Clock = std::chrono::steady_clock;
  // Blocking, with and without the handshake: -5 once the configured wait has passed.
  for (const char* builtin : {"network_connect", "network_connect_raw"}) {
    ConsoleCapture console;
    const int s = static_cast<int>(CallNum("network_create_socket", {Num(0)}));
    const auto start = Clock::now();
    EXPECT_EQ(CallNum(builtin, {Num(s), Str("127.0.0.1"), Num(deaf.port())}), -5) << builtin;
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(190)) << builtin;
    EXPECT_LT(waited, std::chrono::seconds(20)) << builtin;
    EXPECT_EQ(g_SocketPool[s].m_pSocket->m_Socket, -1) << builtin;
    EXPECT_EQ(console.Count("Socket timeout connecting\n"), 1) << builtin;
  }
  // In the background the step's poll gives up after the same wait: a failed connect event.
  const int s = static_cast<int>(CallNum("network_create_socket", {Num(0)}));
  const auto start = Clock::now();
  EXPECT_EQ(CallNum("network_connect_raw_async", {Num(s), Str("127.0.0.1"), Num(deaf.port())}), s);
  ASSERT_TRUE(PumpEvents(4, 1));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(190));
  EXPECT_EQ(OfType(4)[0].Num("socket"), s);
  EXPECT_EQ(OfType(4)[0].Num("succeeded"), 0);
}

// Whether this machine routes the IPv4 broadcast address (a machine with only loopback does not).
bool CanBroadcast() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  to.sin_port = htons(static_cast<uint16_t>(FreePort(SOCK_DGRAM)));
  const bool sent = sendto(fd, "?", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == 1;
  close(fd);
  return sent;
}

TEST_F(Net, ABroadcastReachesASocketBoundToItsPort) {
  if (!CanBroadcast()) GTEST_SKIP() << "no route for the IPv4 broadcast address on this machine";
  const int port = FreePort(SOCK_DGRAM);
  const int receiver = static_cast<int>(CallNum("network_create_socket_ext", {Num(1), Num(port)}));
  ASSERT_GE(receiver, 0);
  const int sender = static_cast<int>(CallNum("network_create_socket", {Num(1)}));
  const int buffer = BufferOf(Text("to everyone"));
  // Three arguments send the buffer's used bytes; a fourth names the size. The broadcast
  // descriptor is made by the first and kept.
  EXPECT_EQ(CallNum("network_send_broadcast", {Num(sender), Num(port), Num(buffer)}), 11);
  const int descriptor = g_SocketPool[sender].m_pSocket->m_BroadcastSocket;
  EXPECT_GE(descriptor, 0);
  EXPECT_EQ(CallNum("network_send_broadcast", {Num(sender), Num(port), Num(buffer), Num(2)}), 2);
  EXPECT_EQ(g_SocketPool[sender].m_pSocket->m_BroadcastSocket, descriptor);
  // An empty slot sends nothing.
  EXPECT_EQ(CallNum("network_send_broadcast", {Num(40), Num(port), Num(buffer)}), -1);
  ASSERT_TRUE(PumpEvents(3, 2));
  const std::vector<NetEvent> data = OfType(3);
  EXPECT_EQ(data[0].Num("id"), receiver);
  EXPECT_EQ(data[0].payload, Text("to everyone"));
  EXPECT_EQ(data[1].payload, Text("to"));
}

TEST_F(Net, RawTcpConnectAndSendRawWriteTheBytesAsTheyAre) {
  RawListener listener;
  const int s = static_cast<int>(CallNum("network_create_socket", {Num(0)}));
  ASSERT_EQ(CallNum("network_connect_raw", {Num(s), Str("localhost"), Num(listener.port())}), 0);
  RawTcp peer(listener.Accept());
  const int buffer = BufferOf(Text("raw bytes"));
  {
    // The binary option on a TCP socket is reported, and the bytes still go.
    Errors errors;
    EXPECT_EQ(CallNum("network_send_raw", {Num(s), Num(buffer), Num(9), Num(1)}), 9);
    EXPECT_TRUE(errors.Reported("network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket"));
  }
  EXPECT_EQ(peer.Read(9), Text("raw bytes"));
  // A size past the buffer's is clamped to it; a negative one sends nothing.
  EXPECT_EQ(CallNum("network_send_raw", {Num(s), Num(buffer), Num(5000)}), 9);
  EXPECT_EQ(CallNum("network_send_raw", {Num(s), Num(buffer), Num(-1)}), -1);
  EXPECT_EQ(peer.Read(9), Text("raw bytes"));
  EXPECT_TRUE(peer.ReadSome(100).empty());
  // A peer that closed does not end the process: the write reports its failure.
  peer.Close();
  Pump([] { return false; }, 50);
  for (int i = 0; i < 3; ++i) CallNum("network_send_raw", {Num(s), Num(buffer), Num(9)});
}

TEST_F(Net, UdpSendsFramedAndRaw) {
  UdpPeer peer;
  const int s = static_cast<int>(CallNum("network_create_socket", {Num(1)}));
  const int buffer = BufferOf(Text("dgram"));
  EXPECT_EQ(CallNum("network_send_udp", {Num(s), Str("127.0.0.1"), Num(peer.port()), Num(buffer), Num(5)}), 17);
  EXPECT_EQ(peer.Receive(), Framed(Text("dgram")));
  EXPECT_EQ(CallNum("network_send_udp_raw", {Num(s), Str("127.0.0.1"), Num(peer.port()), Num(buffer), Num(5)}), 5);
  int from = 0;
  EXPECT_EQ(peer.Receive(2000, &from), Text("dgram"));
  // The peer answers the socket's port: the poll reports it with the sender.
  peer.SendTo(from, Text("back"));
  ASSERT_TRUE(PumpEvents(3, 1));
  EXPECT_EQ(OfType(3)[0].Num("id"), s);
  EXPECT_EQ(OfType(3)[0].Num("port"), peer.port());
  EXPECT_EQ(OfType(3)[0].payload, Text("back"));
}

struct ErrorCase {
  const char* builtin;
  std::vector<double> args;
  const char* message;
  double result;
};

TEST_F(Net, BuiltInsReportBadArgumentsAndReturnTheirDefaults) {
  const int buffer = BufferOf(Text("x"));
  const int port = FreePort(SOCK_STREAM);
  const ErrorCase cases[] = {
      {"network_create_socket", {2}, "Error: Bluetooth not yet implemented", -1},
      {"network_create_server", {2, double(port), 4}, "Error: Bluetooth not yet implemented", -1},
      {"network_create_server", {7, double(port), 4}, "Error: WSS not yet implemented", -1},
      {"network_create_server", {0, double(port), 1015},
       "Maximum number of clients for server must be less than 1014 on this platform", -1},
      {"network_create_server", {0, double(port), 0}, "Maximum number of clients for server cannot be less than 1", -1},
      {"network_connect", {0, 1}, "Illegal argument count", 0},
      {"network_connect", {-1, 0, 1}, "Illegal socket index", 0},
      {"network_send_raw", {0, double(buffer), 1, 3},
       "network_send_raw() - Invalid combined use of network_send_binary and network_send_text", -1},
      {"network_send_raw", {0, double(buffer), 1, 4}, "network_send_raw() - Invalid 'options' parameter", -1},
      {"network_send_broadcast", {0, 9, 999}, "Illegal Buffer ID", -1},
      {"network_set_config", {9, 0}, "network_set_config : unknown parameter", -1},
  };
  for (const ErrorCase& c : cases) {
    Errors errors;
    std::vector<RValue> args;
    for (double d : c.args) args.push_back(Num(d));
    EXPECT_EQ(CallNum(c.builtin, std::move(args)), c.result) << c.builtin;
    EXPECT_TRUE(errors.Reported(c.message)) << c.builtin << ": " << Error_LastMessage();
  }
  // 1014 clients are allowed.
  const int server = static_cast<int>(CallNum("network_create_server", {Num(0), Num(port), Num(1014)}));
  EXPECT_GE(server, 0);
  {
    Errors errors;
    EXPECT_EQ(CallNum("network_set_config", {Num(2), Num(server)}), 0);
    EXPECT_TRUE(errors.Reported("unable to enable reliable UDP on a server it must be a socket"));
  }
  // Connects on an id outside the pool or an empty slot try nothing.
  EXPECT_EQ(CallNum("network_connect", {Num(64), Str("127.0.0.1"), Num(port)}), 0);
  EXPECT_EQ(CallNum("network_connect_raw", {Num(40), Str("127.0.0.1"), Num(port)}), -1);
  EXPECT_EQ(CallNum("network_connect_async", {Num(40), Str("127.0.0.1"), Num(port)}), -1);
  ConsoleCapture console;
  CallNum("network_destroy", {Num(64)});
  EXPECT_EQ(console.Count("FreeSocket: Specified socket 64 invalid\n"), 1);
}

TEST_F(Net, ThePoolHoldsSixtyFourSocketsAndServers) {
  for (int i = 0; i < kSocketPoolSize; ++i) ASSERT_EQ(CallNum("network_create_socket", {Num(0)}), i);
  {
    Errors errors;
    EXPECT_EQ(CallNum("network_create_socket", {Num(0)}), -1);
    EXPECT_TRUE(errors.Reported("Cannot allocate any more sockets"));
  }
  {
    Errors errors;
    EXPECT_EQ(CallNum("network_create_server", {Num(0), Num(FreePort(SOCK_STREAM)), Num(4)}), -1);
    EXPECT_TRUE(errors.Reported("Cannot allocate anymore sockets"));
  }
  CallNum("network_destroy", {Num(17)});
  EXPECT_EQ(CallNum("network_create_server", {Num(0), Num(FreePort(SOCK_STREAM)), Num(4)}), 17);
}

}  // namespace
}  // namespace net_test
