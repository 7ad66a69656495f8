// Reliable UDP: the list of datagrams awaiting acknowledgement, the per-peer rings of received
// ids, the filter of incoming datagrams and the per-step tick. See ReliableUDP.h.
#include "net/ReliableUDP.h"

#include <strings.h>

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "core/Console.h"
#include "core/Hash.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "net/NetworkManager.h"
#include "net/qzSocket.h"

float g_rely_resend_time = 3.0f;
float g_ack_send_time = 1.0f;
uint32_t g_nextPacketId = 1;

namespace {

// Ring capacity for each peer's received ids; indices run 0..254 and are taken modulo kRing, so a
// ring holds at most 254 unsent ids before write would meet read.
constexpr int kRing = 255;
constexpr uint8_t kUnreliable = 0, kReliable = 1, kAck = 2;

// One kept datagram awaiting acknowledgement; buffer is the framed datagram itself, resent as is,
// and sent is the Timing_Time of its last send.
struct SRelyEntry {
  uint32_t id;
  int buffer;
  char* address;
  int port;
  int socketId;
  int64_t sent;
  SRelyEntry* next;
  SRelyEntry* prev;
};

// Per-peer record of received ids: ids[read..write) are those not yet acknowledged back, and time
// is when the peer was created or last sent an acknowledgement.
struct SRelyAck {
  char* address;
  int port;
  int socketId;
  uint32_t ids[kRing];
  uint8_t read;
  uint8_t write;
  SRelyAck* next;
  SRelyAck* prev;
  int64_t time;
};

// Pending datagrams are appended at the tail and moved back to the tail when resent, so the head
// is always the one sent longest ago; RelyTick depends on this order.
SRelyEntry* g_reliableHead = nullptr;
SRelyEntry* g_reliableTail = nullptr;
SRelyAck* g_ack_head = nullptr;
SRelyAck* g_ack_tail = nullptr;

// Address copies come from MemoryManager and are released with MemoryManager::Free in the delete
// and reset paths.
char* CopyText(const char* text) {
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
  std::memcpy(copy, text, n);
  return copy;
}

// Reads through memcpy so that ids and checksums at any offset in a received datagram need no
// alignment.
uint32_t ReadWord(const unsigned char* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

void RelyAddPacket(SRelyEntry* e) {
  e->next = nullptr;
  e->prev = g_reliableTail;
  if (g_reliableTail != nullptr) {
    g_reliableTail->next = e;
  } else {
    g_reliableHead = e;
  }
  g_reliableTail = e;
}

void RelyRemovePacket(SRelyEntry* e) {
  if (e->prev != nullptr) e->prev->next = e->next; else g_reliableHead = e->next;
  if (e->next != nullptr) e->next->prev = e->prev; else g_reliableTail = e->prev;
  e->next = e->prev = nullptr;
}

// Unlinks before freeing so the list never points at freed memory; the buffer is freed only if it
// still exists.
void RelyDeletePacket(SRelyEntry* e) {
  RelyRemovePacket(e);
  if (GetIBuffer(e->buffer) != nullptr) FreeIBuffer(e->buffer);
  MemoryManager::Free(e->address);
  std::free(e);
}

SRelyEntry* RelyFindPacket(uint32_t id) {
  for (SRelyEntry* e = g_reliableHead; e != nullptr; e = e->next) {
    if (e->id == id) return e;
  }
  return nullptr;
}

void RelyAddPacket(int socketId, const char* address, int port, int buffer, uint32_t id) {
  auto* e = static_cast<SRelyEntry*>(std::calloc(1, sizeof(SRelyEntry)));
  e->id = id;
  e->buffer = buffer;
  e->address = CopyText(address);
  e->port = port;
  e->socketId = socketId;
  e->sent = Timing_Time();
  RelyAddPacket(e);
}

// A peer is identified by address text, port and socket together; the same host on another socket
// gets its own ring.
SRelyAck* RelyAckFindClient(const char* address, int port, int socketId) {
  for (SRelyAck* a = g_ack_head; a != nullptr; a = a->next) {
    if (a->port == port && a->socketId == socketId && std::strcmp(a->address, address) == 0) return a;
  }
  return nullptr;
}

// Wraps around the ring, e.g. read 250 and write 3 gives 3 + 255 - 250 = 8 pending ids.
int RelyAckNumPackets(const SRelyAck* a) { return a->write >= a->read ? a->write - a->read : a->write + kRing - a->read; }

void RelyAckClearPackets(SRelyAck* a) { a->read = a->write; }

// Packs the pending ids as consecutive 4-byte words, oldest first; returns -1 when there are none
// or the buffer cannot be made.
int RelyAckBuildPacket(const SRelyAck* a) {
  const int count = RelyAckNumPackets(a);
  if (count == 0) return -1;
  const int buffer = CreateBuffer(count * 4, eBuffer_Format_Fast, 1);
  IBuffer* b = GetIBuffer(buffer);
  if (b == nullptr) return -1;
  int at = 0;
  for (int i = a->read; i != a->write; i = (i + 1) % kRing, at += 4) std::memcpy(b->m_pData + at, &a->ids[i], 4);
  b->m_UsedSize = at;
  return buffer;
}

// The built buffer can be freed right away because SendKept copies its bytes into a datagram of
// its own. That datagram is kept and resent like a reliable one, under a fresh id. Clearing moves
// read to write only, so the ids stay in their slots.
void RelyAckSendToClient(SRelyAck* a) {
  if (RelyAckNumPackets(a) == 0) return;
  const int buffer = RelyAckBuildPacket(a);
  if (buffer < 0) return;
  RelySendAckPacket(a->socketId, a->address, a->port, buffer);
  FreeIBuffer(buffer);
  RelyAckClearPackets(a);
  a->time = Timing_Time();
}

// Frames size bytes of source as one datagram of that kind (reliable kinds with a new id), sends
// it and keeps it; the send result. id receives the datagram's id.
int SendKept(int socketId, const char* address, int port, const uint8_t* source, int size, uint8_t kind) {
  // The id is consumed even if the buffer cannot be created below.
  const uint32_t id = g_nextPacketId++;
  const int total = size + 12;
  const int buffer = CreateBuffer(total, eBuffer_Format_Fast, 1);
  IBuffer* b = GetIBuffer(buffer);
  if (b == nullptr) return -1;
  const uint32_t header[3] = {0, kind, id};
  std::memcpy(b->m_pData, header, sizeof header);
  if (size > 0) std::memcpy(b->m_pData + 12, source, static_cast<size_t>(size));
  // The checksum covers everything from offset 4, kind and id included, and is written over the
  // zero placeholder afterwards.
  const uint32_t crc = CalcCRC(reinterpret_cast<const char*>(b->m_pData + 4), total - 4);
  std::memcpy(b->m_pData, &crc, 4);
  b->m_UsedSize = total;
  const int sent = RelySendData(socketId, address, port, buffer, total);
  // The datagram is kept whatever the send returned, so a failed first send is retried by
  // RelyTick.
  RelyAddPacket(socketId, address, port, buffer, id);
  return sent;
}

}  // namespace

int RelySendData(int socketId, const char* address, int port, int buffer, int size) {
  IBuffer* b = GetIBuffer(buffer);
  if (b == nullptr) return -1;
  qzSocket* s = SocketForSlot(socketId);
  if (s == nullptr) return -1;
  // -1 means the buffer's used size; RelyTick resends kept datagrams this way.
  if (size == -1) size = b->m_UsedSize;
  if (size < 0 || size > b->m_Size) return -1;
  return s->SendUDPPacket(address, port, b->m_pData, size, false);
}

int RelySendReliable(int socketId, const char* address, int port, int buffer, int size) {
  IBuffer* source = GetIBuffer(buffer);
  if (source == nullptr || size < 0) return -1;
  if (size > source->m_Size) size = source->m_Size;
  const int sent = SendKept(socketId, address, port, source->m_pData, size, kReliable);
  // Strips the 12 header bytes from the count, e.g. a 100-byte payload sent as 112 bytes returns
  // 100.
  if (sent < 0) return sent - 12;
  return static_cast<unsigned>(sent) > 12 ? sent - 12 : -4;
}

int RelySendAckPacket(int socketId, const char* address, int port, int payloadBuffer) {
  IBuffer* payload = GetIBuffer(payloadBuffer);
  if (payload == nullptr) return -1;
  return SendKept(socketId, address, port, payload->m_pData, payload->m_Size, kAck);
}

int RelySendUnreliable(int socketId, const char* address, int port, int buffer) {
  IBuffer* source = GetIBuffer(buffer);
  if (source == nullptr) return -1;
  // Unreliable datagrams have an 8-byte header with no id and are not kept: the framed copy is
  // freed right after the send.
  const int total = source->m_Size + 8;
  const int framed = CreateBuffer(total, eBuffer_Format_Fast, 1);
  IBuffer* b = GetIBuffer(framed);
  if (b == nullptr) return -1;
  const uint32_t kind = kUnreliable;
  std::memcpy(b->m_pData + 4, &kind, 4);
  std::memcpy(b->m_pData + 8, source->m_pData, static_cast<size_t>(source->m_Size));
  const uint32_t crc = CalcCRC(reinterpret_cast<const char*>(b->m_pData + 4), total - 4);
  std::memcpy(b->m_pData, &crc, 4);
  b->m_UsedSize = total;
  const int sent = RelySendData(socketId, address, port, framed, total);
  FreeIBuffer(framed);
  return sent;
}

bool RelyAckAdd(int socketId, const char* address, int port, uint32_t id) {
  SRelyAck* a = RelyAckFindClient(address, port, socketId);
  if (a == nullptr) {
    a = static_cast<SRelyAck*>(std::calloc(1, sizeof(SRelyAck)));
    a->address = CopyText(address);
    a->port = port;
    a->socketId = socketId;
    a->time = Timing_Time();
    a->prev = g_ack_tail;
    if (g_ack_tail != nullptr) g_ack_tail->next = a; else g_ack_head = a;
    g_ack_tail = a;
  } else {
    // Scans every slot, including ids already acknowledged, so an id is recognised as a repeat
    // until its slot is overwritten; slots of a new ring are zero, an id never issued since the
    // counter starts at 1.
    for (uint32_t seen : a->ids) {
      if (seen != id) continue;
      dbg_csol->Output("Already received packet %d from %s:%d\n", static_cast<int>(id), address, port);
      return false;
    }
  }
  a->ids[a->write] = id;
  a->write = static_cast<uint8_t>((a->write + 1) % kRing);
  // At 254 pending ids the ring is full, so they are acknowledged at once rather than waiting for
  // RelyTick.
  if (RelyAckNumPackets(a) == kRing - 1) RelyAckSendToClient(a);
  return true;
}

unsigned char* RelyFilterIncomingPacket(int socketId, unsigned char* data, int size, const char* address, int port) {
  if (size < 8) {
    dbg_csol->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", address, port);
    return nullptr;
  }
  // Checked before the kind is read, so a corrupted kind byte is dropped as a checksum mismatch.
  const uint32_t crc = CalcCRC(reinterpret_cast<const char*>(data + 4), size - 4);
  if (crc != ReadWord(data)) {
    dbg_csol->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", address, port);
    return nullptr;
  }
  const uint8_t kind = data[4];
  if ((kind == kReliable || kind == kAck) && size < 12) {
    dbg_csol->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", address, port);
    return nullptr;
  }
  switch (kind) {
    case kAck: {
      // The acknowledgement datagram is itself recorded under its own id and acknowledged back. A
      // repeat of it is dropped before its ids are processed.
      if (!RelyAckAdd(socketId, address, port, ReadWord(data + 8))) return nullptr;
      // Each 4-byte word after the 12-byte header is an id the peer received; matching kept
      // datagrams are deleted, and unknown ids are ignored.
      const int count = (size - 12) / 4;
      for (int i = 0; i < count && g_reliableHead != nullptr; ++i) {
        if (SRelyEntry* e = RelyFindPacket(ReadWord(data + 12 + 4 * i))) RelyDeletePacket(e);
      }
      return nullptr;
    }
    case kReliable:
      // A repeated reliable id yields null, so the caller never sees the same payload twice.
      return RelyAckAdd(socketId, address, port, ReadWord(data + 8)) ? data + 12 : nullptr;
    case kUnreliable:
      return data + 8;
    default:
      dbg_csol->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", address, port);
      return nullptr;
  }
}

void RelyTick() {
  // Every step calls this; with nothing waiting there is nothing to time.
  if (g_ack_head == nullptr && g_reliableHead == nullptr) return;
  int64_t now = Timing_Time();
  for (SRelyAck* a = g_ack_head; a != nullptr; a = a->next) {
    // Timestamps are divided by one million to compare with the settings in seconds; only peers
    // with pending ids are sent to.
    if (static_cast<float>(now - a->time) / 1000000.0f > g_ack_send_time && RelyAckNumPackets(a) > 0) {
      RelyAckSendToClient(a);
    }
  }
  now = Timing_Time();
  SRelyEntry* e = g_reliableHead;
  while (e != nullptr) {
    const float age = static_cast<float>(now - e->sent) / 1000000.0f;
    assert(age >= 0 && "packet_age >= 0");
    // Because the list is ordered by send time, the first datagram not yet overdue means none
    // after it is either.
    if (age <= g_rely_resend_time) return;
    SRelyEntry* next = e->next;
    RelyRemovePacket(e);
    // A datagram whose resend fails is discarded, not retried, and the next one is examined in the
    // same tick.
    if (RelySendData(e->socketId, e->address, e->port, e->buffer, -1) < 0) {
      if (GetIBuffer(e->buffer) != nullptr) FreeIBuffer(e->buffer);
      MemoryManager::Free(e->address);
      std::free(e);
      e = next;
      continue;
    }
    e->sent = now;
    // Back at the tail with a fresh time, so each tick resends at most one datagram.
    RelyAddPacket(e);
    return;
  }
}

void RelyConfig(const char* key, const char* value) {
  if (key == nullptr || value == nullptr) return;
  // Unparsable text gives 0; values above 30 or 10 seconds leave the setting unchanged.
  const float v = std::strtof(value, nullptr);
  if (strcasecmp(key, "resend_time") == 0 && v <= 30) g_rely_resend_time = v;
  if (strcasecmp(key, "ack_send_time") == 0 && v <= 10) g_ack_send_time = v;
}

int RelyPendingCount() {
  int n = 0;
  for (SRelyEntry* e = g_reliableHead; e != nullptr; e = e->next) ++n;
  return n;
}

bool RelyIsPending(uint32_t id) { return RelyFindPacket(id) != nullptr; }

void RelyReset() {
  while (g_reliableHead != nullptr) RelyDeletePacket(g_reliableHead);
  while (g_ack_head != nullptr) {
    SRelyAck* a = g_ack_head;
    g_ack_head = a->next;
    MemoryManager::Free(a->address);
    std::free(a);
  }
  // The loop advances only the head, so the tail is cleared here.
  g_ack_tail = nullptr;
}
