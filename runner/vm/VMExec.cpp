// Execution frames, the two execution loops, returns from script calls and the installation of
// the interpreter into core's seam; see VM.h and core/Interpreter.h.
//
// A frame (VMExec) lives for one VM::Exec call: its value stack is a page of the stack pool, with
// the argument cells at the top and the base call header below them. Script calls from byte code
// stay in the frame: each pushes a header below its arguments (DoCallScript) and PerformReturn pops
// it. A header places its caller's as a distance within the stack area, not as a pointer, so the
// area can move to a larger block when it runs low (GrowStack).
#include <cstring>

#include "core/CallBridge.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/InternalCheck.h"
#include "core/MemoryManager.h"
#include "core/Profiler.h"
#include "core/ScriptException.h"
#include "core/ScriptObject.h"
#include "core/VariableNames.h"
#include "run/Code.h"
#include "run/CommandLine.h"
#include "run/VariableGlobalBuiltIn.h"
#include "core/ArrayAccess.h"
#include "vm/VM.h"
#include "vm/VMDebug.h"
#include "vm/VMFastPaths.h"
#include "vm/VMLocals.h"
#include "vm/VMScriptCall.h"
#include "vm/VMStack.h"
#include "vm/VMStackShape.h"

void* g_pServer = nullptr;
int64_t g_VMInstructionCap = 0;

namespace {

// The loop keeps at least this much free below the stack pointer before each instruction, so that
// no single push or call header can leave the area.
constexpr int kStackReserve = 1024;

uint8_t* StackTop(const VMExec& e) { return e.pStack + e.stackSize; }

// Moves the stack area to a larger block (twice the size, at least 16 KB more, so that deep
// recursion copies the area a logarithmic number of times), the old contents at its top; every
// position held as a pointer moves with it, positions held as distances from the base (try records)
// are shifted.
uint8_t* GrowStack(VMExec& e, uint8_t* sp) {
  int64_t newSize = 2 * static_cast<int64_t>(e.stackSize);
  if (newSize < e.stackSize + VM_STACK_AREA) newSize = e.stackSize + VM_STACK_AREA;
  if (newSize > VM_STACK_LIMIT) newSize = VM_STACK_LIMIT;
  if (newSize <= e.stackSize) {
    VMError(&e, "Stack overflow");
    return sp;
  }
  const int32_t added = static_cast<int32_t>(newSize - e.stackSize);
  auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(newSize), __FILE__, __LINE__, false));
  std::memcpy(block + added, e.pStack, static_cast<size_t>(e.stackSize));
  const ptrdiff_t d = (block + added) - e.pStack;
  auto moved = [&](auto* p) { return reinterpret_cast<decltype(p)>(reinterpret_cast<uint8_t*>(p) + d); };
  uint8_t* oldBase = e.pStack;
  uint8_t* oldTop = StackTop(e);
  bool argumentInArea = reinterpret_cast<uint8_t*>(Argument) >= oldBase && reinterpret_cast<uint8_t*>(Argument) < oldTop;
  VMStack_Release(e.pStack);
  e.pStack = block;
  e.stackSize = static_cast<int32_t>(newSize);
  e.pBP = moved(e.pBP);
  e.pArgs = moved(e.pArgs);
  if (argumentInArea) Argument = moved(Argument);
  for (VMCallFrame* h = e.pBP; h != nullptr;) {
    for (VMTryBlock* t = h->pTryBlock; t != nullptr; t = t->pNext) {
      t->stackOffset += added;
      t->argsOffset += added;
    }
    h = VM_CallerHeader(h);
  }
  return sp + d;
}

// Builds the 16-byte value a typed stack item stands for (strings hand over their reference).
void ItemToValue(int type, const uint8_t* p, RValue* out) {
  out->flags = 0;
  switch (type) {
    case 0: out->val = VM_Read<double>(p); out->kind = VALUE_REAL; break;
    case 1: out->val = VM_Read<float>(p); out->kind = VALUE_REAL; break;
    case 2: out->val = VM_Read<int32_t>(p); out->kind = VALUE_REAL; break;
    case 3: out->v64 = VM_Read<int64_t>(p); out->kind = VALUE_INT64; break;
    case 4: out->val = VM_Read<int32_t>(p) != 0 ? 1.0 : 0.0; out->kind = VALUE_BOOL; break;
    case 5: std::memcpy(out, p, 16); break;
    case 6: out->pRefString = VM_Read<RefString*>(p); out->kind = VALUE_STRING; break;
    default: out->v64 = 0; out->kind = VALUE_UNDEFINED; break;
  }
}

// The value a return instruction hands back, taken off the stack at sp.
int ReturnItem(uint32_t instr, uint8_t* sp, VMExec* exec, RValue* out) {
  int type = static_cast<int>((instr >> 16) & 0xFF);
  if (type == 15) {
    RValue_SetUndefined(out);
    return 0;
  }
  int size = type <= 6 ? ParamSizeOnStack(type) : 0;
  if (size > 0 && !VM_CanPop(exec, sp, size)) return -1;
  ItemToValue(size > 0 ? type : 15, sp, out);
  return size;
}

}  // namespace

