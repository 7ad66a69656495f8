// The client WebSocket and its plaintext stream. See RawWebSocketClient.h; the TLS stream is
// RawWebSocketClientSSLStream.cpp.
#include "net/RawWebSocketClient.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/Console.h"
#include "core/Timing.h"
#include "net/qzSocket.h"

namespace {
constexpr size_t kReceiveStep = 65536;
constexpr char kSwitching[] = "HTTP/1.1 101";
}  // namespace

RawWebSocketClient::RawWebSocketClient(const WebSocketURL& address, std::unique_ptr<Stream>& stream, qzSocket* owner)
    : m_host(address.host), m_port(address.port), m_path(address.path), m_stream(stream.release()), m_owner(owner),
      m_recv(owner), m_message(owner) {}

RawWebSocketClient::~RawWebSocketClient() { delete m_stream; }

bool RawWebSocketClient::Reserve(PendingBuffer& store, int64_t size, int64_t upTo) {
  return m_owner != nullptr ? m_owner->ReservePending(store, size, upTo) : store.reserve(size, upTo);
}

bool RawWebSocketClient::ReceiveMore() {
  Compact();
  const int64_t used = m_recv.m_curSize;
  const int64_t want = used + static_cast<int64_t>(kReceiveStep);
  // The store doubles as it fills, but not past the frame arriving once its header has said how
  // long the frame is.
  if (!Reserve(m_recv, want, std::max(want, m_frameSize))) return false;
  const int got = m_stream->Read(m_recv.m_pBuffer + used, static_cast<int>(kReceiveStep));
  if (got <= 0) return false;
  m_recv.m_curSize += got;
  m_received += static_cast<uint64_t>(got);
  return true;
}

void RawWebSocketClient::Compact() {
  // A kept message of one frame lies in this store (one of several frames was assembled in
  // m_message, which holds its bytes).
  if (m_recvStart == 0 || (m_keepDelivered && m_message.m_curSize == 0)) return;
  const size_t left = static_cast<size_t>(m_recv.m_curSize) - m_recvStart;
  if (left > 0) std::memmove(m_recv.m_pBuffer, m_recv.m_pBuffer + m_recvStart, left);
  m_recv.m_curSize = static_cast<int32_t>(left);
  m_recvStart = 0;
}

void RawWebSocketClient::DropDelivered() {
  if (!m_messageReady || m_keepDelivered) return;
  m_message.m_curSize = 0;
  m_messageReady = false;
}

int64_t RawWebSocketClient::UnfinishedBytes() const {
  const int64_t received = m_recv.m_curSize - static_cast<int64_t>(m_recvStart);
  return received + (m_messageReady ? 0 : m_message.m_curSize);
}

void RawWebSocketClient::Trim() {
  DropDelivered();
  Compact();
  m_recv.trim();
  m_message.trim();
}

void RawWebSocketClient::ReleaseEmptyStores() {
  DropDelivered();
  Compact();
  if (m_recv.m_curSize == 0) m_recv.release();
  if (m_message.m_curSize == 0) m_message.release();
}

void RawWebSocketClient::Abandon() {
  m_recv.release();
  m_message.release();
  m_recvStart = 0;
  m_frameSize = 0;
  m_dataCounted = 0;
  m_messageReady = false;
  m_keepDelivered = false;
  m_closed = true;
}

int RawWebSocketClient::ProcessConnection() {
  if (!m_streamConnected) {
    const int r = m_stream->ProcessConnection();
    if (r != 1) return r;
    m_streamConnected = true;
  }
  if (!m_requestSent) {
    const std::string request = WebSocketUtil::OpeningRequest(m_host, m_port, m_path);
    if (m_stream->Write(request.data(), static_cast<int>(request.size())) < static_cast<int>(request.size())) return 2;
    m_requestSent = true;
  }
  if (m_handshakeComplete) return 1;
  if (!m_stream->ReadWaiting()) return 0;
  if (!ReceiveMore()) return m_owner != nullptr && m_owner->AwaitsRoom() ? 0 : 2;
  const size_t used = static_cast<size_t>(m_recv.m_curSize);
  if (used < 12) return 0;
  if (std::memcmp(m_recv.m_pBuffer, kSwitching, 12) != 0) return 2;
  // Only the bytes that arrived since the last look are searched (with the three before them, where
  // an end split across reads begins).
  const uint8_t* begin = m_recv.m_pBuffer;
  for (size_t i = m_headerScanned > 3 ? m_headerScanned - 3 : 0; i + 4 <= used; ++i) {
    if (std::memcmp(begin + i, "\r\n\r\n", 4) != 0) continue;
    m_handshakeComplete = true;
    m_recvStart = i + 4;  // the frames behind the answer are the first received
    return 1;
  }
  m_headerScanned = used;
  if (used > kMaxUpgradeAnswer) {
    dbg_csol->Output("WebSocket upgrade answer has no end of headers within %zu bytes, failing the connection.\n",
                     kMaxUpgradeAnswer);
    return 2;
  }
  return 0;
}

