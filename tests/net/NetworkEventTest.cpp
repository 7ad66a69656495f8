// The networking events' maps read as maps filled key by key: the same walk order, every key found
// by a string made afresh, and each event's own address text. A number destroyed and made again
// while events wait, even inside the dispatch, receives none of the old socket's; a client its
// server let go keeps its own when a later holder of its number is destroyed.
#include <memory>
#include <numeric>
#include <set>

#include "NetFixture.h"
#include "data/DS_Common.h"
#include "data/DS_Tables.h"
#include "data/Function_DataStructures.h"
#include "run/NetworkHooks.h"
#include "run/Step.h"
#include "run/StepInput.h"
#include "support/InstanceFixture.h"

namespace net_test {
namespace {

std::vector<std::string> Walk(CDS_Map* m) {
  std::vector<std::string> keys;
  for (MapStore* e = m->FindFirst(); e != nullptr; e = m->Next(e)) keys.emplace_back(RValue_GetText(&e->m_key));
  return keys;
}

// The order a map made by adding the keys by name lists them in.
std::vector<std::string> OrderByName(const std::vector<std::string>& names) {
  DS_AutoMutex ds;
  const int m = CreateDsMap(0);
  for (const std::string& n : names) F_DsMapAdd_Internal(m, n.c_str(), 0.0);
  std::vector<std::string> keys = Walk(GetDsMap(m));
  DestroyDsMap(m);
  return keys;
}

// The value under a key found by lookup, as text ("" when absent; numbers in %g).
std::string Lookup(CDS_Map* m, const char* key) {
  RValue k;
  DS_SetUndefined(&k);
  QZCreateString(&k, key);
  MapStore* e = m->Find(&k);
  FREE_RValue(&k);
  if (e == nullptr) return "";
  if ((e->m_value.kind & MASK_KIND_RVALUE) == VALUE_STRING) return RValue_GetText(&e->m_value);
  char text[32];
  std::snprintf(text, sizeof text, "%g", e->m_value.val);
  return text;
}

struct Expected {
  std::vector<std::string> names;  // in the order the raiser adds them
  std::vector<std::string> values;
};

// Takes the queued events' maps in order and checks each against what adding by name would give.
void ExpectMaps(const std::vector<Expected>& expected) {
  Mutex_AutoLock lock(HttpMutex());
  for (const Expected& x : expected) {
    HTTP_REQ_CONTEXT* r = g_pHttpHead;
    ASSERT_NE(r, nullptr);
    HttpRequest_Unlink(r);
    int map = -1;
    EXPECT_EQ(r->m_pProcess(r, r->m_pUserData, &map), ev_async_networking);
    CDS_Map* m = GetDsMap(map);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Walk(m), OrderByName(x.names));
    for (size_t i = 0; i < x.names.size(); ++i) EXPECT_EQ(Lookup(m, x.names[i].c_str()), x.values[i]) << x.names[i];
    EXPECT_EQ(m->Size(), static_cast<int>(x.names.size()));
    if (r->m_pCleanup != nullptr) r->m_pCleanup(r);
    delete r;
  }
}

TEST_F(Net, EventMapsReadAsMapsFilledByName) {
  const int ws = 2;
  const std::vector<std::string> connect = {"type", "id", "socket", "port", "other_port", "ip"};
  // The second round's maps are the first round's, kept after their events: each must read as
  // new, with this round's values.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::string id = std::to_string(40 + round);
    {
      SOCKET_AutoMutex lock;
      ThrowConnectingSocketNetworkEvent(3, 9 + round, 6510, 41000, "10.0.0.1", true);
      ThrowConnectingSocketNetworkEvent(3, 9, 6510, 41000, round == 0 ? "10.0.0.2" : "10.0.0.3", false);
      ThrowConnectingSocketNetworkEvent(3, 9, 6510, 41000, "10.0.0.1", false);
    }
    ThrowNonBlockingConnectSocketNetworkEvent(40 + round, round == 0);
    ThrowNetworkEvent(40 + round, -1, 7 + round, &ws);
    ThrowNetworkEvent(41, -1, round, nullptr);
    ExpectMaps({
        {connect, {"1", "3", std::to_string(9 + round), "6510", "41000", "10.0.0.1"}},
        {connect, {"2", "3", "9", "6510", "41000", round == 0 ? "10.0.0.2" : "10.0.0.3"}},
        {connect, {"2", "3", "9", "6510", "41000", "10.0.0.1"}},
        {{"type", "socket", "id", "succeeded", "ip", "port"}, {"4", id, id, round == 0 ? "1" : "0", "", "0"}},
        {{"type", "id", "buffer", "size", "ip", "port", "message_type"},
         {"3", id, "-1", std::to_string(7 + round), "", "0", "2"}},
        {{"type", "id", "buffer", "size", "ip", "port"}, {"3", "41", "-1", std::to_string(round), "", "0"}},
    });
  }
}

