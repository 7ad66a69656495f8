// Servers and the runner's framing over loopback: the connect handshake from both ends, framed
// packets whole, joined and split, the client limit, raw servers, datagram servers, and the
// events game code sees.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "NetFixture.h"
#include "core/Sanitizer.h"
#include "net/RawWebSocketClient.h"
#include "run/StepInput.h"
#include "support/ConsoleCapture.h"
#include "support/ResidentMemory.h"

namespace net_test {
namespace {

// The connect handshake answered by hand: reads the greeting, answers, reads the acceptance.
void AnswerHandshake(RawTcp& peer, uint32_t firstWord = 0xCAFEBABE) {
  Bytes greeting = peer.Read(18);
  ASSERT_EQ(greeting.size(), 18u);
  EXPECT_EQ(std::memcmp(greeting.data(), "KQ:Atelor-Connect", 18), 0);  // text and its zero byte
  peer.Write(Words({firstWord, 0xDEADB00B, 16, 0}));
}

std::vector<std::string> Sorted(std::vector<std::string> keys) {
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST_F(Net, ServerGreetsClientsFramesTheirPacketsAndRefusesPastItsLimit) {
  const int port = FreePort(SOCK_STREAM);
  const int server = static_cast<int>(CallNum("network_create_server", {Num(0), Num(port), Num(2)}));
  ASSERT_GE(server, 0);

  // A runner client: the blocking connect serves the server while it waits.
  const int client = static_cast<int>(CallNum("network_create_socket", {Num(0)}));
  ASSERT_EQ(CallNum("network_connect", {Num(client), Str("127.0.0.1"), Num(port)}), 0);
  ASSERT_TRUE(PumpEvents(1, 1));
  const NetEvent connect = OfType(1)[0];
  EXPECT_EQ(Sorted(connect.keys), (std::vector<std::string>{"id", "ip", "other_port", "port", "socket", "type"}));
  EXPECT_EQ(connect.Num("id"), server);
  EXPECT_EQ(connect.Num("port"), port);
  EXPECT_EQ(connect.texts.at("ip"), "127.0.0.1");
  const int accepted = static_cast<int>(connect.Num("socket"));
  EXPECT_NE(accepted, client);

  // A 5-byte packet arrives bare, under the accepted client's id; its buffer goes with the event.
  const int buffer = BufferOf(Text("hello"));
  EXPECT_EQ(CallNum("network_send_packet", {Num(client), Num(buffer), Num(5)}), 17);
  ASSERT_TRUE(PumpEvents(3, 1));
  NetEvent data = OfType(3)[0];
  EXPECT_EQ(data.Num("id"), accepted);
  EXPECT_EQ(data.Num("size"), 5);
  EXPECT_EQ(data.payload, Text("hello"));
  EXPECT_EQ(GetIBuffer(static_cast<int>(data.Num("buffer"))), nullptr);

  // A second client answering by hand receives the acceptance words.
  RawTcp peer;
  ASSERT_TRUE(peer.Connect(port));
  Pump([] { return false; }, 50);
  AnswerHandshake(peer);
  Pump([] { return false; }, 50);
  EXPECT_EQ(peer.Read(12), Words({0xDEAFBEAD, 0xF00DBEEB, 12}));
  ASSERT_TRUE(PumpEvents(1, 2));

  // Two packets in one write are two events; a packet split after its header is one.
  Bytes two = Framed(Text("ab"));
  Bytes second = Framed(Text("cde"));
  two.insert(two.end(), second.begin(), second.end());
  peer.Write(two);
  ASSERT_TRUE(PumpEvents(3, 3));
  EXPECT_EQ(OfType(3)[1].payload, Text("ab"));
  EXPECT_EQ(OfType(3)[2].payload, Text("cde"));
  Bytes split = Framed(Text("0123456789"));
  peer.Write(Bytes(split.begin(), split.begin() + 15));
  Pump([] { return false; }, 50);
  EXPECT_EQ(Count(3), 3u);
  peer.Write(Bytes(split.begin() + 15, split.end()));
  ASSERT_TRUE(PumpEvents(3, 4));
  EXPECT_EQ(OfType(3)[3].payload, Text("0123456789"));

  // A third client is refused with exactly "KQ:BYE" and closed; the count stays at 2.
  RawTcp third;
  ASSERT_TRUE(third.Connect(port));
  Pump([] { return false; }, 50);
  EXPECT_EQ(third.Read(7, 1000), Text("KQ:BYE"));
  EXPECT_TRUE(third.WaitClosed());
  EXPECT_EQ(g_SocketPool[server].m_pServer->m_NumClients, 2);

  // The hand-answered client leaving raises a disconnect with its id.
  const int peerId = static_cast<int>(OfType(1)[1].Num("socket"));
  peer.Close();
  ASSERT_TRUE(PumpEvents(2, 1));
  EXPECT_EQ(OfType(2)[0].Num("socket"), peerId);
  EXPECT_FALSE(g_SocketPool[peerId].m_inUse);
  EXPECT_EQ(g_SocketPool[server].m_pServer->m_NumClients, 1);
}

TEST_F(Net, AWrongOrShortLoginAnswerFreesTheClientWithoutAnEvent) {
  const int port = FreePort(SOCK_STREAM);
  const int server = static_cast<int>(CallNum("network_create_server", {Num(0), Num(port), Num(4)}));
  ConsoleCapture console;
  RawTcp wrong, shortAnswer;
  ASSERT_TRUE(wrong.Connect(port));
  ASSERT_TRUE(shortAnswer.Connect(port));
  // Both accepted (and so greeted) before either answers, however slowly the server is pumped.
  ASSERT_TRUE(Pump([&] { return g_SocketPool[server].m_pServer->m_NumClients == 2; }));
  AnswerHandshake(wrong, 0xCAFEBABF);
  ASSERT_EQ(shortAnswer.Read(18).size(), 18u);
  shortAnswer.Write(Words({0xCAFEBABE, 0xDEADB00B}));
  EXPECT_TRUE(Pump([&] { return console.Count("ERROR: login failed\n") == 2; }));
  EXPECT_TRUE(wrong.WaitClosed());
  EXPECT_TRUE(shortAnswer.WaitClosed());
  EXPECT_EQ(Count(1), 0u);
  EXPECT_EQ(Count(2), 0u);
  EXPECT_EQ(g_SocketPool[server].m_pServer->m_NumClients, 0);
  for (int i = 0; i < kSocketPoolSize; ++i) EXPECT_EQ(g_SocketPool[i].m_inUse, i == server) << i;
}

TEST_F(Net, RawServerReportsTheConnectAtTheAcceptAndRawBytesAsTheyCome) {
  const int port = FreePort(SOCK_STREAM);
  const int server = static_cast<int>(CallNum("network_create_server_raw", {Num(0), Num(port), Num(4)}));
  RawTcp peer;
  ASSERT_TRUE(peer.Connect(port));
  ASSERT_TRUE(PumpEvents(1, 1));
  EXPECT_EQ(OfType(1)[0].Num("id"), server);
  // Fewer than 12 bytes, and unframed bytes, are one message as received.
  peer.Write(Text("ping"));
  ASSERT_TRUE(PumpEvents(3, 1));
  EXPECT_EQ(OfType(3)[0].payload, Text("ping"));
  EXPECT_EQ(OfType(3)[0].Num("size"), 4);
  // Destroying the server frees its client's slot and raises no disconnect.
  const int client = static_cast<int>(OfType(1)[0].Num("socket"));
  ASSERT_TRUE(g_SocketPool[client].m_inUse);
  CallNum("network_destroy", {Num(server)});
  EXPECT_FALSE(g_SocketPool[client].m_inUse);
  EXPECT_TRUE(peer.WaitClosed());
  Pump([] { return false; }, 50);
  EXPECT_EQ(Count(2), 0u);
}

TEST_F(Net, SendCommandWritesAWholeDebuggerHeader) {
  const int port = FreePort(SOCK_STREAM);
  const int server = static_cast<int>(CallNum("network_create_server_raw", {Num(0), Num(port), Num(4)}));
  RawTcp peer;
  ASSERT_TRUE(peer.Connect(port));
  ASSERT_TRUE(PumpEvents(1, 1));
  const int client = static_cast<int>(OfType(1)[0].Num("socket"));
  g_SocketPool[server].m_pServer->SendCommand(g_SocketPool[client].m_pSocket, eNetworkCommand_Restart);
  Bytes expected = Words({0xBE11C0DE, 44, 44, 14});
  expected.resize(44, 0);
  EXPECT_EQ(peer.Read(44), expected);
}

TEST_F(Net, AStreamCutAnywhereAcrossReadsGivesEveryPacketWholeAndInOrder) {
  const int port = FreePort(SOCK_STREAM);
  ASSERT_GE(CallNum("network_create_server_raw", {Num(0), Num(port), Num(4)}), 0);
  RawTcp peer;
  ASSERT_TRUE(peer.Connect(port));
  ASSERT_TRUE(PumpEvents(1, 1));
  // Packets of many sizes, some larger than a connection's first receive buffer, in writes that
  // cut headers and payloads at odd places, most writes read in a step of their own.
  std::vector<Bytes> payloads;
  Bytes stream;
  for (int i = 0; i < 60; ++i) {
    Bytes p(static_cast<size_t>((i * 397) % 6000 + 1));
    for (size_t j = 0; j < p.size(); ++j) p[j] = static_cast<uint8_t>(i + j * 7);
    const Bytes f = Framed(p);
    stream.insert(stream.end(), f.begin(), f.end());
    payloads.push_back(std::move(p));
  }
  for (size_t at = 0; at < stream.size();) {
    const size_t n = std::min<size_t>(stream.size() - at, 1 + (at * 31) % 9000);
    ASSERT_TRUE(peer.Write(Bytes(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n))));
    at += n;
    Pump([] { return false; }, 3);
  }
  ASSERT_TRUE(PumpEvents(3, payloads.size()));
  const std::vector<NetEvent> data = OfType(3);
  ASSERT_EQ(data.size(), payloads.size());
  for (size_t i = 0; i < payloads.size(); ++i) EXPECT_EQ(data[i].payload, payloads[i]) << "packet " << i;
}

// Waits until the runner's connection has n bytes waiting, so that one step reads them all.
bool WaitWaiting(const qzSocket* s, int n) {
  for (int i = 0; i < 2000; ++i) {
    int waiting = 0;
    if (ioctl(s->m_Socket, FIONREAD, &waiting) == 0 && waiting >= n) return waiting == n;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST_F(Net, OneStepDeliversWhatIsWaitingAsOneReadOfEverythingWould) {
  RawTcp peer;
  qzSocket* s = RawServerClient(peer);
  ASSERT_NE(s, nullptr);
  const int room = 4 << 20;
  setsockopt(s->m_Socket, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  auto Fill = [](size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13 + i / 251);
    return b;
  };
  // Unframed bytes behind a packet, longer than any one read takes, are one message up to the end
  // of what waits; a packet longer than a read comes whole; a header claiming far more than ever
  // comes is kept without room being made for its claim.
  // Sizes stay within what a system's default socket limits let wait at once.
  const Bytes big = Fill(140000, 1), small = Text("hello"), raw = Fill(130000, 'x');
  struct Case {
    std::vector<Bytes> writes;
    std::vector<Bytes> delivered;
  };
  Bytes claim = Words({0xDEADC0DE, 12, 8 << 20});
  claim.resize(claim.size() + 70000, 7);
  const Case cases[] = {
      {{Framed(small), raw}, {small, raw}},
      {{Framed(big), Framed(small)}, {big, small}},
      {{Framed(small), claim}, {small}},
  };
  for (const Case& c : cases) {
    m_events.clear();
    Bytes all;
    for (const Bytes& w : c.writes) all.insert(all.end(), w.begin(), w.end());
    // Not blocking: a system that cannot hold it all fails here rather than hanging.
    ASSERT_EQ(send(peer.fd(), all.data(), all.size(), MSG_NOSIGNAL | MSG_DONTWAIT), static_cast<ssize_t>(all.size()));
    ASSERT_TRUE(WaitWaiting(s, static_cast<int>(all.size())));
    Pump([] { return true; });  // one step
    const std::vector<NetEvent> data = OfType(3);
    ASSERT_EQ(data.size(), c.delivered.size());
    for (size_t i = 0; i < data.size(); ++i) EXPECT_EQ(data[i].payload, c.delivered[i]) << "message " << i;
  }
  EXPECT_EQ(s->m_PendingKQS.m_curSize, 70012);
  EXPECT_LT(s->m_RecvBufferSize, 1 << 20);
}

// Hostile peers: a header claiming more than the runner takes closes that connection alone; a
// packet arriving a piece at a time is kept in place, its memory growing with what arrived.
TEST_F(Net, AHeaderClaimingPastTheLimitClosesThatConnectionAlone) {
  RawTcp hostile, friendly;
  int port = 0;
  const qzSocket* accepted = RawServerClient(hostile, &port);
  ASSERT_NE(accepted, nullptr);
  const int hostileId = accepted->m_ID;
  ASSERT_TRUE(friendly.Connect(port));
  ASSERT_TRUE(PumpEvents(1, 2));
  ConsoleCapture console;
  Bytes claim = Words({0xDEADC0DE, 12, 0x7FFFFFF0});
  claim.resize(claim.size() + 65536, 7);
  ASSERT_TRUE(hostile.Write(claim));
  ASSERT_TRUE(PumpEvents(2, 1));
  EXPECT_EQ(OfType(2)[0].Num("socket"), hostileId);
  EXPECT_EQ(console.Count("packet of 2147483644 bytes is over the limit of 67108864, closing the connection.\n"), 1);
  EXPECT_TRUE(hostile.WaitClosed());
  EXPECT_FALSE(g_SocketPool[hostileId].m_inUse);
  // The other client goes on.
  ASSERT_TRUE(friendly.Write(Framed(Text("still here"))));
  ASSERT_TRUE(PumpEvents(3, 1));
  EXPECT_EQ(OfType(3)[0].payload, Text("still here"));
  EXPECT_EQ(Count(2), 1u);
}

TEST_F(Net, APacketArrivingInPiecesIsKeptInPlaceAndGrowsWithWhatArrived) {
  RawTcp peer;
  qzSocket* s = RawServerClient(peer);
  ASSERT_NE(s, nullptr);
  Bytes body(4 << 20);
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i * 7 + i / 4093);
  const Bytes packet = Framed(body);
  constexpr size_t kPiece = 65536;
  std::set<const uint8_t*> homes;  // where the kept bytes have lived
  for (size_t at = 0; at + kPiece < packet.size(); at += kPiece) {
    ASSERT_TRUE(peer.Write(Bytes(packet.begin() + static_cast<long>(at), packet.begin() + static_cast<long>(at + kPiece))));
    ASSERT_TRUE(WaitWaiting(s, static_cast<int>(kPiece)));
    Pump([] { return true; });
    const int64_t received = static_cast<int64_t>(at + kPiece);
    ASSERT_EQ(s->m_PendingKQS.m_curSize, received);
    homes.insert(s->m_PendingKQS.m_pBuffer);
    // One copy of the bytes, in a store at most twice their size; the receive buffer stays small.
    EXPECT_LE(s->m_PendingKQS.m_maxSize, 2 * received + 65536) << received;
    EXPECT_LE(s->m_RecvBufferSize, 256 * 1024) << received;
  }
  // Moved only when it grew: a few times, not once per piece (63 pieces).
  EXPECT_LE(homes.size(), 10u);
  const size_t sent = packet.size() / kPiece * kPiece;
  ASSERT_TRUE(peer.Write(Bytes(packet.begin() + static_cast<long>(sent), packet.end())));
  ASSERT_TRUE(PumpEvents(3, 1));
  EXPECT_EQ(OfType(3)[0].payload, body);
  EXPECT_EQ(s->m_PendingKQS.m_curSize, 0);
}

// The local port of a peer's end, which the server reports as the client's "other_port".
int LocalPort(const RawTcp& peer) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  getsockname(peer.fd(), reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin_port);
}

// A peer writing one framed packet of payload bytes a little at a time, as much as its connection
// takes without waiting, up to a mark; it stops at its connection's first failure.
struct PacketWriter {
  uint32_t payload = 0;
  RawTcp tcp;
  uint64_t sent = 0;
  bool failed = false;
  bool closed = false;  // whether the server is to close it
  int id = -1;          // the server's socket for it

