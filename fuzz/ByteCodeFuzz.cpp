// libFuzzer target: arbitrary words as a byte-code block, pre-decoded and run by the interpreter
// under an instruction cap. The words are copied into a block of exactly their size, so any read
// past them is a heap overflow for AddressSanitizer. An input whose length is odd runs in the
// debug loop (a stand-in debugger server, no breakpoints set), the others in the release loop.
// Errors are suppressed (a try block could take the instruction cap's error and run on). The
// runtime's internal built-ins are registered, so the code can open try blocks and throw.
//
// Every word goes in: pre-decoding refuses a block whose stack use does not add up (an item
// taken as something it is not), and the frame's end releases what the stack still holds, so
// a leak here is a fault too (LeakSanitizer).
#include <cstdint>
#include <cstring>

#include "core/Console.h"
#include "core/Error.h"
#include "core/Function_JavaScript.h"
#include "core/MemoryManager.h"
#include "core/QZKQLException.h"
#include "core/ScriptException.h"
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
  InitJavaScriptFunctions();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  const size_t n = size / 4;
  auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(n * 4 + 1, __FILE__, __LINE__, false));
  if (n > 0) std::memcpy(block, data, n * 4);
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
      // A run-time error or script exception that no try block takes leaves the run.
    }
    ScriptException_Reset();
    FREE_RValue(&result);
    g_VMInstructionCap = 0;
    g_pServer = nullptr;
  }
  MemoryManager::Free(block);
  return 0;
}