// ---- A number destroyed and made again inside the dispatch ----

// What the game below saw: every networking event the real dispatcher raised, and the sockets its
// handler made and destroyed when the trigger's first data event came.
struct DispatchGame {
  int trigger = -1;    // the socket whose first data event sets the handler's work off
  int destroy = -1;    // the number destroyed then, before each socket is made; -1: each socket made is destroyed
  int kind = 0;        // the kind of socket then made
  int times = 1;       // how many times over
  std::vector<int> made;   // the numbers the sockets made got
  size_t destroyedAt = 0;  // events seen before the work
  int stepKind = -1;       // 0 and above: the Step event makes a socket of that kind and destroys it
  std::vector<int> madeInStep;
  std::vector<NetEvent> seen;
};
DispatchGame g_DispatchGame;

// async_load's entries as a networking event (with a data event's payload).
NetEvent ReadAsyncLoad() {
  NetEvent ev;
  ev.subtype = ev_async_networking;
  CDS_Map* m = GetDsMap(g_HTTP_AsyncLoad);
  if (m == nullptr) return ev;
  for (MapStore* e = m->FindFirst(); e != nullptr; e = m->Next(e)) {
    const std::string key = RValue_GetText(&e->m_key);
    if ((e->m_value.kind & MASK_KIND_RVALUE) == VALUE_STRING) {
      ev.texts[key] = RValue_GetText(&e->m_value);
    } else {
      ev.numbers[key] = e->m_value.val;
    }
  }
  if (ev.Num("type") == 3) {
    if (IBuffer* b = GetIBuffer(static_cast<int>(ev.Num("buffer")))) {
      ev.payload.assign(b->m_pData, b->m_pData + static_cast<int>(ev.Num("size")));
    }
  }
  return ev;
}

int MakeSocket(int kind) { return static_cast<int>(CallNum("network_create_socket", {Num(kind)})); }

// The game's networking event: records the event; on the trigger's first data event destroys a
// number and makes a socket at once, as a game replacing a connection would, or makes a socket and
// destroys it.
void OnDispatchedNetworking(CInstance*, CInstance*) {
  DispatchGame& g = g_DispatchGame;
  g.seen.push_back(ReadAsyncLoad());
  const NetEvent& ev = g.seen.back();
  if (!g.made.empty() || g.trigger < 0 || ev.Num("type") != 3 || ev.Num("id") != g.trigger) return;
  for (int i = 0; i < g.times; ++i) {
    if (g.destroy >= 0) CallNum("network_destroy", {Num(g.destroy)});
    g.made.push_back(MakeSocket(g.kind));
    if (g.destroy < 0) CallNum("network_destroy", {Num(g.made.back())});
  }
  g.destroyedAt = g.seen.size();
}

// The game's Step event: a socket made and destroyed each step.
void OnStep(CInstance*, CInstance*) {
  DispatchGame& g = g_DispatchGame;
  if (g.stepKind < 0) return;
  g.madeInStep.push_back(MakeSocket(g.stepKind));
  CallNum("network_destroy", {Num(g.madeInStep.back())});
}