  uint64_t Length() const { return payload + 12ull; }
  static uint8_t ByteAt(uint64_t i) { return static_cast<uint8_t>(i * 7 + i / 4093); }
  Bytes Payload() const {
    Bytes b(payload);
    for (uint64_t i = 0; i < payload; ++i) b[i] = ByteAt(i);
    return b;
  }
  void Push(uint64_t mark) {
    uint8_t chunk[65536];
    while (!failed && sent < std::min(mark, Length())) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, std::min(mark, Length()) - sent));
      for (size_t i = 0; i < n; ++i) {
        const uint64_t at = sent + i;
        chunk[i] = at < 12 ? Words({0xDEADC0DE, 12, payload})[at] : ByteAt(at - 12);
      }
      const ssize_t r = send(tcp.fd(), chunk, n, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (r <= 0) {
        failed = true;
        return;
      }
      sent += static_cast<uint64_t>(r);
    }
  }
};

// The memory the process uses, for a bound on what peers can make it keep. Its resident pages; under
// AddressSanitizer those count the freed blocks the sanitizer holds back to catch uses after free,
// and its shadow of everything, so there the process's own use is its live heap, which the
// sanitizer's allocator counts, and the pages of the unfinished packets' stores, which the budget
// counts.
#if defined(QZ_HAS_ASAN)
// The sanitizer runtime's count of the bytes its allocator has handed out and not had back (GCC
// ships no header declaring it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
int64_t MemoryInUse() {
#if defined(QZ_HAS_ASAN)
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes()) + PendingBytes_Held();
#else
  return ResidentBytes();
#endif
}

// Hostile peers together: the bytes every connection keeps for packets still arriving stay within
// one budget. A peer whose packet (here one at the per-connection cap) would pass it is closed with
// one line; peers under it and peers sending small packets are served, as is a client sending a
// packet every step throughout.
TEST_F(Net, PeersTogetherKeepNoMoreThanTheBudgetForUnfinishedPackets) {
  constexpr int64_t kBudget = 8 << 20;
  struct RestoreBudget {
    ~RestoreBudget() { PendingBytes_SetLimit(kPendingBudgetDefault); }
  } restore;
  PendingBytes_SetLimit(kBudget);
  // The table: one peer at the cap, many under it (each with half its packet kept while the one at
  // the cap arrives), many sending small packets each step.
  struct Role {
    uint32_t payload;
    int count;
    bool closed;
  };
  const Role roles[] = {{static_cast<uint32_t>(kMaxPacketSize - 12), 1, true}, {1u << 20, 6, false}, {200, 16, false}};
  std::vector<std::unique_ptr<PacketWriter>> peers;
  const int port = FreePort(SOCK_STREAM);
  ASSERT_GE(CallNum("network_create_server_raw", {Num(0), Num(port), Num(40)}), 0);
  // Accepted one at a time: the server's listen queue is short.
  RawTcp friendly;
  ASSERT_TRUE(friendly.Connect(port) && PumpEvents(1, 1));
  for (const Role& role : roles) {
    for (int i = 0; i < role.count; ++i) {
      peers.push_back(std::make_unique<PacketWriter>());
      peers.back()->payload = role.payload;
      peers.back()->closed = role.closed;
      ASSERT_TRUE(peers.back()->tcp.Connect(port) && PumpEvents(1, peers.size() + 1));
    }
  }
  std::map<int, int> idOfPort;
  for (const NetEvent& e : OfType(1)) idOfPort[static_cast<int>(e.Num("other_port"))] = static_cast<int>(e.Num("socket"));
  for (auto& p : peers) p->id = idOfPort.at(LocalPort(p->tcp));
  const int friendlyId = idOfPort.at(LocalPort(friendly));
  PacketWriter& atCap = *peers[0];
  const auto under = [&](auto&& each) {
    for (size_t i = 1; i <= 6; ++i) each(*peers[i]);
  };
  const auto kept = [](const PacketWriter& p) { return g_SocketPool[p.id].m_pSocket->m_PendingKQS.m_curSize; };

  ConsoleCapture console;
  int64_t peakHeld = 0, peakInUse = 0, friendlySent = 0;
  const int64_t inUseBefore = MemoryInUse();
  // One step, with a packet from each small peer and from the friendly client while sending; the
  // peaks are taken after it.
  bool sending = true;
  const auto Step = [&] {
    if (sending) {
      for (size_t i = 7; i < peers.size(); ++i) peers[i]->tcp.Write(Framed(Bytes(peers[i]->payload, 's')));
      friendly.Write(Framed(Text("step " + std::to_string(friendlySent++))));
    }
    ProcessNetworking();
    for (NetEvent& e : TakeEvents()) m_events.push_back(std::move(e));
    peakHeld = std::max(peakHeld, PendingBytes_Held());
    peakInUse = std::max(peakInUse, MemoryInUse() - inUseBefore);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  const auto StepUntil = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 5000; ++i) {
      if (done()) return true;
      Step();
    }
    return done();
  };
  const uint64_t half = (1u << 20) / 2;
  ASSERT_TRUE(StepUntil([&] {
    bool all = true;
    under([&](PacketWriter& p) {
      p.Push(half);
      all = all && kept(p) == static_cast<int>(half);
    });
    return all;
  }));
  // Until it is closed, or has sent its whole packet.
  ASSERT_TRUE(StepUntil([&] {
    atCap.Push(UINT64_MAX);
    return Count(2) > 0 || atCap.sent == atCap.Length();
  }));
  ASSERT_TRUE(StepUntil([&] {
    under([](PacketWriter& p) { p.Push(UINT64_MAX); });
    return CountWhere(3, [](const NetEvent& e) { return e.Num("size") == (1 << 20); }) == 6;
  }));
  sending = false;
  ASSERT_TRUE(StepUntil([&] {
    return CountWhere(3, [&](const NetEvent& e) { return e.Num("id") != atCap.id; }) ==
           6 + static_cast<size_t>(friendlySent) * (peers.size() - 6);
  }));

  EXPECT_LE(peakHeld, kBudget);
  // Without the budget the peer at the cap alone would have taken 64 MB. ThreadSanitizer keeps
  // shadow memory of about four times what is touched, counted in the resident figure.
#if defined(QZ_HAS_TSAN)
  constexpr int64_t kResidentPerByte = 5;
#else
  constexpr int64_t kResidentPerByte = 1;
