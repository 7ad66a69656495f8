// qzSocket's traffic: the runner's packet framing (a 12-byte header before every packet the packet
// built-ins send), reassembly of framed packets from a byte stream, the stream and datagram readers
// that run each step, the conversion of every received message into a buffer and a data event,
// the client side of the connect handshake, and the connect wrapper that drives a connection from
// its first connect through the WebSocket upgrade and the handshake, blocking or one step at a time.
//
// Readers of received bytes take lengths only from what arrived: a header's claimed size selects
// whether a packet is complete, never how many bytes are copied out of the receive buffer.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "net/EventBuffer.h"
#include "net/NetworkManager.h"
#include "net/RawWebSocketClient.h"
#include "net/ReliableUDP.h"
#include "net/WebSocketURL.h"
#include "net/qzServer.h"
#include "net/qzSocket.h"
#include "run/CommandLine.h"

namespace {

// How much of a stream is read at a time into the receive buffer.
constexpr int kStreamSlice = 65536;
// The most one read moves into packets still arriving: a peer streaming a large packet faster
// than the game steps is read a few megabytes a step while the rest waits in the system's buffer,
// so that no step copies tens of megabytes however many such peers there are.
constexpr int64_t kCarryOverPerRead = 4ll << 20;
constexpr int kDatagramGrowth = 32768;
constexpr uint32_t kRunnerHeader[2] = {kPacketMagic, kPacketHeaderSize};
constexpr uint32_t kDebugHeader[2] = {kDebugPacketMagic, kDebugPacketHeaderSize};

uint32_t Word(const uint8_t* p, int index) {
  uint32_t w;
  std::memcpy(&w, p + 4 * index, 4);
  return w;
}

void PutWords(uint8_t* p, uint32_t a, uint32_t b, uint32_t c) {
  const uint32_t words[3] = {a, b, c};
  std::memcpy(p, words, sizeof words);
}

// Whether n (< 12) bytes are the beginning of a runner or debugger packet header.
bool MayStartHeader(const uint8_t* p, int n) {
  for (const uint32_t* header : {kRunnerHeader, kDebugHeader}) {
    uint8_t bytes[8];
    std::memcpy(bytes, header, 8);
    if (std::memcmp(p, bytes, static_cast<size_t>(n < 8 ? n : 8)) == 0) return true;
  }
  return false;
}

// How the reassembly cuts the n (> 0) bytes at p: the length of the packet they start, header
// included, when above n the packet is still incomplete; 0 or less when they are no packet, and
// so, with everything behind them, one message as received.
int64_t PacketExtent(const uint8_t* p, int64_t n) {
  int64_t size = -1;
  if (n >= 12) {
    const uint32_t magic = Word(p, 0);
    const uint32_t second = Word(p, 1);
    if (magic == kPacketMagic && second == kPacketHeaderSize) size = static_cast<int64_t>(Word(p, 2)) + 12;
    if (magic == kDebugPacketMagic && second == kDebugPacketHeaderSize) size = Word(p, 2);
  }
  // A read that ends inside a header leaves its first bytes behind: when what came could be the
  // start of a header, it waits for the rest, so that the packets behind it keep their framing.
  if (size < 0 && n < 12 && MayStartHeader(p, static_cast<int>(n))) size = 12;
  return size;
}

// Ends the connection of a peer whose packet header claims more than the runner takes.
void RefuseClaim(qzSocket* socket, int64_t size) {
  dbg_csol->Output("Socket(%d): packet of %lld bytes is over the limit of %lld, closing the connection.\n", socket->m_ID,
                   static_cast<long long>(size), static_cast<long long>(kMaxPacketSize));
  socket->RefuseOversized();
}

bool TimedOut(int64_t start) {
  return Timing_Time() - start > static_cast<int64_t>(g_network_connect_timeout) * 1000;
}

}  // namespace

void qzSocket::debug_display_buffer(tagIConsole& console, const unsigned char* data, int length) {
  for (int offset = 0; offset < length; offset += 16) {
    const int run = length - offset < 16 ? length - offset : 16;
    char line[160];
    int at = std::snprintf(line, sizeof line, "%08x :: ", offset);
    for (int i = 0; i < run; ++i) at += std::snprintf(line + at, sizeof line - at, " %02x", data[offset + i]);
    at += std::snprintf(line + at, sizeof line - at, "\t");
    for (int i = 0; i < run; ++i) {
      const unsigned char c = data[offset + i];
      const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      at += std::snprintf(line + at, sizeof line - at, " %c", plain ? c : '.');
    }
    console.Output("%s\n", line);
  }
}

// ---- Sending ----

