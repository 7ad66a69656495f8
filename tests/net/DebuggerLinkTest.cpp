// The debugger link over loopback: an IDE made by hand logs in with the connect handshake and
// writes requests; the link is served by TickDebugger as the main loop would. Start and port
// choice, the replies' exact bytes, control of the game, the tag and console queues the ping
// empties, requests that lie, and a modal dialog opened in an asynchronous event while an IDE is
// attached (the debugger's thread serves it meanwhile).
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "NetFixture.h"
#include "core/DebuggerOutput.h"
#include "core/DebuggerTags.h"
#include "core/Error.h"
#include "core/Profiler.h"
#include "core/RuntimeMode.h"
#include "data/BufferTable.h"
#include "data/Function_File.h"
#include "net/DebugRequest.h"
#include "net/DebuggerLink.h"
#include "platform/Function_Interaction.h"
#include "run/Function_GameRoom.h"
#include "run/Header.h"
#include "run/MainLoop.h"
#include "run/RunGlobals.h"
#include "run/ShellHooks.h"
#include "run/StepInput.h"
#include "support/ConsoleCapture.h"
#include "support/InstanceFixture.h"
#include "support/PrivateBus.h"
#include "support/Process.h"
#include "support/ScopedEnv.h"
#include "vm/VM.h"
#include "vm/VMDebug.h"

namespace net_test {
namespace {

uint32_t WordAt(const Bytes& b, size_t index) {
  uint32_t w = 0;
  if (4 * index + 4 <= b.size()) std::memcpy(&w, b.data() + 4 * index, 4);
  return w;
}

// The u32 that ends bytes before the end (replies hold strings, so the end need not be aligned).
uint32_t WordBeforeEnd(const Bytes& b, size_t bytes) {
  uint32_t w = 0;
  if (bytes >= 4 && bytes <= b.size()) std::memcpy(&w, b.data() + b.size() - bytes, 4);
  return w;
}

// A request: the 44-byte header (magic, 44, total size, command) with the parameters from byte 16.
Bytes Request(uint32_t command, const Bytes& params = {}) {
  Bytes out = Words({kDebugReplyMagic, 44, 0, command});
  out.insert(out.end(), params.begin(), params.end());
  if (out.size() < 44) out.resize(44, 0);
  const uint32_t size = static_cast<uint32_t>(out.size());
  std::memcpy(out.data() + 8, &size, 4);
  return out;
}

// The debug console and the release console (one console in the runner) collected together.
class LinkConsole {
 public:
  LinkConsole() : saved_(rel_csol) { rel_csol = dbg_csol; }
  ~LinkConsole() { rel_csol = saved_; }
  LinkConsole(const LinkConsole&) = delete;
  LinkConsole& operator=(const LinkConsole&) = delete;
  const std::string& Text() const { return capture_.Text(); }
  int Count(const std::string& text) const { return capture_.Count(text); }

 private:
  ConsoleCapture capture_;  // constructed first: rel_csol then follows its console
  tagIConsole* saved_;
};

class DebuggerLink : public Net {
 protected:
  void SetUp() override {
    Net::SetUp();
    savedPort_ = g_DebuggerServerPort;
    savedVesk_ = g_isVesk;
    g_DebuggerServerPort = FreePort(SOCK_STREAM);
  }
  void TearDown() override {
    EndLink();
    Run_Paused = false;
    g_DebugStepType = -1;
    g_DebuggerRestartingGame = false;
    New_Room = ROOM_NONE;
    g_bRoomSpeedSync = true;
    g_isVesk = savedVesk_;
    g_DebuggerServerPort = savedPort_;
    Debug_FreeTags();
    g_DebugTagCount = 0;
    g_bDebugTagsOverflowed = false;
    Debug_ClearBufferedOutput();
    Net::TearDown();
  }

