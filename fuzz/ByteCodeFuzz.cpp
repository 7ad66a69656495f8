// libFuzzer target: arbitrary words as a byte-code block, pre-decoded and run by the interpreter
// under an instruction cap with errors suppressed. The words are copied into a block of exactly
// their size, so any read past them is a heap overflow for AddressSanitizer. An input whose
// length is odd runs in the debug loop (a stand-in debugger server, no breakpoints set), the
// others in the release loop.
//
// The value stack holds no types, so code that pushes typed items and pops them as whole values
// hands the interpreter values it never made; the target keeps to words that cannot do that (see
// Admissible) until the pre-decoder verifies the item types a block leaves on the stack.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/QZKQLException.h"
#include "core/VariableNames.h"
#include "run/Code.h"
#include "run/VMBuffer.h"
#include "vm/VM.h"

namespace {

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  MemoryManager::Init();
  Code_Variable_Init(0, 0, 4);
  g_InhibitConsoleStdout = true;
  g_fSuppressErrors = true;
}

// Words whose stack items are all whole values: variable pushes, stores, Dup and PopNull, the
// local, global and built-in pushes, calls, unconditional branches, returns, and the break words
// that push or pop nothing.
bool Admissible(uint32_t word) {
  if (word >= 0xFF000000u) {
    int imm = static_cast<int16_t>(word & 0xFFFF);
    return imm == -1 || imm == -7 || imm == -8 || imm == -9 || imm > 0;
  }
  const uint32_t op = (word >> 24) & 0x1F;
  const uint32_t t1 = (word >> 16) & 0xF;
  switch (op) {
    case 0: case 5: case 6: case 30: case 31: case 28: return t1 == 5;
    case 1: case 2: case 3: case 22: case 29: return true;
    case 25: return t1 == 2 || t1 == 5;
    default: return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  const size_t n = size / 4;
  std::vector<uint32_t> words(n);
  if (n > 0) std::memcpy(words.data(), data, n * 4);
  for (uint32_t& w : words)
    if (!Admissible(w)) w = 0x06058000u;  // Dup's swap form moving no items: does nothing
  auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(n * 4 + 1, __FILE__, __LINE__, false));
  if (n > 0) std::memcpy(block, words.data(), n * 4);
  {
    CCode code(0, false);
    code.m_pName = "fuzz";
    code.m_pVMCode = new VMBuffer(block, static_cast<int>(n * 4), 0, 0);
    static int standInServer;
    g_pServer = (size & 1) != 0 ? &standInServer : nullptr;
    g_VMInstructionCap = 10000;
    RValue result;
    RValue_SetUndefined(&result);
    try {
      VM::Exec(&code, nullptr, nullptr, &result, nullptr, 0, nullptr, 0, nullptr);
    } catch (const QZKQLException&) {
      // A script exception (a reference error) that no try block takes leaves the run.
    }
    FREE_RValue(&result);
    g_VMInstructionCap = 0;
    g_pServer = nullptr;
  }
  MemoryManager::Free(block);
  return 0;
}