int qzSocket::SendPacket(const unsigned char* data, int length) {
  if (length < 0) return -1;
  if (g_DebugNetworkOutput) {
    dbg_csol->Output("WRI : ");
    debug_display_buffer(*dbg_csol, data, length);
  }
  GrowExactly(&m_pSendBuffer, &m_SendBufferSize, length + 12);
  std::memcpy(m_pSendBuffer + 12, data, static_cast<size_t>(length));
  PutWords(m_pSendBuffer, kPacketMagic, kPacketHeaderSize, static_cast<uint32_t>(length));
  return Write(m_pSendBuffer, static_cast<unsigned>(length + 12));
}

int qzSocket::SendUDPPacket(const char* host, int port, const unsigned char* data, int length, bool framed) {
  if (length < 0) return -1;
  const int header = framed ? 12 : 0;
  GrowExactly(&m_pSendBuffer, &m_SendBufferSize, length + header);
  std::memcpy(m_pSendBuffer + header, data, static_cast<size_t>(length));
  if (framed) PutWords(m_pSendBuffer, kPacketMagic, kPacketHeaderSize, static_cast<uint32_t>(length));
  const int r = SendTo(host, port, m_pSendBuffer, length + header);
  // A host that does not resolve comes back as the resolver's positive status: report it as a
  // failed send rather than a size.
  if (r != 0) return r < 0 ? r : -1;
  return length + header;
}

// ---- Reassembly ----

bool qzSocket::UnpackKQS(unsigned char** cursor, unsigned char** end, unsigned char** packet, int* packetLength) {
  if (m_bRefused) return false;
  uint8_t* start = *cursor;
  int64_t n = *end - *cursor;
  if (m_PendingKQS.m_curSize > 0) {
    // The new bytes go behind the kept ones: the carry-over grows without moving them
    // (PendingBuffer.h), so a packet arriving a piece at a time costs each piece only itself.
    const int held = m_PendingKQS.m_curSize;
    if (n > 0) {
      if (!ReservePending(m_PendingKQS, held + n, kMaxPacketSize)) {
        // Waiting for the room, the new bytes stay where they lie, behind those kept.
        if (!AwaitsRoom()) *cursor = *end;
        return false;
      }
      std::memcpy(m_PendingKQS.m_pBuffer + held, start, static_cast<size_t>(n));
    }
    m_PendingKQS.m_curSize = 0;
    start = m_PendingKQS.m_pBuffer;
    n += held;
    *cursor = start;
    *end = start + n;
  }
  if (n <= 0) return false;
  const int64_t size = PacketExtent(start, n);
  if (size > kMaxPacketSize) {
    RefuseClaim(this, size);
    *cursor = *end;
    return false;
  }
  if (size <= 0 || size > n) {
    if (size > n) {
      // The rest of this packet has not arrived: keep its bytes for the next read. Bytes already
      // inside the carry-over fit it, so only bytes from outside can make it grow (or move).
      if (ReservePending(m_PendingKQS, n, size)) m_PendingKQS.store(start, static_cast<int>(n));
      return false;
    }
    // Short or unframed bytes (and a header claiming no bytes at all) are one message as received.
    *packet = start;
    *packetLength = static_cast<int>(n);
    *cursor = *end = start + n;
    return true;
  }
  *packet = start;
  *packetLength = static_cast<int>(size);
  *cursor = start + size;
  *end = start + n;
  return true;
}

int qzSocket::HandPackets(qzServer* server, unsigned char* cursor, unsigned char* end, int type, int room) {
  unsigned char* packet = nullptr;
  int packetLength = 0;
  int packets = 0;
  while (packets < room && !Stopped() && UnpackKQS(&cursor, &end, &packet, &packetLength)) {
    ++packets;
    HandleMessage(server, packet, packetLength, &type);
  }
  if ((packets < room && !AwaitsRoom()) || cursor >= end || Stopped()) return packets;
  // The walk stopped on the bound, or to wait for room, with bytes left: they wait where they lie.
  // A walk that took the message behind a carry-over goes on in m_PendingKQS (the message itself
  // is no longer needed).
  m_resumeAt = cursor;
  m_resumeEnd = end;
  m_resumeType = type;
  HoldRest(cursor, end);
  return packets;
}

int qzSocket::HandClientPackets(qzServer* server, unsigned char* cursor, unsigned char* end, int type, int room) {
  const int packets = HandPackets(server, cursor, end, type, room);
  if (m_resumeAt == nullptr) return packets;
  if (m_wsClient == nullptr) {
    DropResume();
  } else if (m_resumeHolds == 0) {
    // The rest lies in the message the client handed out, which it keeps.
    m_wsClient->KeepDelivered(true);
  }
  return packets;
}

