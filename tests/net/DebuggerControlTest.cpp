// The debugger link steering a running game end to end: the runner runs as a process on a data
// file whose object's Step event is byte code (with debug info: three source lines), the test game
// "debuglink" starts the link from the object's compiled Create event and sets the instance moving,
// and the test is the IDE over loopback. Pause and run, a breakpoint and a line step, the ping's
// frame-wait flag, a restart that puts the breakpoint back, and quit.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "datafile/CodeTables.h"
#include "datafile/DataFileWriter.h"
#include "datafile/DebugInfo.h"
#include "datafile/Header.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "support/ByteCodeAssembler.h"
#include "support/NetPeers.h"
#include "support/Process.h"

extern char** environ;

namespace net_test {
namespace {

using namespace std::chrono_literals;
constexpr uint32_t kMagic = 0xBE11C0DEu;
constexpr int kInstanceId = 100001;

// The runner as a process whose output is collected while it runs; killed at the end.
class Runner {
 public:
  Runner(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    reader_ = std::thread([this, fd = out[0]] {
      char buffer[4096];
      for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        std::lock_guard<std::mutex> lock(mutex_);
        output_.append(buffer, static_cast<size_t>(n));
      }
      close(fd);
    });
  }
  ~Runner() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
  }
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;
  std::string Output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }
  bool WaitFor(const std::string& text, std::chrono::milliseconds limit = 30000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (Output().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string output_;
};

uint32_t U32At(const Bytes& b, size_t at) {
  uint32_t w = 0;
  if (at + 4 <= b.size()) std::memcpy(&w, b.data() + at, 4);
  return w;
}

Bytes Request(uint32_t command, const std::vector<uint32_t>& params = {}) {
  Bytes out = Words({kMagic, 44, 0, command});
  for (uint32_t w : params) {
    Bytes word = Words({w});
    out.insert(out.end(), word.begin(), word.end());
  }
  if (out.size() < 44) out.resize(44, 0);
  const uint32_t size = static_cast<uint32_t>(out.size());
  std::memcpy(out.data() + 8, &size, 4);
  return out;
}

// How long the IDE waits for the game to listen or to reply: a sanitizer build of the game on a
// loaded machine can take many seconds to reach its first frame or to answer.
constexpr int kReplyMs = 30000;

// The IDE: logs in, asks and reads whole replies (the runner's main loop serves the link).
class Ide {
 public:
  bool LogIn(int port) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyMs);
    while (!tcp_.Connect(port)) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(50ms);
    }
    if (tcp_.Read(18, kReplyMs) != Text(std::string("KQ:Atelor-Connect") + '\0')) return false;
    tcp_.Write(Words({0xCAFEBABE, 0xDEADB00B, 16, 0}));
    return tcp_.Read(12, kReplyMs) == Words({0xDEAFBEAD, 0xF00DBEEB, 12});
  }
  Bytes Ask(uint32_t command, const std::vector<uint32_t>& params = {}) {
    tcp_.Write(Request(command, params));
    Bytes reply = tcp_.Read(8, kReplyMs);
    if (reply.size() != 8) return reply;
    Bytes rest = tcp_.Read(U32At(reply, 4) - 8, kReplyMs);
    reply.insert(reply.end(), rest.begin(), rest.end());
    return reply;
  }
  void Send(uint32_t command, const std::vector<uint32_t>& params = {}) { tcp_.Write(Request(command, params)); }
  // Whether the game is paused, from a ping (profiler off, frame wait as flags say).
  bool Paused(uint32_t flags = 0) { return U32At(Ask(1, {7, flags}), 12) == 1; }
  // The instance's x, from the instance request.
  float X() {
    Bytes reply = Ask(7, {1, kInstanceId});
    float x = -1;
    if (U32At(reply, 20) == 1 && reply.size() >= 36) std::memcpy(&x, reply.data() + 32, 4);
    return x;
  }
  // The paused game's code position from an update: block and offset (block ~0 without a frame).
  std::pair<uint64_t, uint32_t> Position() {
    Bytes reply = Ask(11, {0});
    if (U32At(reply, 12) != 1 || reply.size() < 40) return {0, 0};
    uint64_t block = 0;
    std::memcpy(&block, reply.data() + 28, 8);
    return {block, U32At(reply, 36)};
  }
  void Close() { tcp_.Close(); }

 private:
  RawTcp tcp_;
};

// The block of the first event of that type in the game structure (0 when there is none).
uint64_t EventBlock(const Bytes& s, uint32_t wantedType) {
  size_t at = 12;
  auto u32 = [&] {
    const uint32_t w = U32At(s, at);
    at += 4;
    return w;
  };
  auto skipString = [&] { at += u32(); };
  at += 12;  // VER_, version, platform
  u32();     // CODE
  for (uint32_t n = u32(); n > 0 && at < s.size(); --n) {
    u32();
    skipString();
  }
  u32();  // OBJ_
  for (uint32_t objects = u32(); objects > 0 && at < s.size(); --objects) {
    at += 24;
    skipString();
    for (uint32_t type = 0; type < 15; ++type) {
      for (uint32_t events = u32(); events > 0 && at < s.size(); --events) {
        at += 8;
        uint64_t block = 0;
        std::memcpy(&block, s.data() + at, 8);
        at += 8;
        skipString();
        if (type == wantedType) return block;
      }
    }
  }
  return 0;
}

