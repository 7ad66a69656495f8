// Reliable UDP between a runner socket and a raw UDP peer that corrupts, repeats and withholds
// acknowledgements.
#include <sys/socket.h>

#include <cstring>

#include "NetFixture.h"
#include "core/Hash.h"
#include "support/ConsoleCapture.h"

namespace net_test {
namespace {

// A datagram of that kind with a correct checksum.
Bytes Rely(uint32_t kind, uint32_t id, const Bytes& payload) {
  // Kind 0 gets a two-word header (checksum slot and kind), so its payload starts at offset 8.
  // Every other kind adds the id word, so its payload starts at offset 12.
  Bytes out = kind == 0 ? Words({0, kind}) : Words({0, kind, id});
  out.insert(out.end(), payload.begin(), payload.end());
  // The checksum covers every byte after the first word, header included, and is written into that
  // first word last. For Rely(1, 7, "abc") the datagram is 15 bytes and the CRC covers bytes 4 to
  // 14.
  const uint32_t crc = CalcCRC(reinterpret_cast<const char*>(out.data() + 4), static_cast<int>(out.size() - 4));
  std::memcpy(out.data(), &crc, 4);
  return out;
}

// Reads the word in host order, or returns 0 when the bytes end before offset + 4.
uint32_t WordAt(const Bytes& b, size_t offset) {
  uint32_t w = 0;
  if (b.size() >= offset + 4) std::memcpy(&w, b.data() + offset, 4);
  return w;
}

class Reliable : public Net {
 protected:
  void SetUp() override {
    Net::SetUp();
    // The peer only learns the runner socket's port from the source of this raw datagram. It keeps
    // that port in m_port, and every datagram sent back is addressed to it.
    m_socket = static_cast<int>(CallNum("network_create_socket", {Num(1)}));
    CallNum("network_set_config", {Num(2), Num(m_socket)});
    // Learn the socket's port from a plain datagram.
    const int buffer = BufferOf(Text("hi"));
    CallNum("network_send_udp_raw", {Num(m_socket), Str("127.0.0.1"), Num(m_peer.port()), Num(buffer), Num(2)});
    m_peer.Receive(2000, &m_port);
  }
  void TearDown() override {
    // The resend test lowers the resend time, so it is put back to 3 seconds here for later tests.
    g_rely_resend_time = 3.0f;
    Net::TearDown();
  }
  int m_socket = -1;
  int m_port = 0;
  UdpPeer m_peer;
};

TEST_F(Reliable, SendsCarryAChecksummedHeaderAndAreKeptUntilAcknowledged) {
  const int buffer = BufferOf(Text("payload"));
  EXPECT_EQ(CallNum("network_send_udp", {Num(m_socket), Str("127.0.0.1"), Num(m_peer.port()), Num(buffer), Num(7)}), 7);
  const Bytes got = m_peer.Receive();
  // 19 bytes are a 12-byte header (checksum, kind 1, id) plus the 7-byte payload. The checksum
  // covers the 15 bytes after its own word.
  ASSERT_EQ(got.size(), 19u);
  EXPECT_EQ(WordAt(got, 0), CalcCRC(reinterpret_cast<const char*>(got.data() + 4), 15));
  EXPECT_EQ(WordAt(got, 4), 1u);
  EXPECT_EQ(Bytes(got.begin() + 12, got.end()), Text("payload"));
  EXPECT_EQ(RelyPendingCount(), 1);
  // An empty payload sends only the header: -4.
  EXPECT_EQ(CallNum("network_send_udp", {Num(m_socket), Str("127.0.0.1"), Num(m_peer.port()), Num(buffer), Num(0)}), -4);
  m_peer.Receive();
  // The peer acknowledges the first id: it leaves the list.
  m_peer.SendTo(m_port, Rely(2, 900, Words({WordAt(got, 8)})));
  // Pending falls from 2 to 1; the header-only send is still waiting for its acknowledgement.
  ASSERT_TRUE(Pump([] { return RelyPendingCount() == 1; }));
}

TEST_F(Reliable, TheFilterDropsCorruptRepeatedAndMalformedDatagrams) {
  ConsoleCapture console;
  m_peer.SendTo(m_port, Rely(1, 7, Text("abc")));
  ASSERT_TRUE(PumpEvents(3, 1));
  EXPECT_EQ(OfType(3)[0].payload, Text("abc"));
  // A repeat of id 7 is dropped with the "Already received" line. The kind-3 datagram and the
  // 6-byte one are both logged as unknown type, which is why that line is counted twice.
  m_peer.SendTo(m_port, Rely(1, 7, Text("abc")));
  Bytes corrupt = Rely(1, 8, Text("abc"));
  corrupt[0] ^= 1;
  m_peer.SendTo(m_port, corrupt);
  Bytes unknown = Rely(3, 9, Text("abc"));
  m_peer.SendTo(m_port, unknown);
  m_peer.SendTo(m_port, Bytes{1, 2, 3, 4, 5, 6});  // shorter than any header
  m_peer.SendTo(m_port, Rely(1, 10, Text("after")));
  // Only "after" raises the second event, so each datagram sent between was dropped.
  ASSERT_TRUE(PumpEvents(3, 2));
  EXPECT_EQ(OfType(3)[1].payload, Text("after"));
  const std::string from = "127.0.0.1:" + std::to_string(m_peer.port());
  EXPECT_EQ(console.Count("Already received packet 7 from " + from + "\n"), 1);
  EXPECT_EQ(console.Count("RELY: crc on incoming packet from " + from + " does not match, discarding!\n"), 1);
  EXPECT_EQ(console.Count("RELY: malformed packet from " + from + " (unknown type).  discarding!\n"), 2);
  // An unreliable datagram's payload starts at offset 8.
  m_peer.SendTo(m_port, Rely(0, 0, Text("loose")));
  ASSERT_TRUE(PumpEvents(3, 3));
  EXPECT_EQ(OfType(3)[2].payload, Text("loose"));
}

TEST_F(Reliable, OneOverdueDatagramIsResentPerTick) {
  const int buffer = BufferOf(Text("r"));
  for (int i = 0; i < 3; ++i) {
    CallNum("network_send_udp", {Num(m_socket), Str("127.0.0.1"), Num(m_peer.port()), Num(buffer), Num(1)});
    m_peer.Receive();
  }
  // The upper-case key leaves the resend time at 3 seconds. The lower-case one sets 0.05 s, and
  // the 80 ms sleep then makes all three sends overdue.
  RelyConfig("RESEND_TIME", "31");
  EXPECT_EQ(g_rely_resend_time, 3.0f);
  RelyConfig("resend_time", "0.05");
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  for (int tick = 1; tick <= 3; ++tick) {
    RelyTick();
    // Each tick resends exactly one 13-byte datagram (12-byte header, 1-byte payload) and nothing
    // more within 30 ms. None is acknowledged, so all three stay pending.
    EXPECT_EQ(m_peer.Receive(200).size(), 13u) << tick;
    EXPECT_TRUE(m_peer.Receive(30).empty()) << tick;
  }
  EXPECT_EQ(RelyPendingCount(), 3);
  // A destroyed socket's datagrams are dropped at their next resend.
  CallNum("network_destroy", {Num(m_socket)});
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  RelyTick();
  EXPECT_EQ(RelyPendingCount(), 0);
}

}  // namespace
}  // namespace net_test