void qzSocket::HoldRest(unsigned char* at, unsigned char* end) {
  PendingBuffer* const stores[] = {&m_PendingKQS, &m_PendingWS, &m_WSMessage};
  for (unsigned i = 0; i < 3; ++i) {
    uint8_t* const base = stores[i]->m_pBuffer;
    if (base == nullptr || at < base || at >= base + stores[i]->m_maxSize) continue;
    stores[i]->m_curSize = std::max(stores[i]->m_curSize, static_cast<int32_t>(end - base));
    m_resumeHolds |= 1u << i;
  }
}

void qzSocket::DropResume() {
  PendingBuffer* const stores[] = {&m_PendingKQS, &m_PendingWS, &m_WSMessage};
  for (unsigned i = 0; i < 3; ++i) {
    if ((m_resumeHolds & (1u << i)) != 0) stores[i]->m_curSize = 0;
  }
  if (m_resumeAt != nullptr && m_wsClient != nullptr) m_wsClient->KeepDelivered(false);
  m_resumeAt = m_resumeEnd = m_framesAt = m_framesEnd = nullptr;
  m_resumeHolds = 0;
}

// ---- Delivery ----

void qzSocket::HandleMessage(qzServer* server, unsigned char* data, int length, const int* messageType) {
  if (server != nullptr) {
    server->ProcessDataPacket(this, data, length, messageType);
  } else {
    SendDataToEvent(length, data, messageType);
  }
}

void qzSocket::SendDataToEvent(int length, unsigned char* data, const int* messageType) {
  if (data == nullptr) data = m_pRecvBuffer;
  if (length < 0 || data == nullptr) return;
  if (g_DebugNetworkOutput) {
    dbg_csol->Output("RCV : ");
    debug_display_buffer(*dbg_csol, data, length);
  }
  // The payload goes straight from the bytes received into the event's new buffer: one copy.
  const uint8_t* payload = data;
  int size = length;
  if (length >= 12 && Word(data, 0) == kPacketMagic && Word(data, 1) == kPacketHeaderSize) {
    // A datagram's header may claim more or fewer bytes than came: deliver what is there.
    const uint32_t claimed = Word(data, 2);
    size = claimed < static_cast<uint32_t>(length - 12) ? static_cast<int>(claimed) : length - 12;
    payload += 12;
  }
  const int buffer = CreateEventBuffer(payload, size);
  if (buffer < 0) return;
  ThrowNetworkEvent(m_ID, buffer, size, messageType);
}

// ---- Readers ----

bool qzSocket::GrowReceiveBuffer(int size, int from, int to) {
  // Only the bytes this read has taken so far move: the rest of the old block is spare room, and
  // the new block is not zero-filled first, since every byte of it is written before it is read.
  // A large block is fresh memory whose every page costs a fault on first touch, so touching only
  // what the next reads fill matters as much as the copy saved.
  auto* grown = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(size), __FILE__, __LINE__, false));
  if (grown == nullptr) return false;
  if (to > from) std::memcpy(grown + from, m_pRecvBuffer + from, static_cast<size_t>(to - from));
  MemoryManager::Free(m_pRecvBuffer);
  m_pRecvBuffer = grown;
  m_RecvBufferSize = size;
  return true;
}

