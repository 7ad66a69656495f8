// Entering and leaving a script call inside the running frame: the call header written below the
// arguments, the frame switched to the callee, and back again on return. Shared by the call and
// return handlers and inlined whole into the release loop's call and return cases, where a call
// costs what these functions do and nothing more. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/ArrayAccess.h"
#include "core/Function.h"
#include "core/Interpreter.h"
#include "core/Profiler.h"
#include "core/RValue.h"
#include "core/ScriptObject.h"
#include "core/ScriptTable.h"
#include "core/VariableBuiltIn.h"
#include "run/Code.h"
#include "run/CommandLine.h"
#include "run/VariableGlobalBuiltIn.h"
#include "vm/VM.h"
#include "vm/VMLocals.h"
#include "vm/VMStackShape.h"

// The least free stack a call leaves below its header (the loop's reserve).
constexpr int VM_CALL_RESERVE = 1024;
constexpr int VM_HEADER_SIZE = static_cast<int>(sizeof(VMCallFrame));

// The frame's fields a call header keeps as one block, in the frame's layout: localsShared,
// pLocals, pSelf, pOther and pCCode.
constexpr size_t VM_SAVED_FIELDS = offsetof(VMExec, pArgs) - offsetof(VMExec, localsShared);
static_assert(offsetof(VMCallFrame, pBuffer) - offsetof(VMCallFrame, localsShared) == VM_SAVED_FIELDS &&
                  offsetof(VMCallFrame, pLocals) - offsetof(VMCallFrame, localsShared) ==
                      offsetof(VMExec, pLocals) - offsetof(VMExec, localsShared) &&
                  offsetof(VMCallFrame, pSelf) - offsetof(VMCallFrame, localsShared) ==
                      offsetof(VMExec, pSelf) - offsetof(VMExec, localsShared) &&
                  offsetof(VMCallFrame, pOther) - offsetof(VMCallFrame, localsShared) ==
                      offsetof(VMExec, pOther) - offsetof(VMExec, localsShared) &&
                  offsetof(VMCallFrame, pCCode) - offsetof(VMCallFrame, localsShared) ==
                      offsetof(VMExec, pCCode) - offsetof(VMExec, localsShared),
              "a call header keeps the frame's saved fields in the frame's layout");
// Sixteen bytes moved as one load and one store.
typedef uint64_t VMPair16 __attribute__((vector_size(16)));

// Copies that block (from a frame to a header or back) in two 16-byte moves and one 8-byte move
// (a plain 40-byte copy becomes a string copy here, several times dearer).
VM_HOT inline void VM_CopySavedFields(int32_t* to, const int32_t* from) {
  static_assert(VM_SAVED_FIELDS == 40);
  VMPair16 a, b;
  uint64_t c;
  auto* src = reinterpret_cast<const uint8_t*>(from);
  auto* dst = reinterpret_cast<uint8_t*>(to);
  std::memcpy(&a, src, 16);
  std::memcpy(&b, src + 16, 16);
  std::memcpy(&c, src + 32, 8);
  std::memcpy(dst, &a, 16);
  std::memcpy(dst + 16, &b, 16);
  std::memcpy(dst + 32, &c, 8);
}

// Switches the frame's handler table and offset map to buffer's: the two pointers lie side by side
// in both, and move as one 16-byte load and store.
// (A block has a virtual destructor, so offsetof on it is only conditionally supported; GCC and
// Clang give the plain member offset.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(VMExec, pOffsetMap) - offsetof(VMExec, pHandlers) == 8 &&
                  offsetof(VMBuffer, pOffsetMap) - offsetof(VMBuffer, pHandlers) == 8,
              "the frame and the block keep their tables' pointers side by side");
#pragma GCC diagnostic pop
VM_HOT inline void VM_SwitchTables(VMExec* exec, const VMBuffer* buffer) {
  VMPair16 tables;
  std::memcpy(&tables, &buffer->pHandlers, 16);
  std::memcpy(&exec->pHandlers, &tables, 16);
}

// Stores one field of the frame on its own: the compiler would pair stores to neighbouring fields
// through a vector register, which here takes more instructions than the plain stores.
template <typename T>
VM_HOT inline void VM_SetField(T& field, T value) {
  *static_cast<volatile T*>(&field) = value;
}

