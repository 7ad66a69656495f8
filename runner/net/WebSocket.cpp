// WebSocket addresses, the frame encoder and header parser, the client's opening request, and the
// server-side decoder and sender of qzSocket (a connection a kind-6 server accepted). See
// WebSocketURL.h.
//
// The decoders take lengths from frame headers only to decide whether a frame is complete within
// the bytes that arrived; a frame or message above kMaxWebSocketMessage ends the connection.
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "core/Console.h"
#include "core/Hash.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "net/RawWebSocketClient.h"
#include "net/WebSocketURL.h"
#include "net/qzSocket.h"

// ---- Addresses ----

WebSocketURL::WebSocketURL(const std::string& text, Protocol defaultProtocol) {
  const auto invalid = [&text] { return std::runtime_error("Invalid WebSocket URL '" + text + "'"); };
  size_t at = 0;
  const size_t scheme = text.find("://");
  if (scheme != std::string::npos) {
    const std::string name = text.substr(0, scheme);
    if (name == "ws") {
      protocol = Insecure;
    } else if (name == "wss") {
      protocol = Secure;
    } else {
      throw invalid();
    }
    at = scheme + 1;
    while (at < text.size() && text[at] == '/') ++at;
  } else {
    protocol = defaultProtocol;
  }
  const size_t hostEnd = text.find_first_of(":/", at);
  host = text.substr(at, hostEnd == std::string::npos ? std::string::npos : hostEnd - at);
  if (host.empty()) throw invalid();
  size_t rest = hostEnd == std::string::npos ? text.size() : hostEnd;
  port = protocol == Secure ? 443 : 80;
  if (rest < text.size() && text[rest] == ':') {
    size_t digits = rest + 1;
    unsigned long value = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
      value = value * 10 + static_cast<unsigned long>(text[digits] - '0');
      if (value > 65535) throw invalid();
      ++digits;
    }
    if (digits == rest + 1) throw invalid();
    port = static_cast<uint16_t>(value);
    rest = digits;
  }
  if (rest == text.size()) {
    path = "/";
  } else if (text[rest] == '/') {
    path = text.substr(rest);
  } else {
    throw invalid();
  }
}

std::string WebSocketURL::to_string() const {
  std::string out = protocol == Secure ? "wss://" : "ws://";
  out += host;
  if (port != (protocol == Secure ? 443 : 80)) out += ":" + std::to_string(port);
  out += path;
  return out;
}

// ---- Frames ----

size_t WebSocketUtil::HeaderSize(size_t length, bool mask) {
  const size_t base = length < 126 ? 2 : length < 65536 ? 4 : 10;
  return base + (mask ? 4 : 0);
}

bool WebSocketUtil::EncodeWSPacket(void* out, size_t* size, const void* data, size_t length, bool mask, bool text) {
  const size_t header = HeaderSize(length, mask);
  const size_t frame = header + length;
  if (out == nullptr || *size < frame) {
    *size = frame;
    return false;
  }
  auto* p = static_cast<uint8_t*>(out);
  p[0] = text ? 0x81 : 0x82;
  const uint8_t maskBit = mask ? 0x80 : 0;
  size_t at = 2;
  if (length < 126) {
    p[1] = static_cast<uint8_t>(maskBit | length);
  } else if (length < 65536) {
    p[1] = maskBit | 126;
    p[2] = static_cast<uint8_t>(length >> 8);
    p[3] = static_cast<uint8_t>(length);
    at = 4;
  } else {
    p[1] = maskBit | 127;
    for (int i = 0; i < 8; ++i) p[2 + i] = static_cast<uint8_t>(static_cast<uint64_t>(length) >> (56 - 8 * i));
    at = 10;
  }
  if (length > 0) std::memcpy(p + header, data, length);
  if (mask) {
    const uint32_t key = static_cast<uint32_t>(Timing_Time());
    std::memcpy(p + at, &key, 4);
    WSUnmask(p + header, length, p + at);
  }
  *size = frame;
  return true;
}

