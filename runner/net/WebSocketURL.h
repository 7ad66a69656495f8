// WebSocket addresses ("ws://" and "wss://") and the frame encoder both sides of a WebSocket
// connection share (RFC 6455 base framing). Every frame the runner sends is one whole message
// (FIN set); the client's masking key and handshake key come from the microsecond clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct WebSocketURL {
  enum Protocol : int32_t { Insecure = 0, Secure = 1 };

  // Parses text; throws std::runtime_error("Invalid WebSocket URL '<text>'") when it is not a
  // valid address. Without a scheme the protocol is defaultProtocol.
  WebSocketURL(const std::string& text, Protocol defaultProtocol);
  std::string to_string() const;

  Protocol protocol = Insecure;
  std::string host;
  uint16_t port = 80;
  std::string path = "/";
};

struct WebSocketUtil {
  // Encodes one frame. On entry *size is out's capacity; on return the frame's full size. False
  // (nothing written) when out is too small; out may be null with a capacity of 0.
  static bool EncodeWSPacket(void* out, size_t* size, const void* data, size_t length, bool mask, bool text);
  // The header bytes of a frame of that payload length.
  static size_t HeaderSize(size_t length, bool mask);
  // The client's opening handshake request for that address (a fresh key each call).
  static std::string OpeningRequest(const std::string& host, uint16_t port, const std::string& path);
};

// A parsed frame header. Parse reads only the n bytes at p.
struct WSFrameHeader {
  bool fin = false;
  uint8_t opcode = 0;
  uint8_t first = 0;
  bool masked = false;
  uint8_t key[4] = {};
  size_t headerSize = 0;
  uint64_t payloadLength = 0;

  // 1 when the whole header is present, 0 when more bytes are needed.
  int Parse(const uint8_t* p, size_t n);
  // Whether the header's frame (header and payload) lies within n bytes.
  bool CompleteWithin(size_t n) const { return payloadLength <= n && headerSize <= n - payloadLength; }
  // Of the header's frame, whose first n bytes (the whole header at least) have arrived, the bytes
  // of message data among them: its payload's bytes so far for a data frame (opcodes 0 to 2),
  // none for a control frame. What the readers count as the progress of an unfinished message.
  uint64_t DataWithin(size_t n) const {
    if (opcode > 2) return 0;
    const uint64_t arrived = n - headerSize;
    return arrived < payloadLength ? arrived : payloadLength;
  }
};

// XORs n bytes with the key, starting at key byte 0.
void WSUnmask(uint8_t* p, size_t n, const uint8_t key[4]);

// The largest message either side assembles; a bigger one closes the connection.
constexpr uint64_t kMaxWebSocketMessage = 64ull * 1024 * 1024;
