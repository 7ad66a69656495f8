// WebSockets: the frame encoder and the server's decoder, addresses, the server's upgrade, the
// client over plaintext against the runner's own server and against raw peers, and TLS.
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>

#include "NetFixture.h"
#include "core/PageMapping.h"
#include "net/RawWebSocketClient.h"
#include "net/WebSocketURL.h"
#include "net/qzServer.h"
#include "support/ConsoleCapture.h"
#include "support/TlsTestServer.h"

namespace net_test {
namespace {

TEST(WebSocketFrames, HeaderSizesFollowThePayloadLength) {
  struct Case {
    size_t length;
    size_t plain, masked;
    uint8_t code;
  };
  const Case cases[] = {{0, 2, 6, 0}, {125, 2, 6, 125}, {126, 4, 8, 126}, {65535, 4, 8, 126}, {65536, 10, 14, 127}};
  for (const Case& c : cases) {
    const Bytes payload(c.length, 'p');
    for (bool mask : {false, true}) {
      size_t size = 0;
      EXPECT_FALSE(WebSocketUtil::EncodeWSPacket(nullptr, &size, payload.data(), c.length, mask, false));
      EXPECT_EQ(size - c.length, mask ? c.masked : c.plain) << c.length;
      Bytes out(size);
      ASSERT_TRUE(WebSocketUtil::EncodeWSPacket(out.data(), &size, payload.data(), c.length, mask, true));
      EXPECT_EQ(out[0], 0x81);
      EXPECT_EQ(out[1], c.code | (mask ? 0x80 : 0));
    }
  }
}

// count empty ping frames, then a binary frame holding "after".
Bytes PingsThenAfter(int count, bool mask) {
  Bytes out;
  const Bytes ping = Frame(0x89, Bytes{}, mask);
  for (int i = 0; i < count; ++i) out.insert(out.end(), ping.begin(), ping.end());
  const Bytes after = Frame(0x82, Text("after"), mask);
  out.insert(out.end(), after.begin(), after.end());
  return out;
}

// A server-side connection decoding what arrives, with its pongs written to a socket pair.
struct ServerSide {
  ServerSide() : server(false), socket(eSocketType_ws) {
    socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    socket.m_Socket = fds[0];
    socket.m_pServer = &server;
    socket.m_LoginState = eLogin_LoggedIn;
  }
  ~ServerSide() { close(fds[1]); }
  // Feeds the bytes cut at the given offsets; the messages decoded (text ones prefixed "T:").
  std::vector<std::string> Feed(const Bytes& stream, const std::vector<size_t>& cuts) {
    std::vector<std::string> out;
    size_t from = 0;
    std::vector<size_t> ends = cuts;
    ends.push_back(stream.size());
    for (size_t to : ends) {
      Bytes read(stream.begin() + static_cast<long>(from), stream.begin() + static_cast<long>(to));
      from = to;
      unsigned char* cursor = read.data();
      unsigned char* end = read.data() + read.size();
      unsigned char* message = nullptr;
      int length = 0;
      bool text = false;
      while (socket.UnpackWS(&cursor, &end, &message, &length, &text)) {
        out.push_back((text ? "T:" : "B:") + std::string(reinterpret_cast<char*>(message), static_cast<size_t>(length)));
      }
    }
    return out;
  }
  qzServer server;
  qzSocket socket;
  int fds[2] = {-1, -1};
};

TEST(WebSocketFrames, TheServerDecodesMaskedFragmentedFramesSplitAnywhere) {
  Bytes stream = Frame(0x01, Text("Hel"), true, 0xA1B2C3D4);
  for (const Bytes& part : {Frame(0x00, Text("lo, "), true, 0x01020304), Frame(0x89, Text("p"), true),
                            Frame(0x80, Text("world"), true, 0xFFFFFFFF), Frame(0x82, Bytes(300, 7), true, 0)}) {
    stream.insert(stream.end(), part.begin(), part.end());
  }
  const std::vector<std::string> expected = {"T:Hello, world", "B:" + std::string(300, '\7')};
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    ServerSide side;
    EXPECT_EQ(side.Feed(stream, {cut}), expected) << "cut at " << cut;
    // Exactly one pong, unmasked and empty.
    uint8_t pong[8];
    EXPECT_EQ(recv(side.fds[1], pong, sizeof pong, MSG_DONTWAIT), 2);
    EXPECT_EQ(pong[0], 0x8A);
    EXPECT_EQ(pong[1], 0);
  }
  // Every byte on its own.
  ServerSide side;
  std::vector<size_t> cuts;
  for (size_t i = 1; i < stream.size(); ++i) cuts.push_back(i);
  EXPECT_EQ(side.Feed(stream, cuts), expected);
}

TEST(WebSocketFrames, CloseAndOversizeFramesEndDecoding) {
  ConsoleCapture console;
  ServerSide side;
  side.socket.m_ID = 3;
  // Nothing behind a close frame is decoded, in its read or a later one: the connection ends.
  Bytes closing = Frame(0x88, Bytes{0x03, 0xE8}, true);
  const Bytes after = Frame(0x82, Text("after"), true);
  closing.insert(closing.end(), after.begin(), after.end());
  EXPECT_TRUE(side.Feed(closing, {}).empty());
  EXPECT_TRUE(side.Feed(after, {}).empty());
  EXPECT_EQ(console.Count("Socket(3): Connection closed, error code 1000.\n"), 1);
  uint8_t end;
  EXPECT_EQ(recv(side.fds[1], &end, 1, 0), 0);
  // A frame claiming more than 64 MB closes the connection without waiting for its bytes.
  ServerSide big;
  Bytes header{0x82, 127, 0, 0, 0, 0, 0x10, 0, 0, 0};
  EXPECT_TRUE(big.Feed(header, {}).empty());
  EXPECT_EQ(big.socket.m_PendingWS.m_curSize, 0);
  uint8_t byte;
  EXPECT_EQ(recv(big.fds[1], &byte, 1, 0), 0);  // the peer sees the end of the stream
}

// Hostile peers on the server side: a message of many fragments is moved a few times as it grows,
// not once per fragment; a burst of pings gets one pong.
TEST(WebSocketFrames, FragmentsGrowTheMessageGeometricallyAndPingBurstsGetOnePong) {
  ServerSide side;
  constexpr int kFragments = 64;
  const Bytes piece(256 * 1024, 'f');
  std::set<int> capacities;
  std::vector<std::string> got;
  for (int i = 0; i < kFragments; ++i) {
    const uint8_t first = static_cast<uint8_t>((i == 0 ? 0x02 : 0x00) | (i == kFragments - 1 ? 0x80 : 0));
    got = side.Feed(Frame(first, piece, true), {});
    capacities.insert(side.socket.m_WSMessage.m_maxSize);
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].size(), 2 + piece.size() * kFragments);
  EXPECT_LE(capacities.size(), 8u);

  EXPECT_EQ(side.Feed(PingsThenAfter(10000, true), {}), std::vector<std::string>{"B:after"});
  uint8_t pong[8];
  EXPECT_EQ(recv(side.fds[1], pong, sizeof pong, MSG_DONTWAIT), 2);
}

