// The networking tests' fixture: the network built-ins registered, the pool emptied after each
// test, the queued networking events taken with their maps' entries, and a pump that runs the
// step's poll until a condition holds or a deadline passes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/Function.h"
#include "core/RValue.h"
#include "core/Thread.h"
#include "core/WorldConstants.h"
#include "core/Timing.h"
#include "data/AsyncRequest.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "data/DS_Helpers.h"
#include "data/DS_Map.h"
#include "net/NetworkManager.h"
#include "net/ReliableUDP.h"
#include "net/qzServer.h"
#include "net/qzSocket.h"
#include "support/BuiltinCall.h"
#include "support/NetPeers.h"

namespace net_test {

struct NetEvent {
  int subtype = 0;
  std::vector<std::string> keys;             // in the order the map lists them
  std::map<std::string, double> numbers;
  std::map<std::string, std::string> texts;
  Bytes payload;                             // the data event's buffer, read before it is freed

  double Num(const std::string& key) const {
    auto it = numbers.find(key);
    return it == numbers.end() ? -999 : it->second;
  }
};

// Takes every queued asynchronous event as the asynchronous stage would, freeing maps and buffers.
inline std::vector<NetEvent> TakeEvents() {
  std::vector<NetEvent> out;
  Mutex_AutoLock lock(HttpMutex());
  while (HTTP_REQ_CONTEXT* r = g_pHttpHead) {
    HttpRequest_Unlink(r);
    int map = -1;
    NetEvent ev;
    ev.subtype = r->m_pProcess(r, r->m_pUserData, &map);
    if (CDS_Map* m = GetDsMap(map)) {
      for (MapStore* e = m->FindFirst(); e != nullptr; e = m->Next(e)) {
        const char* keyText = RValue_GetText(&e->m_key);
        const std::string key = keyText != nullptr ? keyText : "";
        ev.keys.push_back(key);
        if ((e->m_value.kind & MASK_KIND_RVALUE) == VALUE_STRING) {
          const char* text = RValue_GetText(&e->m_value);
          ev.texts[key] = text != nullptr ? text : "";
        } else {
          ev.numbers[key] = e->m_value.val;
        }
      }
    }
    if (ev.subtype == ev_async_networking && ev.Num("type") == 3) {
      if (IBuffer* b = GetIBuffer(static_cast<int>(ev.Num("buffer")))) {
        ev.payload.assign(b->m_pData, b->m_pData + static_cast<int>(ev.Num("size")));
      }
    }
    if (r->m_pCleanup != nullptr) r->m_pCleanup(r);
    delete r;
    out.push_back(std::move(ev));
  }
  return out;
}

// A runner packet: the 12-byte header, then the payload.
inline Bytes Framed(const Bytes& payload) {
  Bytes out = Words({0xDEADC0DE, 12, static_cast<uint32_t>(payload.size())});
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// One WebSocket frame: its first byte (FIN and opcode), the payload, masked with the key or not.
inline Bytes Frame(uint8_t first, const Bytes& payload, bool mask, uint32_t key = 0x12345678) {
  const size_t n = payload.size();
  const uint8_t m = mask ? 0x80 : 0;
  Bytes out;
  out.reserve(n + 14);
  out.push_back(first);
  if (n < 126) {
    out.push_back(static_cast<uint8_t>(m | n));
  } else if (n < 65536) {
    out.push_back(static_cast<uint8_t>(m | 126));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(n));
  } else {
    out.push_back(m | 127);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(n) >> (56 - 8 * i)));
  }
  uint8_t k[4];
  std::memcpy(k, &key, 4);
  if (mask) {
    for (uint8_t b : k) out.push_back(b);
  }
  for (size_t i = 0; i < n; ++i) out.push_back(mask ? payload[i] ^ k[i & 3] : payload[i]);
  return out;
}

// A WebSocket upgrade request with the given name for "Connection" and value for "Upgrade".
inline std::string Upgrade(const std::string& connectionName, const std::string& upgradeValue) {
  return "GET / HTTP/1.1\r\nHost: x\r\n" + connectionName + ": Upgrade\r\nUpgrade: " + upgradeValue +
         "\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
}

// The figures of a line closing a connection for the budget: for the least progress, what its
// packets grew by over the window, the window's span and the pages they hold.
struct ProgressLine {
  bool parsed = false;
  long long grown = -1, ms = -1, pages = -1;
};
inline ProgressLine ParseProgressLine(const std::string& line) {
  ProgressLine p;
  p.parsed = std::sscanf(line.c_str(),
                         "Socket(%*d): its unfinished packets grew by %lld bytes in the last %lld ms and hold "
                         "%lld bytes of pages, the least progress of the connections holding the budget",
                         &p.grown, &p.ms, &p.pages) == 3;
  return p;
}