// The argument globals (Argument, g_ArgumentCount) name the arguments of the code the innermost
// frame runs, for handlers and what they call: argument reads and stores, argument_count, code a
// built-in runs with its caller's arguments, the debugger. Calls and returns change only the
// frame's pArgs and argCount; the loops write the globals from them before each instruction they
// hand to a handler, so that the release loop's inline cases, which read arguments through the
// frame alone, call and return without writing them.
VM_HOT inline void VM_PublishArguments(const VMExec* exec) {
  Argument = exec->pArgs;
  g_ArgumentCount = exec->argCount;
}

// The parts of entering and leaving that most calls skip, out of line (VMCall.cpp, VMExec.cpp,
// VMScriptCall.cpp).
// A callee with statics runs with the current self's prototype set to its static object.
void VM_EnterStatics(CCode* code, QZObjectBase* self);
// The profiler's node of a script call, pushed on entry and popped on return while it profiles.
void VM_PushProfiledCall(CCode* code);
void VM_LeaveProfiledCall();
// Frees a locals object the running call owned.
void VM_FreeLocals(QZObjectBase* locals);
// Frees the try records a call header still holds (a try the code left without its unhook).
void VM_FreeTryBlocks(VMCallFrame* h);
// Releases the string, array, pointer and object references among n argument cells (the cells
// keep their bits: a call's arguments are dead once it is left).
void VM_ReleaseArguments(RValue* args, int n);

// Where the code goes on after a call's entry or return: from the frame's position (offs and
// nextIndex), as handlers and the loop under them read it, or (the release loop's inline cases)
// from the instruction index handed back, the frame's position left for the loop's general step,
// which writes it before any handler runs.
enum class VMResume : bool { kFrame, kIndex };

// Whether a call of code (buffer: its block, null for none) with argc arguments at pArgs takes the
// common way in: a block that can start there, at least the declared arguments, room on the stack
// for the header, no tracing.
VM_HOT inline bool VM_EntersDirectly(const CCode* code, VMBuffer* buffer, int argc, const unsigned char* pArgs,
                                     const VMExec* exec) {
  return buffer != nullptr && argc >= code->m_args && pArgs - exec->pStack >= VM_HEADER_SIZE + VM_CALL_RESERVE &&
         !(g_fVMTrace | g_fVMDebug) && VM_CanEnter(*buffer, code->m_startOffset);
}

// Enters code with argc arguments at pArgs: writes the call header below them from the running
// code and switches the frame to the callee; returns the header's address, the new stack pointer.
// exec->offs is the offset to return to (with R kIndex, retOffs is). Only after
// VM_CanEnter(*buffer, code->m_startOffset) said yes (through VM_EntersDirectly), with the tables
// unchanged since: entryIndex is the index its answer gave (the block's entryIndex then). With R
// kIndex the frame's position (offs and nextIndex) is left to the loop, which goes on at
// entryIndex.
// Plain: the caller knows code's flags hold neither statics (the top bit) nor bit 4 (no locals
// object), so they are not read.
template <VMResume R = VMResume::kFrame, bool Plain = false>
VM_HOT inline unsigned char* VM_EnterScript(CCode* code, VMBuffer* buffer, int entryIndex, int argc,
                                            unsigned char* pArgs, VMExec* exec, QZObjectBase* locals,
                                            int32_t retOffs = 0) {
  auto* h = reinterpret_cast<VMCallFrame*>(pArgs - VM_HEADER_SIZE);
  QZObjectBase* const self = exec->pSelf;
  h->marker = VM_FRAME_MARKER;
  // (On the loop's way in, values in hand are stored alone: paired with the count they would take
  // a vector register.)
  if constexpr (R == VMResume::kIndex)
    VM_SetField(h->retOffs, retOffs);
  else
    h->retOffs = exec->offs;
  h->argCount = exec->argCount;
  // A running frame has a header (its base one at least), above the new one; the caller's
  // arguments lie just above it, so its position gives theirs too.
  const auto callerOffset =
      static_cast<int32_t>(reinterpret_cast<uint8_t*>(exec->pBP) - reinterpret_cast<uint8_t*>(h));
  if constexpr (R == VMResume::kIndex)
    VM_SetField(h->callerOffset, callerOffset);
  else
    h->callerOffset = callerOffset;
  VM_CopySavedFields(&h->localsShared, &exec->localsShared);
  h->pBuffer = exec->pBuffer;
  h->pTryBlock = nullptr;
  // Only a callee with statics puts the caller's prototype back on return, so only its call saves
  // self's prototype (the other headers leave the field unwritten).
  const uint32_t flags = Plain ? 0 : code->m_codeFlags;
  const bool statics = static_cast<int32_t>(flags) < 0;
  if (statics) [[unlikely]]
    h->savedPrototype = self != nullptr ? self->m_pPrototype : nullptr;

  if constexpr (R == VMResume::kFrame) exec->offs = code->m_startOffset;
  VM_SetField(exec->pCCode, code);
  exec->pBuffer = buffer;
  VM_SetField(exec->pCode, buffer->pCode);
  exec->bufferSize = buffer->codeEnd;
  VM_SetField(exec->pBP, h);
  VM_SetField(exec->pArgs, reinterpret_cast<RValue*>(pArgs));
  exec->argCount = argc;
  if (statics && self != nullptr) [[unlikely]]
    VM_EnterStatics(code, self);
  VM_SwitchTables(exec, buffer);
  // The entry check proved offs a place in the block and kept its index.
  if constexpr (R == VMResume::kFrame) exec->nextIndex = entryIndex;
  g_CurrentArrayOwner = reinterpret_cast<intptr_t>(self);
  if ((flags & 4) != 0) {
    exec->pLocals = nullptr;
    exec->localsShared = 1;
  } else if (locals != nullptr) {
    // A new object may lie where a freed one did.
    exec->pLocals = locals;
    exec->localsShared = 1;
    VM_ForgetLocalCells();
  } else {
    exec->pLocals = nullptr;
    exec->localsShared = VM_LOCALS_OWED;
  }
  ++exec->retCount;
  if (g_bProfile) [[unlikely]]
    VM_PushProfiledCall(code);
  return reinterpret_cast<unsigned char*>(h);
}