unsigned char* VM_GrowStack(VMExec* exec, unsigned char* sp, int64_t need) {
  while (sp - exec->pStack < need) {
    int32_t before = exec->stackSize;
    sp = GrowStack(*exec, sp);
    if (exec->stackSize == before) break;
  }
  return sp;
}

bool VM_StackUnderflow(VMExec* exec) {
  VMError(exec, "Stack underflow");
  return false;
}

bool VM_StackOverflow(VMExec* exec) {
  VMError(exec, "Stack overflow");
  return false;
}

VMLocalCell g_VMLocalCells[VM_LOCAL_CELLS];
// Cells start with key 0 (epoch 0), which the running epoch never holds.
uint64_t g_VMLocalEpochKey = uint64_t{1} << 32;
uint64_t g_VMLocalEpoch = 1;

void VM_ClearLocalCells() {
  for (VMLocalCell& c : g_VMLocalCells) c = {};
  g_VMLocalEpochKey = uint64_t{1} << 32;
}

RValue* VM_LookUpLocalCell(QZObjectBase* locals, int id) {
  RValue* cell = locals->OwnCell(id);
  if (cell != nullptr) g_VMLocalCells[static_cast<unsigned>(id) % VM_LOCAL_CELLS] = {VM_LocalCellKey(id), locals, cell};
  return cell;
}

QZObjectBase* VM_MakeOwedLocals(VMExec* exec) {
  const bool runner = exec->localsShared == VM_LOCALS_OWED_RUNNER || exec->pCCode == nullptr;
  const int count = runner ? g_nLocalVariables : exec->pCCode->m_locals;
  exec->pLocals = QZAllocLocalStackNew(count);
  exec->localsShared = 0;
  VM_ForgetLocalCells();
  return exec->pLocals;
}

// ---- Returns -----------------------------------------------------------------------------------

void VM_FreeLocals(QZObjectBase* locals) {
  VM_ForgetLocalCells();
  RemoveGCRoot(locals);
  QZObjectBase::Free(locals, false);
}

void VM_FreeTryBlocks(VMCallFrame* h) {
  for (VMTryBlock* t = h->pTryBlock; t != nullptr;) {
    VMTryBlock* next = t->pNext;
    delete t;
    t = next;
  }
  h->pTryBlock = nullptr;
}

void VM_LeaveProfiledCall() {
  // The script call's profiler node (pushed by DoCallScript while the frame was profiled; a pause
  // since then clears g_bProfile, and the next frame starts with an empty profiler stack).
  if (g_Profiler.m_stackCount > 0) g_Profiler.Pop();
}

namespace {

// Ends the innermost script call (PerformReturn); inlined where a call runs off its end.
[[gnu::always_inline]] inline unsigned char* LeaveInnermostCall(VMExec* e) {
  VMCallFrame* h = e->pBP;
  QZ_INTERNAL_CHECK(h != nullptr && h->marker == VM_FRAME_MARKER);
  --e->retCount;
  // A frame's base header has no block: nothing to restore.
  if (h->pBuffer == nullptr) return reinterpret_cast<uint8_t*>(h) + VM_HEADER_SIZE;
  int32_t next;
  return VM_LeaveScriptCall(e, h, h->pBuffer, next);
}

unsigned char* VMPerformReturn(unsigned char*, VMExec* e) { return LeaveInnermostCall(e); }

}  // namespace

unsigned char* DoRet(unsigned int instr, unsigned char* sp, const unsigned char*, VMExec* exec) {
  QZ_INTERNAL_CHECK((exec->retCount >= 0) && "unbalanced return count");
  if (unsigned char* returned = VM_ReturnFromScriptCall(instr, sp, exec)) return returned;
  RValue value;
  int size = ReturnItem(instr, sp, exec, &value);
  if (size < 0) return sp;
  if (exec->retCount == 0) {
    // The loop's end moves the 16 bytes at the stack pointer into the result, so a typed item is
    // widened to the value it stands for.
    sp += size;
    sp -= 16;
    std::memcpy(sp, &value, 16);
    VM_EndCode(exec);
    return sp;
  }
  bool dropped = exec->pBP->pBuffer == nullptr;
  sp = VMPerformReturn(sp + size, exec);
  if (dropped) {
    FREE_RValue(&value);
    return sp;
  }
  sp -= 16;
  std::memcpy(sp, &value, 16);
  return sp;
}

unsigned char* DoExit(unsigned int, unsigned char* sp, const unsigned char*, VMExec* exec) {
  if (exec->retCount > 0) {
    sp = VMPerformReturn(sp, exec) - 16;
    RValue_SetUndefined(VM_Cell(sp));
    return sp;
  }
  VM_EndCode(exec);
  return sp;
}

// ---- The loops ---------------------------------------------------------------------------------

