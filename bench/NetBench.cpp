// Game networking over loopback, each beside a plain peer in the same run:
//   - 100,000 framed 1 KB packets written into a runner server and drained by ProcessNetworking
//     (events taken as the asynchronous stage takes them), alternated with a plain send and recv
//     loop of the same bytes; the counters give the runner's share of the plain loop's rate;
//   - the runner's own work for each such packet without the sockets (its data event made and
//     taken), in batches of a poll's size;
//   - masked 64 KB WebSocket frames through the encoder and the server's decoder;
//   - 10,000 reliable 1 KB datagrams, acknowledged, beside plain framed datagrams of the same bytes;
//   - 8 peers each sending all but the last byte of a 60 MB packet into a raw server at once: the
//     longest step while the bytes arrive, the most the runner kept for them, and how many peers the
//     budget for unfinished packets closed.
//   - 50 peers flooding a raw server with 13-byte packets at once, alone and with a blocking
//     connect to a peer that never greets made in the first step: the most events a step raised,
//     the longest step (its poll, the connect, and its events taken) and the steps it all took.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "core/Console.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/Thread.h"
#include "core/Timing.h"
#include "data/AsyncRequest.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "data/DS_Tables.h"
#include "net/NetworkManager.h"
#include "net/ReliableUDP.h"
#include "net/WebSocketURL.h"
#include "net/qzServer.h"
#include "net/qzSocket.h"
#include "support/ResidentMemory.h"

namespace {

constexpr int kPackets = 100000;
constexpr int kPacketSize = 1024;
constexpr int kDatagrams = 10000;

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  // The memory manager's pools are armed at start-up, as the runner does before anything runs.
  MemoryManager::Init();
  Timing_Init();
  g_InhibitConsoleStdout = true;
  InitNetworkingFunctions();
}

// Takes every queued event as the asynchronous stage does (under the list's lock and the
// data-structure lock); the number taken.
int Drain() {
  int n = 0;
  Mutex_AutoLock lock(HttpMutex());
  DS_AutoMutex ds;
  while (HTTP_REQ_CONTEXT* r = g_pHttpHead) {
    HttpRequest_Unlink(r);
    int map = -1;
    r->m_pProcess(r, r->m_pUserData, &map);
    if (r->m_pCleanup != nullptr) r->m_pCleanup(r);
    delete r;
    ++n;
  }
  return n;
}

// Waits (at most 10 ms) for bytes on the server's sockets, as the plain loop's recv waits, rather
// than polling again at once: the writer shares the core, and a spinning reader would take half
// of it from the writer.
void WaitForBytes() {
  pollfd fds[kSocketPoolSize];
  nfds_t n = 0;
  for (const SocketPoolEntry& slot : g_SocketPool) {
    const qzSocket* s = slot.m_pSocket != nullptr ? slot.m_pSocket
                        : slot.m_pServer != nullptr ? slot.m_pServer->m_pMainSocket
                                                    : nullptr;
    if (slot.m_inUse && s != nullptr && s->m_Socket >= 0) fds[n++] = pollfd{s->m_Socket, POLLIN, 0};
  }
  poll(fds, n, 10);
}

int FreePort(int type) {
  const int fd = socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

int ConnectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return fd;
}

std::vector<uint8_t> FramedPackets(int count = kPackets) {
  std::vector<uint8_t> stream;
  stream.reserve(static_cast<size_t>(count) * (kPacketSize + 12));
  for (int i = 0; i < count; ++i) {
    const uint32_t header[3] = {kPacketMagic, 12, kPacketSize};
    const auto* h = reinterpret_cast<const uint8_t*>(header);
    stream.insert(stream.end(), h, h + 12);
    stream.insert(stream.end(), kPacketSize, static_cast<uint8_t>(i));
  }
  return stream;
}

void WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