#endif
  EXPECT_LT(peakInUse, (kBudget + (16 << 20)) * kResidentPerByte);
  EXPECT_EQ(console.Count("Socket(" + std::to_string(atCap.id) +
                          "): unfinished packets would pass the budget of 8388608 bytes for all connections, closing "
                          "the connection.\n"),
            1);
  EXPECT_EQ(console.Count("unfinished packets would pass the budget"), 1);
  std::set<int> disconnected;
  for (const NetEvent& e : OfType(2)) disconnected.insert(static_cast<int>(e.Num("socket")));
  for (auto& p : peers) EXPECT_EQ(disconnected.count(p->id) == 1, p->closed) << p->payload;
  EXPECT_TRUE(atCap.failed || atCap.tcp.WaitClosed());
  // Every other packet came whole, the friendly client's in order.
  std::map<int, std::vector<Bytes>> got;
  for (const NetEvent& e : OfType(3)) got[static_cast<int>(e.Num("id"))].push_back(e.payload);
  const Bytes body = peers[1]->Payload();
  under([&](PacketWriter& p) {
    ASSERT_EQ(got[p.id].size(), 1u);
    EXPECT_TRUE(got[p.id][0] == body) << p.id;
  });
  for (size_t i = 7; i < peers.size(); ++i) EXPECT_EQ(got[peers[i]->id].size(), static_cast<size_t>(friendlySent));
  ASSERT_EQ(got[friendlyId].size(), static_cast<size_t>(friendlySent));
  for (int64_t i = 0; i < friendlySent; ++i) EXPECT_EQ(got[friendlyId][static_cast<size_t>(i)], Text("step " + std::to_string(i)));
  // What the finished packets kept went back.
  EXPECT_LE(PendingBytes_Held(), static_cast<int64_t>(peers.size()) * kPendingKeptBytes);
}

// Peers that stall with unfinished packets pay for the budget they hold. Four of them holding all
// of it do not keep out a client's messages split across reads, on a raw server or a raw WebSocket
// server: the one that progressed least is closed to make room, and the client is served. What
// they still hold once a progress period has passed without their packets growing is closed then,
// while the client, which keeps sending, stays.
TEST_F(Net, StalledPeersHoldingTheWholeBudgetPayForAClientThatKeepsSending) {
  constexpr int64_t kBudget = 4 << 20;
  constexpr size_t kHold = kBudget / 4;  // each staller's message, of which all but a byte arrives
  struct RestoreBudget {
    ~RestoreBudget() { PendingBytes_SetLimit(kPendingBudgetDefault); }
  } restore;
  PendingBytes_SetLimit(kBudget);
  for (const int kind : {0, 6}) {
    SCOPED_TRACE(kind);
    m_events.clear();
    PendingBytes_SetProgressPeriod(kProgressPeriodDefault);  // no stall while the budget is tried
    const bool ws = kind == 6;
    // A message as a peer sends it: a runner packet, or a masked binary frame.
    const auto message = [ws](const Bytes& payload) { return ws ? Frame(0x82, payload, true) : Framed(payload); };
    const size_t header = ws ? 14 : 12;
    const int port = FreePort(SOCK_STREAM);
    ASSERT_GE(CallNum("network_create_server_raw", {Num(kind), Num(port), Num(16)}), 0);
    const auto join = [&](RawTcp& peer) {
      const size_t before = Count(1);
      if (!peer.Connect(port) || (ws && !peer.Write(Upgrade("Connection", "websocket"))) || !PumpEvents(1, before + 1)) {
        return -1;
      }
      return static_cast<int>(OfType(1)[before].Num("socket"));
    };
    RawTcp client;
    const int clientId = join(client);
    ASSERT_GE(clientId, 0);
    // The server's socket for the client, while it has one.
    const auto served = [clientId]() -> const qzSocket* {
      return g_SocketPool[clientId].m_inUse ? g_SocketPool[clientId].m_pSocket : nullptr;
    };
    ConsoleCapture console;
    std::vector<std::unique_ptr<RawTcp>> stallers;
    const auto fill = [&] {
      stallers.clear();
      Pump([] { return PendingBytes_Held() <= 2 * kPendingKeptBytes; });
      for (int i = 0; i < 4; ++i) {
        stallers.push_back(std::make_unique<RawTcp>());
        if (join(*stallers.back()) < 0) return false;
        Bytes held = message(Bytes(kHold - header, 's'));
        held.pop_back();
        stallers.back()->Write(held);
      }
      return Pump([] { return PendingBytes_Held() == kBudget; });
    };
    // Sends the pieces, each read before the next is sent; true once the payloads came whole.
    size_t delivered = 0;
    const auto send = [&](const std::vector<Bytes>& pieces, const std::vector<Bytes>& payloads) {
      for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        client.Write(pieces[i]);
        if (!Pump([&] { return served() != nullptr && served()->UnfinishedBytes() > 0; })) return false;
      }
      client.Write(pieces.back());
      std::vector<Bytes> got;
      if (!Pump([&] {
            got.clear();
            for (const NetEvent& e : OfType(3)) {
              if (e.Num("id") == clientId) got.push_back(e.payload);
            }
            return got.size() >= delivered + payloads.size();
          })) {
        return false;
      }
      const bool whole = std::equal(payloads.begin(), payloads.end(), got.begin() + static_cast<long>(delivered));
      delivered = got.size();
      return whole;
    };
    const auto halves = [](const Bytes& m) {
      return std::vector<Bytes>{Bytes(m.begin(), m.begin() + static_cast<long>(m.size() / 2)),
                                Bytes(m.begin() + static_cast<long>(m.size() / 2), m.end())};
    };
    std::vector<Bytes> many, manyPayloads;
    Bytes manyInOneWrite;
    for (int i = 0; i < 100; ++i) {
      manyPayloads.emplace_back(1000, static_cast<uint8_t>('a' + i % 26));
      const Bytes m = message(manyPayloads.back());
      manyInOneWrite.insert(manyInOneWrite.end(), m.begin(), m.end());
    }
    struct Case {
      const char* name;
      std::vector<Bytes> pieces, payloads;
    };
    const Case cases[] = {
        {"3 KB in two writes", halves(message(Bytes(3000, 'x'))), {Bytes(3000, 'x')}},
        {"200 KB in one write", {message(Bytes(200000, 'y'))}, {Bytes(200000, 'y')}},
        {"100 of 1 KB in one write", {manyInOneWrite}, manyPayloads},
    };
    int madeRoom = 0;
    for (const Case& c : cases) {
      ASSERT_TRUE(fill()) << c.name;
      EXPECT_EQ(console.Count("made room for another connection's"), madeRoom) << c.name;
      EXPECT_TRUE(send(c.pieces, c.payloads)) << c.name;
      EXPECT_GT(console.Count("made room for another connection's"), madeRoom) << c.name;
      madeRoom = console.Count("made room for another connection's");
    }
    EXPECT_EQ(console.Count("unfinished packets would pass the budget"), 0);

    // The stallers left are closed when a period has passed, the client keeping on.
    PendingBytes_SetProgressPeriod(1500 * 1000);
    ASSERT_TRUE(fill());
    const std::string timedOut = "its unfinished packets (" + std::to_string(kHold - 1) + " bytes) stalled: ";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; console.Count(timedOut) < 3 && std::chrono::steady_clock::now() < end; ++i) {
      const Bytes payload(3000, static_cast<uint8_t>('A' + i % 26));
      ASSERT_TRUE(send(halves(message(payload)), {payload})) << i;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(console.Count("made room for another connection's"), madeRoom + 1);
    EXPECT_EQ(console.Count(timedOut), 3);
    ASSERT_NE(served(), nullptr);
    EXPECT_EQ(PendingBytes_Held(), served()->PendingMapped());
    for (const NetEvent& e : OfType(2)) EXPECT_NE(e.Num("socket"), clientId);
    CallNum("network_destroy", {Num(OfType(1)[0].Num("id"))});
  }
}

// Servers whose peers hold the budget: the fixture joins peers to them.
class NetHolders : public Net {
 protected:
  // Connects a peer to the server on the port, logging it in with the connect handshake when the
  // server greets; the server's socket for it, or -1.
  int Join(RawTcp& peer, int port, bool handshake) {
    const size_t before = Count(1);
    if (!peer.Connect(port)) return -1;
    if (handshake) {
      const auto greeted = [&peer] {
        int waiting = 0;
        return ioctl(peer.fd(), FIONREAD, &waiting) == 0 && waiting >= 18;
      };
      if (!Pump(greeted)) return -1;
      AnswerHandshake(peer);
    }
    if (!PumpEvents(1, before + 1)) return -1;
    if (handshake && peer.Read(12) != Words({0xDEAFBEAD, 0xF00DBEEB, 12})) return -1;
    return static_cast<int>(OfType(1)[before].Num("socket"));
  }
};

// The one close line written for the socket, or "".
std::string CloseLineOf(const std::string& console, int id) {
  const std::string head = "Socket(" + std::to_string(id) + "): ";
  const size_t at = console.find(head);
  return at == std::string::npos ? "" : console.substr(at, console.find('\n', at) - at);
}