void WSUnmask(uint8_t* p, size_t n, const uint8_t key[4]) {
  uint32_t k;
  std::memcpy(&k, key, 4);
  size_t i = 0;
  // Eight bytes at a time with the key doubled; the key's phase stays at 0 since 8 is a multiple
  // of 4.
  const uint64_t k2 = (static_cast<uint64_t>(k) << 32) | k;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    w ^= k2;
    std::memcpy(p + i, &w, 8);
  }
  for (; i < n; ++i) p[i] ^= key[i & 3];
}

int WSFrameHeader::Parse(const uint8_t* p, size_t n) {
  if (n < 2) return 0;
  first = p[0];
  fin = (p[0] & 0x80) != 0;
  opcode = p[0] & 0x0F;
  masked = (p[1] & 0x80) != 0;
  const uint8_t code = p[1] & 0x7F;
  size_t at = 2;
  if (code == 126) {
    if (n < 4) return 0;
    payloadLength = (static_cast<uint64_t>(p[2]) << 8) | p[3];
    at = 4;
  } else if (code == 127) {
    if (n < 10) return 0;
    payloadLength = 0;
    for (int i = 0; i < 8; ++i) payloadLength = (payloadLength << 8) | p[2 + i];
    at = 10;
  } else {
    payloadLength = code;
  }
  if (masked) {
    if (n < at + 4) return 0;
    std::memcpy(key, p + at, 4);
    at += 4;
  }
  headerSize = at;
  return 1;
}

std::string WebSocketUtil::OpeningRequest(const std::string& host, uint16_t port, const std::string& path) {
  int64_t times[2] = {Timing_Time(), Timing_Time()};
  char key[32];
  base64_encode(reinterpret_cast<const char*>(times), sizeof times, key);
  std::string request = "GET " + path + " HTTP/1.1\r\n";
  request += port == 80 ? "Host: " + host + "\r\n" : "Host: " + host + ":" + std::to_string(port) + "\r\n";
  request += "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ";
  request += key;
  request += "\r\nSec-WebSocket-Version: 13\r\n\r\n";
  return request;
}

// ---- The server side of a connection ----

namespace {

// The room a store keeping the n bytes at p needs until they hold a whole frame: the length the
// frame's header announces, header included, once the header is in (a frame past the limit is
// refused before it is kept); until then, the bytes themselves.
int64_t FrameRoom(const uint8_t* p, size_t n) {
  WSFrameHeader h;
  if (h.Parse(p, n) == 0 || h.payloadLength > kMaxWebSocketMessage) return static_cast<int64_t>(n);
  return static_cast<int64_t>(h.headerSize + h.payloadLength);
}

}  // namespace