// Wall and process CPU seconds of one pass.
struct PassTime {
  double wall = 0;
  double cpu = 0;
  double readerCpu = 0;  // the reading thread's own
  double writerCpu = 0;  // the writing thread's own
  double faults = 0;  // page faults of the process: first touches of memory
  double readerUser = 0;  // the reading thread's CPU seconds in the program and in the kernel
  double readerSystem = 0;
};

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The calling thread's CPU seconds in the program and in the kernel so far.
void ThreadUserSystemSeconds(double* user, double* system) {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  *user = static_cast<double>(u.ru_utime.tv_sec) + 1e-6 * static_cast<double>(u.ru_utime.tv_usec);
  *system = static_cast<double>(u.ru_stime.tv_sec) + 1e-6 * static_cast<double>(u.ru_stime.tv_usec);
}

double MinorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_minflt);
}

double WallSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Times what runs between a connected pair being ready and its being torn down: the writer thread
// sending the stream and the reading loop taking it.
class PassClock {
 public:
  void Start() {
    m_wall = WallSeconds();
    m_cpu = ProcessCpuSeconds();
    m_faults = MinorFaults();
    m_readerCpu = ThreadCpuSeconds();
    ThreadUserSystemSeconds(&m_readerUser, &m_readerSystem);
  }
  PassTime Stop() const {
    PassTime t{WallSeconds() - m_wall, ProcessCpuSeconds() - m_cpu, ThreadCpuSeconds() - m_readerCpu, 0,
               MinorFaults() - m_faults};
    ThreadUserSystemSeconds(&t.readerUser, &t.readerSystem);
    t.readerUser -= m_readerUser;
    t.readerSystem -= m_readerSystem;
    return t;
  }

 private:
  double m_wall = 0;
  double m_cpu = 0;
  double m_faults = 0;
  double m_readerCpu = 0;
  double m_readerUser = 0;
  double m_readerSystem = 0;
};

// The stream written into a runner server and drained by ProcessNetworking, events taken as the
// asynchronous stage takes them.
PassTime RunnerPass(const std::vector<uint8_t>& stream) {
  const int port = FreePort(SOCK_STREAM);
  qzServer* server = new qzServer(true);
  const int id = AllocSocket();
  g_SocketPool[id].m_pServer = server;
  server->Init(eSocketType_tcp, port, 4, false);
  server->SetSocketID(id);
  const int fd = ConnectTo(port);
  PassClock clock;
  clock.Start();
  double writerCpu = 0;
  std::thread writer([&] {
    const double start = ThreadCpuSeconds();
    WriteAll(fd, stream);
    writerCpu = ThreadCpuSeconds() - start;
  });
  int events = 0;
  while (events < kPackets + 1) {  // the connect event, then one per packet
    ProcessNetworking();
    const int taken = Drain();
    events += taken;
    if (taken == 0) WaitForBytes();
  }
  writer.join();
  PassTime t = clock.Stop();
  t.writerCpu = writerCpu;
  close(fd);
  FreeSocket(id);
  Drain();
  return t;
}

