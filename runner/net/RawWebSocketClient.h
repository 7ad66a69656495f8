// The client WebSocket of a kind-6 or kind-7 socket that connects out: it brings up its byte
// stream (nothing for plaintext, a TLS handshake for a secure address), sends the opening
// handshake and checks the "101" answer, then sends messages as masked frames through a send
// queue and receives frames, reassembling fragmented messages and answering pings. Everything is
// non-blocking and advanced by polling on the main thread under "SocketMutex".
//
// Connection results (ProcessConnection, BlockUntilConnectionCompletes): 0 in progress,
// 1 connected, 2 failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/WebSocketURL.h"

class qzSocket;
typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;

class WebSocketClient {
 public:
  virtual ~WebSocketClient() = default;
  virtual int ProcessConnection() = 0;
  virtual int BlockUntilConnectionCompletes(int milliseconds) = 0;
  virtual bool SendWSPacket(const void* data, size_t length, bool text) = 0;
  virtual bool ReceiveMessage(void** data, size_t* length, bool* isText) = 0;
  virtual bool ConnectionClosed() = 0;
};

class RawWebSocketClient : public WebSocketClient {
 public:
  // The byte stream under the client: Read and Write return byte counts, negative on failure.
  class Stream {
   public:
    virtual ~Stream() = default;
    virtual int ProcessConnection() = 0;
    virtual int Read(void* buffer, int size) = 0;
    virtual bool ReadWaiting() = 0;
    virtual int Write(const void* data, int size) = 0;
  };

  // Takes the stream (the caller's pointer becomes null).
  RawWebSocketClient(const WebSocketURL& address, std::unique_ptr<Stream>& stream);
  ~RawWebSocketClient() override;

  int ProcessConnection() override;
  // Polls until connected or failed, or the time is up (negative: no limit); 0 when it ran out.
  int BlockUntilConnectionCompletes(int milliseconds) override;
  // Queues one masked frame and writes what the stream takes; bytes not taken go with the next
  // send or receive.
  bool SendWSPacket(const void* data, size_t length, bool text) override;
  // The next complete message (valid until the next call); false when none is complete.
  bool ReceiveMessage(void** data, size_t* length, bool* isText) override;
  bool ConnectionClosed() override { return m_closed; }
  // Bytes read from the stream since the client was made: the socket's reader stops taking
  // messages for the step once kReadBudget more have been read.
  uint64_t BytesReceived() const { return m_received; }

  // The most one step reads: a peer sending faster than the game takes its bytes (a flood of
  // pings, say) is read a budget a step, and the rest waits for the next steps.
  static constexpr size_t kReadBudget = 4u << 20;
  // The longest upgrade answer taken, its header block included: an answer whose headers have not
  // ended by then fails the connection. Our own bound; real answers are a few hundred bytes.
  static constexpr size_t kMaxUpgradeAnswer = 16384;

 private:
  bool UnpackMessage(void** data, size_t* length, bool* isText);
  // Reads up to 65536 more bytes behind what is held; false at the end of the stream or on failure.
  bool ReceiveMore();
  void FlushSendQueue();
  void DropFront(size_t n);
  // Queues one masked pong whose first byte carries the ping's upper four bits.
  void QueuePong(uint8_t pingFirst);

  WebSocketURL::Protocol m_protocol;
  std::string m_host;
  uint16_t m_port;
  std::string m_path;
  Stream* m_stream = nullptr;
  bool m_streamConnected = false;
  bool m_requestSent = false;
  bool m_handshakeComplete = false;
  bool m_closed = false;
  std::vector<uint8_t> m_recvBuffer;
  size_t m_recvUsed = 0;
  std::vector<uint8_t> m_message;
  bool m_messageIsText = false;
  bool m_messageReady = false;
  std::vector<uint8_t> m_sendQueue;
  // How much of the upgrade answer has been searched for the end of its headers already.
  size_t m_headerScanned = 0;
  uint64_t m_received = 0;
};

class RawWebSocketClientPlaintextStream : public RawWebSocketClient::Stream {
 public:
  explicit RawWebSocketClientPlaintextStream(qzSocket* socket) : m_socket(socket) {}
  int ProcessConnection() override { return 1; }
  int Read(void* buffer, int size) override;
  bool ReadWaiting() override;
  int Write(const void* data, int size) override;

 private:
  qzSocket* m_socket;
};

// A TLS client over the socket: OpenSSL works on one side of a memory BIO pair and the stream moves
// encrypted bytes between the pair's other side and the socket. Every TLS stream shares one
// context, made by the first and freed with the last.
class RawWebSocketClientSSLStream : public RawWebSocketClient::Stream {
 public:
  RawWebSocketClientSSLStream(qzSocket* socket, const std::string& host);
  ~RawWebSocketClientSSLStream() override;
  int ProcessConnection() override;
  int Read(void* buffer, int size) override;
  bool ReadWaiting() override;
  int Write(const void* data, int size) override;

  // The shared context: false when it could not be made (connects then fail).
  static bool initSSLContext();
  static bool createSSLContext();
  static void releaseSSLContext();
  static SSL_CTX* m_ssl_ctx;
  static int32_t m_ssl_count;

 private:
  int InitiateConnection();
  void FlushSSLReads();
  void FlushSSLWrites();
  void LogSSLErrors();
  static int LogSSLErrorsCallback(const char* text, size_t length, void* user);

  qzSocket* m_socket;
  std::string m_host;
  SSL* m_ssl = nullptr;
  BIO* m_internalBio = nullptr;
  BIO* m_networkBio = nullptr;
  std::vector<uint8_t> m_readBuffer;
  size_t m_readCount = 0;
  std::vector<uint8_t> m_writeBuffer;
  size_t m_writeCount = 0;
  int64_t m_handshakeStart = 0;
  bool m_hasContext = false;
};