// Peers that keep packets unfinished with a byte every step are judged by their progress, not by
// how recently a byte came: when the budget is full they are closed before a client whose packet
// grows steadily (a chunk now and then, so that its last byte is always older than theirs), which
// arrives whole, on a raw server and on one that greets with the handshake. Three peers put most
// of a packet in and trickle while the client sends more than they did; then the fourth does, with
// the budget just full.
TEST_F(NetHolders, TricklingPeersPayForTheBudgetBeforeAClientThatSendsSteadily) {
  // Each trickler sends 1 MB of a packet 64 KB longer, then a byte a step; the client sends a
  // packet of 2 MB, 64 KB every 128 ms (500 KB/s).
  constexpr uint64_t kBurst = 1 << 20;
  constexpr uint32_t kTricklePayload = kBurst + 65536 - 12;
  constexpr uint32_t kSteadyPayload = (2 << 20) - 12;
  constexpr uint64_t kChunk = 65536;
  constexpr auto kChunkEvery = std::chrono::milliseconds(128);
  struct RestoreBudget {
    ~RestoreBudget() { PendingBytes_SetLimit(kPendingBudgetDefault); }
  } restore;
  for (const bool handshake : {false, true}) {
    SCOPED_TRACE(handshake ? "handshake server" : "raw server");
    PendingBytes_SetLimit(kPendingBudgetDefault);
    m_events.clear();
    const int port = FreePort(SOCK_STREAM);
    const char* create = handshake ? "network_create_server" : "network_create_server_raw";
    ASSERT_GE(CallNum(create, {Num(0), Num(port), Num(16)}), 0);
    std::vector<std::unique_ptr<PacketWriter>> tricklers;
    for (int i = 0; i < 4; ++i) {
      tricklers.push_back(std::make_unique<PacketWriter>());
      tricklers.back()->payload = kTricklePayload;
      tricklers.back()->id = Join(tricklers.back()->tcp, port, handshake);
      ASSERT_GE(tricklers.back()->id, 0);
    }
    PacketWriter steady;
    steady.payload = kSteadyPayload;
    steady.id = Join(steady.tcp, port, handshake);
    ASSERT_GE(steady.id, 0);
    const auto kept = [](const PacketWriter& p) {
      const SocketPoolEntry& slot = g_SocketPool[p.id];
      return slot.m_inUse ? slot.m_pSocket->m_PendingKQS.m_curSize : -1;
    };

    ConsoleCapture console;
    std::chrono::steady_clock::time_point paceFrom{};
    bool pacing = false;
    // One step: a byte more from each trickler past its burst, the chunks the client's pace owes by
    // now, and the server's read.
    const auto StepUntil = [&](const std::function<bool()>& done) {
      for (int i = 0; i < 20000; ++i) {
        if (done()) return true;
        for (auto& t : tricklers) {
          if (t->sent >= kBurst && t->sent < t->Length()) t->Push(t->sent + 1);
        }
        if (pacing) {
          const auto chunks = (std::chrono::steady_clock::now() - paceFrom) / kChunkEvery;
          steady.Push(12 + kChunk * static_cast<uint64_t>(chunks));
        }
        ProcessNetworking();
        for (NetEvent& e : TakeEvents()) m_events.push_back(std::move(e));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      return done();
    };
    const auto burst = [&](PacketWriter& t) {
      return StepUntil([&] {
        t.Push(kBurst);
        return kept(t) >= static_cast<int>(kBurst);
      });
    };
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(burst(*tricklers[static_cast<size_t>(i)])) << i;
    pacing = true;
    paceFrom = std::chrono::steady_clock::now();
    ASSERT_TRUE(StepUntil([&] { return kept(steady) >= (3 << 20) / 2; }));
    // The budget just full: the fourth trickler's burst is made room for by closing others.
    PendingBytes_SetLimit(PendingBytes_Held());
    ASSERT_TRUE(burst(*tricklers[3]));
    ASSERT_TRUE(StepUntil([&] { return Count(3) > 0 || kept(steady) < 0; }));

    const std::vector<NetEvent> data = OfType(3);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].Num("id"), steady.id);
    EXPECT_TRUE(data[0].payload == steady.Payload());
    for (const NetEvent& e : OfType(2)) EXPECT_NE(e.Num("socket"), steady.id);
    EXPECT_EQ(console.Count("unfinished packets would pass the budget"), 0);
    // Each line says what was measured over the period: its burst and trickle, less than the
    // client's progress, for a whole burst's pages.
    const int closed = console.Count("the least progress of the connections holding the budget");
    EXPECT_GE(closed, 1);
    int lines = 0;
    for (int i = 0; i < 3; ++i) {
      const std::string line = CloseLineOf(console.Text(), tricklers[static_cast<size_t>(i)]->id);
      if (line.empty()) continue;
      ++lines;
      const ProgressLine p = ParseProgressLine(line);
      ASSERT_TRUE(p.parsed) << line;
      EXPECT_GE(p.grown, static_cast<long long>(kBurst)) << line;
      EXPECT_LT(p.grown, (3 << 20) / 2) << line;
      // They held from their bursts on, while the client's packet grew to half its size.
      ExpectASpanHeld(p.ms, 3000, line);
      EXPECT_GE(p.pages, static_cast<long long>(kBurst)) << line;
    }
    EXPECT_EQ(lines, closed);
    CallNum("network_destroy", {Num(OfType(1)[0].Num("id"))});
  }
}

// A peer that keeps its unfinished packet alive with a byte now and then, however often, stalls:
// once it has held it for a progress period in which it grew by less than 1/64 of its pages, it is
// closed with a line saying what the rule judged, while a client whose packet grows steadily stays.
// The game's connect time-out, here far shorter, has no part in it.
TEST_F(NetHolders, APeerTricklingIntoAnUnfinishedPacketIsClosedAsStalled) {
  constexpr uint64_t kBurst = 1 << 20;
  const int everyMs[] = {2, 400, 1000};  // each under the period
  constexpr uint64_t kPace = 16384;      // the steady client's bytes each 16 ms: 1 MB/s
  // Long enough that a test thread starved for seconds on a loaded machine still finds the steady
  // client's packet grown at its next poll.
  constexpr int64_t kPeriodUs = 4000 * 1000;
  PendingBytes_SetProgressPeriod(kPeriodUs);
  g_network_connect_timeout = 100;
  const int port = FreePort(SOCK_STREAM);
  ASSERT_GE(CallNum("network_create_server_raw", {Num(0), Num(port), Num(8)}), 0);
  std::vector<std::unique_ptr<PacketWriter>> tricklers;
  for (size_t i = 0; i < std::size(everyMs); ++i) {
    tricklers.push_back(std::make_unique<PacketWriter>());
    tricklers.back()->payload = 2 * kBurst;
    tricklers.back()->id = Join(tricklers.back()->tcp, port, false);
    ASSERT_GE(tricklers.back()->id, 0);
  }
  PacketWriter steady;
  steady.payload = 16 << 20;
  steady.id = Join(steady.tcp, port, false);
  ASSERT_GE(steady.id, 0);
  const auto gone = [&](const PacketWriter& p) {
    for (const NetEvent& e : OfType(2)) {
      if (e.Num("socket") == p.id) return true;
    }
    return false;
  };

  ConsoleCapture console;
  const auto start = std::chrono::steady_clock::now();
  const auto since = [&start] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  };
  std::vector<int64_t> lastByte(tricklers.size(), 0);
  const auto deadline = start + std::chrono::seconds(30);
  bool allGone = false;
  while (!allGone && std::chrono::steady_clock::now() < deadline) {
    allGone = true;
    for (size_t i = 0; i < tricklers.size(); ++i) {
      PacketWriter& t = *tricklers[i];
      if (gone(t)) continue;
      allGone = false;
      if (t.sent < kBurst) {
        t.Push(kBurst);
      } else if (since() - lastByte[i] >= everyMs[i]) {
        t.Push(t.sent + 1);
        lastByte[i] = since();
      }
    }
    // The client keeps to its pace, short of its packet's last byte while the tricklers are there.
    steady.Push(std::min<uint64_t>(kPace * static_cast<uint64_t>(since() / 16), steady.Length() - 1));
    ProcessNetworking();
    for (NetEvent& e : TakeEvents()) m_events.push_back(std::move(e));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(allGone);
  EXPECT_FALSE(gone(steady));
  for (const auto& t : tricklers) {
    const std::string line = CloseLineOf(console.Text(), t->id);
    const StallLine stall = ParseStallLine(line);
    ASSERT_TRUE(stall.parsed) << line;
    EXPECT_GE(stall.unfinished, static_cast<long long>(kBurst)) << line;
    EXPECT_LT(stall.grown * kStallShare, stall.pages) << line;
    ExpectAPeriod(stall.ms, line);
  }
  ASSERT_TRUE(Pump([&] {
    steady.Push(UINT64_MAX);
    return Count(3) > 0;
  }, 10000));
  ASSERT_EQ(OfType(3).size(), 1u);
  EXPECT_TRUE(OfType(3)[0].payload == steady.Payload());
}

// Attackers holding the budget cannot choose when a client uploading steadily is closed by bursting
// as room is asked for: pings, pongs, empty frames and headers are no progress, and progress is
// compared over a whole period, so a burst of real bytes counts for the bytes it brings and no
// more. Three holders put part of a packet or message in while the client uploads, then burst
// (pings or empty non-final continuation frames into a WebSocket message, or real bytes into
// their packets) just before a fourth asks for room with the budget just full: a holder is closed,
// never the client, whose packet arrives whole.
TEST_F(NetHolders, BurstsAsRoomIsAskedForDoNotGetASteadyUploaderClosed) {
  constexpr size_t kFill = 1 << 20;                // each holder's packet or message before its burst
  constexpr uint32_t kHolderPayload = 3 << 20;     // a raw holder's packet, with room for its burst
  constexpr uint64_t kRealBurst = (7ull << 20) / 4;
  // Bytes of pings or empty frames: half the fill, so that counted as progress they would show.
  // Tens of thousands of frames, which a step takes a bound of at a time.
  constexpr size_t kControlBurst = 512 << 10;
  // The client's packet: its store has grown to the whole packet before the burst, so that it asks
  // for no room while the budget is full.
  constexpr uint32_t kSteadyPayload = (8 << 20) - 12;
  constexpr uint64_t kSteadyPerMs = 2048;          // 2 MB/s
  constexpr uint64_t kSteadyBeforeBurst = 2 * (kFill + kRealBurst);
  struct Case {
    const char* name;
    bool ws;
    Bytes frame;  // what a WebSocket holder bursts, again and again
  };
  const Case cases[] = {
      {"pings", true, Frame(0x89, Bytes(125, 'p'), true)},
      {"empty continuation frames", true, Frame(0x00, {}, true)},
      {"real bytes", false, {}},
  };
  struct RestoreBudget {
    ~RestoreBudget() { PendingBytes_SetLimit(kPendingBudgetDefault); }
  } restore;
  PendingBytes_SetProgressPeriod(10 * 1000 * 1000);  // no holder stalls within a case
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_events.clear();
    PendingBytes_SetLimit(kPendingBudgetDefault);
    const int rawPort = FreePort(SOCK_STREAM);
    ASSERT_GE(CallNum("network_create_server_raw", {Num(0), Num(rawPort), Num(16)}), 0);
    const int wsPort = FreePort(SOCK_STREAM);
    ASSERT_GE(CallNum("network_create_server_raw", {Num(6), Num(wsPort), Num(16)}), 0);
    const auto joinWs = [&](RawTcp& peer) {
      const size_t before = Count(1);
      if (!peer.Connect(wsPort) || !peer.Write(Upgrade("Connection", "websocket")) || !PumpEvents(1, before + 1)) {
        return -1;
      }
      return static_cast<int>(OfType(1)[before].Num("socket"));
    };
    std::vector<std::unique_ptr<PacketWriter>> holders;
    for (int i = 0; i < 3; ++i) {
      holders.push_back(std::make_unique<PacketWriter>());
      holders.back()->payload = kHolderPayload;
      holders.back()->id = c.ws ? joinWs(holders.back()->tcp) : Join(holders.back()->tcp, rawPort, false);
      ASSERT_GE(holders.back()->id, 0);
    }
    PacketWriter steady, fourth;
    steady.payload = kSteadyPayload;
    fourth.payload = kFill;
    steady.id = Join(steady.tcp, rawPort, false);
    fourth.id = Join(fourth.tcp, rawPort, false);
    ASSERT_GE(steady.id, 0);
    ASSERT_GE(fourth.id, 0);
    const auto unfinished = [](int id) {
      const SocketPoolEntry& slot = g_SocketPool[id];
      return slot.m_inUse ? slot.m_pSocket->UnfinishedBytes() : -1;
    };

    ConsoleCapture console;
    const auto paceFrom = std::chrono::steady_clock::now();
    // Short of its last byte until room has been made, so that it still holds its packet then on a
    // machine slow enough for the bursts to take the rest of its upload.
    bool finishSteady = false;
    // One step: the client's pace, then the server's read.
    const auto StepUntil = [&](const std::function<bool()>& done) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        using std::chrono::milliseconds;
        const auto ms = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - paceFrom);
        const uint64_t mark = 12 + kSteadyPerMs * static_cast<uint64_t>(ms.count());
        steady.Push(finishSteady ? mark : std::min(mark, steady.Length() - 1));
        ProcessNetworking();
        for (NetEvent& e : TakeEvents()) m_events.push_back(std::move(e));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return true;
    };
    // The holders' bursts, written as their connections take them.
    std::vector<Bytes> bursts(holders.size());
    std::vector<size_t> burstSent(holders.size(), 0);
    const auto pushBursts = [&] {
      bool all = true;
      for (size_t i = 0; i < holders.size(); ++i) {
        const Bytes& b = bursts[i];
        while (burstSent[i] < b.size()) {
          const ssize_t r = send(holders[i]->tcp.fd(), b.data() + burstSent[i], b.size() - burstSent[i],
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
          if (r <= 0) break;
          burstSent[i] += static_cast<size_t>(r);
        }
        all = all && burstSent[i] == b.size();
      }
      return all;
    };
    for (size_t i = 0; i < holders.size(); ++i) {
      PacketWriter& h = *holders[i];
      bursts[i] = c.ws ? Frame(0x02, Bytes(kFill, 'h'), true) : Bytes{};  // a message's first fragment
      ASSERT_TRUE(StepUntil([&] {
        if (c.ws) return pushBursts() && unfinished(h.id) == static_cast<int64_t>(kFill);
        h.Push(12 + kFill);
        return unfinished(h.id) == static_cast<int64_t>(12 + kFill);
      }));
    }
    ASSERT_TRUE(StepUntil([&] { return unfinished(steady.id) >= static_cast<int64_t>(kSteadyBeforeBurst); }));
    // The bursts, and at once the fourth's room with the budget just full.
    for (size_t i = 0; i < holders.size(); ++i) {
      bursts[i].clear();
      burstSent[i] = 0;
      while (c.ws && bursts[i].size() < kControlBurst) {
        bursts[i].insert(bursts[i].end(), c.frame.begin(), c.frame.end());
      }
    }
    ASSERT_TRUE(StepUntil([&] {
      // Taken: sent, and read and parsed by the server (a step parses a bound of frames).
      if (c.ws) return pushBursts() && std::all_of(holders.begin(), holders.end(), [](const auto& h) {
                         int waiting = 0;
                         qzSocket* s = g_SocketPool[h->id].m_pSocket;
                         return ioctl(h->tcp.fd(), TIOCOUTQ, &waiting) == 0 && waiting == 0 && s != nullptr &&
                                !s->Resuming() && s->Peek() <= 0;
                       });
      bool all = true;
      for (auto& h : holders) {
        h->Push(12 + kFill + kRealBurst);
        all = all && unfinished(h->id) == static_cast<int64_t>(12 + kFill + kRealBurst);
      }
      return all;
    }));
    PendingBytes_SetLimit(PendingBytes_Held());
    ASSERT_TRUE(StepUntil([&] {
      fourth.Push(UINT64_MAX);
      return console.Count("made room for another connection's") > 0 || unfinished(steady.id) < 0;
    }));
    PendingBytes_SetLimit(kPendingBudgetDefault);
    finishSteady = true;
    const auto fromSteady = [&](const NetEvent& e) { return e.Num("id") == steady.id; };
    ASSERT_TRUE(StepUntil([&] { return CountWhere(3, fromSteady) > 0 || unfinished(steady.id) < 0; }));

    for (const NetEvent& e : OfType(2)) EXPECT_NE(e.Num("socket"), steady.id);
    EXPECT_EQ(CloseLineOf(console.Text(), steady.id), "");
    ASSERT_EQ(CountWhere(3, fromSteady), 1u);
    for (const NetEvent& e : OfType(3)) {
      if (fromSteady(e)) {
        EXPECT_TRUE(e.payload == steady.Payload());
      }
    }
    // The holders closed were judged by what they brought: a burst of pings or empty frames
    // nothing, one of real bytes its bytes, all far less than the client over the period.
    int closed = 0;
    for (const auto& h : holders) {
      const std::string line = CloseLineOf(console.Text(), h->id);
      if (line.empty()) continue;
      ++closed;
      const ProgressLine p = ParseProgressLine(line);
      ASSERT_TRUE(p.parsed) << line;
      EXPECT_LE(p.grown, static_cast<long long>(c.ws ? kFill : 12 + kFill + kRealBurst)) << line;
      ExpectASpanHeld(p.ms, 0, line);
    }
    EXPECT_GE(closed, 1);
    EXPECT_EQ(console.Count("the least progress of the connections holding the budget"), closed);
    for (int id = 0; id < kSocketPoolSize; ++id) {
      if (g_SocketPool[id].m_inUse && g_SocketPool[id].m_pServer != nullptr) CallNum("network_destroy", {Num(id)});
    }
  }
}

