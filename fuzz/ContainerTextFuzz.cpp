// libFuzzer target: arbitrary bytes as the text of every ds container's read (stack, queue,
// priority queue, grid, list and map), in the current and the legacy value forms, both as given
// and turned into hexadecimal digits so that the fuzzer reaches the records behind the header.
// Whatever reads is written back and worked on, so a reader that leaves a container inconsistent
// shows up as a fault; counts larger than the text must fail the read rather than allocate.
#include <cstdint>
#include <string>

#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/VariableNames.h"
#include "data/DS_Grid.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Priority.h"
#include "data/DS_Queue.h"
#include "data/DS_Stack.h"

namespace {

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  MemoryManager::Init();
  Code_Variable_Init(0, 0, 0);
  g_InhibitConsoleStdout = true;
  g_fSuppressErrors = true;
}

template <typename T>
void WriteBack(T& c) {
  const char* text = nullptr;
  c.WriteToString(text);
  MemoryManager::Free(text);
}

void ReadAll(const char* text, bool legacy) {
  CDS_Stack stack;
  if (stack.ReadFromString(text, legacy)) {
    WriteBack(stack);
    while (stack.Pop() != nullptr) {
    }
  }
  CDS_Queue queue;
  if (queue.ReadFromString(text, legacy)) {
    WriteBack(queue);
    RValue one;
    one.val = 1;
    one.flags = 0;
    one.kind = VALUE_REAL;
    queue.Enqueue(&one);
    while (queue.Dequeue() != nullptr) {
    }
  }
  CDS_Priority priority;
  if (priority.ReadFromString(text, legacy)) {
    WriteBack(priority);
    RValue out;
    out.v64 = 0;
    out.flags = 0;
    out.kind = VALUE_UNDEFINED;
    while (!priority.Empty()) priority.DeleteMin(out);
    FREE_RValue(&out);
  }
  CDS_Grid grid(1, 1);
  if (grid.ReadFromString(text, legacy)) {
    WriteBack(grid);
    // A grid read may be empty with a huge other side (0 x 2^30): growing it is the script's
    // choice of size, not the reader's, so only grids of a readable size are grown here.
    if (static_cast<int64_t>(grid.GetWidth() / 2 + 1) * (grid.GetHeight() + 1) <= (1 << 16))
      grid.Resize(grid.GetWidth() / 2 + 1, grid.GetHeight() + 1);
  }
  CDS_List list;
  if (list.ReadFromString(text, legacy)) WriteBack(list);
  CDS_Map map;
  if (map.ReadFromString(text, legacy)) WriteBack(map);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size > 4096) return 0;
  std::string raw(reinterpret_cast<const char*>(data), size);
  std::string hex;
  static const char kDigits[] = "0123456789ABCDEF";
  for (uint8_t b : raw) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  for (bool legacy : {false, true}) {
    ReadAll(raw.c_str(), legacy);
    ReadAll(hex.c_str(), legacy);
  }
  return 0;
}