int RawWebSocketClient::BlockUntilConnectionCompletes(int milliseconds) {
  const int64_t start = Timing_Time();
  int r = ProcessConnection();
  if (r != 0) return r;
  Timing_Sleep(50000, false);
  do {
    if (milliseconds >= 0 && Timing_Time() > start + static_cast<int64_t>(milliseconds) * 1000) return 0;
    r = ProcessConnection();
    if (r == 0) Timing_Sleep(50000, false);
  } while (r == 0);
  return r;
}

void RawWebSocketClient::FlushSendQueue() {
  const size_t waiting = QueuedBytes();
  if (waiting == 0) return;
  const int asked = static_cast<int>(std::min<size_t>(waiting, INT_MAX));
  const int taken = m_stream->Write(m_sendQueue.data() + m_sendStart, asked);
  if (taken > 0) m_sendStart += static_cast<size_t>(taken);
  if (m_sendStart < m_sendQueue.size()) return;
  m_sendQueue.clear();
  m_sendStart = 0;
  m_pongAt = kNoPong;
  m_sendRefused = false;
  if (m_sendQueue.capacity() > kSendQueueKept) std::vector<uint8_t>().swap(m_sendQueue);
}

uint8_t* RawWebSocketClient::QueueRoomFor(size_t more) {
  if (m_sendQueue.size() + more > m_sendQueue.capacity()) {
    // Out of room at the end: the bytes taken go from the front, and the room grows to twice the
    // bytes waiting (and the new ones) when they would fill more than half of it. Each byte then
    // moves a bounded number of times on average, and the room stays under twice the limit.
    if (m_sendStart > 0) {
      m_sendQueue.erase(m_sendQueue.begin(), m_sendQueue.begin() + static_cast<std::ptrdiff_t>(m_sendStart));
      // A pong the stream has begun to take goes out as it is: only one not begun can be replaced.
      m_pongAt = m_pongAt != kNoPong && m_pongAt >= m_sendStart ? m_pongAt - m_sendStart : kNoPong;
      m_sendStart = 0;
    }
    const size_t waiting = m_sendQueue.size();
    if (2 * (waiting + more) > m_sendQueue.capacity()) m_sendQueue.reserve(2 * waiting + more);
  }
  const size_t at = m_sendQueue.size();
  m_sendQueue.resize(at + more);
  return m_sendQueue.data() + at;
}

bool RawWebSocketClient::SendWSPacket(const void* data, size_t length, bool text) {
  size_t frame = 0;
  WebSocketUtil::EncodeWSPacket(nullptr, &frame, data, length, true, text);
  // What the peer has taken since the last step makes room first.
  FlushSendQueue();
  const size_t waiting = QueuedBytes();
  if (waiting > 0 && waiting + frame > kSendQueueLimit) {
    if (!m_sendRefused) {
      dbg_csol->Output("Socket(%d): the WebSocket peer has not taken %zu bytes sent to it (limit %zu), sends fail until "
                       "it does.\n",
                       m_owner != nullptr ? m_owner->m_ID : -1, waiting, kSendQueueLimit);
      m_sendRefused = true;
    }
    return false;
  }
  WebSocketUtil::EncodeWSPacket(QueueRoomFor(frame), &frame, data, length, true, text);
  FlushSendQueue();
  return true;
}

bool RawWebSocketClient::ReceiveMessage(void** data, size_t* length, bool* isText) {
  int frames = 0;
  return ReceiveMessage(data, length, isText, &frames, kMessagesPerStep);
}

bool RawWebSocketClient::ReceiveMessage(void** data, size_t* length, bool* isText, int* frames, int bound) {
  if (!m_handshakeComplete) {
    dbg_csol->Output("WARNING: RawWebSocketClient::ReceiveMessage() called before handshake completed\n");
    return false;
  }
  m_keepDelivered = false;
  DropDelivered();
  FlushSendQueue();
  const uint64_t start = m_received;
  while (!m_closed) {
    if (UnpackMessage(data, length, isText, frames, bound)) return true;
    if (m_closed || *frames >= bound || m_received - start >= kReadBudget || !m_stream->ReadWaiting()) break;
    if (ReceiveMore()) continue;
    // Waiting for room, what has not been read waits in the stream.
    if (m_owner == nullptr || !m_owner->AwaitsRoom()) m_closed = true;
    break;
  }
  return false;
}

void RawWebSocketClient::QueuePong(uint8_t pingFirst) {
  // A pong still whole in the queue is rewritten where it lies; once the stream has taken any of
  // its bytes it must finish as it is (the frames behind it depend on that), and the new one goes
  // behind.
  if (m_pongAt == kNoPong || m_pongAt < m_sendStart) {
    const uint8_t* room = QueueRoomFor(6);  // (may move the queue)
    m_pongAt = static_cast<size_t>(room - m_sendQueue.data());
  }
  uint8_t* frame = m_sendQueue.data() + m_pongAt;
  frame[0] = static_cast<uint8_t>((pingFirst & 0xF0) | 10);
  frame[1] = 0x80;
  const uint32_t key = static_cast<uint32_t>(Timing_Time());
  std::memcpy(frame + 2, &key, 4);
  FlushSendQueue();
}