// A client uploading slowly but steadily is never taken for stalled, whatever the game's connect
// time-out. Scaled down from uploads at 64 KB/s judged over the default period of 64 s: a 60 MB
// packet with the default connect time-out, and a 10 MB packet with the connect time-out at 5 s.
TEST_F(NetHolders, ASlowSteadyUploadCompletesWhateverTheConnectTimeOut) {
  // Long enough that a test thread starved for a second on a loaded machine, which neither
  // uploads nor steps meanwhile, still finds the packet grown over the period at its next step.
  constexpr int64_t kPeriodUs = 2000 * 1000;
  constexpr double kScale = static_cast<double>(kPeriodUs) / static_cast<double>(kProgressPeriodDefault);
  // The rate that makes a 1 MB packet here what a 60 MB one is at 64 KB/s over the default period.
  constexpr uint64_t kBytesPerMs = static_cast<uint64_t>(65536.0 * (1 << 20) / (60.0 * (1 << 20)) / kScale / 1000);
  struct Case {
    const char* name;
    int connectTimeoutMs;
    uint32_t payload;
  };
  const Case cases[] = {
      {"60 MB, default connect time-out", 50000, 1 << 20},
      {"10 MB, connect time-out of 5 s", static_cast<int>(5000 * kScale), (1 << 20) / 6},
  };
  PendingBytes_SetProgressPeriod(kPeriodUs);
  const int port = FreePort(SOCK_STREAM);
  ASSERT_GE(CallNum("network_create_server_raw", {Num(0), Num(port), Num(8)}), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_network_connect_timeout = c.connectTimeoutMs;
    PacketWriter upload;
    upload.payload = c.payload;
    upload.id = Join(upload.tcp, port, false);
    ASSERT_GE(upload.id, 0);
    ConsoleCapture console;
    const auto start = std::chrono::steady_clock::now();
    const size_t before = Count(3);
    ASSERT_TRUE(Pump([&] {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      upload.Push(kBytesPerMs * static_cast<uint64_t>(ms.count()));
      return Count(3) > before || upload.failed;
    }, 120000));
    ASSERT_EQ(Count(3), before + 1);
    EXPECT_TRUE(OfType(3).back().payload == upload.Payload());
    EXPECT_EQ(console.Count("closing the connection"), 0) << console.Text();
  }
}

// A connection asking for room that rests waiting for the game hold (complete messages whose
// packets are handed on a bounded number a step) waits for them, unread, rather than being closed.
// Scaled down: WebSocket peers each send a message of 48-byte packets (about 0.9 MB), then another
// as soon as the first rests; a raw client then sends a packet within its share, with the budget
// just above the rests, or with room to spare (the control). Nobody is closed, every packet
// arrives exactly once and in order, and the budget is never passed.
TEST_F(NetHolders, AnUploaderWaitsForRestsHeldForTheGame) {
  constexpr uint32_t kPacketPayload = 36;  // the peer's index and a sequence number, then filler
  constexpr int kMessage = 19000;          // packets of a first message; a second has half as many
  constexpr uint32_t kUpload = 850000;     // the raw client's packet, within its share
  struct Case {
    const char* name;
    size_t peers;
    bool lowered;  // the budget lowered to just above the rests
  };
  const Case cases[] = {
      {"four peers resting, the budget just above them", 4, true},
      {"three peers resting, room to spare", 3, false},
  };
  struct RestoreBudget {
    ~RestoreBudget() { PendingBytes_SetLimit(kPendingBudgetDefault); }
  } restore;
  const auto packets = [](int round) { return round == 0 ? kMessage : kMessage / 2; };
  const auto message = [&packets](size_t peer, int round) {
    Bytes body;
    body.reserve(static_cast<size_t>(packets(round)) * (kPacketPayload + 12));
    for (int i = 0; i < packets(round); ++i) {
      Bytes payload = Words({static_cast<uint32_t>(peer), static_cast<uint32_t>(round * kMessage + i)});
      payload.resize(kPacketPayload, static_cast<uint8_t>(i));
      const Bytes packet = Framed(payload);
      body.insert(body.end(), packet.begin(), packet.end());
    }
    return Frame(0x82, body, true);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_events.clear();
    PendingBytes_SetLimit(4 << 20);
    const int rawPort = FreePort(SOCK_STREAM);
    ASSERT_GE(CallNum("network_create_server_raw", {Num(0), Num(rawPort), Num(16)}), 0);
    const int wsPort = FreePort(SOCK_STREAM);
    ASSERT_GE(CallNum("network_create_server_raw", {Num(6), Num(wsPort), Num(16)}), 0);
    const size_t n = c.peers;
    std::vector<std::unique_ptr<RawTcp>> peers;
    std::vector<int> ids;
    for (size_t i = 0; i < n; ++i) {
      peers.push_back(std::make_unique<RawTcp>());
      const size_t before = Count(1);
      ASSERT_TRUE(peers[i]->Connect(wsPort) && peers[i]->Write(Upgrade("Connection", "websocket")) &&
                  PumpEvents(1, before + 1));
      ids.push_back(static_cast<int>(OfType(1)[before].Num("socket")));
    }
    PacketWriter upload;
    upload.payload = kUpload;
    upload.id = Join(upload.tcp, rawPort, false);
    ASSERT_GE(upload.id, 0);
    const auto socketOf = [](int id) { return g_SocketPool[id].m_inUse ? g_SocketPool[id].m_pSocket : nullptr; };

    ConsoleCapture console;
    // What each peer has still to write, written as its connection takes it.
    std::vector<Bytes> out(n);
    std::vector<size_t> sent(n, 0);
    const auto push = [&] {
      for (size_t i = 0; i < n; ++i) {
        while (sent[i] < out[i].size()) {
          const ssize_t r = send(peers[i]->fd(), out[i].data() + sent[i], out[i].size() - sent[i], MSG_NOSIGNAL | MSG_DONTWAIT);
          if (r <= 0) break;
          sent[i] += static_cast<size_t>(r);
        }
      }
    };
    // Every step: the data events digested as they come (each peer's packets in order), the
    // budget checked against its limit.
    std::vector<int> taken(n, 0);
    size_t uploads = 0, outOfOrder = 0, strays = 0;
    bool uploadWhole = false, overBudget = false, sendingUpload = false, waited = false;
    const auto StepUntil = [&](const std::function<bool()>& done) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        push();
        if (sendingUpload) upload.Push(UINT64_MAX);
        ProcessNetworking();
        overBudget = overBudget || PendingBytes_Held() > PendingBytes_Limit();
        if (const qzSocket* s = socketOf(upload.id)) waited = waited || s->AwaitsRoom();
        for (NetEvent& e : TakeEvents()) {
          if (e.Num("type") != 3) {
            m_events.push_back(std::move(e));
            continue;
          }
          const int id = static_cast<int>(e.Num("id"));
          if (id == upload.id) {
            ++uploads;
            uploadWhole = e.payload == upload.Payload();
            continue;
          }
          const auto at = std::find(ids.begin(), ids.end(), id);
          if (at == ids.end() || e.payload.size() != kPacketPayload) {
            ++strays;
            continue;
          }
          const size_t peer = static_cast<size_t>(at - ids.begin());
          uint32_t words[2];
          std::memcpy(words, e.payload.data(), sizeof words);
          const int round = taken[peer] < kMessage ? 0 : 1;
          const int index = round == 0 ? taken[peer] : taken[peer] - kMessage;
          if (words[0] != peer || words[1] != static_cast<uint32_t>(round * kMessage + index)) ++outOfOrder;
          ++taken[peer];
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return true;
    };
    // The first messages, until each rests; then each peer's second, which waits behind it.
    for (size_t i = 0; i < n; ++i) out[i] = message(i, 0);
    ASSERT_TRUE(StepUntil([&] {
      for (size_t i = 0; i < n; ++i) {
        const qzSocket* s = socketOf(ids[i]);
        if (s == nullptr || !s->HoldsRest()) return false;
      }
      return true;
    }));
    for (size_t i = 0; i < n; ++i) {
      out[i] = message(i, 1);
      sent[i] = 0;
    }
    if (c.lowered) {
      PendingBytes_SetLimit(PendingBytes_Held() + 16384);
      for (size_t i = 0; i < n; ++i) ASSERT_LE(socketOf(ids[i])->PendingMapped(), PendingBytes_Limit() / kPendingShares);
    }
    sendingUpload = true;
    const auto gone = [&](int id) {
      for (const NetEvent& e : OfType(2)) {
        if (e.Num("socket") == id) return true;
      }
      return false;
    };
    ASSERT_TRUE(StepUntil([&] { return uploads > 0 || gone(upload.id); }));
    ASSERT_TRUE(StepUntil([&] {
      for (size_t i = 0; i < n; ++i) {
        if (taken[i] < packets(0) + packets(1) && !gone(ids[i])) return false;
      }
      return true;
    }));

    EXPECT_FALSE(gone(upload.id));
    EXPECT_EQ(CloseLineOf(console.Text(), upload.id), "");
    EXPECT_EQ(uploads, 1u);
    EXPECT_TRUE(uploadWhole);
    EXPECT_FALSE(overBudget);
    EXPECT_EQ(waited, c.lowered);
    EXPECT_EQ(outOfOrder, 0u);
    EXPECT_EQ(strays, 0u);
    EXPECT_EQ(console.Count("closing the connection"), 0) << console.Text();
    for (size_t i = 0; i < n; ++i) {
      EXPECT_FALSE(gone(ids[i])) << i;
      EXPECT_EQ(taken[i], packets(0) + packets(1)) << i;
    }
    for (int id = 0; id < kSocketPoolSize; ++id) {
      if (g_SocketPool[id].m_inUse && g_SocketPool[id].m_pServer != nullptr) CallNum("network_destroy", {Num(id)});
    }
  }
}

