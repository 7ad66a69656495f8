// qzSocket: one BSD socket of game networking (or of the debugger link) with everything a connection
// needs above the operating system: its kind, receive and send buffers, the carry-over of the
// runner's packet framing, the client WebSocket, the connect and handshake state, and the address
// text and ports that network events report.
//
// The operating-system half (create, bind, listen, accept, connect, read, write, resolve, broadcast)
// is qzSocket.cpp; the framing, the stream and datagram readers, the connect handshake and the
// connect wrapper are qzSocketFraming.cpp; WebSocket frames are WebSocket.cpp.
//
// qzSocket takes no lock: callers hold "SocketMutex" (NetworkManager.h). Every descriptor is IPv4.
// Sends pass MSG_NOSIGNAL, so a peer that closed never ends the process.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

#include "net/PendingBuffer.h"

class qzServer;
class Buffer_Standard;
struct WebSocketURL;
class RawWebSocketClient;
class tagIConsole;

enum eSocketType : int32_t {
  eSocketType_tcp = 0,
  eSocketType_udp = 1,
  eSocketType_bluetooth = 2,
  eSocketType_reserved3 = 3,
  eSocketType_reserved4 = 4,
  eSocketType_reserved5 = 5,
  eSocketType_ws = 6,
  eSocketType_wss = 7,
};

// Kinds read as streams (0, 3, 6, 7) and as datagrams (1, 4, 5).
inline bool SocketKindIsStream(int kind) { return kind >= 0 && kind <= 7 && ((201 >> kind) & 1) != 0; }
inline bool SocketKindIsDatagram(int kind) { return kind >= 0 && kind <= 7 && ((50 >> kind) & 1) != 0; }
inline bool SocketKindIsWebSocket(int kind) { return (kind & ~1) == 6; }

// Login states of a connection accepted by a server.
enum eLoginState : int32_t {
  eLogin_None = 0,
  eLogin_GreetingSent = 1,
  eLogin_LoggedIn = 2,
  eLogin_Closed = 3,
  eLogin_UpgradeAwaited = 4,
};

// The runner's packet header and the connect handshake's messages.
constexpr uint32_t kPacketMagic = 0xDEADC0DE;
constexpr uint32_t kPacketHeaderSize = 12;
constexpr uint32_t kDebugPacketMagic = 0xBE11C0DE;
constexpr uint32_t kDebugPacketHeaderSize = 44;
constexpr char kGreeting[] = "KQ:Atelor-Connect";  // sent with its terminating zero: 18 bytes
constexpr int kGreetingSize = sizeof kGreeting;
constexpr uint32_t kAnswerWords[4] = {0xCAFEBABE, 0xDEADB00B, 16, 0};
constexpr uint32_t kAcceptWords[3] = {0xDEAFBEAD, 0xF00DBEEB, 12};
constexpr char kRefusal[] = "KQ:BYE";  // sent without a terminator: 6 bytes
constexpr int kRefusalSize = sizeof kRefusal - 1;
// The largest packet, header included, that a connection reassembles: a header claiming more
// closes that connection. The packet header can claim 4 GB; this limit is the runner's own, the
// size of the WebSocket message cap (WebSocketURL.h), so that one peer cannot make the runner keep
// gigabytes for a packet it never finishes.
constexpr int64_t kMaxPacketSize = 64ll * 1024 * 1024;

// A socket is a holder of the budget for unfinished packets (PendingBuffer.h): its three stores
// and its client WebSocket's count as its share.
class qzSocket : public PendingHolder {
 public:
  explicit qzSocket(eSocketType kind);
  // An accepted connection: takes over the descriptor; with allocate, a 4096-byte receive buffer.
  qzSocket(int descriptor, eSocketType kind, bool allocate);
  ~qzSocket() override;
  qzSocket(const qzSocket&) = delete;
  qzSocket& operator=(const qzSocket&) = delete;

  // Resets the fields as the constructor does, leaving the URL and the carry-over buffers alone.
  void InitSocket(eSocketType kind);
  uint8_t* AllocateBuffer(int size);

  // Unit hooks: nothing to do on this platform.
  static int Startup() { return 0; }
  static void ShutDown() {}
  int Init() { return 0; }
  static void Quit() {}
  static void DumpError();
  static bool DetectIPv6() { return false; }
  // A server refused this connection while a read was delivering its messages: the rest of the
  // read is dropped and the server frees the socket once the read has returned.
  bool Dropped() const { return m_LoginState == eLogin_Closed; }
  // Packets (or frames) already read wait for the next step to be handed on (m_resumeAt).
  bool Resuming() const { return m_resumeAt != nullptr || m_framesAt != nullptr; }
  // Whether the readers hand nothing more on from this connection: a server dropped it, or it
  // sent a packet or frame past the runner's limits or the protocol (m_bRefused).
  bool Stopped() const { return Dropped() || m_bRefused; }
  // Ends a connection whose peer sent a packet or frame past the runner's limits (or, on a
  // WebSocket, a reserved opcode, or a close after which nothing is read), after the one console
  // line the caller wrote: the bytes kept for it are dropped and nothing more is handed
  // on. A server's client is shut down, and its server disconnects it after the read (with the
  // disconnect event of a logged-in client); a client socket is closed.
  void RefuseOversized();