namespace {

// After a handler: a script exception this frame catches resumes at its catch or finally code with
// the thrown value on the stack; returns the stack pointer it resumes with, or null when the
// exception belongs to an outer frame. (Returned, not written through a reference: a loop whose
// stack pointer had its address taken would keep it in memory at every instruction.)
uint8_t* TakeCaughtException(VMExec& e) {
  if (g_caughtExec != &e) return nullptr;
  uint8_t* const sp = g_pExceptionSP - 16;
  COPY_RValue_NoRelease(VM_Cell(sp), &g_exceptionVar);
  g_fDoExceptionUnwind = false;
  g_ArgumentCount = g_caughtArgCount;
  Argument = g_caughtArg;
  return sp;
}

// A script call that ran off its end returns the real 0 (the return inline: every method whose
// body has no return statement ends here).
[[gnu::always_inline]] inline uint8_t* ReturnFromEnd(VMExec& e) {
  uint8_t* sp = LeaveInnermostCall(&e) - 16;
  RValue* zero = VM_Cell(sp);
  zero->val = 0.0;
  zero->flags = 0;
  zero->kind = VALUE_REAL;
  return sp;
}

// The release loop's call and return cases (VMScriptCall.h) are inlined whole into it: their
// register saves cost more than the loop's state they push out of registers. A call running off
// its end returns inline too; only the general step's end (the stack low) takes it out of line.
[[gnu::noinline]] uint8_t* EndReturnCase(VMExec& e) { return ReturnFromEnd(e); }
// The release loop's case of a script call that ran off its end (its header has a block): the
// real 0 goes to the caller as ReturnFromEnd leaves it, index set to the caller's next
// instruction; when that instruction takes the PopNull case (a call made for its effect, as a
// method call's statement is), it is done too: the 0 it would drop is never written, and the loop
// goes on after it as the PopNull's case leaves it (curOffs its offset; in, set here either way,
// the stack pointer it started with). The PopNull's case takes a real always, and a return leaves
// the reserve free below the result.
[[gnu::always_inline]] inline uint8_t* ReturnFromEndCase(VMExec& e, uint8_t*& in, intptr_t& index) {
  VMCallFrame* const h = e.pBP;
  QZ_INTERNAL_CHECK(h->marker == VM_FRAME_MARKER);
  --e.retCount;
  int32_t next;
  uint8_t* const sp = VM_LeaveScriptCall<VMResume::kIndex>(&e, h, h->pBuffer, next) - 16;
  in = sp;
  const VMBuffer* const caller = e.pBuffer;
  if (caller->pInline[next] == kInlinePopNull) {
    e.curOffs = caller->pOffsets[next];
    index = next + 1;
    return sp + 16;
  }
  index = next;
  RValue* zero = VM_Cell(sp);
  zero->val = 0.0;
  zero->flags = 0;
  zero->kind = VALUE_REAL;
  return sp;
}
// A fused read, read, arithmetic, return run (a script's `return a + b`, from its record) over
// reals: the result goes to the caller as the call is left, as the four instructions would leave
// it, index set to the caller's next instruction; null when they must go one at a time (no reals,
// or no script call to return from). A run over a call's only two arguments, in order, takes its
// own way, which finds them at their places and has none of them to release.
[[gnu::always_inline]] inline uint8_t* ReturnRunCase(const VMGroupRecord& record, VMExec& e, intptr_t& index) {
  VMCallFrame* const h = e.pBP;
  if (e.retCount <= 0 || h->pBuffer == nullptr || h->marker != VM_FRAME_MARKER) return nullptr;
  VMArithmeticRun run;
  int32_t next;
  uint8_t* sp;
  double result;
  // A script call's arguments lie just above its header. (Each way has its own leave: one leave for
  // both would keep which way was taken in a register across it, which the loop's other cases pay
  // for.)
  if (record.end == kGroupReturnArguments &&
      VM_FindArgumentPair(record, reinterpret_cast<const RValue*>(h + 1), e.argCount, run)) {
    // The result is worked out before the return, which gives the arguments' cells to the caller.
    result = VM_RealArithmetic(run.opcode, run.left->val, run.right->val);
    g_fInstanceNotFound = false;
    --e.retCount;
    sp = VM_LeaveScriptCall<VMResume::kIndex>(&e, h, h->pBuffer, next, true) - 16;
  } else {
    if (!VM_FindArithmeticOperands(record, &e, run)) return nullptr;
    // The result is worked out before the return releases the arguments it may read.
    result = VM_RealArithmetic(run.opcode, run.left->val, run.right->val);
    if (run.plainRead) g_fInstanceNotFound = false;
    --e.retCount;
    sp = VM_LeaveScriptCall<VMResume::kIndex>(&e, h, h->pBuffer, next) - 16;
  }
  RValue* const cell = VM_Cell(sp);
  cell->val = result;
  cell->flags = 0;
  cell->kind = VALUE_REAL;
  index = next;
  return sp;
}

// The release loop's index of the frame's offset: its instruction's, or past the code's end the
// offsets' spare last entry (which holds the end).
inline intptr_t IndexOfOffset(const VMExec& e) {
  return e.offs < e.bufferSize ? e.pOffsetMap[e.offs / 4] : e.pBuffer->count;
}

// Runs until the code ends or an exception leaves it. spIn receives the stack pointer the last
// instruction started with: a handler that fails without taking its operands returns it.
template <bool Debug, bool Capped>
uint8_t* Run(VMExec& e, uint8_t* sp, uint8_t*& spIn) {
  uint8_t* in = sp;
  for (;;) {
    if (e.offs < e.bufferSize) {
      int index = e.pOffsetMap[e.offs / 4];
      e.nextIndex = index + 1;
      auto handler = reinterpret_cast<VMHandler>(e.pHandlers[index]);
      while (e.offs < e.bufferSize) {
        QZ_INTERNAL_CHECK((e.offs & 3) == 0 && sp > e.pStack && sp <= StackTop(e));
        VM_PublishArguments(&e);
        // An error before the instruction names it, with its operands all on the stack.
        if (sp - e.pStack < kStackReserve) {
          e.curOffs = e.offs;
          in = sp;
          sp = GrowStack(e, sp);
          if (e.offs >= e.bufferSize) break;  // the stack is at its limit and errors are suppressed
        }
        if constexpr (Capped) {
          if (--g_VMInstructionCap <= 0) {
            g_VMInstructionCap = 0;
            e.curOffs = e.offs;
            in = sp;
            VMError(&e, "Instruction cap reached");
            break;
          }
        }
        e.curOffs = e.offs;
        const uint8_t* at = e.pCode + e.offs;
        uint32_t word = VM_Read<uint32_t>(at);
        e.offs += 4;
        if constexpr (Debug) {
          // The debug loop decodes every word, and the stepping test may run the single-step
          // word in place of the instruction.
          if (VM_StepHere(&e)) word = VM_SINGLE_STEP_WORD;
          handler = g_instructions[(word >> 24) & 0x1F];
        }
        e.offs += (word & 0x40000000u) ? g_paramSize[(word >> 16) & 0xF] : 0;
        in = sp;
        sp = handler(word, sp, at + 4, &e);
        handler = reinterpret_cast<VMHandler>(e.pHandlers[e.nextIndex++]);
        if (g_fDoExceptionUnwind) {
          uint8_t* const resumed = TakeCaughtException(e);
          if (resumed == nullptr) {
            spIn = in;
            return sp;
          }
          sp = resumed;
          handler = reinterpret_cast<VMHandler>(e.pHandlers[e.pOffsetMap[e.offs / 4]]);
          e.nextIndex = e.pOffsetMap[e.offs / 4] + 1;
        }
      }
    }
    if (e.retCount <= 0) {
      spIn = in;
      return sp;
    }
    sp = ReturnFromEnd(e);
    in = sp;
  }
}

// The release loop without a cap: Run's loop, with the common cases of the hottest instructions
// (VMFastPaths.h, chosen per instruction at decoding: VMBuffer::pInline) run inline and each case
// jumping straight to the next one's (threaded dispatch). The position in the code is the
// instruction's index alone (its offset is read from the block's offsets, whose spare last entry
// is the code's end), so that the stack pointer, the index and the block's tables stay in
// registers. Everything else takes Run's step through its handler, with the position written back
// before and the frame's state read again after, since calls, returns, jumps and stack growth
// change it. An inline case sets curOffs as a step does (the end of the code reads it), but never
// fails, so nothing else of the frame needs to be current.
// (Built without cross-jumping: merging the cases' identical dispatch tails into one shared block
// costs each case a jump to it, and which tails get merged shifts with any change to the loop.
// GCC takes the option per function; clang has none to take, and would warn of the attribute.)
#if defined(__clang__)
#define QZ_NO_CROSSJUMPING
#else
#define QZ_NO_CROSSJUMPING [[gnu::optimize("no-crossjumping")]]
#endif
QZ_NO_CROSSJUMPING uint8_t* RunInline(VMExec& e, uint8_t* sp, uint8_t*& spIn) {
  static const void* const kCases[kInlineCount] = {&&general, &&pushLocal, &&popLocal, &&push,
                                                   &&pop,     &&add,       &&sub,      &&mul,
                                                   &&compare, &&branch,    &&branchTrue, &&branchFalse,
                                                   &&groupArithmetic, &&groupCompare, &&callScript, &&ret,
                                                   &&groupLoop, &&callValue, &&popNull, &&groupReturn, &&pushMember, &&localArguments,
                                                   &&twoLocalArguments, &&twoArgumentCall, &&groupSelfUpdate, &&ended};
  uint8_t* in = sp;
  // A pointer-sized index: one register, no widening at each use.
  intptr_t index = IndexOfOffset(e);
  for (;;) {
    const uint8_t* const code = e.pCode;
    const uint8_t* const inlineCases = e.pBuffer->pInline;
    const int32_t* const offsets = e.pBuffer->pOffsets;
    // The lowest stack pointer an instruction may start with, read from the frame where a push
    // needs it (it changes only when the stack grows, in the general step).
#define VM_LOW() (e.pStack + kStackReserve)
    const uint8_t* at;
    uint32_t word;
    uint8_t* after;
    bool taken;

// Starts the instruction at index: its inline case, or at the end of the code (the spare index,
// whose case is the end's) the end's case: a script call's return, or the frame's end.
#define VM_NEXT() goto* kCases[inlineCases[index]]
// Begins an instruction's inline case: the instruction is the one running, its word at `at`.
// (Its offset is read here, not before the jump: live across the jump, it or `at` would be kept
// in memory, the loop's registers being all taken.) The end's case begins none, so that curOffs
// and in keep naming the last instruction and the stack it started with.
#define VM_BEGIN()                 \
  {                                \
    const int32_t offs = offsets[index]; \
    at = code + offs;              \
    in = sp;                       \
    e.curOffs = offs;              \
  }
// The same where the stack pointer may have come down: the general step grows the stack before
// an instruction that would start below the reserve. Only pushes and the general step bring it
// down (a call enters only with the reserve free below its header), so only they check.
#define VM_NEXT_CHECKED()                 \
  if (sp < VM_LOW()) goto general;        \
  VM_NEXT()
// Takes the stack pointer an inline case gave (null: the handler takes the instruction after
// all) and moves on to the next instruction.
#define VM_TAKE(result)                 \
  after = (result);                     \
  if (after == nullptr) goto general;   \
  sp = after;                           \
  ++index
// Ends an inline case, or a push (which may bring the stack pointer below the reserve).
#define VM_DONE(result) \
  VM_TAKE(result);      \
  VM_NEXT()
#define VM_PUSHED(result) \
  VM_TAKE(result);        \
  VM_NEXT_CHECKED()
// Ends a branch at index that jumps (taken: to the target decoding found) or goes on to the next
// instruction.
#define VM_BRANCH(taken)                \
  if (taken)                            \
    index = e.pBuffer->pJumps[index];   \
  else                                  \
    ++index;                            \
  VM_NEXT()

    VM_NEXT_CHECKED();
  // A local read or store alone keeps its cell in its record.
  pushLocal:
    VM_BEGIN();
    VM_PUSHED(VM_PushKeptLocal(e.pBuffer->pGroups[index], sp, at + 4, &e));
  popLocal:
    VM_BEGIN();
    VM_DONE(VM_PopKeptLocal(e.pBuffer->pGroups[index], sp, at + 4, &e));
  push:
    VM_BEGIN();
    VM_PUSHED(VM_PushVariableFast(VM_Read<uint32_t>(at), sp, at + 4, &e));
  // A member read replaces the object on the stack: the stack pointer stays.
  pushMember:
    VM_BEGIN();
    VM_DONE(VM_PushKnownMember(sp, at + 4, &e));
  pop:
    VM_BEGIN();
    VM_DONE(VM_StoreSelfNumber(VM_Read<uint32_t>(at), sp, at + 4, &e));
  popNull:
    VM_BEGIN();
    VM_DONE(VM_DropValue(sp, &e));
  add:
    VM_BEGIN();
    VM_DONE(VM_RealPair(VM_Read<uint32_t>(at), sp, &e, [](double a, double b) { return a + b; }));
  sub:
    VM_BEGIN();
    VM_DONE(VM_RealPair(VM_Read<uint32_t>(at), sp, &e, [](double a, double b) { return a - b; }));
  mul:
    VM_BEGIN();
    VM_DONE(VM_RealPair(VM_Read<uint32_t>(at), sp, &e, [](double a, double b) { return a * b; }));
  compare:
    VM_BEGIN();
    VM_DONE(VM_CompareReals(VM_Read<uint32_t>(at), sp, &e));
  branch:
    VM_BEGIN();
    VM_BRANCH(true);
  branchTrue:
    VM_BEGIN();
    if (!VM_HasItems(&e, sp, 4)) goto general;
    sp += 4;
    VM_BRANCH(VM_Read<int32_t>(sp - 4) != 0);
  branchFalse:
    VM_BEGIN();
    if (!VM_HasItems(&e, sp, 4)) goto general;
    sp += 4;
    VM_BRANCH(VM_Read<int32_t>(sp - 4) == 0);
  // A fused run (VMFastPaths.h) done at once ends as its last instruction would; when it cannot be,
  // its first read runs alone.
  // An arithmetic run done at once (done: whether it was) ends as its store would.
#define VM_STORE_RUN(done)           \
  VM_BEGIN();                        \
  if (!(done)) goto groupRead;       \
  index += 3;                        \
  e.curOffs = offsets[index];        \
  ++index;                           \
  VM_NEXT()
  groupArithmetic:
    VM_STORE_RUN(VM_GroupArithmetic(e.pBuffer->pGroups[index], &e));
  groupSelfUpdate:
    VM_STORE_RUN(VM_GroupSelfUpdate(e.pBuffer->pGroups[index], &e));
#undef VM_STORE_RUN
  groupCompare: {
    VM_BEGIN();
    const int jumps = VM_GroupCompare(e.pBuffer->pGroups[index], &e);
    if (jumps < 0) goto groupRead;
    taken = jumps != 0;
    index += 3;
    goto runBranch;
  }
  // A loop's step, jump back and test (VMFastPaths.h), done at once or in part.
  groupLoop: {
    VM_BEGIN();
    int next = static_cast<int>(index);
    const VMLoopEnd done = VM_GroupLoop(e.pBuffer->pJumps, inlineCases, e.pBuffer->pGroups, index, &e, next, taken);
    if (done == VMLoopEnd::kNone) goto groupRead;
    index = next;
    if (done == VMLoopEnd::kTested) goto runBranch;
    VM_NEXT();
  }
  groupReturn:
    VM_BEGIN();
    after = ReturnRunCase(e.pBuffer->pGroups[index], e, index);
    if (after == nullptr) goto groupRead;
    goto resumed;
  // The conditional branch at index that ends a comparison run done at once, jumping when taken.
  runBranch:
    e.curOffs = offsets[index];
    VM_BRANCH(taken);
  // (A run's first read is no local read alone: its record is the run's.)
  groupRead:
    if (((VM_Read<uint32_t>(at) >> 24) & 0x1F) == 1) goto runLocalRead;
    goto push;
  runLocalRead:
    VM_PUSHED(VM_PushLocalFast(sp, at + 4, &e));
  // A call's arguments pushed from locals, at once: the loop goes on with the instruction after
  // the reads (the call, or the member read of its callee); when they cannot all be done so, the
  // first read runs alone. The stack pointer is not checked against the reserve here: neither a
  // member read nor a call writes below it, and a call enters only with room for its header (else
  // it takes the general step, which grows the stack).
#define VM_LOCAL_ARGUMENTS(n)                                              \
  VM_BEGIN();                                                              \
  after = VM_PushLocalArguments<n>(e.pBuffer->pGroups[index], sp, &e);     \
  if (after == nullptr) goto runLocalRead;                                 \
  index += n;                                                              \
  sp = after;                                                              \
  VM_NEXT()
  localArguments:
    VM_LOCAL_ARGUMENTS(3);
  twoLocalArguments:
    VM_LOCAL_ARGUMENTS(2);
#undef VM_LOCAL_ARGUMENTS
  // A script call and a return switch the frame's code: the loop reloads it. (Pushed: the count
  // of arguments just pushed for the call, or 0, VM_CallScriptDirectly.)
#define VM_CALL_SCRIPT(pushed, record)                                                                \
  VM_BEGIN();                                                                                        \
  after = VM_CallScriptDirectly<pushed>(reinterpret_cast<VMCallRecord&>(record), VM_Read<uint32_t>(at), sp, \
                                        at + 4, &e, offsets[index + 1], index);                      \
  if (after == nullptr) goto general;                                                                \
  goto resumed
  callScript:
    VM_CALL_SCRIPT(0, e.pBuffer->pGroups[index]);
  // Two local reads that push both arguments of a script call go straight on into the call: no
  // dispatch between, and no count of the stack's items (both were just pushed).
  twoArgumentCall: {
    // The call's record lies two after the reads' (read once: the pushes may write anywhere).
    VMGroupRecord* const records = e.pBuffer->pGroups + index;
    VM_BEGIN();
    after = VM_PushLocalArguments<2>(records[0], sp, &e);
    if (after == nullptr) goto runLocalRead;
    index += 2;
    sp = after;
    VM_CALL_SCRIPT(2, records[2]);
  }
#undef VM_CALL_SCRIPT
  callValue:
    VM_BEGIN();
    e.offs = offsets[index + 1];
    after = VM_CallValueDirectly(VM_Read<uint32_t>(at), sp, &e);
    if (after == nullptr) goto general;
    goto switched;
  ret:
    VM_BEGIN();
    after = VM_ReturnFromScriptCall(VM_Read<uint32_t>(at), sp, &e);
    if (after == nullptr) goto general;
    goto switched;
  // The code ran off its end (or a jump took it there): a script call returns the real 0 here, as
  // a return would leave it (every method whose body has no return statement ends so); the frame's
  // own end takes the general step.
  ended:
    if (e.retCount <= 0 || e.pBP->pBuffer == nullptr) goto general;
    after = ReturnFromEndCase(e, in, index);
    goto resumed;
  // A call or return that wrote the frame's position goes on from its index; the cases that hand
  // the index back go on from theirs.
  switched:
    index = e.nextIndex;
  resumed:
    sp = after;
    continue;
#undef VM_NEXT
#undef VM_BEGIN
#undef VM_NEXT_CHECKED
#undef VM_TAKE
#undef VM_DONE
#undef VM_PUSHED
#undef VM_BRANCH

  general:
    // The frame's position, from the index (the spare entry of the offsets is the code's end).
    e.offs = offsets[index];
    e.nextIndex = static_cast<int32_t>(index + 1);
    if (e.offs >= e.bufferSize) {
      // The code ran off its end (or a jump took it there): the frame ends, or a script call
      // returns the real 0 and its caller goes on.
      if (e.retCount <= 0) {
        spIn = in;
        return sp;
      }
      after = EndReturnCase(e);
      in = after;
      goto switched;
    }
    // Run's step for the instruction at offs.
    QZ_INTERNAL_CHECK((e.offs & 3) == 0 && sp > e.pStack && sp <= StackTop(e));
    e.curOffs = e.offs;
    // The inline cases' calls and returns left the argument globals behind.
    VM_PublishArguments(&e);
    if (sp < VM_LOW()) {
      // An error before the instruction names it, with its operands all on the stack.
      in = sp;
      sp = GrowStack(e, sp);
      if (e.offs >= e.bufferSize) {  // the stack is at its limit and errors are suppressed
        index = e.pBuffer->count;
        continue;
      }
    }
    at = code + e.offs;
    word = VM_Read<uint32_t>(at);
    e.offs += 4 + ((word & 0x40000000u) ? g_paramSize[(word >> 16) & 0xF] : 0);
    in = sp;
    sp = reinterpret_cast<VMHandler*>(e.pHandlers)[index](word, sp, at + 4, &e);
    if (g_fDoExceptionUnwind) {
      uint8_t* const resumed = TakeCaughtException(e);
      if (resumed == nullptr) {
        spIn = in;
        return sp;
      }
      sp = resumed;
      index = IndexOfOffset(e);
      continue;
    }
    index = e.offs < e.bufferSize ? e.nextIndex : e.pBuffer->count;
  }
#undef VM_LOW
}

template <bool Debug, bool Capped = false>
void Loop(VMExec& e, RValue* result) {
  g_pCurrentExec = &e;
  const int savedCount = g_ArgumentCount;
  auto* sp = reinterpret_cast<uint8_t*>(e.pBP);
  uint8_t* spIn = nullptr;
  // Whether a run-time error ends this code (errors suppressed): the stack is then known only
  // beneath the failing instruction's operands.
  const bool errorBefore = Code_Error_Occured;
  Code_Error_Occured = false;
  try {
    for (;;) {
      try {
        if constexpr (!Debug && !Capped)
          sp = RunInline(e, sp, spIn);
        else
          sp = Run<Debug, Capped>(e, sp, spIn);
        break;
      } catch (const QZKQLException& ex) {
        if (!HasKQLExceptionHandler()) throw;
        QZThrow(ex.m_value);
        uint8_t* const resumed = g_fDoExceptionUnwind ? TakeCaughtException(e) : nullptr;
        if (resumed == nullptr) break;
        sp = resumed;
      }
    }
  } catch (...) {
    Code_Error_Occured = errorBefore || Code_Error_Occured;
    throw;
  }
  g_ArgumentCount = savedCount;
  const bool errored = Code_Error_Occured;
  Code_Error_Occured = errorBefore || errored;
  // The result moves out and what else is left on the stack is released (an exception passing on
  // to an outer frame's catch has already closed this frame's calls and leaves it as it is).
  if (!g_fDoExceptionUnwind)
    VM_ReleaseFrameStack(e, sp, errored ? VMFrameEnd::kError : VMFrameEnd::kFinished, result, spIn);
}

// What a frame leaves behind, on the normal way out and when an exception leaves it: open script
// calls are closed (their arguments and locals released), the arguments go back to the caller, the
// stack area to the pool and the frame's own locals object to the collector.
void CloseFrame(VMExec& e, int argc, RValue* args, RValue* cells, int n, int savedCount, RValue* savedArgs) {
  while (e.retCount > 0 && e.pBP != nullptr && e.pBP->pBuffer != nullptr) VMPerformReturn(nullptr, &e);
  if (e.pBP != nullptr) VM_FreeTryBlocks(e.pBP);
  VM_ForgetWithBlocks(&e);
  VM_ReleasePreparedArrays(&e);
  if (e.pPrev != nullptr) e.pPrev->pNext = nullptr;
  g_pCurrentExec = e.pPrev;
  // The cells started as a bitwise copy of args, so copying back keeps one owner per reference;
  // it is done also while an exception unwinds, or a replaced argument would leave the caller
  // holding a released value.
  if (argc > 0) std::memcpy(args, cells, 16 * static_cast<size_t>(argc));
  for (int i = argc; i < n; ++i) FREE_RValue(&cells[i]);
  g_ArgumentCount = savedCount;
  Argument = savedArgs;
  NurseryReset();
  VMStack_Release(e.pStack);
  if (e.localsShared == 0 && e.pLocals != nullptr) VM_FreeLocals(e.pLocals);
  e.pLocals = nullptr;
  VM_ForgetLocalCells();
}

void ExecEntry(CCode* code, QZObjectBase* self, QZObjectBase* other, RValue* result, QZObjectBase* locals, int argc,
               RValue* args, int, QZObjectBase*) {
  VMBuffer* buffer = code != nullptr ? code->m_pVMCode : nullptr;
  if (buffer == nullptr) return;
  const char* name = code->m_pName != nullptr ? code->m_pName : "<unknown>";
  if (g_fVMTrace) dbg_csol->Output("script = %s\n", name);
  const int size = buffer->codeEnd;
  if (!VM_CanEnter(*buffer, code->m_startOffset)) {
    QZError("Malformed byte code in %s", name);
    return;
  }
  if (argc < 0 || args == nullptr) argc = 0;
  const int n = argc > code->m_args ? argc : code->m_args;
  ProfileScope profile(TYPE_SCRIPT, code->m_index);

  VMExec e{};
  e.pCCode = code;
  e.pBuffer = buffer;
  e.pCode = buffer->pCode;
  e.bufferSize = size;
  e.pDebugInfo = code->m_pVMDebugInfo;
  e.pSource = code->GetText() != nullptr && code->GetText()[0] != '\0' ? code->GetText() : nullptr;
  e.pName = name;
  e.pSelf = self;
  e.pOther = other;
  e.stackSize = VM_STACK_AREA;
  const int64_t need = 16 + 16 * static_cast<int64_t>(n) + VM_HEADER_SIZE + kStackReserve;
  if (need <= VM_STACK_AREA) {
    e.pStack = VMStack_TakePage();
  } else {
    e.stackSize = static_cast<int32_t>((need + VM_STACK_AREA - 1) / VM_STACK_AREA * VM_STACK_AREA);
    e.pStack = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(e.stackSize), __FILE__, __LINE__, false));
  }

  auto* cells = reinterpret_cast<RValue*>(StackTop(e) - 16 - 16 * n);
  if (argc > 0) std::memcpy(cells, args, 16 * static_cast<size_t>(argc));
  for (int i = argc; i < n; ++i) RValue_SetUndefined(&cells[i]);
  const int savedCount = g_ArgumentCount;
  RValue* savedArgs = Argument;
  g_ArgumentCount = n;
  Argument = cells;
  g_CurrentArrayOwner = reinterpret_cast<intptr_t>(self);
  e.pArgs = cells;
  e.argCount = n;

  auto* base = reinterpret_cast<VMCallFrame*>(reinterpret_cast<uint8_t*>(cells) - VM_HEADER_SIZE);
  std::memset(base, 0, sizeof *base);
  base->marker = VM_FRAME_MARKER;
  base->callerOffset = -1;
  base->argCount = n;
  e.pBP = base;
  e.offs = code->m_startOffset;
  e.pHandlers = reinterpret_cast<void**>(buffer->pHandlers);
  e.pOffsetMap = buffer->pOffsetMap;
  if (locals != nullptr) {
    e.pLocals = locals;
    e.localsShared = 1;
  } else {
    e.pLocals = nullptr;
    e.localsShared = VM_LOCALS_OWED_RUNNER;
  }
  VM_ForgetLocalCells();
  e.pPrev = g_pCurrentExec;
  if (e.pPrev != nullptr) e.pPrev->pNext = &e;
  g_pCurrentExec = &e;

  try {
    if (g_pServer != nullptr)
      VM::ExecDebug(e, result, false);
    else
      VM::ExecRelease(e, result);
  } catch (...) {
    VM_ReleaseFrameStack(e, nullptr, VMFrameEnd::kException, nullptr);
    CloseFrame(e, argc, args, cells, n, savedCount, savedArgs);
    throw;
  }
  CloseFrame(e, argc, args, cells, n, savedCount, savedArgs);
}

