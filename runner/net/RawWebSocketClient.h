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

#include "net/PendingBuffer.h"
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

  // Takes the stream (the caller's pointer becomes null). The bytes it holds of frames and
  // messages still arriving are kept in stores that count against the budget for unfinished
  // packets (PendingBuffer.h) as the share of owner, the socket it belongs to (null: none), which
  // is closed with one line when the budget refuses them.
  RawWebSocketClient(const WebSocketURL& address, std::unique_ptr<Stream>& stream, qzSocket* owner = nullptr);
  ~RawWebSocketClient() override;

  int ProcessConnection() override;
  // Polls until connected or failed, or the time is up (negative: no limit); 0 when it ran out.
  int BlockUntilConnectionCompletes(int milliseconds) override;
  // Queues one masked frame and writes what the stream takes; bytes not taken go with the next
  // send or receive. Sends nothing and returns false when the frame would take the queue past
  // kSendQueueLimit (one line each time the queue fills, until it drains); never waits for the peer.
  bool SendWSPacket(const void* data, size_t length, bool text) override;
  // The next complete message (valid until the next call, or Trim); false when none is complete.
  // A message of one frame is handed out where it arrived, without a copy. Parses at most
  // kMessagesPerStep frames that complete no message.
  bool ReceiveMessage(void** data, size_t* length, bool* isText) override;
  // The same, counting each frame it parses that completes no message (a ping, a pong, a fragment
  // before the last) in *frames, and stopping once *frames reaches bound: the frames not parsed
  // wait for the next call. The socket's reader counts them against the step's bound this way.
  bool ReceiveMessage(void** data, size_t* length, bool* isText, int* frames, int bound);
  // With keep, the message handed out by the last ReceiveMessage stays where it lies until the next
  // ReceiveMessage (or Abandon): Trim and ReleaseEmptyStores neither drop nor move it, and no byte
  // is read meanwhile. The socket's reader keeps a message whose packets one step did not all take.
  void KeepDelivered(bool keep) { m_keepDelivered = keep; }
  // Writes what the stream takes of the frames queued (ReceiveMessage does this first). Once the
  // queue has drained, a refused send may log again.
  void FlushSendQueue();
  bool ConnectionClosed() override { return m_closed; }
  // Bytes read from the stream since the client was made: the socket's reader stops taking
  // messages for the step once kReadBudget more have been read.
  uint64_t BytesReceived() const { return m_received; }
  // Bytes held of frames and messages not complete yet.
  int64_t UnfinishedBytes() const;
  // Once a read is over: the message handed out is dropped, and the stores give back the room
  // the bytes still held do not need (a large message's room goes once it has been delivered).
  void Trim();
  // Gives back the pages of stores holding nothing.
  void ReleaseEmptyStores();
  // Drops every byte held and gives the stores back; the connection counts as closed.
  void Abandon();
  // Bytes mapped by its stores: what it counts against the budget.
  size_t StoredBytes() const { return m_recv.mapped() + m_message.mapped(); }
  // Bytes of frames queued that the stream has not taken yet, and the room the queue keeps for them.
  size_t QueuedBytes() const { return m_sendQueue.size() - m_sendStart; }
  size_t QueueRoom() const { return m_sendQueue.capacity(); }

  // The most one step reads: a peer sending faster than the game takes its bytes (a flood of
  // pings, say) is read a budget a step, and the rest waits for the next steps.
  static constexpr size_t kReadBudget = 4u << 20;
  // The most messages one step takes from the connection, each packet a message yields counting
  // as one: every one becomes an event with its map and buffer, which the step's asynchronous stage
  // runs, so a flood of tiny messages is taken this many a step, and the rest waits unparsed (in
  // the client's store, then the socket) for the next steps, in order. Our own bound: well above
  // what a game exchanges a step, and a few milliseconds of events.
  static constexpr int kMessagesPerStep = 1024;
  // The longest upgrade answer taken, its header block included: an answer whose headers have not
  // ended by then fails the connection. Our own bound; real answers are a few hundred bytes.
  static constexpr size_t kMaxUpgradeAnswer = 16384;
  // The most bytes of frames queued for a peer that does not take them (one connection); the queue's
  // room stays under twice that. A frame that would pass it is refused, unless nothing waits: a
  // single message of any size still goes. Our own bound: a peer that reads takes a step's messages
  // long before that.
  static constexpr size_t kSendQueueLimit = 8u << 20;
  // The most room an empty queue keeps: a queue that drains holding more (after a burst, or one
  // large message) gives it all back; less stays for the next step's sends.
  static constexpr size_t kSendQueueKept = 256u << 10;

 private:
  bool UnpackMessage(void** data, size_t* length, bool* isText, int* frames, int bound);
  // Fails the connection on a peer that broke the protocol or a limit, after the caller's one
  // line: nothing more is parsed, and the owner, when there is one, closes its socket.
  void Fail();
  // Reads up to 65536 more bytes behind what is held; false at the end of the stream, on failure,
  // or when the budget refuses the room.
  bool ReceiveMore();
  // Room in one of its stores, through the owner when there is one (which then says why and closes
  // on a refusal).
  bool Reserve(PendingBuffer& store, int64_t size, int64_t upTo);
  // Room for more bytes at the end of the queue (see the definition for how it grows).
  uint8_t* QueueRoomFor(size_t more);
  // Moves the bytes not taken yet to the front of the receive store. Only while no message that
  // lies in it is handed out, or kept.
  void Compact();
  // Ends the message handed out by the last call, unless it is kept.
  void DropDelivered();
  // Queues one masked pong whose first byte carries the ping's upper four bits, in place of a
  // pong queued earlier that the stream has not begun to take.
  void QueuePong(uint8_t pingFirst);

  std::string m_host;
  uint16_t m_port;
  std::string m_path;
  Stream* m_stream = nullptr;
  bool m_streamConnected = false;
  bool m_requestSent = false;
  bool m_handshakeComplete = false;
  bool m_closed = false;
  qzSocket* m_owner = nullptr;
  // Received bytes: those from m_recvStart up to m_recv.m_curSize are not taken yet.
  PendingBuffer m_recv;
  size_t m_recvStart = 0;
  // The whole size of the frame at m_recvStart when its header has arrived but not all of it.
  int64_t m_frameSize = 0;
  // Of the frame at m_recvStart, the bytes of message data already counted as the owner's progress.
  int64_t m_dataCounted = 0;
  // A message of several frames being assembled (or the last one handed out).
  PendingBuffer m_message;
  bool m_messageIsText = false;
  bool m_messageReady = false;
  // The message handed out stays where it lies (KeepDelivered).
  bool m_keepDelivered = false;
  // Frames to send: the stream has taken the bytes before m_sendStart.
  std::vector<uint8_t> m_sendQueue;
  size_t m_sendStart = 0;
  // Where the last pong queued starts in the queue, kNoPong when there is none the stream has not
  // begun to take: one pending pong answers the latest ping (RFC 6455 lets a pong answer only the
  // latest), so a peer that pings and never reads holds six bytes of pongs, not six per ping.
  static constexpr size_t kNoPong = SIZE_MAX;
  size_t m_pongAt = kNoPong;
  // A send was refused since the queue last drained (its line has been written).
  bool m_sendRefused = false;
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