// VM_CallScriptDirectly's way when the record keeps no callee for the tables as they are: looks up
// the script the call names (its id the operand) and, when its block can start given argc (at
// least its declared arguments), keeps it in the record and enters it; else null.
[[gnu::cold]] unsigned char* VM_KeepAndCallScript(VMCallRecord& record, int argc, unsigned char* sp,
                                                  const unsigned char* operand, VMExec* exec);

// The common case of a call of a byte-code script by id (DoCallKQL's word; record: its record), in
// the release loop: a script whose block can start, given at least its declared arguments, with
// room on the stack and no tracing, is entered as DoCallKQL would enter it, index set to the
// callee's first instruction; else nothing is done and null returned. retOffs: the offset to
// return to (the frame's offs is left to the loop, as its position is). Pushed: the count of
// arguments the loop has just pushed for the call, which takes that many (decoding made sure), so
// the stack holds them; 0 for a call that reads its count and checks.
template <unsigned Pushed = 0>
VM_HOT inline unsigned char* VM_CallScriptDirectly(VMCallRecord& record, unsigned int instr, unsigned char* sp,
                                                   const unsigned char* operand, VMExec* exec, int32_t retOffs,
                                                   intptr_t& index) {
  const unsigned n = Pushed != 0 ? Pushed : instr & 0xFFFF;
  if (Pushed == 0 && sp + 16 * size_t{n} > reinterpret_cast<unsigned char*>(exec->pBP)) return nullptr;
  if (record.keptVersion != g_VMTablesVersion) [[unlikely]] {
    exec->offs = retOffs;
    unsigned char* const h = VM_KeepAndCallScript(record, static_cast<int>(n), sp, operand, exec);
    if (h != nullptr) index = exec->nextIndex;
    return h;
  }
  if (sp - exec->pStack < VM_HEADER_SIZE + VM_CALL_RESERVE || (g_fVMTrace | g_fVMDebug)) return nullptr;
  const int32_t entryIndex = record.entryIndex;
  unsigned char* const h = VM_EnterScript<VMResume::kIndex, true>(record.code, record.buffer, entryIndex,
                                                                  static_cast<int>(n), sp, exec, nullptr, retOffs);
  index = entryIndex;
  return h;
}