// The server's stores for a frame or a message still arriving grow twofold, but never past what
// they keep: the frame's announced length once its header is in, the message's once its last
// fragment is.
TEST(WebSocketFrames, AStoreForAFrameOrMessageArrivingIsNoLargerThanIt) {
  constexpr size_t kPayload = (1u << 20) + 1;
  const Bytes body(kPayload, 'w');
  struct Case {
    const char* name;
    std::vector<Bytes> frames;  // fed 64 KB at a time
    bool fragmented;            // kept in the message's store, else in the frame's
  };
  const Case cases[] = {
      {"one frame", {Frame(0x82, body, true)}, false},
      {"two fragments", {Frame(0x02, Bytes(body.begin(), body.end() - 1), true), Frame(0x80, Bytes{'w'}, true)}, true},
  };
  for (const Case& c : cases) {
    ServerSide side;
    size_t kept = 0, peak = 0;
    std::vector<std::string> got;
    for (const Bytes& frame : c.frames) {
      kept = std::max(kept, frame.size());
      for (size_t at = 0; at < frame.size(); at += 65536) {
        const Bytes piece(frame.begin() + static_cast<long>(at),
                          frame.begin() + static_cast<long>(std::min(frame.size(), at + 65536)));
        for (std::string& m : side.Feed(piece, {})) got.push_back(std::move(m));
        peak = std::max(peak, (c.fragmented ? side.socket.m_WSMessage : side.socket.m_PendingWS).mapped());
      }
    }
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_TRUE(got[0] == "B:" + std::string(kPayload, 'w')) << c.name;
    EXPECT_GE(peak, kPayload) << c.name;
    EXPECT_LE(peak, PageMapping::PageRounded(c.fragmented ? kPayload : kept)) << c.name;
  }
}

TEST(WebSocketAddresses, ParseAndPrint) {
  struct Case {
    const char* text;
    WebSocketURL::Protocol defaultProtocol;
    const char* printed;  // null: invalid
  };
  const Case cases[] = {
      {"ws://example.org/chat?x=1", WebSocketURL::Insecure, "ws://example.org/chat?x=1"},
      {"wss:///host", WebSocketURL::Insecure, "wss://host/"},
      {"host:8080", WebSocketURL::Secure, "wss://host:8080/"},
      {"ws://host:80/", WebSocketURL::Insecure, "ws://host/"},
      {"wss://host:80/p", WebSocketURL::Insecure, "wss://host:80/p"},
      {"http://host/", WebSocketURL::Insecure, nullptr},
      {"ws:///", WebSocketURL::Insecure, nullptr},
      {"ws://host:/", WebSocketURL::Insecure, nullptr},
      {"ws://host:65536/", WebSocketURL::Insecure, nullptr},
      {"ws://host:99x", WebSocketURL::Insecure, nullptr},
  };
  for (const Case& c : cases) {
    if (c.printed == nullptr) {
      EXPECT_THROW(WebSocketURL(c.text, c.defaultProtocol), std::runtime_error) << c.text;
    } else {
      EXPECT_EQ(WebSocketURL(c.text, c.defaultProtocol).to_string(), c.printed);
    }
  }
}