bool qzSocket::UnpackWS(unsigned char** cursor, unsigned char** end, unsigned char** message, int* messageLength, bool* isText,
                        int* frames, int bound) {
  if (m_bRefused) return false;
  if (m_LoginState == eLogin_UpgradeAwaited) {
    const int64_t n = *end - *cursor;
    if (n <= 0) return false;
    *message = *cursor;
    *messageLength = static_cast<int>(n);
    *cursor = *end;
    return true;
  }
  // The progress of the message arriving (PendingBuffer.h): the data frames' payload bytes, each
  // counted once as it arrives, whether its frame is complete yet or not. Pings, pongs, empty
  // frames and headers are none. Counted when this call returns.
  struct Grown {
    qzSocket* socket;
    int64_t bytes = 0;
    ~Grown() { socket->NoteProgress(bytes); }
  } grown{this};
  if (m_PendingWS.m_curSize > 0) {
    const int held = m_PendingWS.m_curSize;
    const int64_t n = *end - *cursor;
    // The store grows twofold as the frame arrives, but never past the frame it keeps.
    if (!ReservePending(m_PendingWS, held + n, FrameRoom(m_PendingWS.m_pBuffer, static_cast<size_t>(held)))) {
      // Waiting for the room, the new bytes stay where they lie, behind those kept.
      if (!AwaitsRoom()) *cursor = *end;
      return false;
    }
    if (n > 0) std::memcpy(m_PendingWS.m_pBuffer + held, *cursor, static_cast<size_t>(n));
    m_PendingWS.m_curSize = 0;
    *cursor = m_PendingWS.m_pBuffer;
    *end = *cursor + held + n;
    grown.bytes -= m_WSDataCounted;  // the kept frame's data counted when it came
  }
  m_WSDataCounted = 0;
  // Pings are answered with one pong however many arrive in these bytes (RFC 6455 lets a pong
  // answer only the latest ping): a peer sending pings by the hundred thousand costs a parse each,
  // not a send each. The pong goes when this call returns, without waiting for the peer: a peer
  // that pings and never reads would otherwise hold the step for the socket's send time-out at
  // every message. When the system has no room for it, the pong is not sent (the peer is not
  // reading what it asked for); a pong the system took a part of is finished, so that the frames
  // after it stay whole.
  struct OwedPong {
    qzSocket* socket;
    int first = -1;
    ~OwedPong() {
      if (first < 0) return;
      const uint8_t pong[2] = {static_cast<uint8_t>((first & 0xF0) | 10), 0};
      if (socket->WriteNow(pong, sizeof pong) == 1) socket->Write(pong + 1, 1);
    }
  } owed{this};
  int parsed = 0;  // frames that completed no message, when nobody counts them
  if (frames == nullptr) frames = &parsed;
  while (*cursor < *end) {
    // The bound stops the walk between two frames: the rest stays where it lies, unparsed.
    if (*frames >= bound) return false;
    uint8_t* p = *cursor;
    const size_t n = static_cast<size_t>(*end - p);
    WSFrameHeader h;
    if (h.Parse(p, n) == 0) break;
    if (h.payloadLength > kMaxWebSocketMessage) {
      dbg_csol->Output("Socket(%d): WebSocket frame of %llu bytes is too large, closing.\n", m_ID,
                       static_cast<unsigned long long>(h.payloadLength));
      RefuseOversized();
      *cursor = *end;
      return false;
    }
    if (!h.CompleteWithin(n)) break;
    uint8_t* payload = p + h.headerSize;
    const size_t length = static_cast<size_t>(h.payloadLength);
    uint8_t* next = payload + length;
    switch (h.opcode) {
      case 0:
      case 1:
      case 2: {
        if (h.fin && h.opcode != 0) {
          grown.bytes += static_cast<int64_t>(length);
          if (h.masked) WSUnmask(payload, length, h.key);
          m_bWSText = h.opcode == 1;
          *message = payload;
          *messageLength = static_cast<int>(length);
          *isText = m_bWSText;
          *cursor = next;
          m_WSMessage.m_curSize = 0;
          return true;
        }
        const size_t start = h.opcode == 0 ? static_cast<size_t>(m_WSMessage.m_curSize) : 0;
        const size_t total = start + length;
        if (total > kMaxWebSocketMessage) {
          dbg_csol->Output("Socket(%d): WebSocket message of %zu bytes is too large, closing.\n", m_ID, total);
          RefuseOversized();
          *cursor = *end;
          return false;
        }
        // Geometric growth: a message of many fragments grows a few times, not per fragment; the
        // last fragment makes it exactly as long as the message.
        const int64_t upTo = h.fin ? static_cast<int64_t>(total) : static_cast<int64_t>(kMaxWebSocketMessage);
        if (!ReservePending(m_WSMessage, static_cast<int64_t>(total), upTo)) {
          // Waiting for the room, the frame stays where it lies, as it came.
          if (!AwaitsRoom()) *cursor = *end;
          return false;
        }
        grown.bytes += static_cast<int64_t>(length);
        if (h.masked) WSUnmask(payload, length, h.key);
        if (h.opcode != 0) m_bWSText = h.opcode == 1;
        if (length > 0) std::memcpy(m_WSMessage.m_pBuffer + start, payload, length);
        *cursor = next;
        if (h.fin) {
          *message = m_WSMessage.m_pBuffer;
          *messageLength = static_cast<int>(total);
          *isText = m_bWSText;
          m_WSMessage.m_curSize = 0;
          return true;
        }
        m_WSMessage.m_curSize = static_cast<int32_t>(total);
        ++*frames;
        break;
      }
      case 9:
        owed.first = h.first;
        *cursor = next;
        ++*frames;
        break;
      case 10:
        *cursor = next;
        ++*frames;
        break;
      case 8:
        // The peer has said its last word: whatever follows is no frame of this connection, which
        // ends here rather than parse the bytes after it as frames.
        if (h.masked) WSUnmask(payload, length, h.key);
        if (length >= 2) {
          dbg_csol->Output("Socket(%d): Connection closed, error code %d.\n", m_ID, (payload[0] << 8) | payload[1]);
        } else {
          dbg_csol->Output("Socket(%d): Connection closed, no error.\n", m_ID);
        }
        RefuseOversized();
        *cursor = *end;
        return false;
      default:
        // A reserved opcode: the peer speaks something else, and the bytes after it cannot be told
        // apart into frames. RFC 6455 asks the connection to be failed; the server disconnects it
        // once the read is over, after the messages before it.
        dbg_csol->Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", m_ID, h.opcode, h.first,
                         static_cast<int>(n));
        RefuseOversized();
        *cursor = *end;
        return false;
    }
  }
  const int64_t left = *end - *cursor;
  if (left > 0) {
    // Bytes lying inside the store already fit it: the room is made only for bytes from outside,
    // so the reservation never moves the bytes being kept.
    WSFrameHeader kept;
    if (!ReservePending(m_PendingWS, left, FrameRoom(*cursor, static_cast<size_t>(left)))) {
      // Waiting for the room, they stay where they lie.
      if (!AwaitsRoom()) *cursor = *end;
      return false;
    }
    if (m_PendingWS.store(*cursor, static_cast<int>(left)) && kept.Parse(m_PendingWS.m_pBuffer, static_cast<size_t>(left)) != 0) {
      m_WSDataCounted = static_cast<int64_t>(kept.DataWithin(static_cast<size_t>(left)));
      grown.bytes += m_WSDataCounted;
    }
    *cursor = *end;
  }
  return false;
}