 public:
  // Ends the link, as the frame after the IDE has asked for it and gone does.
  static void EndLink() {
    if (g_pServer != nullptr) {
      g_bDebuggerConnected = false;
      g_bKillDebugServer = true;
      TickDebugger();
    }
    g_bSendDebuggerOutput = false;
  }
  // Serves the link until done() holds (true) or the time runs out.
  static bool Serve(const std::function<bool()>& done, int ms = kPumpMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      TickDebugger();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Connects and logs in: the greeting, the answer, the acceptance.
  static bool LogIn(RawTcp& ide) {
    if (!ide.Connect(g_DebuggerServerPort)) return false;
    Bytes greeting;
    Serve([&] {
      Bytes more = ide.Read(18 - greeting.size(), 1);
      greeting.insert(greeting.end(), more.begin(), more.end());
      return greeting.size() == 18;
    });
    if (greeting.size() != 18 || std::memcmp(greeting.data(), "KQ:Atelor-Connect", 18) != 0) return false;
    ide.Write(Words({0xCAFEBABE, 0xDEADB00B, 16, 0}));
    Serve([] { return g_bDebuggerConnected; });
    return ide.Read(12) == Words({0xDEAFBEAD, 0xF00DBEEB, 12});
  }

 protected:
  // Sends a request, serves the link, and reads one whole reply (its size from its second word).
  // The reply is read on a thread of its own, as an IDE would: a long one fills the socket's
  // buffers while the link writes it.
  Bytes Ask(RawTcp& ide, const Bytes& request) {
    ide.Write(request);
    Bytes reply;
    std::atomic<bool> done{false};
    std::thread reader([&] {
      reply = ide.Read(8, 3000);
      if (reply.size() == 8 && WordAt(reply, 1) > 8) {
        Bytes rest = ide.Read(WordAt(reply, 1) - 8, 3000);
        reply.insert(reply.end(), rest.begin(), rest.end());
      }
      done = true;
    });
    Serve([&] { return done.load(); });
    reader.join();
    return reply;
  }
  // Sends a request that has no reply; true when nothing came back.
  bool Silent(RawTcp& ide, const Bytes& request) {
    ide.Write(request);
    for (int i = 0; i < 20; ++i) TickDebugger();
    return ide.ReadSome(50).empty();
  }
  int savedPort_ = 0;
  bool savedVesk_ = false;
};

TEST_F(DebuggerLink, StartsOnTheNextPortWhenItsOwnIsTakenAndServesOneIde) {
  RawListener holder;  // the header's port, held by someone else
  g_DebuggerServerPort = holder.port();
  const int port = holder.port();
  std::string text;
  {
    LinkConsole console;
    ASSERT_TRUE(Debug_StartLink(false));
    text = console.Text();
  }
  // In order, with the server's own bind report between them.
  size_t at = 0;
  for (const std::string& line : {"Creating Debugger server port:" + std::to_string(port) + "\n",
                                  "Creating Debugger server port:" + std::to_string(port + 1) + "\n",
                                  "[DbgServer]" + std::to_string(port + 1) + "\n"}) {
    at = text.find(line, at);
    ASSERT_NE(std::string::npos, at) << line << " in\n" << text;
  }
  EXPECT_TRUE(g_bSendDebuggerOutput);

  RawTcp ide, second;
  LinkConsole console;
  ASSERT_TRUE(LogIn(ide));
  EXPECT_EQ(1, console.Count("Debugger connected\n"));
  ASSERT_TRUE(second.Connect(g_DebuggerServerPort));
  Serve([] { return false; }, 100);
  EXPECT_EQ(Text("KQ:BYE"), Bytes(second.Read(6)));
  // The first IDE is still served: the selected-instance reply, exactly.
  EXPECT_EQ(Words({kDebugReplyMagic, 16, 15, 0xFFFFFFFF}), Ask(ide, Request(15)));
}

TEST_F(DebuggerLink, RepliesHaveTheirExactShapeAndControlCommandsReplyNothing) {
  ASSERT_TRUE(Debug_StartLink(false));
  RawTcp ide;
  ASSERT_TRUE(LogIn(ide));

  EXPECT_EQ(Words({kDebugReplyMagic, 12, 0}), Ask(ide, Request(21)));  // no debug-info file

  for (uint32_t command : {3u, 4u, 6u, 9u, 14u, 20u}) {
    EXPECT_TRUE(Silent(ide, Request(command))) << command;
    if (command == 14) New_Room = ROOM_NONE;  // the restart it asked for is not carried out here
  }
  for (uint32_t command : {5u, 22u}) {
    LinkConsole console;
    EXPECT_TRUE(Silent(ide, Request(command)));
    EXPECT_EQ(1, console.Count("ProcessDebugPacket called with unknown command " + std::to_string(command) + "\n"));
  }

  // A batch of a ping (token 77, flags 0) and the selected instance, in one reply.
  g_isVesk = false;
  g_bSendDebuggerOutput = false;
  Debug_ClearBufferedOutput();
  Bytes params = Words({2, 1, 77, 0, 15});
  Bytes batch = Ask(ide, Request(19, params));
  ASSERT_GE(batch.size(), 28u);
  EXPECT_EQ(19u, WordAt(batch, 2));
  EXPECT_EQ(2u, WordAt(batch, 3));
  EXPECT_EQ(1u, WordAt(batch, 4));
  EXPECT_EQ(0u, WordAt(batch, 5));   // not paused
  EXPECT_EQ(77u, WordAt(batch, 6));  // the token
  EXPECT_EQ(0u, WordAt(batch, 7));   // no counted frame since the last ping: average 0
  // Then memory (u32, u64), the empty console text (u32 1, a zero byte), the profile block (0).
  EXPECT_EQ(1u, WordAt(batch, 11));
  const size_t at = 4 * 12 + 1;  // past the console text's zero
  uint32_t frames = 1, command = 0, none = 0;
  std::memcpy(&frames, batch.data() + at, 4);
  std::memcpy(&command, batch.data() + at + 4, 4);
  std::memcpy(&none, batch.data() + at + 8, 4);
  EXPECT_EQ(0u, frames);
  EXPECT_EQ(15u, command);
  EXPECT_EQ(0xFFFFFFFFu, none);
  EXPECT_EQ(at + 12, batch.size());
}

TEST_F(DebuggerLink, PauseRunPingFlagsAndTheIdeLeavingSteerTheGame) {
  ASSERT_TRUE(Debug_StartLink(false));
  RawTcp ide;
  ASSERT_TRUE(LogIn(ide));
  ASSERT_TRUE(Silent(ide, Request(3)));
  EXPECT_TRUE(Run_Paused);
  ASSERT_TRUE(Silent(ide, Request(4)));
  EXPECT_FALSE(Run_Paused);

  g_Profiler.Init(nullptr, 0);
  Ask(ide, Request(1, Words({1, 3})));  // profile on, no frame wait
  EXPECT_FALSE(g_bRoomSpeedSync);
  EXPECT_TRUE(g_Profiler.m_enabled);
  ASSERT_TRUE(Silent(ide, Request(3)));

  // Quit first: nothing closes while the IDE stays; its leaving resumes the game, turns the frame
  // wait back on and the profiler off, and the next frame ends the link for good.
  ASSERT_TRUE(Silent(ide, Request(20)));
  EXPECT_NE(nullptr, g_pServer);
  LinkConsole console;
  ide.Close();
  Serve([] { return g_pServer == nullptr; });
  EXPECT_EQ(nullptr, g_pServer);
  EXPECT_FALSE(Run_Paused);
  EXPECT_TRUE(g_bRoomSpeedSync);
  EXPECT_FALSE(g_Profiler.m_enabled);
  EXPECT_EQ(1, console.Count("Debugger disconnected\n"));
  EXPECT_EQ(1, console.Count("Killing debug server\n"));
  g_Profiler.Clean();
}

TEST_F(DebuggerLink, ThePingEmptiesTheTagAndConsoleQueues) {
  ASSERT_TRUE(Debug_StartLink(false));
  RawTcp ide;
  ASSERT_TRUE(LogIn(ide));
  g_isVesk = true;
  for (int i = 0; i <= kDebugTagLimit; ++i) Debug_AddTag(eTagNameType_Game, "t%d", i % 10);
  EXPECT_TRUE(g_bDebugTagsOverflowed);
  Debug_ClearBufferedOutput();
  const std::string held(32766, 'a');
  Debug_BufferOutput(held.c_str());
  Debug_BufferOutput("b");  // would pass the buffer's room: dropped whole

  Bytes reply = Ask(ide, Request(1, Words({5, 0})));
  // paused, token, sample count 0, Fps, memory (u32 + u64), then u16 the tag count.
  size_t at = 4 * 3 + 4 * 4 + 12;
  uint16_t tags = 0;
  std::memcpy(&tags, reply.data() + at, 2);
  EXPECT_EQ(kDebugTagLimit, tags);
  at += 2;
  for (int i = 0; i < kDebugTagLimit; ++i) at += 2 + 4 + 3;  // kind, length 3, "tN" and its zero
  uint32_t length = 0;
  std::memcpy(&length, reply.data() + at, 4);
  EXPECT_EQ(32767u, length);
  EXPECT_EQ('a', reply[at + 4 + 32765]);
  EXPECT_EQ(0, g_DebugTagCount);
  EXPECT_FALSE(g_bDebugTagsOverflowed);
  EXPECT_STREQ("", Debug_GetBufferedOutput());
}

TEST_F(DebuggerLink, TheDebuggerThreadServesTheIdeWhileADialogBlocks) {
  ASSERT_TRUE(Debug_StartLink(false));
  RawTcp ide;
  ASSERT_TRUE(LogIn(ide));
  DebuggerRunBackgroundMessageLoop();
  ide.Write(Request(15));
  EXPECT_EQ(Words({kDebugReplyMagic, 16, 15, 0xFFFFFFFF}), ide.Read(16));  // no TickDebugger here
  DebuggerStopBackgroundMessageLoop();
}

TEST_F(DebuggerLink, RequestsThatLieAreRefused) {
  ASSERT_TRUE(Debug_StartLink(false));
  RawTcp ide;
  ASSERT_TRUE(LogIn(ide));
  // A ping whose packet ends before its flags: logged, no reply.
  Bytes shortPing = Words({kDebugReplyMagic, 44, 20, 1, 9});
  {
    LinkConsole console;
    EXPECT_TRUE(Silent(ide, shortPing));
    EXPECT_EQ(1, console.Count("Debugger request 1 shorter than its parameters\n"));
  }
  // A breakpoint on an address that is no instruction of a loaded block is not written.
  uint32_t target = 0x12345678;
  const uint64_t address = reinterpret_cast<uintptr_t>(&target);
  Bytes list = Words({1, static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), 1});
  g_isVesk = false;
  EXPECT_TRUE(Silent(ide, Request(9, list)));
  VM::WriteBreakpointsToMemory();
  EXPECT_EQ(0x12345678u, target);
  EXPECT_TRUE(bDebug_GotBreakpoints);
  // The link still answers.
  EXPECT_EQ(Words({kDebugReplyMagic, 16, 15, 0xFFFFFFFF}), Ask(ide, Request(15)));
}


TEST_F(DebuggerLink, PauseAndStepAreRefusedWhileTheMessageWindowIsUp) {
  ASSERT_TRUE(Debug_StartLink(false));
  RawTcp ide;
  ASSERT_TRUE(LogIn(ide));
  static bool shown;
  shown = true;
  const auto saved = g_ShellRunHooks.messageWindowShown;
  g_ShellRunHooks.messageWindowShown = [] { return shown; };
  {
    LinkConsole console;
    EXPECT_TRUE(Silent(ide, Request(3)));
    EXPECT_FALSE(Run_Paused);
    Run_Paused = true;
    EXPECT_TRUE(Silent(ide, Request(6, Words({1}))));
    EXPECT_EQ(-1, g_DebugStepType);
    EXPECT_TRUE(Run_Paused);
    EXPECT_EQ(1, console.Count("Debugger: Pause refused while the message window is up\n"));
    EXPECT_EQ(1, console.Count("Debugger: Single step refused while the message window is up\n"));
    // Run is not refused.
    EXPECT_TRUE(Silent(ide, Request(4)));
    EXPECT_FALSE(Run_Paused);
  }
  shown = false;
  EXPECT_TRUE(Silent(ide, Request(3)));
  EXPECT_TRUE(Run_Paused);
  EXPECT_TRUE(Silent(ide, Request(6, Words({1}))));
  EXPECT_EQ(1, g_DebugStepType);
  EXPECT_FALSE(Run_Paused);
  g_ShellRunHooks.messageWindowShown = saved;
}

// What the IDE sends that is no request reaches the game as data from no pool socket (id -1).
TEST_F(DebuggerLink, WhatIsNoRequestReachesTheGameAsData) {
  ASSERT_TRUE(Debug_StartLink(false));
  RawTcp ide;
  ASSERT_TRUE(LogIn(ide));
  Bytes packet = Words({0xDEADC0DE, 12, 2});
  packet.push_back('h');
  packet.push_back('i');
  ide.Write(packet);
  ASSERT_TRUE(Serve([&] {
    for (NetEvent& e : TakeEvents()) m_events.push_back(std::move(e));
    return Count(3) == 1;
  }));
  EXPECT_EQ(-1, OfType(3)[0].Num("id"));
  EXPECT_EQ(Text("hi"), OfType(3)[0].payload);
}

// A datagram server made for the debugger answers requests to their sender and passes anything
// else on as data; a request whose size word lies is dropped. A game's datagram server passes
// requests on as data.
TEST_F(DebuggerLink, ADatagramServerAnswersRequestsToTheirSender) {
  const int port = FreePort(SOCK_DGRAM);
  qzServer server(false);
  ASSERT_EQ(0, server.Init(eSocketType_udp, port, 1, true));
  auto poll = [&] {
    SOCKET_AutoMutex lock;
    server.Process();
  };
  UdpPeer ide;
  ide.SendTo(port, Request(15));
  Bytes reply;
  for (int i = 0; i < 100 && reply.empty(); ++i) {
    poll();
    reply = ide.Receive(20);
  }
  EXPECT_EQ(Words({kDebugReplyMagic, 16, 15, 0xFFFFFFFF}), reply);

  Bytes lying = Request(15);
  lying[8] = 40;
  ide.SendTo(port, lying);
  ide.SendTo(port, Text("hi"));
  ASSERT_TRUE(Pump([&] {
    poll();
    return Count(3) == 1;
  }));
  EXPECT_EQ(Text("hi"), OfType(3)[0].payload);
  EXPECT_TRUE(ide.Receive(50).empty());

  const int gamePort = FreePort(SOCK_DGRAM);
  ASSERT_GE(CallNum("network_create_server", {Num(1), Num(gamePort), Num(4)}), 0);
  ide.SendTo(gamePort, Request(15));
  ASSERT_TRUE(PumpEvents(3, 2));
  EXPECT_EQ(Request(15), OfType(3)[1].payload);
  EXPECT_TRUE(ide.Receive(50).empty());
}

TEST_F(DebuggerLink, TheGameStructureAndABatchOfPingAndUpdateComeWhole) {
  ASSERT_TRUE(Debug_StartLink(false));
  RawTcp ide;
  ASSERT_TRUE(LogIn(ide));
  Bytes structure = Ask(ide, Request(2));
  ASSERT_GE(structure.size(), 24u);
  EXPECT_EQ(structure.size(), WordAt(structure, 1));
  EXPECT_EQ(2u, WordAt(structure, 2));
  EXPECT_EQ(0x5645525Fu, WordAt(structure, 3));  // "VER_", 16, platform 1
  EXPECT_EQ(16u, WordAt(structure, 4));
  EXPECT_EQ(1u, WordAt(structure, 5));
  EXPECT_EQ(0x544D4C4Eu, WordBeforeEnd(structure, 8));  // ends "TMLN", 0
  EXPECT_EQ(0u, WordBeforeEnd(structure, 4));

  // A ping then an update (instance ids asked for) in one packet and one reply.
  g_isVesk = false;
  Bytes batch = Ask(ide, Request(19, Words({2, 1, 5, 0, 11, 1})));
  ASSERT_GE(batch.size(), 20u);
  EXPECT_EQ(batch.size(), WordAt(batch, 1));
  EXPECT_EQ(19u, WordAt(batch, 2));
  EXPECT_EQ(2u, WordAt(batch, 3));
  EXPECT_EQ(1u, WordAt(batch, 4));
  // The update's body closes the reply: its command word, not paused, no globals, six structure
  // counts and the room's instance count.
  EXPECT_EQ(11u, WordBeforeEnd(batch, 40));
  EXPECT_EQ(0u, WordBeforeEnd(batch, 36));
  EXPECT_EQ(0u, WordBeforeEnd(batch, 32));
}

TEST_F(DebuggerLink, TheLinkAnnouncesItselfUntilTheIdeLogsIn) {
  UdpPeer listener;
  g_pszDebuggerIP = "127.0.0.1";
  g_DebuggerIPPort = listener.port();
  ASSERT_TRUE(Debug_StartLink(false));
  DebuggerCreateIPSocket();
  ASSERT_TRUE(g_bDebuggerPingActive);
  g_DebuggerLastPingTime = Timing_Time() - 600000;  // the last announcement was long ago
  TickDebugger();
  Bytes ping = Words({0xDEADC0DE, 12, 8});
  Bytes text = Text("KQS:Ping");
  ping.insert(ping.end(), text.begin(), text.end());
  EXPECT_EQ(ping, listener.Receive());
  TickDebugger();  // within half a second: nothing more
  EXPECT_TRUE(listener.Receive(100).empty());
  RawTcp ide;
  ASSERT_TRUE(LogIn(ide));
  EXPECT_FALSE(g_bDebuggerPingActive);
  EXPECT_EQ(-1, g_DebuggerPingSocket);
  g_pszDebuggerIP = nullptr;
}

TEST_F(DebuggerLink, TheStartWaitsForAnIdeToRunTheGameAndSendBreakpoints) {
  ASSERT_TRUE(Debug_StartLink(false));
  g_isVesk = false;
  g_bWaitForDebuggerConnect = true;
  bDebug_GotBreakpoints = false;
  // The IDE, on its own thread: the waiting start-up serves the link meanwhile.
  std::atomic<bool> sent{false};
  std::thread ide([&] {
    RawTcp tcp;
    for (int i = 0; i < 200 && !tcp.Connect(g_DebuggerServerPort); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (tcp.Read(18, 3000).size() != 18) return;
    tcp.Write(Words({0xCAFEBABE, 0xDEADB00B, 16, 0}));
    if (tcp.Read(12, 3000).size() != 12) return;
    tcp.Write(Request(9, Words({0})));  // an empty breakpoint list
    sent = true;
    tcp.ReadSome(300);
  });
  LinkConsole console;
  Debug_WaitForDebugger();
  ide.join();
  EXPECT_TRUE(sent);
  EXPECT_FALSE(g_bWaitForDebuggerConnect);
  EXPECT_TRUE(bDebug_GotBreakpoints);
  EXPECT_EQ(1, console.Count("Waiting for debugger to connect...\n"));

  // Without a link the start does not wait.
  g_bDebuggerConnected = false;
  g_bKillDebugServer = true;
  TickDebugger();
  g_bWaitForDebuggerConnect = true;
  bDebug_GotBreakpoints = false;
  Debug_WaitForDebugger();
  g_bWaitForDebuggerConnect = false;
}

// Descriptors this process has open.
int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// IDEs that fail their login, or never answer the greeting, are let go whole (socket, descriptor
// and buffers), and the one place the link has is free again for an IDE that logs in.
TEST_F(DebuggerLink, FailedAndSilentLoginsLeaveNothingBehind) {
  ASSERT_TRUE(Debug_StartLink(false));
  const int before = OpenDescriptors();
  for (int i = 0; i < 50; ++i) {
    RawTcp bad;
    ASSERT_TRUE(bad.Connect(g_DebuggerServerPort));
    Bytes greeting;
    Serve([&] {
      Bytes more = bad.Read(18 - greeting.size(), 1);
      greeting.insert(greeting.end(), more.begin(), more.end());
      return greeting.size() == 18;
    });
    ASSERT_EQ(greeting.size(), 18u);
    bad.Write(Words({0xBADBAD, 0xDEADB00B, 16, 0}));
    ASSERT_TRUE(Serve([&] { return bad.WaitClosed(1); })) << i;
  }
  EXPECT_LE(OpenDescriptors(), before + 1);

  g_network_connect_timeout = 200;
  LinkConsole console;
  RawTcp silent;
  ASSERT_TRUE(silent.Connect(g_DebuggerServerPort));
  ASSERT_TRUE(Serve([&] { return silent.WaitClosed(1); }));
  EXPECT_EQ(1, console.Count("did not log in within 200 ms"));
  g_network_connect_timeout = 2000;
  RawTcp ide;
  ASSERT_TRUE(LogIn(ide));
  EXPECT_EQ(Words({kDebugReplyMagic, 16, 15, 0xFFFFFFFF}), Ask(ide, Request(15)));
}

TEST(DebuggerBuffers, PagesAreOneKilobyteAndUnknownBuffersAreMarked) {
  const int big = CreateBuffer(2500, eBuffer_Format_Grow, 1);
  const int empty = CreateBuffer(0, eBuffer_Format_Grow, 1);
  ASSERT_GE(big, 0);
  for (int i = 0; i < 2500; ++i) GetIBuffer(big)->m_pData[i] = static_cast<uint8_t>(i);
  struct Case {
    int id;
    uint32_t page, offset, count;
  } cases[] = {{big, 2, 2048, 452}, {big, 9, 2048, 452}, {big, 0, 0, 1024}, {empty, 3, 0, 0}};
  for (const Case& c : cases) {
    Bytes packet = Request(16, Words({1, static_cast<uint32_t>(c.id), c.page}));
    DebugRequest request(packet.data(), static_cast<int>(packet.size()));
    Buffer_Standard reply(64, eBuffer_Format_Grow, 1);
    ASSERT_TRUE(Debug_GetBuffers(request, &reply));
    Bytes body(reply.m_pData, reply.m_pData + reply.m_Seek);
    EXPECT_EQ(1u, WordAt(body, 0));
    EXPECT_EQ(static_cast<uint32_t>(c.id), WordAt(body, 1));
    EXPECT_EQ(c.offset, WordAt(body, 6)) << c.page;
    EXPECT_EQ(c.count, WordAt(body, 7)) << c.page;
    ASSERT_EQ(32 + c.count, body.size());
    if (c.count > 0) {
      EXPECT_EQ(static_cast<uint8_t>(c.offset), body[32]);
    }
  }
  // A buffer that does not exist, and a request that ends inside its list.
  Bytes missing = Request(16, Words({1, 999, 0}));
  DebugRequest request(missing.data(), static_cast<int>(missing.size()));
  Buffer_Standard reply(64, eBuffer_Format_Grow, 1);
  ASSERT_TRUE(Debug_GetBuffers(request, &reply));
  Bytes body(reply.m_pData, reply.m_pData + reply.m_Seek);
  EXPECT_EQ(Words({1, 999, 0xFFFFFFFF}), body);
  Bytes lying = Words({kDebugReplyMagic, 44, 28, 16, 1000000, 0, 0});
  DebugRequest shortRequest(lying.data(), static_cast<int>(lying.size()));
  EXPECT_FALSE(Debug_GetBuffers(shortRequest, &reply));
  FreeIBuffer(big);
  if (empty >= 0) FreeIBuffer(empty);
}

// ---- A modal dialog in an asynchronous event, with an IDE attached ----

enum DialogKind { kMessage, kOpenPanel };

// What the game below does and did: the dialog its asynchronous events open, and how often one was
// opened and how often the call came back.
struct DialogGame {
  DialogKind kind = kMessage;
  int opened = 0;
  int returned = 0;
};
DialogGame g_DialogGame;

// The game's networking and HTTP events open the dialog, as a game asking the player about what
// arrived would.
void OpenDialogInEvent(CInstance*, CInstance*) {
  ++g_DialogGame.opened;
  RValue r = g_DialogGame.kind == kMessage ? builtin_call::Call("show_message", {Str("arrived")})
                                           : builtin_call::Call("get_open_filename", {Str("Text|*.txt"), Str("a.txt")});
  FREE_RValue(&r);
  ++g_DialogGame.returned;
}

// Ends the test program with a failure when its scope has not ended in time: a dialog that never
// returns would otherwise hold the test, and the whole run, for good.
class Watchdog {
 public:
  Watchdog(std::string what, int seconds)
      : m_thread([this, what = std::move(what), seconds] {
          std::unique_lock<std::mutex> lock(m_mutex);
          if (m_ended.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; })) return;
          std::fprintf(stderr, "%s: still not returned after %d s\n", what.c_str(), seconds);
          std::_Exit(1);
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_done = true;
    }
    m_ended.notify_one();
    m_thread.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex m_mutex;
  std::condition_variable m_ended;
  bool m_done = false;
  std::thread m_thread;  // last: it starts once the rest is made
};

// A zenity on PATH whose panel is up (it writes "up" in its folder) until "release" appears there,
// then chooses nothing.
void WriteHeldZenity(const TempDir& dir) {
  const std::string stub = dir.File("zenity");
  std::ofstream(stub) << "#!/bin/sh\nd=${0%/*}\n"
                         "if [ \"$1\" = --version ]; then echo 3.44.0; exit 0; fi\n"
                         ": > \"$d/up\"\ni=0\n"
                         "while [ ! -e \"$d/release\" ] && [ $i -lt 6000 ]; do /bin/sleep 0.01; i=$((i+1)); done\n"
                         "exit 1\n";
  chmod(stub.c_str(), 0755);
}

// The IDE's part while a held panel is up, with no frame serving the link: it asks for the selected
// instance; with replace, it first leaves (and waits for the link to close its end) and a new IDE
// logs in in its place. The answer; empty when a step went unanswered.
Bytes AskWhileHeld(std::unique_ptr<RawTcp>& ide, int port, bool replace) {
  if (replace) {
    shutdown(ide->fd(), SHUT_WR);
    if (!ide->WaitClosed(10000)) return {};
    ide = std::make_unique<RawTcp>();
    if (!ide->Connect(port)) return {};
    const Bytes greeting = ide->Read(18, 10000);
    if (greeting.size() != 18 || std::memcmp(greeting.data(), "KQ:Atelor-Connect", 18) != 0) return {};
    ide->Write(Words({0xCAFEBABE, 0xDEADB00B, 16, 0}));
    if (ide->Read(12, 10000) != Words({0xDEAFBEAD, 0xF00DBEEB, 12})) return {};
  }
  ide->Write(Request(15));
  return ide->Read(16, 10000);
}

bool AppearsWithin(const std::string& path, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  struct stat st;
  while (stat(path.c_str(), &st) != 0) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A game whose asynchronous events open a modal dialog, with the debugger link up and an IDE
// logged in, so that the dialog runs the debugger's thread.
class DebuggerDialog : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    if (g_TimingStart == 0) Timing_Init();
    // The built-in families the test calls, each registered once in the program.
    const std::pair<const char*, void (*)()> families[] = {{"network_create_socket", InitNetworkingFunctions},
                                                           {"http_get", InitFileFunctions},
                                                           {"show_message", InitInteractionFunctions}};
    for (const auto& [builtin, init] : families) {
      if (int id = -1; !Code_Function_Find(builtin, &id)) init();
    }
    const int game = AddObject("dialog_game");
    AddEvent(game, ev_other, ev_async_networking, OpenDialogInEvent);
    AddEvent(game, ev_other, ev_async_web, OpenDialogInEvent);
    Link();
    Add(game);
    g_DialogGame = DialogGame{};
    savedPort_ = g_DebuggerServerPort;
    savedHeadless_ = g_bHeadless;
    g_DebuggerServerPort = FreePort(SOCK_STREAM);
    g_bHeadless = true;  // the message goes to standard error
  }
  void TearDown() override {
    DebuggerLink::EndLink();
    g_bHeadless = savedHeadless_;
    g_DebuggerServerPort = savedPort_;
    QuitNetworkingFunctions();
    HttpRequest_FreeAll();
    FINALIZE_Function_File();
    InstanceFixture::TearDown();
  }