// Holders are ranked by their progress over the time they have held unfinished bytes, not by
// their age: a young holder that has uploaded fast since it began is closed after an old one that
// has grown slowly for a whole period, though the old one brought more bytes in all.
TEST_F(NetHolders, AYoungFastUploaderIsRankedByItsPaceNotItsAge) {
  constexpr int64_t kPeriodUs = 8000 * 1000;
  constexpr uint64_t kOldPerMs = 512;    // 512 KB/s: 4 MB over the period
  constexpr uint64_t kYoung = 2 << 20;   // what the young one sends at once, half the old one's
  struct RestoreBudget {
    ~RestoreBudget() { PendingBytes_SetLimit(kPendingBudgetDefault); }
  } restore;
  PendingBytes_SetProgressPeriod(kPeriodUs);
  const int port = FreePort(SOCK_STREAM);
  ASSERT_GE(CallNum("network_create_server_raw", {Num(0), Num(port), Num(8)}), 0);
  PacketWriter old, young, asking;
  old.payload = 16 << 20;
  young.payload = 4 << 20;
  asking.payload = 1 << 20;
  for (PacketWriter* p : {&old, &young, &asking}) {
    p->id = Join(p->tcp, port, false);
    ASSERT_GE(p->id, 0);
  }
  const auto unfinished = [](int id) {
    const SocketPoolEntry& slot = g_SocketPool[id];
    return slot.m_inUse ? slot.m_pSocket->UnfinishedBytes() : -1;
  };
  ConsoleCapture console;
  const auto start = std::chrono::steady_clock::now();
  const auto since = [&start] {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  };
  const auto StepUntil = [&](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      old.Push(std::min<uint64_t>(12 + kOldPerMs * since(), old.Length() - 1));
      ProcessNetworking();
      for (NetEvent& e : TakeEvents()) m_events.push_back(std::move(e));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  };
  // The old one uploads for more than a period; then the young one sends its bytes at once.
  ASSERT_TRUE(StepUntil([&] { return since() > static_cast<uint64_t>(kPeriodUs / 1000 + 500); }));
  ASSERT_TRUE(StepUntil([&] {
    young.Push(12 + kYoung);
    return unfinished(young.id) == static_cast<int64_t>(12 + kYoung);
  }));
  // The budget just full, a third asks for room.
  PendingBytes_SetLimit(PendingBytes_Held());
  ASSERT_TRUE(StepUntil([&] {
    asking.Push(UINT64_MAX);
    return console.Count("made room for another connection's") > 0;
  }));
  PendingBytes_SetLimit(kPendingBudgetDefault);
  EXPECT_EQ(CloseLineOf(console.Text(), young.id), "");
  const std::string line = CloseLineOf(console.Text(), old.id);
  const ProgressLine p = ParseProgressLine(line);
  ASSERT_TRUE(p.parsed) << console.Text();
  EXPECT_GT(p.grown, static_cast<long long>(kYoung)) << line;
  ExpectAPeriod(p.ms, line);
  EXPECT_EQ(unfinished(young.id), static_cast<int64_t>(12 + kYoung));
}

// A full server, or a full socket pool, lets go of its oldest connection that has not logged in
// when another connects, so that silent connections made again as soon as they are let go never
// keep out a client that logs in.
TEST_F(Net, ANewConnectionTakesThePlaceOfTheOldestThatHasNotLoggedIn) {
  struct Case {
    const char* full;
    int maxClients;
    bool fillPool;
  } cases[] = {{"server", 3, false}, {"pool", 40, true}};
  for (const Case& c : cases) {
    m_events.clear();
    const int port = FreePort(SOCK_STREAM);
    const int server = static_cast<int>(CallNum("network_create_server", {Num(0), Num(port), Num(c.maxClients)}));
    ASSERT_GE(server, 0) << c.full;
    const int client = static_cast<int>(CallNum("network_create_socket", {Num(0)}));
    std::vector<int> fillers;
    const auto freeSlots = [] {
      int n = 0;
      for (const auto& slot : g_SocketPool) n += !slot.m_inUse;
      return n;
    };
    while (c.fillPool && freeSlots() > 3) fillers.push_back(static_cast<int>(CallNum("network_create_socket", {Num(0)})));
    ConsoleCapture console;
    RawTcp silent[3];
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(silent[i].Connect(port));
      ASSERT_TRUE(Pump([&] { return g_SocketPool[server].m_pServer->m_NumClients == i + 1; })) << c.full;
    }
    if (c.fillPool) {
      EXPECT_EQ(freeSlots(), 0);
    }
    // The client logs in: the first silent connection made way for it, the others stay.
    ASSERT_EQ(CallNum("network_connect", {Num(client), Str("127.0.0.1"), Num(port)}), 0) << c.full;
    EXPECT_TRUE(PumpEvents(1, 1)) << c.full;
    EXPECT_TRUE(silent[0].WaitClosed()) << c.full;
    EXPECT_FALSE(silent[1].WaitClosed(50)) << c.full;
    EXPECT_FALSE(silent[2].WaitClosed(50)) << c.full;
    EXPECT_EQ(console.Count("had not logged in and made way for a new connection: 127.0.0.1\n"), 1) << c.full;
    EXPECT_EQ(g_SocketPool[server].m_pServer->m_NumClients, 3) << c.full;
    EXPECT_EQ(Count(2), 0u) << c.full;  // no event for a connection that never logged in
    for (const int id : fillers) CallNum("network_destroy", {Num(id)});
    CallNum("network_destroy", {Num(client)});
    CallNum("network_destroy", {Num(server)});
  }
}

// Connections that never log in (no handshake answer, no upgrade request) are let go after the
// connect time-out, so they cannot keep the server's client places from those that would.
TEST_F(Net, ClientsThatNeverLogInAreLetGoAfterTheConnectTimeOut) {
  g_network_connect_timeout = 200;
  for (const int kind : {0, 6}) {
    m_events.clear();
    const int port = FreePort(SOCK_STREAM);
    const int server = static_cast<int>(CallNum("network_create_server", {Num(kind), Num(port), Num(2)}));
    ASSERT_GE(server, 0);
    ConsoleCapture console;
    RawTcp silent[2];
    for (RawTcp& peer : silent) ASSERT_TRUE(peer.Connect(port));
    Pump([&] { return g_SocketPool[server].m_pServer->m_NumClients == 2; });
    bool closed[2] = {false, false};
    EXPECT_TRUE(Pump([&] {
      for (int i = 0; i < 2; ++i) closed[i] = closed[i] || silent[i].WaitClosed(1);
      return closed[0] && closed[1];
    })) << kind;
    EXPECT_EQ(g_SocketPool[server].m_pServer->m_NumClients, 0) << kind;
    EXPECT_EQ(console.Count("did not log in within 200 ms: 127.0.0.1\n"), 2) << kind;
    int used = 0;
    for (const auto& slot : g_SocketPool) used += slot.m_inUse;
    EXPECT_EQ(used, 1) << kind;  // the server alone
    EXPECT_TRUE(m_events.empty()) << kind;  // no connect or disconnect for game code
    if (kind == 0) {
      // A client that does log in is served.
      g_network_connect_timeout = 2000;
      const int client = static_cast<int>(CallNum("network_create_socket", {Num(0)}));
      ASSERT_EQ(CallNum("network_connect", {Num(client), Str("127.0.0.1"), Num(port)}), 0);
      EXPECT_TRUE(PumpEvents(1, 1));
      CallNum("network_destroy", {Num(client)});
      g_network_connect_timeout = 200;
    }
    CallNum("network_destroy", {Num(server)});
  }
}