// Ends the innermost script call open in e (its header h has a block): the frame goes back to the
// caller, the call's arguments and owned locals are released; returns the stack pointer just above
// the arguments. next receives the index of the caller's instruction to go on with, which is also
// the frame's position unless R is kIndex. realArguments: the caller has seen every argument hold
// a real (nothing of them to release).
template <VMResume R = VMResume::kFrame>
VM_HOT inline unsigned char* VM_LeaveScriptCall(VMExec* e, VMCallFrame* h, VMBuffer* buffer, int32_t& next,
                                                bool realArguments = false) {
  auto* above = reinterpret_cast<uint8_t*>(h) + VM_HEADER_SIZE;
  if (g_bProfile) [[unlikely]]
    VM_LeaveProfiledCall();
  // A script call's code entry is the callee's (never null).
  if (static_cast<int32_t>(e->pCCode->m_codeFlags) < 0 && e->pSelf != nullptr) [[unlikely]]
    e->pSelf->SetPrototype(h->savedPrototype);
  // A script call's header names its caller's (a frame's base header is never left this way);
  // the caller's arguments lie just above that header.
  auto* const callerHeader = reinterpret_cast<VMCallFrame*>(reinterpret_cast<uint8_t*>(h) + h->callerOffset);
  auto* const callerArgs = reinterpret_cast<RValue*>(callerHeader + 1);
  // The locals object the call made for itself, which goes with it (null for none).
  QZObjectBase* const owned = e->localsShared == 0 ? e->pLocals : nullptr;
  // The caller's cached cells stay valid: its locals object lived on through the call.
  VM_CopySavedFields(&e->localsShared, &h->localsShared);
  if constexpr (R == VMResume::kFrame) e->offs = h->retOffs;
  e->pBuffer = buffer;
  VM_SetField(e->pBP, callerHeader);
  // No instruction of the caller's block is running until the loop fetches the next one.
  e->curOffs = -1;
  VM_SetField(e->pCode, buffer->pCode);
  e->bufferSize = buffer->codeEnd;
  if (owned != nullptr) [[unlikely]]
    VM_FreeLocals(owned);
  VM_SwitchTables(e, buffer);
  // A return offset is a place in the caller's block (not negative).
  next = buffer->pOffsetMap[static_cast<uint32_t>(h->retOffs) / 4];
  if constexpr (R == VMResume::kFrame) e->nextIndex = next;
  if (h->pTryBlock != nullptr) [[unlikely]]
    VM_FreeTryBlocks(h);
  // (The values below are read where they are used: held in registers across the restore they
  // cost more than their loads.)
  const intptr_t bytes = 16 * static_cast<intptr_t>(e->argCount);
  uint8_t* const end = above + bytes;
  // Numbers (kind 0) hold nothing to release, so one test of all the kinds at once lets them
  // through; anything else takes the release out of line. The cells are not cleared: from here
  // on they lie below the caller's stack pointer (the result takes the last one), where nothing
  // reads them. The loop counts a negative distance up to the end, so that each argument costs
  // its read, one add and the branch.
  // (Kept a plain loop: vectorised or unrolled it costs more than the few arguments it reads.)
  if (!realArguments) {
    uint32_t kinds = 0;
    for (intptr_t at = -bytes; at != 0; at += 16) {
      kinds |= VM_Read<uint32_t>(end + at + offsetof(RValue, kind));
      asm("" : "+r"(kinds), "+r"(at));
    }
    if ((kinds & MASK_KIND_RVALUE) != VALUE_REAL) [[unlikely]]
      VM_ReleaseArguments(reinterpret_cast<RValue*>(above), static_cast<int>(bytes / 16));
  }
  g_CurrentArrayOwner = reinterpret_cast<intptr_t>(e->pSelf);
  e->pArgs = callerArgs;
  e->argCount = h->argCount;
  return end;
}

// The common case of a return (DoRet's word): a whole value returned from a script call; else
// nothing is done and null returned.
VM_HOT inline unsigned char* VM_ReturnFromScriptCall(unsigned int instr, unsigned char* sp, VMExec* exec) {
  // The callee's header has a block (a frame's base header has none).
  VMCallFrame* const h = exec->pBP;
  if (((instr >> 16) & 0xFF) != 5 || exec->retCount <= 0 || sp + 16 > reinterpret_cast<unsigned char*>(h) ||
      h->pBuffer == nullptr || h->marker != VM_FRAME_MARKER)
    return nullptr;
  // The value moves as its two 8-byte halves: the instruction before usually wrote it so (a
  // number and its kind), and one 16-byte read of two fresh 8-byte writes waits for them to reach
  // the cache instead of taking them from the store queue.
  // (The empty asm keeps the compiler from joining the halves into one 16-byte read.)
  uint64_t value[2];
  std::memcpy(&value[0], sp, 8);
  std::memcpy(&value[1], sp + 8, 8);
  asm("" : "+r"(value[0]), "+r"(value[1]));
  --exec->retCount;
  int32_t next;
  sp = VM_LeaveScriptCall(exec, h, h->pBuffer, next) - 16;
  std::memcpy(sp, &value[0], 8);
  std::memcpy(sp + 8, &value[1], 8);
  return sp;
}