bool qzSocket::ReadAndProcessDataStream(qzServer* server) {
  // While it reads, the connection's stores are in use: the budget never makes it pay then.
  struct Reading {
    explicit Reading(qzSocket* s) : socket(s) { socket->m_pendingBusy = true; }
    ~Reading() { socket->m_pendingBusy = false; }
    qzSocket* socket;
  } reading(this);
  // The packets this read may hand on: its share of what the step has left (NetworkManager.h).
  const int share = NetworkStep_Share(this);
  int taken = 0;
  struct Counting {
    ~Counting() { NetworkStep_Took(socket, *taken); }
    const qzSocket* socket;
    const int* taken;
  } counting{this, &taken};
  if (SocketKindIsWebSocket(m_Type) && m_pServer == nullptr) {
    if (m_wsClient == nullptr) return false;
    bool any = false;
    void* message = nullptr;
    size_t length = 0;
    bool text = false;
    // A budget a step, of bytes and of messages: a server sending faster than the game takes its
    // messages is read over several steps, and what a step does not take waits, unparsed, in order
    // (of a message holding more packets than the step may take, where the step stopped in it).
    const uint64_t before = m_wsClient->BytesReceived();
    if (m_resumeAt != nullptr) {
      // The rest of the message the last step left comes first; the queue goes out as a receive
      // would send it.
      m_wsClient->FlushSendQueue();
      unsigned char* const cursor = m_resumeAt;
      unsigned char* const end = m_resumeEnd;
      const int type = m_resumeType;
      // A walk inside the carry-over goes on as UnpackKQS's own walk does, with it holding nothing.
      DropResume();
      any = true;
      taken += HandClientPackets(server, cursor, end, type, share);
    }
    // Frames that complete no message (control frames, fragments) count against the share too.
    // A run of messages that give no packet (empty ones, say) is logged by its first, and a step
    // logs one at most, however the peer interleaves them.
    bool logged = false;
    // Once a rest has been handed on, connections waiting for room come first (as on a server).
    const bool yield = any && PendingBytes_OthersAwaitRoom(this);
    while (!yield && m_wsClient != nullptr && !m_bRefused && m_resumeAt == nullptr && taken < share &&
           m_wsClient->BytesReceived() - before < RawWebSocketClient::kReadBudget &&
           m_wsClient->ReceiveMessage(&message, &length, &text, &taken, share)) {
      any = true;
      auto* cursor = static_cast<unsigned char*>(message);
      const int packets = HandClientPackets(server, cursor, cursor + length, text ? 2 : 1, share - taken);
      if (packets > 0) {
        m_bDroppingRun = false;
      } else if (!m_bRefused) {
        if (!m_bDroppingRun && !logged) dbg_csol->Output("Got a WebSocket message, but UnpackKQS() didn't like it, dropping!\n");
        logged = true;
        m_bDroppingRun = true;
      }
      taken += packets > 0 ? packets : 1;
    }
    // A packet past the limit closed the socket: its client WebSocket goes with it.
    if (m_bRefused) CloseWSConnection();
    TrimPending();
    return any;
  }

  const int waiting = Peek();
  const bool frames = m_pServer != nullptr && m_Type == eSocketType_ws;
  // What an earlier step read and left waiting is handed on even when nothing more has arrived.
  if ((waiting <= 0 && !Resuming()) || m_pRecvBuffer == nullptr) return false;
  const bool read = frames ? ReadWebSocketFrames(server, waiting, share, &taken) : ReadPackets(server, waiting, share, &taken);
  TrimPending();
  return read;
}

void qzSocket::HandFrames(qzServer* server, unsigned char* cursor, unsigned char* end, int share, int* taken) {
  unsigned char* message = nullptr;
  int messageLength = 0;
  bool text = false;
  while (!Stopped() && *taken < share && UnpackWS(&cursor, &end, &message, &messageLength, &text, taken, share)) {
    const int type = text ? 2 : 1;
    // While the upgrade is awaited, the request goes to the server whole.
    if (m_LoginState == eLogin_UpgradeAwaited) {
      HandleMessage(server, message, messageLength, &type);
      continue;
    }
    const int packets = HandPackets(server, message, message + messageLength, type, share - *taken);
    *taken += packets > 0 ? packets : 1;
    if (m_resumeAt != nullptr) break;
  }
  // UnpackWS keeps what it does not parse: bytes are left here only when the bound stopped the walk.
  if (cursor >= end || Stopped()) return;
  m_framesAt = cursor;
  m_framesEnd = end;
  HoldRest(cursor, end);
}

bool qzSocket::ReadWebSocketFrames(qzServer* server, int waiting, int share, int* taken) {
  // A slice at a time: the decoder keeps an incomplete frame, and a fragmented message, in stores
  // of their own that count against the budget of all connections, so the receive buffer stays a
  // slice long. A read hands on at most its share of packets, counted across messages and inside
  // one: where it stops, the rest of what was read waits where it lies, and nothing more is read
  // until the reads after have handed it on, in order.
  bool read = false;
  if (Resuming()) {
    unsigned char* const inner = m_resumeAt;
    unsigned char* const innerEnd = m_resumeEnd;
    const int type = m_resumeType;
    unsigned char* const frames = m_framesAt;
    unsigned char* const framesEnd = m_framesEnd;
    // The walks below go on as UnpackWS's and UnpackKQS's own walks do, with the stores holding
    // nothing.
    DropResume();
    read = true;
    if (inner != nullptr) *taken += HandPackets(server, inner, innerEnd, type, share);
    if (frames != nullptr) {
      if (m_resumeAt == nullptr) {
        HandFrames(server, frames, framesEnd, share, taken);
      } else if (!Stopped()) {
        m_framesAt = frames;
        m_framesEnd = framesEnd;
        HoldRest(frames, framesEnd);
      }
    }
  }
  // Once a rest has been handed on, connections waiting for room come first: this one reads its
  // next message in a later step, its pages given back meanwhile.
  int64_t remaining = read && PendingBytes_OthersAwaitRoom(this) ? 0 : waiting;
  while (remaining > 0 && *taken < share && !Stopped() && !Resuming()) {
    if (m_RecvBufferSize < kStreamSlice && !GrowReceiveBuffer(kStreamSlice, 0, 0)) break;
    const int got = Read(m_pRecvBuffer, static_cast<unsigned>(std::min<int64_t>(m_RecvBufferSize, remaining)), 0);
    if (got <= 0) break;
    read = true;
    remaining -= got;
    HandFrames(server, m_pRecvBuffer, m_pRecvBuffer + got, share, taken);
  }
  return read;
}