// Clients connecting all at once, more than the server accepts in one step: the system completes
// every connect before the server's next step, and each client then reaches the game as a connect
// event, its packets in order as data events, and a disconnect.
TEST_F(Net, ClientsConnectingAllAtOnceEachReachTheGameWithTheirPackets) {
  constexpr int kClients = 59;
  constexpr int kPackets = 20;
  const int port = FreePort(SOCK_STREAM);
  const int server = static_cast<int>(CallNum("network_create_server_raw", {Num(0), Num(port), Num(kSocketPoolSize - 1)}));
  ASSERT_GE(server, 0);
  std::vector<std::unique_ptr<RawTcp>> clients(kClients);
  std::map<int, int> clientOfPort;  // a client's own port: its index
  for (int i = 0; i < kClients; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    clients[i] = std::make_unique<RawTcp>(fd);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_TRUE(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 || errno == EINPROGRESS);
    sockaddr_in own{};
    socklen_t n = sizeof own;
    getsockname(fd, reinterpret_cast<sockaddr*>(&own), &n);
    clientOfPort[ntohs(own.sin_port)] = i;
  }
  // No step has run: every connect completes all the same (each waits in the server's queue).
  for (int i = 0; i < kClients; ++i) {
    pollfd p{clients[i]->fd(), POLLOUT, 0};
    ASSERT_EQ(poll(&p, 1, kPumpMs), 1) << "client " << i << " never connected";
    int error = 0;
    socklen_t n = sizeof error;
    getsockopt(clients[i]->fd(), SOL_SOCKET, SO_ERROR, &error, &n);
    ASSERT_EQ(error, 0) << i;
    fcntl(clients[i]->fd(), F_SETFL, 0);
    Bytes packets;
    for (int k = 0; k < kPackets; ++k) {
      const Bytes packet = Framed(Words({static_cast<uint32_t>(i), static_cast<uint32_t>(k)}));
      packets.insert(packets.end(), packet.begin(), packet.end());
    }
    ASSERT_TRUE(clients[i]->Write(packets));
    clients[i]->Close();
  }
  ASSERT_TRUE(PumpEvents(2, kClients));
  // Each number names the client of its last connect event until its disconnect.
  std::map<int, int> clientOfNumber;
  std::vector<int> connects(kClients), disconnects(kClients);
  std::vector<std::vector<int>> received(kClients);
  for (const NetEvent& e : m_events) {
    const int type = static_cast<int>(e.Num("type"));
    if (type == 1) {
      ASSERT_EQ(clientOfPort.count(static_cast<int>(e.Num("other_port"))), 1u);
      const int client = clientOfPort[static_cast<int>(e.Num("other_port"))];
      ++connects[client];
      clientOfNumber[static_cast<int>(e.Num("socket"))] = client;
    } else if (type == 2) {
      const auto it = clientOfNumber.find(static_cast<int>(e.Num("socket")));
      ASSERT_NE(it, clientOfNumber.end());
      ++disconnects[it->second];
      clientOfNumber.erase(it);
    } else if (type == 3) {
      const auto it = clientOfNumber.find(static_cast<int>(e.Num("id")));
      ASSERT_NE(it, clientOfNumber.end());
      ASSERT_EQ(e.payload.size(), 8u);
      uint32_t words[2];
      std::memcpy(words, e.payload.data(), 8);
      EXPECT_EQ(static_cast<int>(words[0]), it->second);
      received[it->second].push_back(static_cast<int>(words[1]));
    }
  }
  std::vector<int> all(kPackets);
  for (int k = 0; k < kPackets; ++k) all[k] = k;
  for (int i = 0; i < kClients; ++i) {
    EXPECT_EQ(connects[i], 1) << i;
    EXPECT_EQ(received[i], all) << i;
    EXPECT_EQ(disconnects[i], 1) << i;
  }
}

// Makes reader (a connection of no server) read fds[0] of a new socket pair whose ends hold a few
// megabytes at once, so that a test can write a whole stream to fds[1] before one read.
bool ReadOnePairEnd(qzSocket* reader, int fds[2]) {
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return false;
  const int room = 4 << 20;
  setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  reader->m_ID = -1;
  reader->m_Socket = fds[0];
  reader->AllocateBuffer(4096);
  return true;
}

// A stream read by a connection in one step against the same bytes unpacked whole: random runs of
// runner and debugger packets (some longer than one read), a header cut short at the end, and
// bytes that are no packet, which take everything behind them.
TEST_F(Net, ASteppedReadHandsOnWhatUnpackingEverythingAtOnceWould) {
  uint32_t seed = 12345;
  auto Next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 24; ++round) {
    Bytes stream;
    const int parts = 1 + static_cast<int>(Next(12));
    bool longOne = false;  // at most one part longer than a read, so that it all waits at once
    for (int i = 0; i < parts; ++i) {
      const uint32_t kind = Next(10);
      const bool longer = !longOne && Next(3) == 0;
      longOne = longOne || longer;
      Bytes body(longer ? 60000 + Next(60000) : Next(3000));
      for (uint8_t& b : body) b = static_cast<uint8_t>(Next(256));
      Bytes part;
      if (kind < 6) {
        part = Framed(body);
      } else if (kind < 8) {
        part = Words({kDebugPacketMagic, kDebugPacketHeaderSize, static_cast<uint32_t>(body.size() + 12)});
        part.insert(part.end(), body.begin(), body.end());
      } else if (kind == 8) {
        part = Framed(body);
        part.resize(Next(static_cast<uint32_t>(part.size())));  // cut short: only at the end
        i = parts;
      } else {
        part = body;  // no packet: one message with everything behind it
        if (!part.empty()) part[0] = 'r';
      }
      stream.insert(stream.end(), part.begin(), part.end());
    }
    // The bytes unpacked whole, each message delivered as a connection delivers it.
    qzSocket whole(eSocketType_tcp);
    whole.m_ID = -1;
    unsigned char* cursor = stream.data();
    unsigned char* end = stream.data() + stream.size();
    unsigned char* packet = nullptr;
    int length = 0;
    while (whole.UnpackKQS(&cursor, &end, &packet, &length)) whole.SendDataToEvent(length, packet, nullptr);
    std::vector<Bytes> expected;
    for (const NetEvent& e : TakeEvents()) expected.push_back(e.payload);

    qzSocket stepped(eSocketType_tcp);
    int fds[2];
    ASSERT_TRUE(ReadOnePairEnd(&stepped, fds));
    ASSERT_EQ(send(fds[1], stream.data(), stream.size(), MSG_DONTWAIT), static_cast<ssize_t>(stream.size()));
    if (!stream.empty()) {
      ASSERT_TRUE(WaitWaiting(&stepped, static_cast<int>(stream.size())));
    }
    stepped.ReadAndProcessDataStream(nullptr);
    std::vector<Bytes> got;
    for (const NetEvent& e : TakeEvents()) got.push_back(e.payload);
    close(fds[1]);
    ASSERT_EQ(got.size(), expected.size()) << "round " << round;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "round " << round << " message " << i;
    EXPECT_EQ(stepped.m_PendingKQS.m_curSize, whole.m_PendingKQS.m_curSize) << "round " << round;
  }
}

// A peer flooding tiny packets: one read takes no byte past the packet that reaches the bound, so
// a step raises at most the bound, and the packets that wait in the system's buffer come in the
// next reads, every one, in order.
TEST_F(Net, AFloodOfTinyPacketsIsReadABoundedNumberAStep) {
  qzSocket socket(eSocketType_tcp);
  int fds[2];
  ASSERT_TRUE(ReadOnePairEnd(&socket, fds));
  constexpr uint32_t kPackets = 30000;  // 16 bytes each
  Bytes flood;
  for (uint32_t i = 0; i < kPackets; ++i) {
    const Bytes packet = Framed(Words({i}));
    flood.insert(flood.end(), packet.begin(), packet.end());
  }
  ASSERT_EQ(send(fds[1], flood.data(), flood.size(), MSG_DONTWAIT), static_cast<ssize_t>(flood.size()));
  ASSERT_TRUE(WaitWaiting(&socket, static_cast<int>(flood.size())));
  uint32_t next = 0;
  size_t mostARead = 0;
  int reads = 0;
  bool inOrder = true;
  while (next < kPackets && inOrder && reads < 1000) {
    socket.ReadAndProcessDataStream(nullptr);
    ++reads;
    const std::vector<NetEvent> events = TakeEvents();
    mostARead = std::max(mostARead, events.size());
    for (const NetEvent& e : events) inOrder = inOrder && e.payload == Words({next++});
  }
  close(fds[1]);
  EXPECT_TRUE(inOrder) << "packet " << next - 1;
  EXPECT_EQ(next, kPackets);
  EXPECT_LE(mostARead, static_cast<size_t>(RawWebSocketClient::kMessagesPerStep));
  EXPECT_EQ(socket.m_PendingKQS.m_curSize, 0);
}

// Connections flooding the runner at once, every packet of each waiting before the first step:
// a server's clients (raw TCP or WebSocket) and client sockets, each peer sending its number and
// a sequence number in every packet.
class NetFlood : public Net {
 protected:
  static constexpr uint32_t kPacketsEach = 1500;

  // serverClients clients of a raw server of that kind, then sockets client sockets; false when
  // a connection was not made. The last held peers keep their floods until SendFlood.
  bool Flood(int kind, int serverClients, int sockets, size_t held = 0) {
    const int port = FreePort(SOCK_STREAM);
    if (serverClients > 0 && CallNum("network_create_server_raw", {Num(kind), Num(port), Num(64)}) < 0) return false;
    for (int i = 0; i < serverClients; ++i) {
      // One at a time: the listen queue is short, and a connect it drops waits a second to retry.
      auto peer = std::make_unique<RawTcp>();
      if (!peer->Connect(port)) return false;
      if (kind == eSocketType_ws && !peer->Write(Upgrade("Connection", "websocket"))) return false;
      if (!PumpEvents(1, m_runner.size() + 1)) return false;
      m_runner.push_back(g_SocketPool[static_cast<int>(OfType(1).back().Num("socket"))].m_pSocket);
      m_peers.push_back(std::move(peer));
    }
    RawListener listener;
    for (int i = 0; i < sockets; ++i) {
      const int id = static_cast<int>(CallNum("network_create_socket", {Num(0)}));
      if (id < 0 || CallNum("network_connect_raw", {Num(id), Str("127.0.0.1"), Num(listener.port())}) != 0) return false;
      const int fd = listener.Accept();
      if (fd < 0) return false;
      m_runner.push_back(g_SocketPool[id].m_pSocket);
      m_peers.push_back(std::make_unique<RawTcp>(fd));
    }
    m_floods.assign(m_peers.size(), Bytes{});
    for (size_t p = 0; p < m_peers.size(); ++p) {
      const bool frames = kind == eSocketType_ws && p < static_cast<size_t>(serverClients);
      for (uint32_t i = 0; i < kPacketsEach; ++i) {
        const Bytes packet = Framed(Words({static_cast<uint32_t>(p), i}));
        const Bytes bytes = frames ? Frame(0x82, packet, true) : packet;
        m_floods[p].insert(m_floods[p].end(), bytes.begin(), bytes.end());
      }
      if (p + held < m_peers.size() && !SendFlood(p)) return false;
    }
    m_next.assign(m_peers.size(), 0);
    return true;
  }
  // Peer p writes its flood, all of it waiting in the runner's connection's buffer on return.
  bool SendFlood(size_t p) { return m_peers[p]->Write(m_floods[p]) && Waiting(m_runner[p], m_floods[p].size()); }

  // Takes one step's events: the data events' count, checking that every packet comes once and in
  // order, and that every connection with packets left when the step began got some.
  size_t TakeStep() {
    std::vector<bool> served(m_next.size(), false);
    size_t data = 0;
    for (const NetEvent& e : TakeEvents()) {
      if (e.subtype != ev_async_networking || e.Num("type") != 3) continue;
      ++data;
      uint32_t w[2] = {~0u, ~0u};
      if (e.payload.size() == sizeof w) std::memcpy(w, e.payload.data(), sizeof w);
      if (w[0] >= m_next.size() || w[1] != m_next[w[0]]) {
        m_inOrder = false;
        continue;
      }
      ++m_next[w[0]];
      served[w[0]] = true;
    }
    for (size_t p = 0; p < m_next.size(); ++p) m_everyServed = m_everyServed && (served[p] || m_left[p] == 0);
    for (size_t p = 0; p < m_next.size(); ++p) m_left[p] = kPacketsEach - m_next[p];
    return data;
  }
  void BeginSteps() { m_left.assign(m_next.size(), kPacketsEach); }
  bool AllArrived() const {
    return std::all_of(m_next.begin(), m_next.end(), [](uint32_t n) { return n == kPacketsEach; });
  }
  // Every packet came once and in order, and every connection was served each step it had packets
  // left; then the connections and their events go, for the next case.
  void ExpectEveryPacketAndEnd() {
    EXPECT_TRUE(m_inOrder);
    EXPECT_TRUE(AllArrived());
    EXPECT_TRUE(m_everyServed);
    QuitNetworkingFunctions();
    TakeEvents();
    m_peers.clear();
    m_runner.clear();
    m_events.clear();
  }