const char* NoCallStack() { return ""; }
uint32_t CodeFlags(const CCode* code) { return code != nullptr ? code->m_codeFlags : 0; }

}  // namespace

namespace VM {

void ExecRelease(VMExec& exec, RValue* result) {
  if (g_VMInstructionCap > 0)
    Loop<false, true>(exec, result);
  else
    Loop<false>(exec, result);
}

void ExecDebug(VMExec& exec, RValue* result, bool freeLocals) {
  if (g_VMInstructionCap > 0)
    Loop<true, true>(exec, result);
  else
    Loop<true>(exec, result);
  if (freeLocals && exec.localsShared == 0 && exec.pLocals != nullptr) {
    VM_FreeLocals(exec.pLocals);
    exec.pLocals = nullptr;
  }
}

void Init() { ResetBreakpoints(); }
void Quit() {}

}  // namespace VM

void VM_InstallInterpreter() {
  g_VMHandlerChooser = VM_ChooseHandler;
  g_VMStackChecker = VM_CheckStack;
  g_VMGroupChooser = VM_ChooseGroups;
  g_Interpreter.PerformReturn = VMPerformReturn;
  g_Interpreter.ReleaseUnwoundItems = VM_ReleaseUnwoundItems;
  g_Interpreter.CatchTargetFits = VM_CatchTargetFits;
  g_Interpreter.CallStack = NoCallStack;
  g_Interpreter.CodeFlags = CodeFlags;
  g_Interpreter.Exec = ExecEntry;
  VM_InstallDebugInfo();
  VM_InstallProfiler();
  VM::Init();
}