int qzSocket::SendWSPacket(const unsigned char* data, int length, bool framed, bool text) {
  if (m_pServer == nullptr && m_wsClient == nullptr) return -1;
  if (length < 0) return -1;
  const unsigned char* message = data;
  size_t size = static_cast<size_t>(length);
  uint8_t* packet = nullptr;
  if (framed) {
    size += 12;
    packet = static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
    const uint32_t header[3] = {kPacketMagic, kPacketHeaderSize, static_cast<uint32_t>(length)};
    std::memcpy(packet, header, sizeof header);
    if (length > 0) std::memcpy(packet + 12, data, static_cast<size_t>(length));
    message = packet;
  }
  bool sent;
  if (m_pServer != nullptr) {
    size_t frame = static_cast<size_t>(m_SendBufferSize);
    if (!WebSocketUtil::EncodeWSPacket(m_pSendBuffer, &frame, message, size, false, text)) {
      GrowExactly(&m_pSendBuffer, &m_SendBufferSize, static_cast<int>(frame));
      WebSocketUtil::EncodeWSPacket(m_pSendBuffer, &frame, message, size, false, text);
    }
    sent = Write(m_pSendBuffer, static_cast<unsigned>(frame)) == static_cast<int>(frame);
  } else {
    sent = m_wsClient->SendWSPacket(message, size, text);
  }
  MemoryManager::Free(packet);
  return sent ? length : -1;
}