  // Waits until the runner's connection has n bytes waiting in the system's buffer.
  static bool Waiting(const qzSocket* s, size_t n) {
    for (int i = 0; i < 20000; ++i) {
      int waiting = 0;
      if (ioctl(s->m_Socket, FIONREAD, &waiting) == 0 && static_cast<size_t>(waiting) >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  std::vector<std::unique_ptr<RawTcp>> m_peers;
  std::vector<Bytes> m_floods;  // per peer, what it writes
  std::vector<const qzSocket*> m_runner;
  std::vector<uint32_t> m_next;  // per peer, the next packet expected
  std::vector<uint32_t> m_left;  // per peer, the packets not handed on when the step began
  bool m_inOrder = true;
  bool m_everyServed = true;
};

// However many connections flood at once, a step hands on no more than the step's count of
// packets in all, every connection gets some each step, and every packet arrives once, in order.
TEST_F(NetFlood, FiftyConnectionsFloodingShareOneBoundAStep) {
  struct Case {
    const char* name;
    int kind;
    int serverClients, sockets;
  };
  const Case cases[] = {
      {"a raw server's clients", eSocketType_tcp, 50, 0},
      {"a WebSocket server's clients", eSocketType_ws, 50, 0},
      {"a server's clients and client sockets", eSocketType_tcp, 25, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Flood(c.kind, c.serverClients, c.sockets));
    BeginSteps();
    size_t most = 0;
    int steps = 0;
    while (!AllArrived() && m_inOrder && steps < 1000) {
      ProcessNetworking();
      ++steps;
      most = std::max(most, TakeStep());
    }
    EXPECT_LE(most, static_cast<size_t>(kPacketsPerStep));
    ExpectEveryPacketAndEnd();
  }
}

// A blocking connect made during a flood polls the servers until it completes or times out, all
// inside one step: those polls draw on the step's count with the step's poll, and the connection
// being made still logs in to the runner's own server with the count spent.
TEST_F(NetFlood, ABlockingConnectDuringAFloodHandsOnNoMoreThanTheStepsBound) {
  struct Case {
    const char* name;
    int kind;         // of the flooding server, and of the socket that connects
    bool ownServer;   // the connect goes to a server of this runner, else to a peer that never greets
    bool beginStep;   // the connect is made in Begin Step, before the step's poll
  };
  const Case cases[] = {
      {"raw TCP flood, TCP connect to the runner's own server", eSocketType_tcp, true, false},
      {"WebSocket flood, WebSocket connect to the runner's own server", eSocketType_ws, true, false},
      {"raw TCP flood, TCP connect to a peer that never greets", eSocketType_tcp, false, false},
      {"WebSocket flood, TCP connect to a peer that never greets", eSocketType_ws, false, false},
      {"raw TCP flood, TCP connect to the runner's own server in Begin Step", eSocketType_tcp, true, true},
      {"WebSocket flood, TCP connect to a peer that never greets in Begin Step", eSocketType_ws, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Flood(c.kind, 50, 0));
    RawListener silent;
    int port = silent.port();
    const int connectKind = c.ownServer ? c.kind : eSocketType_tcp;
    if (c.ownServer) {
      port = FreePort(SOCK_STREAM);
      ASSERT_GE(CallNum("network_create_server", {Num(connectKind), Num(port), Num(4)}), 0);
    }
    const int client = static_cast<int>(CallNum("network_create_socket", {Num(connectKind)}));
    ASSERT_GE(client, 0);
    g_network_connect_timeout = 300;
    BeginSteps();
    NetworkStep_Begin();
    // The step's poll, then the connect in one of its events; or the connect first, in Begin Step.
    if (!c.beginStep) ProcessNetworking();
    const double connected = CallNum("network_connect", {Num(client), Str("127.0.0.1"), Num(port)});
    EXPECT_EQ(connected, c.ownServer ? 0 : -1);
    if (c.beginStep) ProcessNetworking();
    EXPECT_LE(TakeStep(), static_cast<size_t>(kPacketsPerStep));
    int steps = 1;
    while (!AllArrived() && m_inOrder && steps < 1000) {
      ProcessNetworking();
      ++steps;
      TakeStep();
    }
    ExpectEveryPacketAndEnd();
    g_network_connect_timeout = 2000;
  }
}

// A blocking connect in Begin Step polls the servers, over and over until it ends, before the
// step's poll: the game's own client socket, flooded beside eight of a server's clients, still gets
// about the packets a step it gets with no connect, every step, even when its packets arrive only
// after the connect; and the step hands on no more than its bound in all.
TEST_F(NetFlood, AClientSocketBesideABlockingConnectInBeginStepGetsItsShareEveryStep) {
  enum Connect { kNone, kOwnServer, kSilentPeer };
  struct Case {
    const char* name;
    int kind;  // of the flooding server
    Connect connect;
    bool late;  // the client socket's packets arrive after the first step's connect
  };
  const Case cases[] = {
      {"no connect", eSocketType_tcp, kNone, false},
      {"raw TCP flood, connect to the runner's own server", eSocketType_tcp, kOwnServer, false},
      {"WebSocket flood, connect to a peer that never greets", eSocketType_ws, kSilentPeer, false},
      {"raw TCP flood, connect to a peer that never greets, the packets arriving after it", eSocketType_tcp,
       kSilentPeer, true},
  };
  constexpr int kServerClients = 8;
  constexpr size_t kSocket = kServerClients;  // the client socket's peer
  uint32_t alone = 0;  // the client socket's packets in a step with no connect
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Flood(c.kind, kServerClients, 1, c.late ? 1 : 0));
    RawListener silent;
    int port = silent.port();
    if (c.connect == kOwnServer) {
      port = FreePort(SOCK_STREAM);
      ASSERT_GE(CallNum("network_create_server", {Num(eSocketType_tcp), Num(port), Num(4)}), 0);
    }
    BeginSteps();
    uint32_t least = kPacketsEach;  // the client socket's fewest packets in a step that had its share left
    size_t most = 0;
    for (int step = 0; !AllArrived() && m_inOrder && step < 1000; ++step) {
      NetworkStep_Begin();
      if (c.connect != kNone) {
        const int client = static_cast<int>(CallNum("network_create_socket", {Num(eSocketType_tcp)}));
        // To the peer that never greets, about a hundred polls of the servers until it gives up.
        g_network_connect_timeout = c.connect == kSilentPeer ? 20 : 2000;
        EXPECT_EQ(CallNum("network_connect", {Num(client), Str("127.0.0.1"), Num(port)}),
                  c.connect == kOwnServer ? 0 : -1);
        CallNum("network_destroy", {Num(client)});
      }
      if (c.late && step == 0) {
        ASSERT_TRUE(SendFlood(kSocket));
      }
      ProcessNetworking();
      const uint32_t before = m_next[kSocket];
      const uint32_t left = m_left[kSocket];
      most = std::max(most, TakeStep());
      if (alone == 0) alone = m_next[kSocket] - before;
      if (left >= alone) least = std::min(least, m_next[kSocket] - before);
    }
    EXPECT_LE(most, static_cast<size_t>(kPacketsPerStep));
    EXPECT_GE(least, alone / 2) << "with no connect: " << alone;
    ExpectEveryPacketAndEnd();
    g_network_connect_timeout = 2000;
  }
}

TEST_F(Net, AsyncConnectToASilentServerFailsAfterTheTimeOut) {
  RawListener silent;
  g_network_connect_timeout = 60000;  // configured down from a minute
  CallNum("network_set_config", {Num(0), Num(300)});
  const int s = static_cast<int>(CallNum("network_create_socket", {Num(0)}));
  EXPECT_EQ(CallNum("network_connect_async", {Num(s), Str("127.0.0.1"), Num(silent.port())}), s);
  const int accepted = silent.Accept();
  ASSERT_GE(accepted, 0);
  RawTcp hold(accepted);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(PumpEvents(4, 1));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  const NetEvent e = OfType(4)[0];
  EXPECT_EQ(Sorted(e.keys), (std::vector<std::string>{"id", "ip", "port", "socket", "succeeded", "type"}));
  EXPECT_EQ(e.Num("succeeded"), 0);
  EXPECT_EQ(e.Num("socket"), s);
}

TEST_F(Net, AsyncConnectWithHandshakeSucceedsOnlyAfterTheAcceptance) {
  const int port = FreePort(SOCK_STREAM);
  CallNum("network_create_server", {Num(0), Num(port), Num(4)});
  const int s = static_cast<int>(CallNum("network_create_socket", {Num(0)}));
  EXPECT_EQ(CallNum("network_connect_async", {Num(s), Str("127.0.0.1"), Num(port)}), s);
  ASSERT_TRUE(PumpEvents(4, 1));
  EXPECT_EQ(OfType(4)[0].Num("succeeded"), 1);
  EXPECT_EQ(Count(1), 1u);  // the server's side completed the login first
}

TEST_F(Net, DatagramServerReportsEachDatagramWithTheSender) {
  const int port = FreePort(SOCK_DGRAM);
  const int server = static_cast<int>(CallNum("network_create_server", {Num(1), Num(port), Num(4)}));
  ASSERT_GE(server, 0);
  UdpPeer peer;
  peer.SendTo(port, Text("one"));
  peer.SendTo(port, Bytes{});  // an empty datagram must not stall the ones behind it
  peer.SendTo(port, Framed(Text("two")));
  ASSERT_TRUE(PumpEvents(3, 2));
  for (const NetEvent& e : OfType(3)) {
    EXPECT_EQ(e.Num("id"), server);
    EXPECT_EQ(e.texts.at("ip"), "127.0.0.1");
    EXPECT_EQ(e.Num("port"), peer.port());
  }
  EXPECT_EQ(OfType(3)[0].payload, Text("one"));
  EXPECT_EQ(OfType(3)[1].payload, Text("two"));
}

TEST_F(Net, AFramedDatagramDeliversOnlyTheBytesThatCame) {
  const int port = FreePort(SOCK_DGRAM);
  CallNum("network_create_server", {Num(1), Num(port), Num(4)});
  UdpPeer peer;
  Bytes lying = Words({0xDEADC0DE, 12, 1000});
  lying.push_back('x');
  peer.SendTo(port, lying);
  ASSERT_TRUE(PumpEvents(3, 1));
  EXPECT_EQ(OfType(3)[0].payload, Text("x"));
}

TEST_F(Net, DataEventBufferIsFreedByTheAsynchronousStage) {
  qzSocket s(eSocketType_tcp);
  s.m_ID = 5;
  Bytes packet = Framed(Text("abc"));
  s.SendDataToEvent(static_cast<int>(packet.size()), packet.data(), nullptr);
  ASSERT_NE(g_pHttpHead, nullptr);
  int map = -1;
  g_pHttpHead->m_pProcess(g_pHttpHead, g_pHttpHead->m_pUserData, &map);
  RValue key = Str("buffer");
  const int buffer = static_cast<int>(GetDsMap(map)->Find(&key)->m_value.val);
  FREE_RValue(&key);
  ASSERT_NE(GetIBuffer(buffer), nullptr);
  HandleAsyncEvents();
  EXPECT_EQ(GetIBuffer(buffer), nullptr);
}

}  // namespace
}  // namespace net_test