// Networking with a game instance whose networking event is OnDispatchedNetworking, dispatched by
// the step's own asynchronous stage, and whose Step event is OnStep.
class NetDispatch : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    if (g_TimingStart == 0) Timing_Init();
    int id = -1;
    if (!Code_Function_Find("network_create_socket", &id)) InitNetworkingFunctions();
    g_network_connect_timeout = 2000;
    const int game = AddObject("networking_game");
    AddEvent(game, ev_other, ev_async_networking, OnDispatchedNetworking);
    AddEvent(game, ev_step, 0, OnStep);
    Link();
    Add(game);
    g_DispatchGame = DispatchGame{};
  }
  void TearDown() override {
    QuitNetworkingFunctions();
    HttpRequest_FreeAll();
    g_network_connect_timeout = 50000;
    InstanceFixture::TearDown();
  }

  static size_t Queued() {
    Mutex_AutoLock lock(HttpMutex());
    size_t n = 0;
    for (const HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->m_pNext) ++n;
    return n;
  }
  // Polls, without dispatching, until n events wait.
  static bool PollUntilQueued(size_t n) {
    for (int i = 0; i < 20000; ++i) {
      ProcessNetworking();
      if (Queued() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Whole steps (poll, then dispatch) until done() holds.
  static bool StepUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 20000; ++i) {
      ProcessNetworking();
      HandleAsyncEvents();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // A step's networking and events in their order: the step's poll, the Step event, the dispatch.
  static void Step() {
    g_NetworkRunHooks.beginStep();
    ProcessNetworking();
    HandleStep(0);
    HandleAsyncEvents();
  }
  static bool Saw(int type, const char* key, int value) {
    for (const NetEvent& e : g_DispatchGame.seen) {
      if (e.Num("type") == type && e.Num(key) == value) return true;
    }
    return false;
  }
};

// n runner packets of the payload words {mark, i}, each alone in a WebSocket frame (masked as a
// client's) when frame is asked.
Bytes MarkedPackets(uint32_t mark, int n, bool frame, bool mask) {
  Bytes out;
  for (int i = 0; i < n; ++i) {
    const Bytes packet = Framed(Words({mark, static_cast<uint32_t>(i)}));
    const Bytes bytes = frame ? Frame(0x82, packet, mask) : packet;
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

// A connection is set up, its peer's packets wait in the queue ahead of a bystander's, and the
// game destroys the number inside the dispatch, on the connection's first data event, then makes a
// socket that takes the same number (once, or twice over: the first socket's events still wait
// when the second is destroyed). The rest of the dispatch and the steps after raise nothing
// naming the old number (nor, for a server, its client's) and none of the old packets, while the
// bystander's, queued behind, all arrive in order.
TEST_F(NetDispatch, ANumberDestroyedAndMadeAgainInsideTheDispatchGetsNoneOfTheOldEvents) {
  constexpr int kPackets = 300;
  constexpr uint32_t kOld = 0x01D, kBystander = 0xB1;
  enum Setup { kRawClient, kWebSocketClient, kRawServerClient, kWebSocketServerClient, kRawServer };
  struct Case {
    const char* name;
    Setup setup;
    int times;
  };
  const Case cases[] = {
      {"a raw client socket", kRawClient, 1},
      {"a WebSocket client socket", kWebSocketClient, 1},
      {"a raw server's client", kRawServerClient, 1},
      {"a WebSocket server's client", kWebSocketServerClient, 1},
      {"a raw server, destroyed in its client's event", kRawServer, 1},
      {"a raw server's client, destroyed and made again twice", kRawServerClient, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_DispatchGame = DispatchGame{};
    // The bystander takes the lowest number: the destroyed one is then the lowest free.
    RawListener bystanderListener;
    const int bystander = static_cast<int>(CallNum("network_create_socket", {Num(0)}));
    ASSERT_EQ(CallNum("network_connect_raw", {Num(bystander), Str("127.0.0.1"), Num(bystanderListener.port())}), 0);
    RawTcp bystanderPeer(bystanderListener.Accept());

    RawListener listener;
    std::unique_ptr<RawTcp> peer;
    int trigger = -1, destroy = -1, server = -1;
    bool frames = false, masked = false;
    if (c.setup == kRawClient || c.setup == kWebSocketClient) {
      const bool ws = c.setup == kWebSocketClient;
      trigger = destroy = static_cast<int>(CallNum("network_create_socket", {Num(ws ? 6 : 0)}));
      if (ws) {
        const std::string url = "ws://127.0.0.1:" + std::to_string(listener.port()) + "/";
        ASSERT_EQ(CallNum("network_connect_raw_async", {Num(trigger), Str(url.c_str()), Num(0)}), trigger);
        ProcessNetworking();
        peer = std::make_unique<RawTcp>(listener.Accept());
        ASSERT_TRUE(StepUntil([&] { return !peer->ReadSome(1).empty(); }));  // the upgrade request
        peer->Write(std::string("HTTP/1.1 101 Switching Protocols\r\n\r\n"));
        ASSERT_TRUE(StepUntil([&] { return Saw(4, "id", trigger); }));
        frames = true;
      } else {
        ASSERT_EQ(CallNum("network_connect_raw", {Num(trigger), Str("127.0.0.1"), Num(listener.port())}), 0);
        peer = std::make_unique<RawTcp>(listener.Accept());
      }
    } else {
      const bool ws = c.setup == kWebSocketServerClient;
      const int port = FreePort(SOCK_STREAM);
      server = static_cast<int>(CallNum("network_create_server_raw", {Num(ws ? 6 : 0), Num(port), Num(4)}));
      ASSERT_GE(server, 0);
      peer = std::make_unique<RawTcp>();
      ASSERT_TRUE(peer->Connect(port));
      if (ws) {
        ASSERT_TRUE(peer->Write(Upgrade("Connection", "websocket")));
      }
      ASSERT_TRUE(StepUntil([&] { return Saw(1, "id", server); }));
      for (const NetEvent& e : g_DispatchGame.seen) {
        if (e.Num("type") == 1) trigger = static_cast<int>(e.Num("socket"));
      }
      destroy = c.setup == kRawServer ? server : trigger;
      frames = masked = ws;
    }
    ASSERT_GE(trigger, 0);
    // The numbers whose events must not be seen after the destroy.
    std::set<int> old = {destroy};
    if (c.setup == kRawServer) old.insert(trigger);

    // The old connection's packets wait, then the bystander's behind them.
    const size_t before = Queued();
    ASSERT_TRUE(peer->Write(MarkedPackets(kOld, kPackets, frames, masked)));
    ASSERT_TRUE(PollUntilQueued(before + kPackets));
    ASSERT_TRUE(bystanderPeer.Write(MarkedPackets(kBystander, kPackets, false, false)));
    ASSERT_TRUE(PollUntilQueued(before + 2 * kPackets));

    g_DispatchGame.trigger = trigger;
    g_DispatchGame.destroy = destroy;
    g_DispatchGame.kind = c.setup == kWebSocketClient ? 6 : 0;
    g_DispatchGame.times = c.times;
    g_DispatchGame.seen.clear();
    HandleAsyncEvents();
    // Each time the lowest free number: the one destroyed.
    ASSERT_EQ(g_DispatchGame.made, std::vector<int>(c.times, destroy));
    // A few steps more: the old connection is gone and the new socket is idle.
    for (int i = 0; i < 20; ++i) {
      ProcessNetworking();
      HandleAsyncEvents();
    }

    const std::vector<NetEvent>& seen = g_DispatchGame.seen;
    ASSERT_EQ(g_DispatchGame.destroyedAt, 1u);
    size_t stale = 0, oldPayloads = 0;
    std::vector<uint32_t> bystanderPackets;
    for (size_t i = g_DispatchGame.destroyedAt; i < seen.size(); ++i) {
      const NetEvent& e = seen[i];
      stale += old.count(static_cast<int>(e.Num("id"))) + old.count(static_cast<int>(e.Num("socket")));
      if (e.payload.size() != 8) continue;
      uint32_t words[2];
      std::memcpy(words, e.payload.data(), 8);
      oldPayloads += words[0] == kOld;
      if (words[0] == kBystander && e.Num("id") == bystander) bystanderPackets.push_back(words[1]);
    }
    EXPECT_EQ(stale, 0u);
    EXPECT_EQ(oldPayloads, 0u);
    ASSERT_EQ(bystanderPackets.size(), static_cast<size_t>(kPackets));
    for (int i = 0; i < kPackets; ++i) ASSERT_EQ(bystanderPackets[i], static_cast<uint32_t>(i));

    QuitNetworkingFunctions();
    HttpRequest_FreeAll();
  }
}

// A server's client leaves: its server lets its number go, with its last packets and its
// disconnect still waiting. Before they are dispatched the game makes a socket that takes the
// number and destroys it: in another socket's networking event ahead of them in the dispatch (once,
// or twice over), or in the Step event, between the step's poll and its dispatch, making and
// destroying a datagram socket each step. The game destroyed a later holder of the number, never
// the client: its packets, in order, then its disconnect all arrive.
TEST_F(NetDispatch, AClientThatLeftKeepsItsEventsWhenTheGameMakesAndDestroysASocketOnItsNumber) {
  constexpr int kPackets = 50;
  constexpr uint32_t kLast = 0x1A57, kBystander = 0xB1;
  struct Case {
    const char* name;
    bool inStep;
    int times;
  };
  const Case cases[] = {
      {"in another socket's networking event", false, 1},
      {"in another socket's networking event, twice over", false, 2},
      {"in the Step event, a datagram socket each step", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_DispatchGame = DispatchGame{};
    // The bystander and the server take the lowest numbers: the client's is then the lowest free.
    RawListener bystanderListener;
    const int bystander = MakeSocket(0);
    ASSERT_EQ(CallNum("network_connect_raw", {Num(bystander), Str("127.0.0.1"), Num(bystanderListener.port())}), 0);
    RawTcp bystanderPeer(bystanderListener.Accept());
    const int port = FreePort(SOCK_STREAM);
    const int server = static_cast<int>(CallNum("network_create_server_raw", {Num(0), Num(port), Num(4)}));
    ASSERT_GE(server, 0);
    RawTcp peer;
    ASSERT_TRUE(peer.Connect(port));
    ASSERT_TRUE(StepUntil([&] { return Saw(1, "id", server); }));
    const int client = static_cast<int>(g_DispatchGame.seen.back().Num("socket"));
    ASSERT_GE(client, 0);

    // The bystander's packet waits first, then the client's last packets and its disconnect.
    const size_t before = Queued();
    ASSERT_TRUE(bystanderPeer.Write(MarkedPackets(kBystander, 1, false, false)));
    ASSERT_TRUE(PollUntilQueued(before + 1));
    ASSERT_TRUE(peer.Write(MarkedPackets(kLast, kPackets, false, false)));
    peer.Close();
    ASSERT_TRUE(PollUntilQueued(before + 1 + kPackets + 1));

    g_DispatchGame.seen.clear();
    if (c.inStep) {
      g_DispatchGame.stepKind = 1;
      Step();
      ASSERT_EQ(g_DispatchGame.madeInStep, std::vector<int>{client});
    } else {
      g_DispatchGame.trigger = bystander;
      g_DispatchGame.times = c.times;
      HandleAsyncEvents();
      ASSERT_EQ(g_DispatchGame.made, std::vector<int>(c.times, client));
    }
    for (int i = 0; i < 5; ++i) Step();

    std::vector<uint32_t> packets;
    int disconnects = 0;
    for (const NetEvent& e : g_DispatchGame.seen) {
      if (e.Num("type") == 2 && e.Num("socket") == client) {
        ++disconnects;
        EXPECT_EQ(packets.size(), static_cast<size_t>(kPackets)) << "the disconnect comes after the packets";
      }
      uint32_t words[2];
      if (e.Num("type") != 3 || e.Num("id") != client || e.payload.size() != sizeof words) continue;
      std::memcpy(words, e.payload.data(), sizeof words);
      if (words[0] == kLast) packets.push_back(words[1]);
    }
    std::vector<uint32_t> all(kPackets);
    std::iota(all.begin(), all.end(), 0u);
    EXPECT_EQ(packets, all);
    EXPECT_EQ(disconnects, 1);

    QuitNetworkingFunctions();
    HttpRequest_FreeAll();
  }
}

}  // namespace
}  // namespace net_test
