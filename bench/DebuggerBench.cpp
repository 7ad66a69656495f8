// The debugger link with an IDE attached over loopback (an IDE made by hand in this process):
//   - TickDebugger with 255 breakpoints written into a byte-code block and nothing waiting (lift,
//     poll, rewrite);
//   - a batch of a ping and an update (instance ids asked for) on a room of 1,000 instances, from
//     the request's send to the whole reply read back;
//   - the game structure of the game's own data file, built into the reply buffer.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/CompiledCode.h"
#include "core/Console.h"
#include "core/DebuggerOutput.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "data/Buffer.h"
#include "net/DebuggerLink.h"
#include "net/NetworkManager.h"
#include "room/Room.h"
#include "run/Code.h"
#include "run/DataFile.h"
#include "run/Header.h"
#include "run/Instance.h"
#include "run/VMBuffer.h"
#include "vm/DebugState.h"
#include "vm/VM.h"
#include "vm/VMDebug.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A connected, logged-in IDE; -1 when the link could not be started or the login failed.
int g_ide = -1;

void Put(Bytes& b, uint32_t w) {
  const auto* p = reinterpret_cast<const uint8_t*>(&w);
  b.insert(b.end(), p, p + 4);
}

bool ReadExactly(int fd, uint8_t* out, size_t n) {
  size_t got = 0;
  while (got < n) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) {
      TickDebugger();  // the link answers as the main loop would serve it
      continue;
    }
    const ssize_t r = recv(fd, out + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

bool StartLinkAndLogIn() {
  static bool tried = false;
  if (tried) return g_ide >= 0;
  tried = true;
  MemoryManager::Init();
  Timing_Init();
  g_InhibitConsoleStdout = true;
  InitNetworkingFunctions();
  g_DebuggerServerPort = 6502;
  if (!Debug_StartLink(true)) return false;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(g_DebuggerServerPort));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return false;
  uint8_t greeting[18];
  if (!ReadExactly(fd, greeting, sizeof greeting)) return false;
  const uint32_t answer[4] = {0xCAFEBABEu, 0xDEADB00Bu, 16, 0};
  send(fd, answer, sizeof answer, 0);
  uint8_t accepted[12];
  if (!ReadExactly(fd, accepted, sizeof accepted)) return false;
  g_bSendDebuggerOutput = false;
  g_ide = fd;
  return true;
}

// One request and its whole reply.
size_t Ask(const Bytes& request) {
  send(g_ide, request.data(), request.size(), 0);
  uint8_t head[8];
  if (!ReadExactly(g_ide, head, 8)) return 0;
  uint32_t size = 0;
  std::memcpy(&size, head + 4, 4);
  static Bytes rest;
  rest.resize(size - 8);
  return ReadExactly(g_ide, rest.data(), rest.size()) ? size : 0;
}

Bytes Request(uint32_t command, const std::vector<uint32_t>& params) {
  Bytes out;
  for (uint32_t w : {kDebugReplyMagic, 44u, 0u, command}) Put(out, w);
  for (uint32_t w : params) Put(out, w);
  if (out.size() < 44) out.resize(44, 0);
  const uint32_t size = static_cast<uint32_t>(out.size());
  std::memcpy(out.data() + 8, &size, 4);
  return out;
}

void BM_TickDebuggerWith255Breakpoints(benchmark::State& state) {
  if (!StartLinkAndLogIn()) {
    state.SkipWithError("the debugger link did not start");
    return;
  }
  // A block of 256 one-word instructions with a breakpoint on 255 of them.
  static std::vector<uint32_t> words(256, 0x0F000000u);
  static CCode* code = nullptr;
  if (code == nullptr) {
    code = new CCode(0, false);
    code->m_pVMCode = new VMBuffer(reinterpret_cast<uint8_t*>(words.data()), 256 * 4, 0, 0);
    code->m_pVMCode->convertBuffer();
  }
  VM::ResetBreakpoints();
  for (int i = 0; i < 255; ++i) VM::SetBreakpoint(&words[static_cast<size_t>(i)], 0, nullptr);
  VM::WriteBreakpointsToMemory();
  for (auto _ : state) TickDebugger();
  Debug_DeleteALLBreakPoints();
}
BENCHMARK(BM_TickDebuggerWith255Breakpoints)->Unit(benchmark::kMicrosecond);

void BM_PingAndUpdateOn1000Instances(benchmark::State& state) {
  if (!StartLinkAndLogIn()) {
    state.SkipWithError("the debugger link did not start");
    return;
  }
  CRoom* saved = Run_Room;
  Run_Room = new CRoom();
  std::vector<CInstance*> instances;
  for (int i = 0; i < 1000; ++i) {
    CInstance* in = CInstance::Alloc(0, 0, 100001 + i, 0, false);
    in->i_pPrev = Run_Room->m_Active.m_pLast;
    if (Run_Room->m_Active.m_pLast != nullptr) Run_Room->m_Active.m_pLast->i_pNext = in;
    else Run_Room->m_Active.m_pFirst = in;
    Run_Room->m_Active.m_pLast = in;
    instances.push_back(in);
  }
  const Bytes batch = Request(eNetworkCommand_Batch, {2, eNetworkCommand_Ping, 1, 0, eNetworkCommand_Update, 1});
  size_t bytes = 0;
  for (auto _ : state) bytes = Ask(batch);
  state.counters["reply bytes"] = static_cast<double>(bytes);
  Run_Room->m_Active.m_pFirst = Run_Room->m_Active.m_pLast = nullptr;
  for (CInstance* in : instances) delete in;
  delete Run_Room;
  Run_Room = saved;
}
BENCHMARK(BM_PingAndUpdateOn1000Instances)->Unit(benchmark::kMicrosecond);

void BM_GameStructureOfTheGame(benchmark::State& state) {
  static std::vector<uint8_t> file;
  if (file.empty()) {
    std::ifstream in(QZ_BIN_DIR "/game.ios", std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (file.empty()) {
      state.SkipWithError("no game data file: build game_datafile first");
      return;
    }
    MemoryManager::Init();
    delete g_pLLVMVars;
    g_pLLVMVars = new SLLVMVars{};
    InitLLVM(g_pLLVMVars);
    const int len = static_cast<int>(file.size());
    GetResolution(file.data(), len);
    LoadGameData(file.data(), len);
  }
  Buffer_Standard reply(131072, eBuffer_Format_Grow, 1);
  for (auto _ : state) {
    reply.Seek(0, 0);
    Debug_WriteGameStructure(&reply);
  }
  state.counters["bytes"] = static_cast<double>(reply.m_Seek);
}
BENCHMARK(BM_GameStructureOfTheGame)->Unit(benchmark::kMillisecond);

}  // namespace