int qzSocket::SliceForPackets(int slice, int room) {
  // Packets are as short as a header allows, so any slice may hold more than the room: the bytes
  // are looked at where they wait, and the read takes none past the packet that fills the room.
  const int seen = Read(m_pRecvBuffer, static_cast<unsigned>(slice), MSG_PEEK);
  if (seen <= 0) return slice;
  int at = 0;
  for (int packets = 0; packets < room; ++packets) {
    if (at == seen) return seen;
    const int64_t extent = PacketExtent(m_pRecvBuffer + at, seen - at);
    if (extent <= 0 || extent > seen - at) return seen;  // the walk of what is read stops here
    at += static_cast<int>(extent);
  }
  return at;
}

bool qzSocket::ReadPackets(qzServer* server, int waiting, int share, int* taken) {
  // The bytes waiting are taken a slice at a time, each slice's whole packets handed on before the
  // next is read: the same packets in the same order as one read of everything would give, while
  // the receive buffer stays a slice long.
  // What a slice leaves (the head of a packet still arriving, or bytes that are no packet) moves
  // to the carry-over, and the rest of it is read straight in behind: a packet arriving a piece at
  // a time over many steps is never copied again, and its store grows with what arrived (never
  // with what its header claims) against the budget of all connections. Bytes that are no packet
  // are one message up to the end of what is read, so they gather there until everything is.
  // A connection waiting for room to keep what it read holds it in the receive buffer
  // (m_framesAt), reading nothing more until the carry-over takes it.
  int64_t remaining = waiting;  // bytes of the first count not read yet
  int64_t carried = 0;          // bytes this read put straight into the carry-over
  int& handed = *taken;         // packets this read handed on, at most share
  bool read = false;
  if (m_framesAt != nullptr) {
    const int start = static_cast<int>(m_framesAt - m_pRecvBuffer);
    const int left = static_cast<int>(m_framesEnd - m_framesAt);
    const int64_t extent = PacketExtent(m_framesAt, left);
    DropResume();
    if (!KeepInCarryOver(start, left, extent)) return true;  // ended, or still waiting
    read = true;
  }
  while (!Stopped()) {
    if (m_PendingKQS.m_curSize > 0) {
      uint8_t* const held = m_PendingKQS.m_pBuffer;
      const int size = m_PendingKQS.m_curSize;
      const int64_t extent = PacketExtent(held, size);
      if (extent > kMaxPacketSize) {
        RefuseClaim(this, extent);
        break;
      }
      const bool packet = extent > 0;
      if (packet && extent <= size) {
        // Its last byte is in (no read goes past it). The carry-over is emptied before the packet
        // is handed on, so that nothing the handler does can see it held still.
        m_PendingKQS.m_curSize = 0;
        HandleMessage(server, held, static_cast<int>(extent), nullptr);
        ++handed;
        if (extent < size && !Stopped()) m_PendingKQS.store(held + extent, size - static_cast<int>(extent));
        continue;
      }
      if (!packet && remaining == 0) {
        m_PendingKQS.m_curSize = 0;
        HandleMessage(server, held, size, nullptr);
        ++handed;
        continue;
      }
      if (remaining == 0 || handed >= share || (packet && carried >= kCarryOverPerRead)) break;
      const int64_t want = packet ? std::min(extent - size, remaining) : remaining;
      if (!ReservePending(m_PendingKQS, size + want, packet ? extent : size + want)) break;
      const int got = Read(m_PendingKQS.m_pBuffer + size, static_cast<unsigned>(want), 0);
      if (got <= 0) break;
      read = true;
      remaining -= got;
      carried += got;
      m_PendingKQS.m_curSize = size + got;
      // Bytes read into a packet still arriving are its progress (PendingBuffer.h); bytes that are
      // no packet go on within this read.
      if (packet) NoteProgress(got);
      continue;
    }
    // Nothing is held here: a read that reached its share stops between two packets.
    if (remaining == 0 || handed >= share) break;
    if (m_RecvBufferSize < kStreamSlice && !GrowReceiveBuffer(kStreamSlice, 0, 0)) break;
    const int slice = SliceForPackets(static_cast<int>(std::min<int64_t>(m_RecvBufferSize, remaining)), share - handed);
    const int got = Read(m_pRecvBuffer, static_cast<unsigned>(slice), 0);
    if (got <= 0) break;
    read = true;
    remaining -= got;
    int start = 0;  // the first byte not handed on yet
    int64_t extent = 0;
    while (!Stopped() && start < got) {
      extent = PacketExtent(m_pRecvBuffer + start, got - start);
      if (extent <= 0 || extent > got - start) break;
      HandleMessage(server, m_pRecvBuffer + start, static_cast<int>(extent), nullptr);
      ++handed;
      start += static_cast<int>(extent);
    }
    const int left = got - start;
    if (Stopped() || left == 0) continue;
    if (extent <= 0 && remaining == 0) {
      HandleMessage(server, m_pRecvBuffer + start, left, nullptr);  // no packet, and nothing more waits
      ++handed;
    } else if (extent > kMaxPacketSize) {
      RefuseClaim(this, extent);
    } else if (!KeepInCarryOver(start, left, extent)) {
      break;
    }
  }
  if (Dropped() && !m_bRefused) {
    // A connection the server dropped hands nothing more on, but its waiting bytes are still
    // taken, as one read would have taken them.
    m_PendingKQS.m_curSize = 0;
    while (remaining > 0 && m_pRecvBuffer != nullptr) {
      const int n = Read(m_pRecvBuffer, static_cast<unsigned>(std::min<int64_t>(m_RecvBufferSize, remaining)), 0);
      if (n <= 0) break;
      remaining -= n;
    }
  }
  // A connection waiting for room has not ended, though nothing was read.
  return read || Stopped() || AwaitsRoom();
}