// The same bytes through a plain connected pair: one thread sends, the other receives 64 KB at a
// time and looks at nothing.
PassTime PlainPass(const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> sink(1 << 16);
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(listener, 1);
  socklen_t n = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
  const int fd = ConnectTo(ntohs(a.sin_port));
  const int in = accept(listener, nullptr, nullptr);
  PassClock clock;
  clock.Start();
  double writerCpu = 0;
  std::thread writer([&] {
    const double start = ThreadCpuSeconds();
    WriteAll(fd, stream);
    writerCpu = ThreadCpuSeconds() - start;
  });
  size_t got = 0;
  while (got < stream.size()) {
    const ssize_t r = recv(in, sink.data(), sink.size(), 0);
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  writer.join();
  PassTime t = clock.Stop();
  t.writerCpu = writerCpu;
  close(fd);
  close(in);
  close(listener);
  return t;
}

// Each iteration runs the runner's pass and the plain pass, so the two alternate under the
// same load; the counters give both rates and the runner's share of the plain rate, by wall time
// and by the process's CPU time (the writer thread included).
void BM_FramedPacketsIntoServer(benchmark::State& state) {
  Setup();
  const std::vector<uint8_t> stream = FramedPackets();
  // One untimed pass of each first. Whichever pass runs first in a process pays for the kernel's
  // first use of the socket pages (on this virtual machine each 4 KB page the guest has not
  // touched lately costs a host fault of tens of microseconds): a writer that took 10-20 ms took
  // 300-800 ms on a process's first pass, and which pass came first decided the ratio.
  RunnerPass(stream);
  PlainPass(stream);
  PassTime runner, plain;
  bool runnerFirst = true;
  for (auto _ : state) {
    // The two take turns going first, so that neither always follows the other.
    state.PauseTiming();
    const PassTime before = runnerFirst ? PassTime{} : PlainPass(stream);
    state.ResumeTiming();
    const PassTime r = RunnerPass(stream);
    state.SetIterationTime(r.wall);
    state.PauseTiming();
    const PassTime p = runnerFirst ? PlainPass(stream) : before;
    state.ResumeTiming();
    runnerFirst = !runnerFirst;
    runner.wall += r.wall;
    runner.cpu += r.cpu;
    runner.faults += r.faults;
    runner.readerCpu += r.readerCpu;
    runner.writerCpu += r.writerCpu;
    runner.readerUser += r.readerUser;
    runner.readerSystem += r.readerSystem;
    plain.readerUser += p.readerUser;
    plain.readerSystem += p.readerSystem;
    plain.wall += p.wall;
    plain.cpu += p.cpu;
    plain.readerCpu += p.readerCpu;
    plain.writerCpu += p.writerCpu;
  }
  const double mb = static_cast<double>(state.iterations()) * static_cast<double>(stream.size()) / 1e6;
  state.counters["runner_MBps"] = mb / runner.wall;
  state.counters["plain_MBps"] = mb / plain.wall;
  state.counters["ratio"] = plain.wall / runner.wall;
  state.counters["ratio_cpu"] = plain.cpu / runner.cpu;
  // The reading thread's CPU per packet: what the runner spends on each, less sensitive to load
  // than the rates.
  state.counters["reader_us_per_packet"] = 1e6 * runner.readerCpu / (static_cast<double>(state.iterations()) * kPackets);
  // Each pass's threads' CPU milliseconds: under load the wall times include other programs' turns.
  const double passes = static_cast<double>(state.iterations());
  state.counters["runner_reader_ms"] = 1e3 * runner.readerCpu / passes;
  state.counters["runner_writer_ms"] = 1e3 * runner.writerCpu / passes;
  state.counters["plain_reader_ms"] = 1e3 * plain.readerCpu / passes;
  state.counters["plain_writer_ms"] = 1e3 * plain.writerCpu / passes;
  // The readers' time split between the program and the kernel (to the scheduler's accounting):
  // both receive the same bytes, so what the runner's reader spends beyond the plain one in the
  // kernel is its polls and waits, and its own time is the events'.
  state.counters["runner_reader_user_ms"] = 1e3 * runner.readerUser / passes;
  state.counters["runner_reader_sys_ms"] = 1e3 * runner.readerSystem / passes;
  state.counters["plain_reader_user_ms"] = 1e3 * plain.readerUser / passes;
  state.counters["plain_reader_sys_ms"] = 1e3 * plain.readerSystem / passes;
  state.counters["runner_faults"] = benchmark::Counter(runner.faults, benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_FramedPacketsIntoServer)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_PlainSendRecv(benchmark::State& state) {
  const std::vector<uint8_t> stream = FramedPackets();
  for (auto _ : state) state.SetIterationTime(PlainPass(stream).wall);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_PlainSendRecv)->Unit(benchmark::kMillisecond)->UseManualTime();

// The runner's own work for each received packet, without the sockets: a batch of framed 1 KB
// packets read into one block handed to their data events, then taken as the asynchronous stage
// takes them, as when a poll found that many packets waiting. The framed-packets pass above makes
// some hundreds of events a poll on two cores and about a thousand on one.
void BM_DataEventsRaisedAndTaken(benchmark::State& state) {
  Setup();
  const int batch = static_cast<int>(state.range(0));
  const int id = AllocSocket();
  auto* socket = new qzSocket(eSocketType_tcp);
  g_SocketPool[id].m_pSocket = socket;
  socket->m_ID = id;
  std::vector<uint8_t> received = FramedPackets(batch);
  for (auto _ : state) {
    {
      // The locks the poll holds while it raises events.
      SOCKET_AutoMutex socketLock;
      Mutex_AutoLock listLock(HttpMutex());
      DS_AutoMutex dsLock;
      for (int i = 0; i < batch; ++i) {
        socket->SendDataToEvent(kPacketSize + 12, received.data() + static_cast<size_t>(i) * (kPacketSize + 12), nullptr);
      }
    }
    Drain();
  }
  FreeSocket(id);
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_DataEventsRaisedAndTaken)->Arg(512)->Arg(4096);

void BM_WebSocketMaskedFrames(benchmark::State& state) {
  Setup();
  qzServer server(false);
  qzSocket socket(eSocketType_ws);
  socket.m_pServer = &server;
  socket.m_LoginState = eLogin_LoggedIn;
  const std::vector<uint8_t> payload(65536, 0x5A);
  std::vector<uint8_t> frame(65536 + 14);
  for (auto _ : state) {
    size_t size = frame.size();
    WebSocketUtil::EncodeWSPacket(frame.data(), &size, payload.data(), payload.size(), true, false);
    unsigned char* cursor = frame.data();
    unsigned char* end = frame.data() + size;
    unsigned char* message = nullptr;
    int length = 0;
    bool text = false;
    socket.UnpackWS(&cursor, &end, &message, &length, &text);
    benchmark::DoNotOptimize(message);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(payload.size()));
}
BENCHMARK(BM_WebSocketMaskedFrames);

// A raw TCP server in the pool with peers connected to it, their descriptors in fds (and the
// server in *server when asked); the server's id. The peers are accepted one at a time: the listen
// queue is short.
int RawServerWithPeers(int peers, int* fds, qzServer** server = nullptr) {
  const int port = FreePort(SOCK_STREAM);
  auto* made = new qzServer(true);
  const int id = AllocSocket();
  g_SocketPool[id].m_pServer = made;
  made->Init(eSocketType_tcp, port, peers, false);
  made->SetSocketID(id);
  for (int i = 0; i < peers; ++i) {
    fds[i] = ConnectTo(port);
    while (made->m_NumClients <= i) {
      ProcessNetworking();
      Drain();
    }
  }
  if (server != nullptr) *server = made;
  return id;
}

// Peers that each send all but the last byte of a 60 MB packet at once, each from a thread of
// its own, while the steps run; a peer is done when it has sent its bytes or its connection was
// closed, and the pass when every byte sent has been read.
void BM_PeersHoldingLargePackets(benchmark::State& state) {
  Setup();
  constexpr int kPeers = 8;
  constexpr uint32_t kPayload = (60u << 20) - 12;
  for (auto _ : state) {
    int fds[kPeers];
    qzServer* server = nullptr;
    const int id = RawServerWithPeers(kPeers, fds, &server);
    const int64_t residentBefore = ResidentBytes();
    std::atomic<int> writing{kPeers};
    std::vector<std::thread> writers;
    for (int fd : fds) {
      writers.emplace_back([fd, &writing] {
        std::vector<uint8_t> chunk(1 << 20, 0x5A);
        const uint32_t header[3] = {kPacketMagic, 12, kPayload};
        std::memcpy(chunk.data(), header, sizeof header);
        for (size_t left = kPayload + 12 - 1; left > 0;) {
          const ssize_t n = send(fd, chunk.data(), std::min(left, chunk.size()), MSG_NOSIGNAL);
          if (n <= 0) break;
          left -= static_cast<size_t>(n);
          std::memset(chunk.data(), 0x5A, 12);
        }
        --writing;
      });
    }
    // The longest step by the clock and by the stepping thread's own processor time (under load
    // the clock also counts other programs' turns).
    double longest = 0, longestCpu = 0;
    int64_t held = 0, resident = 0;
    int quiet = 0;
    while (writing > 0 || quiet < 20) {
      const double start = WallSeconds();
      const double startCpu = ThreadCpuSeconds();
      ProcessNetworking();
      longest = std::max(longest, WallSeconds() - start);
      longestCpu = std::max(longestCpu, ThreadCpuSeconds() - startCpu);
      Drain();
      held = std::max(held, PendingBytes_Held());
      resident = std::max(resident, ResidentBytes() - residentBefore);
      quiet = writing > 0 ? 0 : quiet + 1;
      WaitForBytes();
    }
    for (std::thread& w : writers) w.join();
    state.counters["longest_step_ms"] = 1e3 * longest;
    state.counters["longest_step_cpu_ms"] = 1e3 * longestCpu;
    state.counters["peak_kept_MB"] = static_cast<double>(held) / (1 << 20);
    state.counters["peak_resident_growth_MB"] = static_cast<double>(resident) / (1 << 20);
    state.counters["peers_closed"] = kPeers - server->m_NumClients;
    for (int fd : fds) close(fd);
    FreeSocket(id);
    Drain();
  }
}
BENCHMARK(BM_PeersHoldingLargePackets)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// 50 peers, each writing 15,000 packets of 13 bytes from a thread of its own, into a raw server;
// with range(0) set, the first step that finds packets waiting also makes a blocking connect (with
// the runner's handshake) to a listener that never greets, which polls the servers until its
// time-out of half a second.
void BM_FloodingConnections(benchmark::State& state) {
  Setup();
  constexpr int kPeers = 50;
  constexpr int kEach = 15000;
  const bool connect = state.range(0) != 0;
  std::vector<uint8_t> flood;
  for (int i = 0; i < kEach; ++i) {
    const uint32_t header[3] = {kPacketMagic, 12, 1};
    const auto* h = reinterpret_cast<const uint8_t*>(header);
    flood.insert(flood.end(), h, h + 12);
    flood.push_back(static_cast<uint8_t>(i));
  }
  for (auto _ : state) {
    int fds[kPeers];
    const int id = RawServerWithPeers(kPeers, fds);
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    const int silentPort = FreePort(SOCK_STREAM);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(silentPort));
    bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(silent, 4);
    std::vector<std::thread> writers;
    for (int fd : fds) writers.emplace_back([fd, &flood] { WriteAll(fd, flood); });
    // The longest step by the clock and by the stepping thread's own processor time (under load
    // the clock also counts other programs' turns; a connect's wait is the clock's alone).
    double longest = 0, longestCpu = 0, laterCpu = 0;  // laterCpu: of the steps after the first
    int most = 0, steps = 0, connectStepEvents = -1;
    int64_t events = 0;
    while (events < static_cast<int64_t>(kPeers) * kEach) {
      const double start = WallSeconds();
      const double startCpu = ThreadCpuSeconds();
      ProcessNetworking();
      const bool connecting = connect && connectStepEvents < 0 && g_pHttpHead != nullptr;
      if (connecting) {
        SOCKET_AutoMutex lock;
        const int client = AllocSocket();
        auto* socket = new qzSocket(eSocketType_tcp);
        g_SocketPool[client].m_pSocket = socket;
        socket->m_ID = client;
        socket->AllocateBuffer(65536);
        const int timeout = g_network_connect_timeout;
        g_network_connect_timeout = 500;
        socket->ConnectWrap("127.0.0.1", silentPort, true);
        g_network_connect_timeout = timeout;
        FreeSocket(client);
      }
      const int n = Drain();
      longest = std::max(longest, WallSeconds() - start);
      longestCpu = std::max(longestCpu, ThreadCpuSeconds() - startCpu);
      if (events > 0) laterCpu = std::max(laterCpu, ThreadCpuSeconds() - startCpu);
      if (connecting) connectStepEvents = n;
      most = std::max(most, n);
      events += n;
      ++steps;
      WaitForBytes();
    }
    for (std::thread& w : writers) w.join();
    state.counters["most_events_a_step"] = most;
    state.counters["longest_step_ms"] = 1e3 * longest;
    state.counters["longest_step_cpu_ms"] = 1e3 * longestCpu;
    state.counters["longest_later_step_cpu_ms"] = 1e3 * laterCpu;
    state.counters["steps"] = steps;
    if (connect) state.counters["connect_step_events"] = connectStepEvents;
    for (int fd : fds) close(fd);
    close(silent);
    FreeSocket(id);
    Drain();
  }
}
BENCHMARK(BM_FloodingConnections)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();


// kDatagrams 1 KB datagrams from one runner UDP socket to another, in batches that the receiving
// socket's queue holds; reliable ones until every one is acknowledged.
void Datagrams(benchmark::State& state, bool reliable) {
  Setup();
  const float ackTime = g_ack_send_time;
  g_ack_send_time = 0;
  const int data = CreateBuffer(kPacketSize, eBuffer_Format_Fixed, 1);
  for (auto _ : state) {
    state.PauseTiming();
    const int sender = AllocSocket();
    const int receiver = AllocSocket();
    qzSocket* a = g_SocketPool[sender].m_pSocket = new qzSocket(eSocketType_udp);
    qzSocket* b = g_SocketPool[receiver].m_pSocket = new qzSocket(eSocketType_udp);
    for (qzSocket* s : {a, b}) {
      s->AllocateBuffer(65536);
      s->CreateSocket();
      s->m_bReliable = reliable;
    }
    a->m_ID = sender;
    b->m_ID = receiver;
    const int port = FreePort(SOCK_DGRAM);
    b->BindAny(port);
    state.ResumeTiming();
    std::vector<uint32_t> ids;
    int received = 0;
    for (int sent = 0; sent < kDatagrams;) {
      for (int i = 0; i < 64 && sent < kDatagrams; ++i, ++sent) {
        if (reliable) {
          ids.push_back(g_nextPacketId);
          RelySendReliable(sender, "127.0.0.1", port, data, kPacketSize);
        } else {
          a->SendUDPPacket("127.0.0.1", port, GetIBuffer(data)->m_pData, kPacketSize, true);
        }
      }
      ProcessNetworking();
      received += Drain();
    }
    // A plain datagram lost on the way is never sent again: the wait ends after a quiet second.
    int64_t progress = Timing_Time();
    for (;;) {
      ProcessNetworking();
      const int taken = Drain();
      received += taken;
      if (taken > 0) progress = Timing_Time();
      if (!reliable && Timing_Time() - progress > 1000000) break;
      if (received < kDatagrams) continue;
      if (!reliable) break;
      bool pending = false;
      for (uint32_t id : ids) pending = pending || RelyIsPending(id);
      if (!pending) break;
    }
    state.PauseTiming();
    FreeSocket(sender);
    FreeSocket(receiver);
    RelyReset();
    Drain();
    state.ResumeTiming();
  }
  FreeIBuffer(data);
  g_ack_send_time = ackTime;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kDatagrams) * kPacketSize);
}

void BM_ReliableDatagrams(benchmark::State& state) { Datagrams(state, true); }
void BM_FramedDatagrams(benchmark::State& state) { Datagrams(state, false); }
BENCHMARK(BM_ReliableDatagrams)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FramedDatagrams)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