// Asks until the answer is the one wanted, for at most 10 s: the game acts on a request at its next
// frame, which a loaded machine can put off.
template <typename F>
bool Soon(F ask) {
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (!ask()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// x grows over 300 ms of running: by about 8 steps at 25 steps a second, by far more unpaced.
float Growth(Ide& ide) {
  const float before = ide.X();
  std::this_thread::sleep_for(300ms);
  return ide.X() - before;
}

TEST(DebuggerControl, AnIdeSteersAGameWhoseStepIsByteCode) {
  using namespace bytecode;
  TempDir dir;
  const int port = FreePort(SOCK_STREAM);
  datafile::Writer w;
  datafile::Gen8Header header;
  header.debuggerPort = static_cast<uint32_t>(port);
  // 25 steps a second: no display refresh paces that, so the frame wait is the runner's own sleep.
  header.frameRate = 25.0f;
  header.roomOrder.push_back(0);
  WriteHeader(w, header);
  // The Step event: three lines of one push and one pop each (byte offsets 0, 8 and 16).
  Assembler step;
  step.PushImm(1).PopNull(kInt).PushImm(2).PopNull(kInt).PushImm(3).PopNull(kInt).Exit();
  datafile::WriteCode(w, {{"kql_Object_oDebugged_Create_0", {}}, {"kql_Object_oDebugged_Step_0", step.Words()}},
                      header.version);
  datafile::ObjectEntry object;
  object.name = "oDebugged";
  object.events = {{0, 0, 0}, {3, 0, 1}};
  WriteObjects(w, {object});
  datafile::RoomEntry room;
  room.name = "r0";
  datafile::RoomInstance instance;
  instance.object = 0;
  instance.id = kInstanceId;
  room.instances.push_back(instance);
  WriteRooms(w, {room});
  ASSERT_TRUE(datafile::WriteFile(dir.File("t.ios"), w.Finish()));
  datafile::Writer d;
  datafile::DebugInfo info;
  info.pairs = {{}, {{0, 0}, {8, 6}, {16, 12}}};
  info.sources = {"", "one;\ntwo;\nthree;"};
  datafile::WriteDebugInfo(d, info);
  ASSERT_TRUE(datafile::WriteFile(dir.File("t.qzdebug"), d.Finish()));

  Runner runner({QZ_TESTGAME_PATH, "-game", dir.File("t.ios"), "-runTest"},
                {"QZ_TEST_GAME=debuglink", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                 "XDG_DATA_HOME=" + dir.Path()});
  Ide ide;
  ASSERT_TRUE(ide.LogIn(port)) << runner.Output();
  const uint64_t block = EventBlock(ide.Ask(2), 3);
  ASSERT_NE(0u, block) << "the Step event is no byte code";

  // Pause: frames keep ticking (the link answers) while no step runs; run resumes the steps.
  ide.Send(3);
  EXPECT_TRUE(ide.Paused());
  EXPECT_EQ(0.0f, Growth(ide));
  ide.Send(4);
  EXPECT_FALSE(ide.Paused());
  const float paced = Growth(ide);
  EXPECT_GT(paced, 3.0f);
  EXPECT_LT(paced, 20.0f);

  // Flags 2 turn the frame wait off: the steps then go as fast as the frames can be drawn, which
  // on a loaded machine is only a few times the paced rate (and under ThreadSanitizer, whose
  // drawing is many times slower, not reliably faster at all).
  EXPECT_FALSE(ide.Paused(2));
#ifndef QZ_TSAN
  EXPECT_GT(Growth(ide), 2 * paced);
#endif

  // A breakpoint on the Step's first instruction holds the game there; a line step stops at the
  // next line.
  ide.Send(9, {1, static_cast<uint32_t>(block), static_cast<uint32_t>(block >> 32), 1, 0});
  EXPECT_TRUE(Soon([&] { return ide.Paused(); }));
  EXPECT_EQ(std::make_pair(block, 0u), ide.Position());
  const float held = ide.X();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(held, ide.X());
  ide.Send(6, {0});
  EXPECT_TRUE(Soon([&] { return ide.Position() == std::make_pair(block, 8u); }));

  // Restart: the restarted game runs into the same breakpoint again once it has started.
  ide.Send(14);
  EXPECT_TRUE(Soon([&] { return ide.Paused() && ide.Position() == std::make_pair(block, 0u); }));

  // Off with the breakpoint, on with the game; leaving turns the frame wait back on.
  ide.Send(9, {1, static_cast<uint32_t>(block), static_cast<uint32_t>(block >> 32), 0, 0});
  ide.Send(4);
  EXPECT_TRUE(Soon([&] { return !ide.Paused(2); }));
  ide.Close();
  ASSERT_TRUE(runner.WaitFor("Debugger disconnected"));
  Ide again;
  ASSERT_TRUE(again.LogIn(port));
  EXPECT_LT(Growth(again), 20.0f);

  // Quit, then leave: the next frame closes the link for good.
  again.Send(20);
  ASSERT_TRUE(runner.WaitFor("Got Debugger quit command"));
  again.Close();
  EXPECT_TRUE(runner.WaitFor("Killing debug server")) << runner.Output();
}

}  // namespace
}  // namespace net_test