void RawWebSocketClient::Fail() {
  m_closed = true;
  if (m_owner != nullptr) m_owner->RefuseOversized();
}

bool RawWebSocketClient::UnpackMessage(void** data, size_t* length, bool* isText, int* frames, int bound) {
  // Frames are taken from the front through an offset, and the store is compacted once before the
  // next read, not after each frame: thousands of small frames in one read cost one move. The
  // pings among them get one pong (RFC 6455 lets a pong answer only the latest ping), sent then.
  // Every frame counts: one that completes no message takes one from the bound, so a flood of
  // empty or control frames is parsed a bound at a time like a flood of messages.
  int pingFirst = -1;
  bool complete = false;
  m_frameSize = 0;
  while (!m_closed && *frames < bound && static_cast<size_t>(m_recv.m_curSize) - m_recvStart >= 2) {
    uint8_t* frame = m_recv.m_pBuffer + m_recvStart;
    const size_t held = static_cast<size_t>(m_recv.m_curSize) - m_recvStart;
    WSFrameHeader h;
    if (h.Parse(frame, held) == 0) break;
    if (h.payloadLength > kMaxWebSocketMessage ||
        ((h.opcode == 0) && static_cast<uint64_t>(m_message.m_curSize) + h.payloadLength > kMaxWebSocketMessage)) {
      dbg_csol->Output("WebSocket message too large, closing the connection.\n");
      Fail();
      break;
    }
    // The progress of the message arriving (PendingBuffer.h): its data bytes, once each as they come.
    const int64_t arrived = static_cast<int64_t>(h.DataWithin(held));
    if (m_owner != nullptr) m_owner->NoteProgress(arrived - m_dataCounted);
    m_dataCounted = h.CompleteWithin(held) ? 0 : arrived;
    if (!h.CompleteWithin(held)) {
      m_frameSize = static_cast<int64_t>(h.headerSize + h.payloadLength);
      break;
    }
    uint8_t* payload = frame + h.headerSize;
    const size_t n = static_cast<size_t>(h.payloadLength);
    if (h.opcode <= 2 && !(h.opcode != 0 && h.fin)) {
      // A fragment goes into the message: room first, so that a connection waiting for it finds
      // the frame as it came (still masked) when it has the room.
      const int64_t total = (h.opcode != 0 ? 0 : m_message.m_curSize) + static_cast<int64_t>(n);
      if (!Reserve(m_message, total, static_cast<int64_t>(kMaxWebSocketMessage))) {
        if (m_owner != nullptr && m_owner->AwaitsRoom()) {
          m_dataCounted = arrived;  // counted once, however often it is tried again
        } else {
          m_closed = true;
        }
        break;
      }
    }
    if (h.masked) WSUnmask(payload, n, h.key);
    if (h.opcode == 8) {
      if (n >= 2) {
        dbg_csol->Output("WebSocket connection closed, error code %d.\n", (payload[0] << 8) | payload[1]);
      } else {
        dbg_csol->Output("WebSocket connection closed, no error.\n");
      }
      m_closed = true;  // the close frame stays in the buffer
      break;
    }
    switch (h.opcode) {
      case 0:
      case 1:
      case 2:
        if (h.opcode != 0) {
          m_messageIsText = h.opcode == 1;
          m_message.m_curSize = 0;
        }
        if (h.opcode != 0 && h.fin) {
          // A message of one frame is handed out where it lies.
          *data = payload;
          *length = n;
        } else {
          // The room was made above (geometric growth: a message of many fragments grows a few
          // times, not per fragment).
          const int64_t total = m_message.m_curSize + static_cast<int64_t>(n);
          if (n > 0) std::memcpy(m_message.m_pBuffer + m_message.m_curSize, payload, n);
          m_message.m_curSize = static_cast<int32_t>(total);
          *data = m_message.m_pBuffer;
          *length = static_cast<size_t>(total);
        }
        if (h.fin) {
          m_messageReady = true;
          *isText = m_messageIsText;
          complete = true;
        }
        break;
      case 9:
        pingFirst = h.first;
        break;
      case 10:
        break;
      default:
        // A reserved opcode: the peer speaks something else, and what follows cannot be trusted to
        // be frames. RFC 6455 asks the connection to be failed.
        dbg_csol->Output("Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", h.opcode, h.first, static_cast<int>(n));
        Fail();
        break;
    }
    if (m_closed) break;
    m_recvStart += h.headerSize + n;
    if (complete) break;
    ++*frames;
  }
  if (pingFirst >= 0) QueuePong(static_cast<uint8_t>(pingFirst));
  return complete;
}

// ---- Plaintext stream ----

int RawWebSocketClientPlaintextStream::Read(void* buffer, int size) {
  return m_socket->Read(buffer, static_cast<unsigned>(size), 0);
}

bool RawWebSocketClientPlaintextStream::ReadWaiting() {
  // The end of the stream counts as readable, so that a closed peer is noticed.
  return m_socket->Peek() > 0 || m_socket->ReadableNow();
}

int RawWebSocketClientPlaintextStream::Write(const void* data, int size) {
  return m_socket->WriteNow(data, static_cast<unsigned>(size));
}
