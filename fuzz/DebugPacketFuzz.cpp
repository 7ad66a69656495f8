// libFuzzer target: arbitrary requests of every command through the debugger link's dispatch
// (ProcessDebugPacket), against a small world: an instance, a struct and an array, one container of
// each kind and a buffer. The input is cut into requests: a command byte, a parameter length and
// that many parameter bytes (unknown addresses, short parameters and huge counts come as they
// are), each copied into a block of exactly the request's size, so any read past it is a heap
// overflow for AddressSanitizer. Replies are built whole and their send fails (the connection has
// no socket).
//
// A watch runs its byte code on the interpreter, whose untyped value stack cannot be made safe
// against arbitrary code (see ByteCodeFuzz.cpp); the target keeps each watch's code empty and
// fuzzes everything around it: the counts, texts and patch tables (a batch never holds a watch).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/Array.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/ScriptObject.h"
#include "core/VariableNames.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "data/DS_Grid.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Priority.h"
#include "data/DS_Queue.h"
#include "data/DS_Stack.h"
#include "data/DS_Tables.h"
#include "net/DebuggerLink.h"
#include "net/qzSocket.h"
#include "room/Room.h"
#include "run/Function_GameRoom.h"
#include "run/Instance.h"
#include "run/MainLoop.h"
#include "run/RunGlobals.h"

namespace {

template <typename T>
void Add(T**& table, int& numb, int& capacity, int& firstFree, T* container) {
  const int h = DS_ReserveSlot(table, numb, capacity, firstFree);
  if (h >= 0) table[h] = container;
}

RValue Real(double d) {
  RValue v{};
  v.val = d;
  v.kind = VALUE_REAL;
  return v;
}

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  MemoryManager::Init();
  Code_Variable_Init(0, 0, 4);
  g_InhibitConsoleStdout = true;
  g_fSuppressErrors = true;
  Run_Room = new CRoom();
  CInstance* instance = CInstance::Alloc(1, 2, 100001, 0, false);
  CInstance::ms_ID2Instance.Add(100001, instance);
  Run_Room->m_Active.m_pFirst = Run_Room->m_Active.m_pLast = instance;
  Run_Room->m_Active.m_Count = 1;

  using namespace Function_Data_Structures;
  auto* list = new CDS_List();
  auto* map = new CDS_Map();
  auto* stack = new CDS_Stack();
  auto* queue = new CDS_Queue();
  auto* prio = new CDS_Priority();
  for (int i = 0; i < 60; ++i) {
    RValue v = Real(i);
    list->Add(&v);
    map->Add(&v, &v);
    stack->Push(&v);
    queue->Enqueue(&v);
    prio->Add(&v, &v);
  }
  Add(thelists, listnumb, listcapacity, listfirstfree, list);
  Add(themaps, mapnumb, mapcapacity, mapfirstfree, map);
  Add(thestacks, stacknumb, stackcapacity, stackfirstfree, stack);
  Add(thequeues, queuenumb, queuecapacity, queuefirstfree, queue);
  Add(theprio, prionumb, priocapacity, priofirstfree, prio);
  Add(thegrids, gridnumb, gridcapacity, gridfirstfree, new CDS_Grid(21, 20));
  Add(thegrids, gridnumb, gridcapacity, gridfirstfree, new CDS_Grid(0, 5));
  CreateBuffer(2500, eBuffer_Format_Grow, 1);
  CreateBuffer(0, eBuffer_Format_Fixed, 1);
}

// Cuts the input into requests: a command byte, a 16-bit parameter length, the parameters.
void EachRequest(const uint8_t* data, size_t size, std::vector<std::vector<uint8_t>>& out) {
  size_t at = 0;
  while (at + 3 <= size && out.size() < 16) {
    const uint32_t command = data[at] % 24;
    size_t length = data[at + 1] | (static_cast<size_t>(data[at + 2]) << 8);
    at += 3;
    if (length > size - at) length = size - at;
    std::vector<uint8_t> params(data + at, data + at + length);
    at += length;
    if (command == eNetworkCommand_Watches) {
      // Each watch: u32 id, text, then an expression whose code length is forced to 0.
      std::vector<uint8_t> kept;
      size_t p = 0;
      auto take = [&](size_t n) {
        for (size_t i = 0; i < n && p < params.size(); ++i) kept.push_back(params[p++]);
      };
      take(4);  // the count
      while (p + 9 <= params.size()) {
        take(4);                             // the id
        const uint32_t n = 1 + params[p] % 8;  // a short text and its zero
        p += 1;
        kept.insert(kept.end(), {static_cast<uint8_t>(n), 0, 0, 0});
        for (uint32_t i = 0; i + 1 < n; ++i) kept.push_back('w');
        kept.push_back(0);
        kept.insert(kept.end(), {0, 0, 0, 0});  // no code
        const size_t tables = params[p] % 24;
        p += 1;
        take(tables);  // the patch tables as they come
      }
      params.swap(kept);
    } else if (command == eNetworkCommand_Batch) {
      // The count, then each sub-request's command (never a watch) and its parameters as they come.
      std::vector<uint8_t> kept;
      size_t p = 0;
      const uint32_t count = params.empty() ? 0 : params[p++] % 5;
      kept.insert(kept.end(), {static_cast<uint8_t>(count), 0, 0, 0});
      for (uint32_t i = 0; i < count && p + 2 <= params.size(); ++i) {
        uint8_t sub = params[p++] % 24;
        if (sub == eNetworkCommand_Watches) sub = eNetworkCommand_Update;
        kept.insert(kept.end(), {sub, 0, 0, 0});
        const size_t n = params[p++] % 32;
        for (size_t b = 0; b < n && p < params.size(); ++b) kept.push_back(params[p++]);
      }
      params.swap(kept);
    }
    std::vector<uint8_t> packet(16 + params.size());
    const uint32_t header[4] = {kDebugReplyMagic, 44, static_cast<uint32_t>(packet.size()), command};
    std::memcpy(packet.data(), header, 16);
    if (!params.empty()) std::memcpy(packet.data() + 16, params.data(), params.size());
    out.push_back(std::move(packet));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  std::vector<std::vector<uint8_t>> requests;
  EachRequest(data, size, requests);
  qzSocket client(eSocketType_tcp);  // no socket: every send fails after the reply is built
  Buffer_Standard reply(1024, eBuffer_Format_Grow, 1);
  for (const std::vector<uint8_t>& request : requests) {
    auto* block = static_cast<unsigned char*>(std::malloc(request.size()));
    std::memcpy(block, request.data(), request.size());
    reply.Seek(0, 0);
    ProcessDebugPacket(&client, &reply, block, static_cast<int>(request.size()));
    std::free(block);
  }
  // The control commands leave their marks on the run's state: the next input starts afresh.
  Run_Paused = false;
  New_Room = ROOM_NONE;
  g_DebugStepType = -1;
  g_DebuggerRestartingGame = false;
  Debug_DeleteALLBreakPoints();
  return 0;
}