bool qzSocket::KeepInCarryOver(int start, int left, int64_t extent) {
  if (ReservePending(m_PendingKQS, left, extent > 0 ? extent : left)) {
    m_PendingKQS.store(m_pRecvBuffer + start, left);
    if (extent > 0) NoteProgress(left);  // the head of a packet still arriving
    return true;
  }
  if (AwaitsRoom()) {
    m_framesAt = m_pRecvBuffer + start;
    m_framesEnd = m_framesAt + left;
  }
  return false;
}

int qzSocket::ReadDataStream(int maximum) {
  const int waiting = Peek();
  if (waiting <= 0 || m_pRecvBuffer == nullptr) return 0;
  int want = waiting < maximum ? waiting : maximum;
  if (want > m_RecvBufferSize) want = m_RecvBufferSize;
  const int got = Read(m_pRecvBuffer, static_cast<unsigned>(want), 0);
  return got > 0 ? got : 0;
}

void qzSocket::ProcessUDP() {
  if (m_pRecvBuffer == nullptr) return;
  // Readiness, not the waiting count, drives the loop: an empty datagram reports no bytes waiting
  // and would otherwise stay at the head of the queue for good.
  while (ReadableNow()) {
    if (Peek() > m_RecvBufferSize) {
      // Each datagram is read whole into the start of the buffer: nothing in it is kept.
      GrowReceiveBuffer(m_RecvBufferSize + kDatagramGrowth, 0, 0);
    }
    char* from = nullptr;
    int fromPort = 0;
    const int got = ReadFrom(m_pRecvBuffer, static_cast<unsigned>(m_RecvBufferSize), MSG_DONTWAIT, &from, &fromPort);
    if (got < 0) return;
    if (got == 0) continue;
    std::snprintf(m_IP, sizeof m_IP, "%s", from);
    m_Port = fromPort;
    unsigned char* data = m_pRecvBuffer;
    int length = got;
    if (m_bReliable) {
      unsigned char* payload = RelyFilterIncomingPacket(m_ID, data, length, m_IP, m_Port);
      if (payload == nullptr) continue;
      length -= static_cast<int>(payload - data);
      data = payload;
    }
    SendDataToEvent(length, data, nullptr);
  }
}

// ---- Client side of the connect handshake ----

int qzSocket::ReadKQSHandshakeData(void* destination, int size) {
  if (SocketKindIsWebSocket(m_Type)) {
    if (m_wsClient == nullptr) return 0;
    void* message = nullptr;
    size_t length = 0;
    bool text = false;
    // A connection that ended (or that the client failed) will bring no message: fail at once.
    if (!m_wsClient->ReceiveMessage(&message, &length, &text)) return m_wsClient->ConnectionClosed() ? 0 : 1;
    if (length != static_cast<size_t>(size)) return 0;
    std::memcpy(destination, message, length);
    return 2;
  }
  if (Peek() < size) return 1;
  return Read(destination, static_cast<unsigned>(size), 0) == size ? 2 : 0;
}