TEST(WebSocketUpgrade, TheRfcSampleKeyGivesItsAcceptValue) {
  char accept[32];
  WebSocketAcceptValue("dGhlIHNhbXBsZSBub25jZQ==", 24, accept);
  EXPECT_STREQ(accept, "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST_F(Net, TheServerUpgradesWebSocketClientsAndRefusesBadRequests) {
  const int port = FreePort(SOCK_STREAM);
  CallNum("network_create_server_raw", {Num(6), Num(port), Num(8)});
  ConsoleCapture console;
  RawTcp capital, lower, good, leaving;
  for (RawTcp* p : {&capital, &lower, &good, &leaving}) ASSERT_TRUE(p->Connect(port));
  Pump([] { return false; }, 50);
  capital.Write(Upgrade("Connection", "Websocket"));
  lower.Write(Upgrade("connection", "websocket"));
  good.Write(Upgrade("Connection", "websocket"));
  leaving.Close();
  ASSERT_TRUE(PumpEvents(2, 1));  // the client that left while its upgrade was awaited
  ASSERT_TRUE(Pump([&] { return Count(1) == 1; }));
  EXPECT_EQ(console.Count("WS handshake failed ('Upgrade' is not 'websocket')"), 1);
  EXPECT_EQ(console.Count("WS handshake failed ('Connection' was not sent)"), 1);
  EXPECT_TRUE(capital.WaitClosed());
  EXPECT_TRUE(lower.WaitClosed());
  const Bytes reply = good.ReadSome();
  const std::string text(reply.begin(), reply.end());
  EXPECT_EQ(text.rfind("HTTP/1.1 101 Switching Protocols\r\n", 0), 0u);
  EXPECT_NE(text.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n"), std::string::npos);

  // Three text fragments are one message; a ping between them gets one pong.
  Bytes frames = Frame(0x01, Text("a"), true);
  for (const Bytes& part : {Frame(0x89, Bytes{}, true), Frame(0x00, Text("b"), true), Frame(0x80, Text("c"), true)}) {
    frames.insert(frames.end(), part.begin(), part.end());
  }
  good.Write(frames);
  ASSERT_TRUE(PumpEvents(3, 1));
  EXPECT_EQ(OfType(3)[0].payload, Text("abc"));
  EXPECT_EQ(OfType(3)[0].Num("message_type"), 2);
  EXPECT_EQ(good.Read(2), (Bytes{0x8A, 0}));
  EXPECT_TRUE(good.ReadSome(100).empty());
}

TEST_F(Net, AWebSocketClientAndServerExchangeRunnerPackets) {
  const int port = FreePort(SOCK_STREAM);
  const int server = static_cast<int>(CallNum("network_create_server", {Num(6), Num(port), Num(4)}));
  const int client = static_cast<int>(CallNum("network_create_socket", {Num(6)}));
  const std::string url = "ws://127.0.0.1:" + std::to_string(port) + "/";
  ASSERT_EQ(CallNum("network_connect", {Num(client), Str(url.c_str()), Num(0)}), 0);
  ASSERT_TRUE(PumpEvents(1, 1));
  EXPECT_EQ(OfType(1)[0].Num("id"), server);
  const int accepted = static_cast<int>(OfType(1)[0].Num("socket"));

  const int buffer = BufferOf(Text("over ws"));
  EXPECT_EQ(CallNum("network_send_packet", {Num(client), Num(buffer), Num(7)}), 7);
  EXPECT_EQ(CallNum("network_send_packet", {Num(accepted), Num(buffer), Num(4)}), 4);
  ASSERT_TRUE(PumpEvents(3, 2));
  for (const NetEvent& e : OfType(3)) {
    EXPECT_EQ(e.Num("message_type"), 1);
    EXPECT_EQ(e.payload, e.Num("id") == accepted ? Text("over ws") : Text("over"));
  }
}

TEST_F(Net, TheClientChecksTheStatusLineAndKeepsFrameBytesThatCameWithIt) {
  {
    RawListener listener;
    const int s = static_cast<int>(CallNum("network_create_socket", {Num(6)}));
    const std::string url = "ws://127.0.0.1:" + std::to_string(listener.port()) + "/path";
    ASSERT_EQ(CallNum("network_connect_raw_async", {Num(s), Str(url.c_str()), Num(0)}), s);
    Pump([] { return false; }, 30);
    RawTcp peer(listener.Accept());
    Pump([] { return false; }, 30);
    const Bytes request = peer.ReadSome();
    const std::string text(request.begin(), request.end());
    EXPECT_EQ(text.rfind("GET /path HTTP/1.1\r\nHost: 127.0.0.1:", 0), 0u);
    EXPECT_NE(text.find("Sec-WebSocket-Version: 13\r\n\r\n"), std::string::npos);
    peer.Write(std::string("HTTP/1.1 200 OK\r\n\r\n"));
    ASSERT_TRUE(PumpEvents(4, 1));
    EXPECT_EQ(OfType(4)[0].Num("succeeded"), 0);
  }
  m_events.clear();
  RawListener listener;
  const int s = static_cast<int>(CallNum("network_create_socket", {Num(6)}));
  const std::string url = "ws://127.0.0.1:" + std::to_string(listener.port()) + "/";
  ASSERT_EQ(CallNum("network_connect_raw_async", {Num(s), Str(url.c_str()), Num(0)}), s);
  Pump([] { return false; }, 30);
  RawTcp peer(listener.Accept());
  Pump([] { return false; }, 30);
  peer.ReadSome();
  // The answer a few bytes at a time, the last piece carrying a frame behind the blank line.
  const std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n";
  for (size_t at = 0; at < answer.size(); at += 5) {
    Bytes piece = Text(answer.substr(at, 5));
    if (at + 5 >= answer.size()) {
      const Bytes frame = Frame(0x82, Text("hi"), false);
      piece.insert(piece.end(), frame.begin(), frame.end());
    }
    peer.Write(piece);
    Pump([] { return false; }, 5);
  }
  ASSERT_TRUE(PumpEvents(4, 1));
  EXPECT_EQ(OfType(4)[0].Num("succeeded"), 1);
  ASSERT_TRUE(PumpEvents(3, 1));
  EXPECT_EQ(OfType(3)[0].payload, Text("hi"));
  EXPECT_EQ(OfType(3)[0].Num("message_type"), 1);

  // A ping is answered with a masked empty pong; a close frame with 1000 ends the connection.
  ConsoleCapture console;
  peer.Write(Frame(0x89, Bytes{}, false));
  Pump([] { return false; }, 30);
  const Bytes pong = peer.Read(6);
  ASSERT_EQ(pong.size(), 6u);
  EXPECT_EQ(pong[0], 0x8A);
  EXPECT_EQ(pong[1], 0x80);
  peer.Write(Frame(0x88, Bytes{0x03, 0xE8}, false));
  EXPECT_TRUE(Pump([&] { return console.Count("WebSocket connection closed, error code 1000.\n") == 1; }));
}

// A client connected to a raw peer that answered the upgrade (the answer's lines given).
class HostileServer {
 public:
  // Starts the client's connect and accepts it; the opening request is read.
  bool Accept(int* socket) {
    *socket = static_cast<int>(CallNum("network_create_socket", {Num(6)}));
    const std::string url = "ws://127.0.0.1:" + std::to_string(listener_.port()) + "/";
    if (CallNum("network_connect_raw_async", {Num(*socket), Str(url.c_str()), Num(0)}) != *socket) return false;
    ProcessNetworking();
    peer_ = std::make_unique<RawTcp>(listener_.Accept());
    for (int i = 0; i < 100 && !ReadableFor(peer_->fd()); ++i) {
      ProcessNetworking();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return !peer_->ReadSome(100).empty();
  }
  // Accepts the client and answers its upgrade; true once its connect event said it succeeded (the
  // events the wait takes are dropped).
  bool Upgrade(int* socket) {
    if (!Accept(socket)) return false;
    peer_->Write(std::string("HTTP/1.1 101 Switching Protocols\r\n\r\n"));
    for (int i = 0; i < 1000; ++i) {
      ProcessNetworking();
      for (const NetEvent& e : TakeEvents()) {
        if (e.subtype == ev_async_networking && e.Num("type") == 4) return e.Num("succeeded") == 1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  RawTcp& peer() { return *peer_; }

 private:
  static bool ReadableFor(int fd) {
    int waiting = 0;
    return ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0;
  }
  RawListener listener_;
  std::unique_ptr<RawTcp> peer_;
};

// The runner's end of a WebSocket with a raw peer at the other: the client WebSocket against a
// hostile server, or a connection of a WebSocket server that the peer joined.
class WebSocketEnds {
 public:
  // Opens the connection (the events the wait takes are dropped); false when it failed.
  bool Open(bool client) {
    client_ = client;
    if (client) return hostile_.Upgrade(&id_);
    const int port = FreePort(SOCK_STREAM);
    if (CallNum("network_create_server_raw", {Num(6), Num(port), Num(4)}) < 0 || !joined_.Connect(port) ||
        !joined_.Write(Upgrade("Connection", "websocket"))) {
      return false;
    }
    for (int i = 0; i < 5000; ++i) {
      ProcessNetworking();
      for (const NetEvent& e : TakeEvents()) {
        if (e.subtype == ev_async_networking && e.Num("type") == 1) id_ = static_cast<int>(e.Num("socket"));
      }
      if (id_ >= 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  RawTcp& peer() { return client_ ? hostile_.peer() : joined_; }
  // The runner's socket for the connection.
  int id() const { return id_; }

 private:
  HostileServer hostile_;
  RawTcp joined_;
  int id_ = -1;
  bool client_ = false;
};

TEST_F(Net, AFloodOfPingsIsAnsweredCheaplyAndAnEndlessUpgradeAnswerFails) {
  {
    HostileServer server;
    int s = -1;
    ASSERT_TRUE(server.Upgrade(&s));
    const Bytes flood = PingsThenAfter(100000, false);
    std::thread writer([&] { server.peer().Write(flood); });
    const bool delivered = PumpEvents(3, 1);
    writer.join();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(OfType(3)[0].payload, Text("after"));
    // A pong per batch of pings read, not per ping: far fewer than the 100000 pings.
    const Bytes pongs = server.peer().ReadSome(200, 1 << 21);
    EXPECT_EQ(pongs.size() % 6, 0u);
    EXPECT_GE(pongs.size(), 6u);
    EXPECT_LE(pongs.size(), 6u * 200);
  }
  m_events.clear();
  g_network_connect_timeout = 60000;  // the answer's length fails the upgrade, not the time-out
  HostileServer server;
  int s = -1;
  ASSERT_TRUE(server.Accept(&s));
  ConsoleCapture console;
  std::string endless = "HTTP/1.1 101 Switching Protocols\r\n";
  while (endless.size() < 20000) endless += "X-Filler: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n";
  server.peer().Write(endless);
  ASSERT_TRUE(PumpEvents(4, 1));
  EXPECT_EQ(OfType(4)[0].Num("succeeded"), 0);
  EXPECT_EQ(console.Count("WebSocket upgrade answer has no end of headers within 16384 bytes"), 1);
}

// What the steps after a flood of runner packets handed on, packet i's data event carrying
// payload(i): taken until every one of `events` came, one came out of order, half a minute passed
// with nothing new (a loaded machine under the sanitizers takes minutes for a whole flood, but never
// long between two steps' packets), or, with partWay, once eight steps' worth came.
struct FloodTaken {
  uint32_t next = 0;   // data events taken, in order
  size_t others = 0;   // events of other kinds
  size_t mostAStep = 0;
  int64_t mostHeld = 0;
  bool inOrder = true;
  bool waitedInCarryOver = false;  // the rest of a message waited in the carry-over (more than a step's packets)
};
FloodTaken TakeFlood(const qzSocket* socket, uint32_t events, bool partWay, const std::function<Bytes(uint32_t)>& payload) {
  constexpr uint32_t kBound = RawWebSocketClient::kMessagesPerStep;
  FloodTaken t;
  const auto quiet = std::chrono::seconds(30);
  auto end = std::chrono::steady_clock::now() + quiet;
  while (t.next < events && t.inOrder && std::chrono::steady_clock::now() < end) {
    ProcessNetworking();
    size_t data = 0;
    for (const NetEvent& e : TakeEvents()) {
      if (e.Num("type") != 3) {
        ++t.others;
        continue;
      }
      ++data;
      t.inOrder = t.inOrder && e.payload == payload(t.next++);
    }
    t.mostAStep = std::max(t.mostAStep, data);
    t.mostHeld = std::max(t.mostHeld, PendingBytes_Held());
    t.waitedInCarryOver = t.waitedInCarryOver || socket->m_PendingKQS.m_curSize > static_cast<int32_t>(16 * kBound);
    if (data > 0) end = std::chrono::steady_clock::now() + quiet;
    if (partWay && t.next >= 8 * kBound) break;
    if (data == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return t;
}

// What every flood leaves: no step over the bound, the packets in order, and, part-way through a
// large message of largeBytes, its rest held until the connection goes, else every packet taken
// and the stores' room given back.
void ExpectFloodTaken(const FloodTaken& t, uint32_t events, bool partWay, size_t largeBytes) {
  EXPECT_TRUE(t.inOrder) << "event " << t.next - 1;
  EXPECT_LE(t.mostAStep, static_cast<size_t>(RawWebSocketClient::kMessagesPerStep));
  if (partWay) {
    EXPECT_LT(t.next, events);
    EXPECT_GE(PendingBytes_Held(), static_cast<int64_t>(largeBytes / 2));
  } else {
    EXPECT_EQ(t.next, events);
    EXPECT_LE(PendingBytes_Held(), 4 << 16);
  }
}

// A server flooding the client with tiny messages: a step takes at most kMessagesPerStep of them
// (each runner packet a message holds counting as one, inside one large message too), the rest
// waits unparsed in the client's store and the socket, or where the step stopped in a message, so
// the events a step raises and the bytes held stay bounded, and every message arrives once, in
// order, over the steps that follow. A connection closed while a message waits gives it all back.
TEST_F(Net, AFloodOfTinyMessagesIsTakenABoundedNumberAStepInOrder) {
  struct Case {
    const char* name;
    int messages;
    bool pings;   // a ping before each message
    int packets;  // runner packets of 4 bytes in each message; 0: the message is 3 bytes of its own
    int large;    // runner packets of 4 bytes in one message before the others (0: none)
    bool straddle;  // the large message's first packet began in a message of its own before it
    bool fragments;  // the large message comes in four frames (assembled in a store of its own)
    bool close;     // the socket is destroyed while the large message's packets are being taken
  };
  constexpr int kLarge = 131072;  // 2 MB of packets of 16 bytes
  const Case cases[] = {
      {"3-byte messages", 200000, false, 0, 0, false, false, false},
      {"a ping before each", 50000, true, 0, 0, false, false, false},
      {"two packets in each", 50000, false, 2, 0, false, false, false},
      {"one large message, then small ones", 5000, false, 1, kLarge, false, false, false},
      {"a large message whose first packet straddles", 5000, true, 1, kLarge, true, false, false},
      {"a large message in fragments", 5000, false, 1, kLarge, false, true, false},
      {"a large message, closed part-way", 0, false, 1, kLarge, false, false, true},
      {"a large message whose first packet straddles, closed part-way", 0, false, 1, kLarge, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostileServer server;
    int s = -1;
    ASSERT_TRUE(server.Upgrade(&s));
    const qzSocket* socket = g_SocketPool[s].m_pSocket;
    // Event i's payload: the three low bytes of i, or i as a word inside a runner packet.
    const bool framed = c.packets > 0;
    const auto payload = [&](uint32_t i) {
      return framed ? Words({i})
                    : Bytes{static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i >> 16)};
    };
    Bytes flood;
    uint32_t event = 0;
    const auto send = [&](const Bytes& message) {
      const Bytes ping = c.pings ? Frame(0x89, Bytes{}, false) : Bytes{};
      const Bytes frame = Frame(0x82, message, false);
      flood.insert(flood.end(), ping.begin(), ping.end());
      flood.insert(flood.end(), frame.begin(), frame.end());
    };
    const auto packets = [&](Bytes* message, int count) {
      for (int p = 0; p < count; ++p) {
        const Bytes bytes = framed ? Framed(payload(event++)) : payload(event++);
        message->insert(message->end(), bytes.begin(), bytes.end());
      }
    };
    size_t largeBytes = 0;
    if (c.large > 0) {
      Bytes message;
      packets(&message, c.large);
      if (c.straddle) {
        // One whole packet and the first 6 bytes of the next, which the large message finishes.
        send(Bytes(message.begin(), message.begin() + 16 + 6));
        message.erase(message.begin(), message.begin() + 16 + 6);
      }
      largeBytes = message.size();
      if (c.fragments) {
        const size_t quarter = message.size() / 4;
        for (size_t at = 0; at < message.size(); at += quarter) {
          const size_t to = std::min(message.size(), at + quarter);
          const uint8_t first = static_cast<uint8_t>((at == 0 ? 0x02 : 0x00) | (to == message.size() ? 0x80 : 0));
          const Bytes piece(message.begin() + static_cast<long>(at), message.begin() + static_cast<long>(to));
          const Bytes frame = Frame(first, piece, false);
          flood.insert(flood.end(), frame.begin(), frame.end());
        }
      } else {
        send(message);
      }
    }
    for (int m = 0; m < c.messages; ++m) {
      Bytes message;
      packets(&message, std::max(c.packets, 1));
      send(message);
    }
    std::thread writer([&] { server.peer().Write(flood); });
    const FloodTaken t = TakeFlood(socket, event, c.close, payload);
    EXPECT_EQ(t.others, 0u);
    ExpectFloodTaken(t, event, c.close, largeBytes);
    // What the connection keeps of the flood is a read's worth, and the large message while its
    // packets are taken (it is not copied again).
    EXPECT_LE(t.mostHeld, static_cast<int64_t>(largeBytes + (4 << 16)));
    EXPECT_EQ(t.waitedInCarryOver, c.straddle);
    CallNum("network_destroy", {Num(s)});
    EXPECT_EQ(PendingBytes_Held(), 0);
    Pump([] { return false; }, 20);
    EXPECT_EQ(CountWhere(3, [](const NetEvent&) { return true; }), 0u);
    writer.join();
    m_events.clear();
  }
}

// A client flooding a WebSocket server with runner packets: a step hands on at most
// kMessagesPerStep of them, counted across messages and inside one large message, which waits
// where the step stopped in it (the frame's store, the assembled message, or the carry-over) with
// the frames read behind it; nothing more is read meanwhile, and every packet arrives once, in
// order, over the steps that follow. Destroying the server while a message waits gives it all back.
TEST_F(Net, AServerTakesAFloodOfTinyPacketsABoundedNumberAStepInOrder) {
  struct Case {
    const char* name;
    int messages;    // messages of one runner packet each, after the large one
    int large;       // runner packets of 4 bytes in one message before the others (0: none)
    bool straddle;   // the large message's first packet began in a message of its own before it
    bool fragments;  // the large message comes in four frames (assembled in a store of its own)
    bool close;      // the server is destroyed while the large message's packets are being taken
  };
  constexpr int kLarge = 131072;  // 2 MB of packets of 16 bytes
  const Case cases[] = {
      {"small messages", 50000, 0, false, false, false},
      {"one large message", 0, kLarge, false, false, false},
      {"one large message, then small ones", 5000, kLarge, false, false, false},
      {"a large message whose first packet straddles", 5000, kLarge, true, false, false},
      {"a large message in fragments, then small ones", 5000, kLarge, false, true, false},
      {"a large message, closed part-way", 0, kLarge, false, false, true},
      {"a large message in fragments, closed part-way", 0, kLarge, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_events.clear();
    const int port = FreePort(SOCK_STREAM);
    const int server = static_cast<int>(CallNum("network_create_server_raw", {Num(6), Num(port), Num(4)}));
    ASSERT_GE(server, 0);
    RawTcp peer;
    ASSERT_TRUE(peer.Connect(port));
    ASSERT_TRUE(peer.Write(Upgrade("Connection", "websocket")));
    ASSERT_TRUE(PumpEvents(1, 1));
    const qzSocket* socket = g_SocketPool[static_cast<int>(OfType(1)[0].Num("socket"))].m_pSocket;
    Bytes flood;
    uint32_t event = 0;
    const auto frame = [&](uint8_t first, const Bytes& payload) {
      const Bytes bytes = Frame(first, payload, true);
      flood.insert(flood.end(), bytes.begin(), bytes.end());
    };
    const auto packets = [&](Bytes* message, int count) {
      for (int p = 0; p < count; ++p) {
        const Bytes bytes = Framed(Words({event++}));
        message->insert(message->end(), bytes.begin(), bytes.end());
      }
    };
    size_t largeBytes = 0;
    if (c.large > 0) {
      Bytes message;
      packets(&message, c.large);
      if (c.straddle) {
        // One whole packet and the first 6 bytes of the next, which the large message finishes.
        frame(0x82, Bytes(message.begin(), message.begin() + 16 + 6));
        message.erase(message.begin(), message.begin() + 16 + 6);
      }
      largeBytes = message.size();
      const size_t piece = c.fragments ? message.size() / 4 : message.size();
      for (size_t at = 0; at < message.size(); at += piece) {
        const size_t to = std::min(message.size(), at + piece);
        const uint8_t first = static_cast<uint8_t>((at == 0 ? 0x02 : 0x00) | (to == message.size() ? 0x80 : 0));
        frame(first, Bytes(message.begin() + static_cast<long>(at), message.begin() + static_cast<long>(to)));
      }
    }
    for (int m = 0; m < c.messages; ++m) {
      Bytes message;
      packets(&message, 1);
      frame(0x82, message);
    }
    std::thread writer([&] { peer.Write(flood); });
    const FloodTaken t = TakeFlood(socket, event, c.close, [](uint32_t i) { return Words({i}); });
    ExpectFloodTaken(t, event, c.close, largeBytes);
    EXPECT_EQ(t.waitedInCarryOver, c.straddle);
    CallNum("network_destroy", {Num(server)});
    EXPECT_EQ(PendingBytes_Held(), 0);
    writer.join();  // the connection gone, a write still under way fails
    peer.Close();
    TakeEvents();
  }
}

// The client WebSocket keeps a large message only until it has been handed on: its stores give
// their room back once the step is over. A frame still arriving counts against the budget for
// unfinished packets, and goes with its connection when it has not grown over a progress period.
TEST_F(Net, TheClientGivesBackALargeMessagesRoomAndCountsFramesStillArriving) {
  HostileServer server;
  int s = -1;
  ASSERT_TRUE(server.Upgrade(&s));
  const qzSocket* socket = g_SocketPool[s].m_pSocket;
  constexpr size_t kLarge = 8 << 20;
  Bytes large(kLarge);
  for (size_t i = 0; i < kLarge; ++i) large[i] = static_cast<uint8_t>(i * 7 + i / 4093);
  std::thread writer([&] { server.peer().Write(Frame(0x82, large, false)); });
  const bool delivered = PumpEvents(3, 1);
  writer.join();
  ASSERT_TRUE(delivered);
  EXPECT_TRUE(OfType(3)[0].payload == large);
  EXPECT_LE(socket->m_wsClient->StoredBytes(), static_cast<size_t>(kPendingKeptBytes));
  EXPECT_LE(PendingBytes_Held(), kPendingKeptBytes);

  PendingBytes_SetProgressPeriod(500 * 1000);
  Bytes half = Frame(0x82, large, false);
  half.resize(half.size() / 2);
  ConsoleCapture console;
  std::thread halfWriter([&] { server.peer().Write(half); });
  const bool held = Pump([&] { return socket->UnfinishedBytes() == static_cast<int64_t>(half.size()); });
  halfWriter.join();
  ASSERT_TRUE(held);
  EXPECT_GE(PendingBytes_Held(), static_cast<int64_t>(half.size()));
  const std::string stalled = "its unfinished packets (" + std::to_string(half.size()) + " bytes) stalled: ";
  EXPECT_TRUE(Pump([&] { return console.Count(stalled) == 1; }));
  EXPECT_TRUE(server.peer().WaitClosed());
  Pump([] { return false; }, 20);
  EXPECT_EQ(socket->m_wsClient, nullptr);
  EXPECT_EQ(PendingBytes_Held(), 0);
}

// Pings and empty non-final continuation frames are no progress of the message they come between:
// a peer keeping a large message unfinished with them (over 100 KB/s of them) is closed once a
// progress period has passed, on the server's side and on the client WebSocket's, with a line
// saying the message grew by next to nothing over the period.
TEST_F(Net, PingsOrEmptyFramesDoNotKeepAnUnfinishedMessageHeld) {
  constexpr size_t kHold = 1 << 20;
  constexpr int64_t kPeriodUs = 1000 * 1000;
  PendingBytes_SetProgressPeriod(kPeriodUs);
  struct Case {
    const char* name;
    bool client;  // the runner's client WebSocket holds the message, else a server's connection
    uint8_t first;
    size_t payload;
    int each;  // frames sent each step
  };
  const Case cases[] = {
      {"server, pings", false, 0x89, 125, 1},
      {"server, empty continuation frames", false, 0x00, 0, 24},
      {"client, pings", true, 0x89, 125, 1},
      {"client, empty continuation frames", true, 0x00, 0, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_events.clear();
    // The peer's end, and the runner's socket for the connection.
    WebSocketEnds ends;
    ASSERT_TRUE(ends.Open(c.client));
    RawTcp* peer = &ends.peer();
    const int id = ends.id();
    const bool mask = !c.client;  // a client masks its frames, a server does not
    const qzSocket* socket = g_SocketPool[id].m_pSocket;
    ConsoleCapture console;
    std::thread writer([&] { peer->Write(Frame(0x02, Bytes(kHold, 'm'), mask)); });
    const bool held = Pump([&] { return socket->UnfinishedBytes() >= static_cast<int64_t>(kHold); });
    writer.join();
    ASSERT_TRUE(held);
    const auto heldAt = std::chrono::steady_clock::now();
    Bytes keepAlive;
    for (int i = 0; i < c.each; ++i) {
      const Bytes frame = Frame(c.first, Bytes(c.payload, 'p'), mask);
      keepAlive.insert(keepAlive.end(), frame.begin(), frame.end());
    }
    const std::string head = "Socket(" + std::to_string(id) + "): its unfinished packets (";
    ASSERT_TRUE(Pump([&] {
      send(peer->fd(), keepAlive.data(), keepAlive.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      return console.Count(head) > 0;
    }, 30000));
    // Held through a window's span (from a step before this test saw it held).
    const auto heldFor = std::chrono::steady_clock::now() - heldAt;
    EXPECT_GE(heldFor, std::chrono::microseconds(kPeriodUs / 2));
    const size_t at = console.Text().find(head);
    const std::string line = console.Text().substr(at, console.Text().find('\n', at) - at);
    const StallLine stall = ParseStallLine(line);
    ASSERT_TRUE(stall.parsed) << line;
    EXPECT_GE(stall.unfinished, static_cast<long long>(kHold)) << line;
    EXPECT_LT(stall.grown * kStallShare, stall.pages) << line;
    ExpectAPeriod(stall.ms, line);
    EXPECT_EQ(console.Count(head), 1);
    EXPECT_TRUE(peer->WaitClosed());
    QuitNetworkingFunctions();
  }
}

// Frames a WebSocket peer must not send, and floods of frames that carry nothing, on the client
// WebSocket (against a hostile server) and on a server's connection (from a hostile client). A
// reserved opcode fails the connection with one line, after the messages before it arrived in
// order: a server's connection is disconnected with its event, a client's socket is closed, and
// nothing sent behind the opcode arrives. Every frame, a control frame or an empty one too, counts
// against the step's bound, so a step hands on at most a bound's share of the messages spread
// among them; a run of messages that give no packet is logged once (a step logs one at most).
TEST_F(Net, ReservedOpcodesFailTheConnectionAndEveryFrameCountsAgainstTheStepsBound) {
  constexpr int kBound = RawWebSocketClient::kMessagesPerStep;
  // The message carrying i.
  const auto payload = [](int i) { return Text("m" + std::to_string(i)); };
  struct Flood {
    Bytes bytes;
    int messages = 0;  // messages carrying 0, 1, ... that arrive
  };
  const auto add = [](Bytes* to, const Bytes& more) { to->insert(to->end(), more.begin(), more.end()); };
  struct Case {
    const char* name;
    std::function<Flood(bool mask)> make;
    bool fails;
    const char* line;
    int clientLines, serverLines;
    int frames;  // frames each message takes, those before it included (1 when it is alone)
  };
  // count messages, each behind `before` 2-byte frames of the filler's first byte.
  const auto messages = [&](int count, int before, uint8_t filler, bool mask, Flood* f) {
    for (int i = 0; i < count; ++i) {
      for (int k = 0; k < before; ++k) add(&f->bytes, Bytes{filler, 0x00});
      add(&f->bytes, Frame(0x82, payload(f->messages++), mask));
    }
  };
  const auto spaced = [&](int count, int before, uint8_t filler) {
    return [=, &messages](bool mask) {
      Flood f;
      messages(count, before, filler, mask, &f);
      return f;
    };
  };
  // Messages, the reserved frame, and messages behind it that must not arrive.
  const auto reserved = [&](int before, uint8_t first, const Bytes& body, int after) {
    return [=, &messages, &add](bool mask) {
      Flood f;
      messages(before, 0, 0, mask, &f);
      add(&f.bytes, Frame(first, body, mask));
      Flood behind;
      messages(after, 0, 0, mask, &behind);
      add(&f.bytes, behind.bytes);
      return f;
    };
  };
  const char* const kUnknown = "Unknown WebSocket opcode";
  const char* const kDropped = "UnpackKQS() didn't like it";
  const Case cases[] = {
      {"opcode 3 alone", reserved(0, 0x83, Bytes{}, 0), true, kUnknown, 1, 1, 1},
      {"opcode 0xF, not final, with a payload", reserved(0, 0x0F, Text("xyz"), 0), true, kUnknown, 1, 1, 1},
      {"opcode 0xB after 1000 messages, 1000 behind it", reserved(1000, 0x8B, Text("zz"), 1000), true, kUnknown, 1, 1, 1},
      {"2,000,000 frames of opcode 7, 2 bytes each",
       [&](bool) {
         Flood f;
         for (int i = 0; i < 2000000; ++i) add(&f.bytes, Bytes{0x87, 0x00});
         return f;
       },
       true, kUnknown, 1, 1, 1},
      {"200,000 empty messages, then one", spaced(1, 200000, 0x82), false, kDropped, 1, 0, 1},
      {"an empty message before each", spaced(5000, 1, 0x82), false, kDropped, -1, 0, 2},
      {"99 pings before each", spaced(2000, 99, 0x89), false, kDropped, 0, 0, 100},
      {"99 pongs before each", spaced(2000, 99, 0x8A), false, kDropped, 0, 0, 100},
      {"each the last of 100 fragments, 99 of them empty",
       [&](bool mask) {
         Flood f;
         for (int i = 0; i < 2000; ++i) {
           add(&f.bytes, Bytes{0x02, 0x00});
           for (int k = 0; k < 98; ++k) add(&f.bytes, Bytes{0x00, 0x00});
           add(&f.bytes, Frame(0x80, payload(f.messages++), mask));
         }
         return f;
       },
       false, kDropped, 0, 0, 100},
  };
  for (const Case& c : cases) {
    for (const bool client : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (client ? ", client" : ", server"));
      m_events.clear();
      WebSocketEnds ends;
      ASSERT_TRUE(ends.Open(client));
      RawTcp* peer = &ends.peer();
      const int id = ends.id();
      const Flood flood = c.make(!client);  // a client masks its frames, a server does not
      ConsoleCapture console;
      std::thread writer([&] { peer->Write(flood.bytes); });  // fails once the connection is closed
      int arrived = 0, mostAStep = 0, mostLinesAStep = 0, lines = 0;
      bool inOrder = true, ended = false, dataAfterEnd = false;
      // Taken until every message came and, when the connection fails, a while after its end; or
      // until half a minute passed with nothing new.
      const auto quiet = std::chrono::seconds(30);
      auto until = std::chrono::steady_clock::now() + quiet;
      int stepsAfterEnd = 0;
      while (std::chrono::steady_clock::now() < until) {
        ProcessNetworking();
        int data = 0;
        for (const NetEvent& e : TakeEvents()) {
          if (e.Num("type") == 2) ended = true;
          if (e.Num("type") != 3) continue;
          ++data;
          dataAfterEnd = dataAfterEnd || ended;
          inOrder = inOrder && arrived < flood.messages && e.payload == payload(arrived);
          ++arrived;
        }
        const qzSocket* socket = g_SocketPool[id].m_pSocket;
        if (client && socket != nullptr && socket->m_Socket < 0 && socket->m_wsClient == nullptr) ended = true;
        mostAStep = std::max(mostAStep, data);
        const int now = console.Count(c.line);
        mostLinesAStep = std::max(mostLinesAStep, now - lines);
        lines = now;
        if (data > 0) until = std::chrono::steady_clock::now() + quiet;
        if (ended && ++stepsAfterEnd > 50) break;
        if (!c.fails && arrived >= flood.messages) break;
        if (data == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      EXPECT_EQ(arrived, flood.messages);
      EXPECT_TRUE(inOrder);
      EXPECT_EQ(ended, c.fails);
      EXPECT_FALSE(dataAfterEnd);
      EXPECT_LE(mostAStep, kBound / c.frames + 1);
      EXPECT_LE(mostLinesAStep, 1);
      const int expected = client ? c.clientLines : c.serverLines;
      if (expected >= 0) {
        EXPECT_EQ(lines, expected);
      }
      if (c.fails) {
        EXPECT_TRUE(peer->WaitClosed(kPumpMs));
      }
      QuitNetworkingFunctions();
      writer.join();
      TakeEvents();
    }
  }
}

// A server that fails the WebSocket in place of the connect handshake's greeting fails the
// connect at once, with the opcode's line, rather than after the connect time-out.
TEST_F(Net, AReservedOpcodeInPlaceOfTheGreetingFailsTheConnectAtOnce) {
  g_network_connect_timeout = 600000;
  RawListener listener;
  const int s = static_cast<int>(CallNum("network_create_socket", {Num(6)}));
  const std::string url = "ws://127.0.0.1:" + std::to_string(listener.port()) + "/";
  ASSERT_EQ(CallNum("network_connect_async", {Num(s), Str(url.c_str()), Num(0)}), s);
  Pump([] { return false; }, 30);
  RawTcp peer(listener.Accept());
  Pump([] { return false; }, 30);
  ASSERT_FALSE(peer.ReadSome().empty());
  ConsoleCapture console;
  Bytes answer = Text("HTTP/1.1 101 Switching Protocols\r\n\r\n");
  const Bytes reserved = Frame(0x84, Text("KQ:Atelor-Connect"), false);
  answer.insert(answer.end(), reserved.begin(), reserved.end());
  peer.Write(answer);
  ASSERT_TRUE(PumpEvents(4, 1));
  EXPECT_EQ(OfType(4)[0].Num("succeeded"), 0);
  EXPECT_EQ(console.Count("Unknown WebSocket opcode 4"), 1);
  EXPECT_TRUE(peer.WaitClosed());
}

// A peer that does not read: the client queues frames up to its limit, then each send sends
// nothing and answers -1, with one line, without waiting for the peer (even on a descriptor that
// its blocking connect left blocking). Once the peer reads, exactly the frames accepted arrive, in
// order, the queue gives its room back and sends go out again.
class SendQueue : public Net {
 protected:
  static constexpr int kSize = 65536;
  static constexpr size_t kFrame = 2 + 8 + 4 + kSize;  // a masked frame with a 64-bit length

  // Sends a 64 KB message on client socket s whose first four bytes are the tag; the result.
  double Send(int s, int tag) {
    if (m_buffer < 0) m_buffer = BufferOf(Bytes(kSize, 0x5A));
    std::memcpy(GetIBuffer(m_buffer)->m_pData, &tag, sizeof tag);
    return CallNum("network_send_raw", {Num(s), Num(m_buffer), Num(kSize)});
  }
  // Sends 64 KB messages on client socket s until 50 are refused, checking the queue's bounds and
  // its one line; the tags accepted in *accepted.
  void Fill(int s, std::vector<int>* accepted) {
    const RawWebSocketClient* client = g_SocketPool[s].m_pSocket->m_wsClient;
    ASSERT_NE(client, nullptr);
    ConsoleCapture console;
    int refused = 0;
    for (int tag = 0; tag < 2000 && refused < 50; ++tag) {
      const double r = Send(s, tag);
      ProcessNetworking();
      if (r == kSize) {
        accepted->push_back(tag);
      } else {
        ASSERT_EQ(r, -1);
        ++refused;
      }
      ASSERT_LE(client->QueuedBytes(), RawWebSocketClient::kSendQueueLimit);
      ASSERT_LE(client->QueueRoom(), 2 * RawWebSocketClient::kSendQueueLimit);
    }
    ASSERT_EQ(refused, 50);
    EXPECT_GE(accepted->size() * kFrame, RawWebSocketClient::kSendQueueLimit);
    EXPECT_EQ(console.Count("WebSocket peer has not taken"), 1);
    EXPECT_EQ(console.Count("sends fail until it does.\n"), 1);
  }
  // The tag of the next frame that read(n) (the next n bytes the peer received) gives; -1 when it
  // is not one of Send's frames.
  static int ReadTag(const std::function<Bytes(size_t)>& read) {
    const Bytes frame = read(kFrame);
    if (frame.size() != kFrame || frame[0] != 0x82 || frame[1] != (0x80 | 127)) return -1;
    uint8_t tag[4];
    for (int i = 0; i < 4; ++i) tag[i] = frame[14 + i] ^ frame[10 + i];
    int value;
    std::memcpy(&value, tag, sizeof value);
    return value;
  }
  // Runs the steps while reader runs on a thread of its own (bounded by the pump's deadline).
  void PumpWhile(const std::function<void()>& reader) {
    std::atomic<bool> done{false};
    std::thread thread([&] {
      reader();
      done = true;
    });
    Pump([&] { return done.load(); }, 20000);
    thread.join();
  }
  // The tags of the next count frames, read while the steps run (up to the first frame missing).
  std::vector<int> ReadTags(size_t count, const std::function<Bytes(size_t)>& read) {
    std::vector<int> tags;
    PumpWhile([&] {
      while (tags.size() < count && (tags.empty() || tags.back() >= 0)) tags.push_back(ReadTag(read));
    });
    return tags;
  }

  // Fills the queue of client socket s, lets the peer read (drain), and reads the frames back with
  // read(n): exactly the frames accepted, in order; then the queue is empty and sends go out again.
  void FillThenDrain(int s, const std::function<void()>& drain, const std::function<Bytes(size_t)>& read) {
    std::vector<int> accepted;
    ASSERT_NO_FATAL_FAILURE(Fill(s, &accepted));
    const RawWebSocketClient* client = g_SocketPool[s].m_pSocket->m_wsClient;
    drain();
    EXPECT_EQ(ReadTags(accepted.size(), read), accepted);
    EXPECT_EQ(client->QueuedBytes(), 0u);
    EXPECT_LE(client->QueueRoom(), RawWebSocketClient::kSendQueueKept);
    EXPECT_EQ(Send(s, 100000), kSize);
    EXPECT_EQ(ReadTags(1, read), std::vector<int>{100000});
  }

  int m_buffer = -1;
};

TEST_F(SendQueue, APlainPeerThatDoesNotReadFillsTheQueueAndSendsFail) {
  RawListener listener;
  std::unique_ptr<RawTcp> peer;
  std::thread upgrade([&] {
    peer = std::make_unique<RawTcp>(listener.Accept());
    peer->ReadSome(100);
    peer->Write(std::string("HTTP/1.1 101 Switching Protocols\r\n\r\n"));
  });
  const int s = static_cast<int>(CallNum("network_create_socket", {Num(6)}));
  const std::string url = "ws://127.0.0.1:" + std::to_string(listener.port()) + "/";
  const double connected = CallNum("network_connect_raw", {Num(s), Str(url.c_str()), Num(0)});
  upgrade.join();
  ASSERT_EQ(connected, 0);
  FillThenDrain(s, [] {}, [&](size_t n) { return peer->Read(n, 5000); });
}

TEST_F(SendQueue, ASecurePeerThatDoesNotReadFillsTheQueueAndSendsFail) {
  TlsTestServer tls;
  tls.ServeHolding();
  const int s = static_cast<int>(CallNum("network_create_socket", {Num(7)}));
  const std::string url = "wss://localhost:" + std::to_string(tls.port()) + "/";
  ASSERT_EQ(CallNum("network_connect_raw", {Num(s), Str(url.c_str()), Num(0)}), 0);
  FillThenDrain(s, [&] { tls.Drain(); }, [&](size_t n) { return tls.Read(n); });
  CallNum("network_destroy", {Num(s)});
}

// A peer that pings and never reads: however many pings come, the client owes it one pong, the
// newest, rewritten where it waits in the queue, so the queue grows by one pong at most; sends
// still answer -1 at the limit without a new line. Once the peer reads, the frames accepted arrive
// whole and in order, then the one pong, then the frames sent after it.
TEST_F(SendQueue, APeerThatPingsAndNeverReadsIsOwedOnePong) {
  HostileServer server;
  int s = -1;
  ASSERT_TRUE(server.Upgrade(&s));
  const RawWebSocketClient* client = g_SocketPool[s].m_pSocket->m_wsClient;
  std::vector<int> accepted;
  ASSERT_NO_FATAL_FAILURE(Fill(s, &accepted));
  const size_t full = client->QueuedBytes();

  ConsoleCapture console;
  constexpr int kPairs = 20000;
  Bytes pairs;
  for (int i = 0; i < kPairs; ++i) {
    for (const Bytes& frame : {Frame(0x89, Bytes{}, false), Frame(0x82, Words({static_cast<uint32_t>(i)}), false)}) {
      pairs.insert(pairs.end(), frame.begin(), frame.end());
    }
  }
  std::thread writer([&] { server.peer().Write(pairs); });
  size_t most = full;
  const bool delivered = Pump([&] {
    most = std::max(most, client->QueuedBytes());
    return Count(3) >= kPairs;
  });
  writer.join();
  ASSERT_TRUE(delivered);
  EXPECT_EQ(OfType(3).back().payload, Words({kPairs - 1}));
  EXPECT_LE(most, full + 6);
  // The peer's socket may have taken a little more since: sends go until the limit again.
  std::vector<int> later;
  for (int tag = 100000; tag < 100200 && Send(s, tag) == kSize; ++tag) later.push_back(tag);
  EXPECT_LT(later.size(), 200u);
  EXPECT_LE(client->QueuedBytes(), RawWebSocketClient::kSendQueueLimit);
  EXPECT_EQ(console.Count("WebSocket peer has not taken"), 0);

  const auto read = [&](size_t n) { return server.peer().Read(n, 5000); };
  EXPECT_EQ(ReadTags(accepted.size(), read), accepted);
  Bytes pong;
  PumpWhile([&] { pong = read(6); });
  ASSERT_EQ(pong.size(), 6u);
  EXPECT_EQ(pong[0], 0x8A);
  EXPECT_EQ(pong[1], 0x80);
  EXPECT_EQ(ReadTags(later.size(), read), later);
  EXPECT_TRUE(server.peer().ReadSome(200).empty());
}

TEST_F(Net, SecureWebSocketsVerifyTheServer) {
  {
    TlsTestServer tls;
    tls.ServeOne();
    const int s = static_cast<int>(CallNum("network_create_socket", {Num(7)}));
    const std::string url = "wss://localhost:" + std::to_string(tls.port()) + "/";
    ASSERT_EQ(CallNum("network_connect_raw", {Num(s), Str(url.c_str()), Num(0)}), 0);
    EXPECT_TRUE(tls.Upgraded());
    const int buffer = BufferOf(Text("x"));
    EXPECT_EQ(CallNum("network_send_raw", {Num(s), Num(buffer), Num(1)}), 1);
    ASSERT_TRUE(PumpEvents(3, 1));
    EXPECT_EQ(OfType(3)[0].payload, Text("hello"));
    EXPECT_EQ(OfType(3)[0].Num("message_type"), 2);
    CallNum("network_destroy", {Num(s)});
    EXPECT_EQ(RawWebSocketClientSSLStream::m_ssl_ctx, nullptr);
  }
  // The certificate names "localhost", not the address.
  TlsTestServer tls;
  tls.ServeOne();
  ConsoleCapture console;
  const int s = static_cast<int>(CallNum("network_create_socket", {Num(7)}));
  const std::string url = "wss://127.0.0.1:" + std::to_string(tls.port()) + "/";
  EXPECT_EQ(CallNum("network_connect_raw", {Num(s), Str(url.c_str()), Num(0)}), -1);
  EXPECT_EQ(console.Count("SSL handshake failed."), 1);
  EXPECT_FALSE(tls.Upgraded());
}

TEST(SecureWebSocketContext, TheSharedContextLivesWithItsLastStream) {
  qzSocket socket(eSocketType_wss);
  auto* first = new RawWebSocketClientSSLStream(&socket, "localhost");
  SSL_CTX* context = RawWebSocketClientSSLStream::m_ssl_ctx;
  ASSERT_NE(context, nullptr);
  auto* second = new RawWebSocketClientSSLStream(&socket, "localhost");
  EXPECT_EQ(RawWebSocketClientSSLStream::m_ssl_ctx, context);
  EXPECT_EQ(RawWebSocketClientSSLStream::m_ssl_count, 2);
  delete first;
  EXPECT_EQ(RawWebSocketClientSSLStream::m_ssl_ctx, context);
  delete second;
  EXPECT_EQ(RawWebSocketClientSSLStream::m_ssl_ctx, nullptr);
  EXPECT_EQ(RawWebSocketClientSSLStream::m_ssl_count, 0);
}

}  // namespace
}  // namespace net_test