  // ---- Operating-system operations (qzSocket.cpp) ----
  int Create();
  int CreateSocket();
  int Bind(const sockaddr* address, int length);
  // Binds to the port on any IPv4 address.
  int BindAny(int port);
  int Listen(int backlog);
  int Accept();
  int Connect(const char* host, int port);
  int ProcessBackgroundConnect();
  int Read(void* buffer, unsigned size, unsigned flags);
  int ReadFrom(void* buffer, unsigned size, unsigned flags, char** fromAddress, int* fromPort);
  int Peek();
  // Whether a read would not wait (bytes, a datagram, even an empty one, or the end of the stream).
  bool ReadableNow() const;
  int Write(const void* data, unsigned length);
  // Write that never waits, even on a descriptor a blocking connect left blocking: the bytes the
  // system takes at once (negative when it takes none). The client WebSocket's streams write this
  // way, so that a peer that does not read never holds up the step.
  int WriteNow(const void* data, unsigned length);
  void Close();
  static sockaddr_in* Resolve(const char* host);
  static char* ResolveToString(const char* host);
  void ResolveIP();
  int Broadcast(int port, const unsigned char* data, int length);
  int SendTo(const char* host, int port, const unsigned char* data, int length);
  int SetTimeout(int read, int write);
  int AvoidTimeWait();

  // ---- Framing, readers and the connect handshake (qzSocketFraming.cpp) ----
  int SendPacket(const unsigned char* data, int length);
  int SendUDPPacket(const char* host, int port, const unsigned char* data, int length, bool framed);
  bool ReadAndProcessDataStream(qzServer* server);
  // The two halves of ReadAndProcessDataStream past its first count (waiting) of bytes: a
  // WebSocket server's connection reads its frames, every other stream its packets; each hands on
  // at most share packets (NetworkStep_Share), counting them in *taken.
  bool ReadWebSocketFrames(qzServer* server, int waiting, int share, int* taken);
  bool ReadPackets(qzServer* server, int waiting, int share, int* taken);
  // The bytes of the next slice (at most slice bytes waiting) that hold no more than room packets,
  // looked at without taking them: a read of that many leaves the packets past the room waiting in
  // the system's buffer.
  int SliceForPackets(int slice, int room);
  // Moves the left bytes at start in the receive buffer, which begin a packet of extent bytes (0 or
  // less: no packet), into the carry-over. False when it ended the connection, or when the
  // connection waits for the room: the bytes then wait in the receive buffer (m_framesAt).
  bool KeepInCarryOver(int start, int left, int64_t extent);
  // Replaces the receive buffer with one of size bytes holding the old one's bytes from..to at the
  // same offsets (the rest is not set); false, with the old buffer kept, when memory runs out.
  bool GrowReceiveBuffer(int size, int from, int to);
  // Makes room in one of this connection's stores of unfinished packets (PendingBuffer.h); when
  // the budget of all connections (or the system) refuses it, writes one console line and ends
  // this connection as RefuseOversized does, and gives false. False without ending it when the
  // connection is to wait for the room (AwaitsRoom): its reader then reads nothing more, leaving
  // what it has not taken where it lies for a later step.
  bool ReservePending(PendingBuffer& store, int64_t size, int64_t upTo = INT32_MAX);
  // Gives back what the stores of unfinished packets no longer need, once a read is over.
  void TrimPending();
  // The budget's view of the connection (PendingBuffer.h).
  int64_t UnfinishedBytes() const override;
  void ReleaseEmptyStores() override;
  void EvictPending(const char* reason) override;
  bool HoldsRest() const override { return Resuming(); }
  int ReadDataStream(int maximum);
  void ProcessUDP();
  bool UnpackKQS(unsigned char** cursor, unsigned char** end, unsigned char** packet, int* packetLength);
  // Hands on the packets of a client WebSocket message in [cursor, end), at most room of them;
  // when room runs out first, the rest waits where it lies for the next step (m_resumeAt). The
  // packets handed on.
  int HandClientPackets(qzServer* server, unsigned char* cursor, unsigned char* end, int type, int room);
  // Hands on the packets of a message in [cursor, end), at most room of them; when room runs out
  // first, the rest waits where it lies for the next step (m_resumeAt). The packets handed on.
  int HandPackets(qzServer* server, unsigned char* cursor, unsigned char* end, int type, int room);
  // Hands on the messages of the frames in [cursor, end) while *taken is below share, counting
  // their packets (a message of none counts one) and the frames that complete no message in
  // *taken; frames the share leaves unparsed wait where they lie for the next read (m_framesAt).
  void HandFrames(qzServer* server, unsigned char* cursor, unsigned char* end, int share, int* taken);
  // The stores in which [at, end) lies hold it (m_curSize reaches end), so that their pages are
  // neither trimmed nor given back and count against the budget until DropResume.
  void HoldRest(unsigned char* at, unsigned char* end);
  // Forgets the rest of a message waiting for the next step: the carry-over holds it no more and
  // the client keeps it no more, nor the stores the frames waiting (the reader walks them now, or
  // the connection has ended).
  void DropResume();
  void SendDataToEvent(int length, unsigned char* data, const int* messageType);
  void HandleMessage(qzServer* server, unsigned char* data, int length, const int* messageType);
  int ProcessKQSHandshake();
  int ProcessKQSHandshakeData1();
  int ProcessKQSHandshakeData2();
  int ReadKQSHandshakeData(void* destination, int size);
  int ConnectWrap(const char* host, int port, bool handshake);
  void ProcessWrap();
  void StartWSConnection();
  void CloseWSConnection();
  static void debug_display_buffer(tagIConsole& console, const unsigned char* data, int length);