int qzSocket::ProcessKQSHandshakeData1() {
  char greeting[kGreetingSize];
  const int r = ReadKQSHandshakeData(greeting, kGreetingSize);
  if (r != 2) return r;
  if (std::memcmp(greeting, kGreeting, kGreetingSize) != 0) return 0;
  if (SocketKindIsWebSocket(m_Type)) {
    SendWSPacket(reinterpret_cast<const unsigned char*>(kAnswerWords), sizeof kAnswerWords, false, false);
  } else {
    Write(kAnswerWords, sizeof kAnswerWords);
  }
  return 2;
}

int qzSocket::ProcessKQSHandshakeData2() {
  uint8_t answer[12];
  const int r = ReadKQSHandshakeData(answer, sizeof answer);
  if (r != 2) return r;
  const uint32_t a = Word(answer, 0), b = Word(answer, 1), c = Word(answer, 2);
  if (a == kAcceptWords[0] && b == kAcceptWords[1] && c == kAcceptWords[2]) {
    dbg_csol->Output("ProcessKQSHandshakeData2 returning true %d\n", m_ID);
    return 2;
  }
  dbg_csol->Output("ProcessKQSHandshakeData2 failed SIG1 %d SIG2 %d Size %d\n", static_cast<int>(a), static_cast<int>(b),
                   static_cast<int>(c));
  return 0;
}

int qzSocket::ProcessKQSHandshake() {
  switch (m_HandshakeState) {
    case 0:
      m_HandshakeStart = Timing_Time();
      if (!m_bHandshakeExpected) {
        dbg_csol->Output("ProcessKQSHandshake shouldn't happen %d\n", m_ID);
        return 2;
      }
      dbg_csol->Output("Starting KQS handshake for socket(%d) at t=%lld\n", m_ID, static_cast<long long>(m_HandshakeStart));
      m_HandshakeState = 1;
      return 1;
    case 1: {
      const int r = ProcessKQSHandshakeData1();
      if (r == 0) {
        dbg_csol->Output("Socket(%d): Handshake step 1 failed (format mismatch).\n", m_ID);
        return 0;
      }
      if (r == 2) {
        dbg_csol->Output("Socket(%d): Handshake step 1 completed.\n", m_ID);
        m_HandshakeStart = Timing_Time();
        m_HandshakeState = 3;
      }
      if (TimedOut(m_HandshakeStart)) {
        dbg_csol->Output("Socket(%d): Handshake step 1 timed out (start=%lld, now=%lld).\n", m_ID,
                         static_cast<long long>(m_HandshakeStart), static_cast<long long>(Timing_Time()));
        return 0;
      }
      return 1;
    }
    case 3: {
      const int r = ProcessKQSHandshakeData2();
      if (r == 0) {
        dbg_csol->Output("Socket(%d): Handshake step 2 failed (format mismatch).\n", m_ID);
        return 0;
      }
      if (r == 2) {
        dbg_csol->Output("Socket(%d): Handshake completed.\n", m_ID);
        return 2;
      }
      if (TimedOut(m_HandshakeStart)) {
        dbg_csol->Output("Socket(%d): Handshake step 2 timed out (start=%lld, now=%lld).\n", m_ID,
                         static_cast<long long>(m_HandshakeStart), static_cast<long long>(Timing_Time()));
        return 0;
      }
      return 1;
    }
    default:
      return 1;
  }
}

// ---- The connect wrapper ----

void qzSocket::StartWSConnection() {
  if (m_bSocketConnecting || m_bWSConnecting || m_wsClient != nullptr || m_wsURL == nullptr) return;
  std::unique_ptr<RawWebSocketClient::Stream> stream;
  if (m_wsURL->protocol == WebSocketURL::Secure) {
    stream = std::make_unique<RawWebSocketClientSSLStream>(this, m_wsURL->host);
  } else {
    stream = std::make_unique<RawWebSocketClientPlaintextStream>(this);
  }
  m_wsClient = new RawWebSocketClient(*m_wsURL, stream, this);
  m_bWSConnecting = true;
}

void qzSocket::CloseWSConnection() {
  DropResume();
  delete m_wsClient;
  m_wsClient = nullptr;
  m_bWSConnecting = false;
}

