// The networking events' maps read as maps filled key by key: the same walk order, every key found
// by a string made afresh, and each event's own address text.
#include "NetFixture.h"
#include "data/DS_Common.h"
#include "data/DS_Tables.h"
#include "data/Function_DataStructures.h"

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

}  // namespace
}  // namespace net_test