// The figures of a line closing a connection whose unfinished packets stalled.
struct StallLine {
  bool parsed = false;
  long long unfinished = -1, grown = -1, ms = -1, pages = -1;
};
inline StallLine ParseStallLine(const std::string& line) {
  StallLine p;
  p.parsed = std::sscanf(line.c_str(),
                         "Socket(%*d): its unfinished packets (%lld bytes) stalled: they grew by %lld bytes in the "
                         "last %lld ms, under 1/64 of the %lld bytes of pages they hold, closing the connection.",
                         &p.unfinished, &p.grown, &p.ms, &p.pages) == 4;
  return p;
}

// A window's span: the slot now and the slots of a period before it.
inline void ExpectAPeriod(long long ms, const std::string& line) {
  const int64_t period = PendingBytes_ProgressPeriod();
  EXPECT_GE(ms, (period - period / kProgressSlots) / 1000) << line;
  EXPECT_LE(ms, period / 1000) << line;
}

// The span a connection closed for room was judged over: the time it has held unfinished bytes,
// from one slot of the window to the whole period.
inline void ExpectASpanHeld(long long ms, long long heldAtLeastMs, const std::string& line) {
  const int64_t period = PendingBytes_ProgressPeriod();
  EXPECT_GE(ms, std::min<long long>(heldAtLeastMs, (period - period / kProgressSlots) / 1000)) << line;
  EXPECT_GE(ms, period / kProgressSlots / 1000) << line;
  EXPECT_LE(ms, period / 1000) << line;
}

using builtin_call::CallNum;
using builtin_call::Num;
using builtin_call::Str;

class Net : public ::testing::Test {
 protected:
  static constexpr int kPumpMs = 20000;

  void SetUp() override {
    if (g_TimingStart == 0) Timing_Init();
    int id = -1;
    if (!Code_Function_Find("network_create_socket", &id)) InitNetworkingFunctions();
    TakeEvents();
    g_network_connect_timeout = 2000;
  }
  void TearDown() override {
    QuitNetworkingFunctions();
    TakeEvents();
    RelyReset();
    g_network_connect_timeout = 50000;
    g_network_async_connect = false;
    PendingBytes_SetProgressPeriod(kProgressPeriodDefault);
  }

  // Runs the step's poll until done() holds (true) or ms pass (false); events gather in m_events.
  // The default is a bound on hanging, with room for a machine loaded several times over.
  bool Pump(const std::function<bool()>& done, int ms = kPumpMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      ProcessNetworking();
      for (NetEvent& e : TakeEvents()) m_events.push_back(std::move(e));
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Pumps until n networking events of that type have gathered.
  bool PumpEvents(int type, size_t n, int ms = kPumpMs) {
    return Pump([&] { return Count(type) >= n; }, ms);
  }
  size_t Count(int type) const {
    size_t n = 0;
    for (const NetEvent& e : m_events) n += e.subtype == ev_async_networking && e.Num("type") == type;
    return n;
  }
  // The events of that type for which match holds, counted in place (a loop that asks every step
  // must not copy a list that grows every step).
  size_t CountWhere(int type, const std::function<bool(const NetEvent&)>& match) const {
    size_t n = 0;
    for (const NetEvent& e : m_events) n += e.subtype == ev_async_networking && e.Num("type") == type && match(e);
    return n;
  }
  std::vector<NetEvent> OfType(int type) const {
    std::vector<NetEvent> out;
    for (const NetEvent& e : m_events) {
      if (e.subtype == ev_async_networking && e.Num("type") == type) out.push_back(e);
    }
    return out;
  }

  // A raw TCP server on a free port (its port in *port when asked) with the peer connected to it;
  // the server's socket for that client, or null when the connect event did not come.
  qzSocket* RawServerClient(RawTcp& peer, int* port = nullptr) {
    const int at = FreePort(SOCK_STREAM);
    if (port != nullptr) *port = at;
    if (CallNum("network_create_server_raw", {Num(0), Num(at), Num(4)}) < 0 || !peer.Connect(at)) return nullptr;
    const size_t before = Count(1);
    if (!PumpEvents(1, before + 1)) return nullptr;
    return g_SocketPool[static_cast<int>(OfType(1)[before].Num("socket"))].m_pSocket;
  }

  // A buffer holding the bytes, all of them used.
  static int BufferOf(const Bytes& bytes) {
    const int n = CreateBuffer(static_cast<int>(bytes.size()), eBuffer_Format_Fixed, 1);
    IBuffer* b = GetIBuffer(n);
    if (!bytes.empty()) std::memcpy(b->m_pData, bytes.data(), bytes.size());
    b->m_UsedSize = static_cast<int>(bytes.size());
    return n;
  }

  std::vector<NetEvent> m_events;
};

}  // namespace net_test