int qzSocket::ConnectWrap(const char* host, int port, bool handshake) {
  const char* connectHost = host;
  int connectPort = port;
  if (SocketKindIsWebSocket(m_Type)) {
    WebSocketURL* url = nullptr;
    try {
      url = new WebSocketURL(host, m_Type == eSocketType_wss ? WebSocketURL::Secure : WebSocketURL::Insecure);
    } catch (const std::exception&) {
      dbg_csol->Output("Unable to parse WebSocket URL '%s'\n", host);
      return -1;
    }
    delete m_wsURL;
    m_wsURL = url;
    if (m_Type == eSocketType_wss && url->protocol == WebSocketURL::Insecure) {
      dbg_csol->Output("Socket type is eSocketType_wss, but URL (%s) is insecure - upgrading to wss://\n", host);
      url->protocol = WebSocketURL::Secure;
      if (url->port == 80) url->port = 443;
    }
    if (port != 0) url->port = static_cast<uint16_t>(port);
    connectHost = url->host.c_str();
    connectPort = url->port;
  }
  m_bHandshake = m_bHandshakeExpected = handshake;
  m_bRefused = false;  // a new connection: the last one's refusal does not carry over
  m_bDroppingRun = false;
  m_ConnectStart = Timing_Time();
  const int connected = Connect(connectHost, connectPort);
  if (connected != 0) {
    const int result = connected > 0 ? -1 : connected;
    dbg_csol->Output("Socket ConnectWrap failed error:%d\n", result);
    return result;
  }
  if (g_network_async_connect) {
    dbg_csol->Output("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n", handshake ? 1 : 0, m_ID);
    return 0;
  }
  if (SocketKindIsWebSocket(m_Type)) {
    StartWSConnection();
    dbg_csol->Output("Socket(%d): Waiting for synchronous connection to %s to complete...\n", m_ID, m_wsURL->host.c_str());
    int r = 0;
    while (m_wsClient != nullptr && !TimedOut(m_ConnectStart)) {
      r = m_wsClient->BlockUntilConnectionCompletes(50);
      PollServersOnly();
      if (r != 0) break;
    }
    m_bWSConnecting = false;
    if (r != 1) {
      CloseWSConnection();
      Close();
      return -1;
    }
  }
  if (m_bHandshake) {
    m_HandshakeState = 0;
    for (;;) {
      const int r = ProcessKQSHandshake();
      if (r == 2) break;
      if (r == 0) {
        CloseWSConnection();
        Close();
        return -1;
      }
      PollServersOnly();
      // A step waiting for the peer yields the processor rather than spinning on it.
      if (m_HandshakeState != 0) Timing_Sleep(200, false);
    }
  }
  dbg_csol->Output("Socket(%d): Synchronous connection completed\n", m_Socket);
  return 0;
}

void qzSocket::ProcessWrap() {
  const bool within = !TimedOut(m_ConnectStart);
  if (m_bSocketConnecting) {
    const int r = ProcessBackgroundConnect();
    if (r == 0 && !within) {
      dbg_csol->Output("Socket(%d): Socket connection timed out (start=%lld, now=%lld)\n", m_ID,
                       static_cast<long long>(m_ConnectStart), static_cast<long long>(Timing_Time()));
      m_bSocketConnecting = false;
      Close();
      ThrowNonBlockingConnectSocketNetworkEvent(m_ID, false);
      return;
    }
    if (r < 0) {
      m_bSocketConnecting = false;
      Close();
      ThrowNonBlockingConnectSocketNetworkEvent(m_ID, false);
      return;
    }
    if (r == 0) return;
    m_bSocketConnecting = false;
    if (SocketKindIsWebSocket(m_Type)) {
      StartWSConnection();
    } else if (m_bHandshake) {
      m_HandshakeState = 0;
      m_bHandshakePending = true;
    } else {
      ThrowNonBlockingConnectSocketNetworkEvent(m_ID, true);
    }
  }
  if (m_bWSConnecting && m_wsClient != nullptr) {
    const int r = m_wsClient->ProcessConnection();
    if (r == 0 && !within) {
      dbg_csol->Output("Socket(%d): WebSocket connection timed out (start=%lld, now=%lld)\n", m_ID,
                       static_cast<long long>(m_ConnectStart), static_cast<long long>(Timing_Time()));
      CloseWSConnection();
      ThrowNonBlockingConnectSocketNetworkEvent(m_ID, false);
      return;
    }
    if (r == 2) {
      CloseWSConnection();
      ThrowNonBlockingConnectSocketNetworkEvent(m_ID, false);
      return;
    }
    if (r == 1) {
      m_bWSConnecting = false;
      if (m_bHandshake) {
        m_HandshakeState = 0;
        m_bHandshakePending = true;
      } else {
        ThrowNonBlockingConnectSocketNetworkEvent(m_ID, true);
      }
    }
  }
  if (m_bHandshakePending) {
    const int r = ProcessKQSHandshake();
    if (r == 2) {
      m_bHandshakePending = false;
      ThrowNonBlockingConnectSocketNetworkEvent(m_ID, true);
    } else if (r == 0) {
      CloseWSConnection();
      Close();
      m_bHandshakePending = false;
      ThrowNonBlockingConnectSocketNetworkEvent(m_ID, false);
    }
  }
}