  // ---- WebSocket frames (WebSocket.cpp) ----
  // With frames, each frame parsed that completes no message (a ping, a pong, a fragment before the
  // last) adds one to *frames, and the walk stops once *frames reaches bound, *cursor at the first
  // frame not parsed.
  bool UnpackWS(unsigned char** cursor, unsigned char** end, unsigned char** message, int* messageLength, bool* isText,
                int* frames = nullptr, int bound = INT32_MAX);
  int SendWSPacket(const unsigned char* data, int length, bool framed, bool text);

  int32_t m_Socket = -1;
  int32_t m_BroadcastSocket = -1;
  eSocketType m_Type = eSocketType_tcp;
  int32_t m_Flags = 0;
  socklen_t m_AddrLen = 0;
  sockaddr_in m_Addr{};
  int32_t m_LoginState = eLogin_None;
  bool m_bDebugger = false;
  bool m_bSocketConnecting = false;
  bool m_bWSConnecting = false;
  bool m_bHandshake = false;
  bool m_bHandshakeExpected = false;
  bool m_bHandshakePending = false;
  bool m_bReliable = false;
  int32_t m_HandshakeState = 0;
  int64_t m_HandshakeStart = 0;
  int64_t m_ConnectStart = 0;
  Buffer_Standard* m_pDebugBuffer = nullptr;
  uint8_t* m_pRecvBuffer = nullptr;
  int32_t m_RecvBufferSize = 0;
  uint8_t* m_pSendBuffer = nullptr;
  int32_t m_SendBufferSize = 0;
  PendingBuffer m_PendingKQS{this};
  PendingBuffer m_PendingWS{this};
  int32_t m_ID = 0;
  char m_IP[64] = {};
  int32_t m_Port = 0;
  int32_t m_OtherPort = 0;
  int32_t m_ReadTimeout = 120;
  int32_t m_WriteTimeout = 120;
  WebSocketURL* m_wsURL = nullptr;
  RawWebSocketClient* m_wsClient = nullptr;
  bool m_bIPv6 = false;
  qzServer* m_pServer = nullptr;
  // A fragmented WebSocket message being assembled (server side): m_curSize bytes so far.
  PendingBuffer m_WSMessage{this};
  bool m_bWSText = false;
  // Of the frame kept in m_PendingWS, the bytes of message data already counted as progress.
  int64_t m_WSDataCounted = 0;
  // The peer went past a limit: see RefuseOversized.
  bool m_bRefused = false;
  // The last client WebSocket message gave no packet and the run it began has been logged.
  bool m_bDroppingRun = false;
  // The rest of a client WebSocket message whose packets one step did not all take: the next step
  // goes on from m_resumeAt up to m_resumeEnd before it takes another message, so that no read
  // hands on more than its share (NetworkStep_Share) however many packets one message holds,
  // and none is copied again. The bytes lie in the message the client handed out, which it keeps
  // meanwhile (KeepDelivered), or, when the message went behind a carry-over, in m_PendingKQS, which
  // then holds them (m_curSize reaches m_resumeEnd) so that its pages are neither trimmed nor given
  // back and count against the budget. Null: no message waits.
  // A server's connection goes on the same way inside a message, which lies in the receive buffer,
  // m_PendingWS, m_WSMessage or m_PendingKQS, and then with the frames read behind it and not yet
  // parsed (m_framesAt up to m_framesEnd, in the receive buffer or m_PendingWS); meanwhile nothing
  // more is read. m_resumeHolds: the stores holding these bytes (bit i: HeldStores()[i]).
  unsigned char* m_resumeAt = nullptr;
  unsigned char* m_resumeEnd = nullptr;
  unsigned char* m_framesAt = nullptr;
  unsigned char* m_framesEnd = nullptr;
  unsigned m_resumeHolds = 0;
  int32_t m_resumeType = 1;

  // The result of the last resolve or connect, shared by all sockets.
  static int32_t m_LastError;

 private:
  void CommonDestructor();
  // Grows a memory-manager byte buffer to exactly size bytes when smaller, keeping its bytes.
  static void GrowExactly(uint8_t** buffer, int32_t* capacity, int size);
  int ApplyTimeouts();
};

// Connect settings (network_set_config): milliseconds a connect or handshake step may take, and
// whether connects run in the background.
extern int g_network_connect_timeout;
extern bool g_network_async_connect;