  // Whole steps (the poll, then the dispatch of asynchronous events) until the event's dialog has
  // come back; false when it has not within the time.
  static bool StepUntilTheDialogReturned() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (g_DialogGame.returned == 0) {
      if (std::chrono::steady_clock::now() > end) return false;
      ProcessNetworking();
      HandleAsyncEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  int savedPort_ = 0;
  bool savedHeadless_ = false;
};

// The dispatch holds the sockets' lock while event code runs; the dialog runs the debugger's thread
// and, at its end, waits for it. The message and the file panel, whether the panel finds zenity
// (with or without a session bus that has no portal) or nothing at all, each return, from a
// networking event and from an HTTP callback. While a held panel is up, with no frame serving the
// link, the IDE's request is answered, and an IDE can leave and another log in.
TEST_F(DebuggerDialog, ADialogInAnAsynchronousEventReturnsAndTheIdeIsServedWhileItIsUp) {
  PrivateBus bus;  // a session bus with no portal on it
  ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start";
  ASSERT_TRUE(Debug_StartLink(false));
  auto ide = std::make_unique<RawTcp>();
  ASSERT_TRUE(DebuggerLink::LogIn(*ide));

  TempDir stubs, noZenity, noRuntime;
  WriteHeldZenity(stubs);
  ScopedEnv runtime("XDG_RUNTIME_DIR", noRuntime.Path());  // no user bus to fall back on
  struct Dialog {
    const char* name;
    DialogKind kind;
    bool zenity;     // the held zenity on PATH; else none
    bool bus;        // the session bus without a portal; else none
    bool replaceIde; // while the held panel is up, the IDE leaves and another logs in
  };
  const Dialog dialogs[] = {
      {"show_message", kMessage, false, false, false},
      {"a file panel through zenity, no session bus", kOpenPanel, true, false, false},
      {"a file panel through zenity, the session bus having no portal", kOpenPanel, true, true, false},
      {"a file panel with no portal, bus or zenity", kOpenPanel, false, false, false},
      {"a file panel through zenity, another IDE taking the link", kOpenPanel, true, false, true},
  };
  enum Source { kNetworking, kHttp };
  for (const Source source : {kNetworking, kHttp}) {
    for (const Dialog& d : dialogs) {
      const std::string name = std::string(source == kNetworking ? "networking event, " : "HTTP callback, ") + d.name;
      SCOPED_TRACE(name);
      ScopedEnv path("PATH", d.zenity ? stubs.Path() : noZenity.Path());
      ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", d.bus ? bus.Address() : "");
      std::remove(stubs.File("up").c_str());
      std::remove(stubs.File("release").c_str());
      g_DialogGame = DialogGame{};
      g_DialogGame.kind = d.kind;

      // The event: a client connecting to a raw server, or a request that fails at once.
      RawTcp peer;
      int server = -1;
      if (source == kNetworking) {
        const int port = FreePort(SOCK_STREAM);
        server = static_cast<int>(CallNum("network_create_server_raw", {Num(0), Num(port), Num(4)}));
        ASSERT_GE(server, 0);
        ASSERT_TRUE(peer.Connect(port));
      } else {
        const std::string url = "http://127.0.0.1:" + std::to_string(FreePort(SOCK_STREAM)) + "/";
        CallNum("http_get", {Str(url.c_str())});
      }

      // While the held panel is up, the IDE has its part, then lets the panel go.
      Bytes answer;
      std::thread idePart;
      if (d.zenity) {
        idePart = std::thread([&, port = g_DebuggerServerPort] {
          if (AppearsWithin(stubs.File("up"), 20000)) answer = AskWhileHeld(ide, port, d.replaceIde);
          std::ofstream(stubs.File("release")) << "";
        });
      }
      {
        Watchdog watchdog(name, 40);
        EXPECT_TRUE(StepUntilTheDialogReturned());
      }
      if (idePart.joinable()) idePart.join();
      EXPECT_EQ(1, g_DialogGame.opened);
      EXPECT_EQ(1, g_DialogGame.returned);
      if (d.zenity) {
        EXPECT_EQ(Words({kDebugReplyMagic, 16, 15, 0xFFFFFFFF}), answer);
      }
      if (server >= 0) CallNum("network_destroy", {Num(server)});
    }
  }
  // The link is still the main loop's to serve.
  ide->Write(Request(15));
  Bytes reply;
  DebuggerLink::Serve([&] {
    Bytes more = ide->Read(16 - reply.size(), 1);
    reply.insert(reply.end(), more.begin(), more.end());
    return reply.size() == 16;
  });
  EXPECT_EQ(Words({kDebugReplyMagic, 16, 15, 0xFFFFFFFF}), reply);
}

}  // namespace
}  // namespace net_test
