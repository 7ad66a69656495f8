// The byte-code interpreter's own interface: the handler table and its handlers, the value-stack
// helpers the handlers share, the two execution loops and the entry that installs the interpreter
// into core's seam (core/Interpreter.h, g_Interpreter).
//
// Every handler has the VMHandler shape (run/VMBuffer.h): it replaces its operands on the value
// stack (which grows downwards) by its result and returns the new stack pointer; it moves control
// only through the frame (offs and nextIndex). Stack items carry no type: the instruction says
// what lies where (ParamSizeOnStack). A handler first checks that the items it pops lie below the
// innermost call header (VM_CanPop): byte code is outside input, and a block that pops more than
// it pushed stops with "Stack underflow" instead of reading the header or past the stack.
//
// Errors go through VMError (core/Error.h). Main thread only.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/Interpreter.h"
#include "run/VMBuffer.h"
#include "vm/Opcodes.h"

class CScript;
struct RValue;

#define VM_DECLARE_HANDLER(op, name) \
  unsigned char* name(unsigned int instr, unsigned char* pSP, const unsigned char* pOperand, VMExec* exec);
VM_OPCODES(VM_DECLARE_HANDLER)
VM_DECLARE_HANDLER(5, DoPopLocalVariable)
VM_DECLARE_HANDLER(7, DoConvIntToVariable)
VM_DECLARE_HANDLER(25, DoCallLibrary)
VM_DECLARE_HANDLER(25, DoCallKQL)
#undef VM_DECLARE_HANDLER

// The dispatch table by opcode, and each slot's handler name.
extern const VMHandler g_instructions[32];
extern const char* const g_instructionNames[32];

// The handler pre-decoding puts in the table for one instruction (the fast paths included), and
// its inline case (VMInline).
VMHandler VM_ChooseHandler(uint32_t word, const uint8_t* operand, uint8_t* inlineCase);

// Marks the fused runs of a decoded block (their first instruction's inline case).
void VM_ChooseGroups(VMBuffer& block);

// The instructions whose common case (VMFastPaths.h) the release loop runs inline.
enum VMInline : uint8_t {
  kInlineNone,
  kInlinePushLocal,
  kInlinePopLocal,
  kInlinePush,
  kInlinePop,
  kInlineAdd,
  kInlineSub,
  kInlineMul,
  kInlineCompare,
  kInlineBranch,
  kInlineBranchTrue,
  kInlineBranchFalse,
  kInlineGroupArithmetic,  // the first of a fused run (VMFastPaths.h): read, read, arithmetic, store
  kInlineGroupCompare,     // read, read, comparison, conditional branch
  kInlineCallScript,       // a call of a script by id
  kInlineReturn,
  kInlineGroupLoop,        // an arithmetic run, then a Branch back to a comparison run
  kInlineCallValue,        // a call through a function object (DoCall of a value)
  kInlinePopNull,          // a whole value dropped (DoPopNull of a value)
  kInlineGroupReturn,      // read, read, arithmetic, return of the value
  kInlinePushMember,       // a member read through an object on the stack (VM_IsMemberRead)
  kInlineLocalArguments,   // three local reads pushing a call's arguments (VMFastPaths.h)
  kInlineTwoLocalArguments,  // two of them
  kInlineTwoArgumentCall,  // two of them pushing both arguments of a call of a script by id
  kInlineGroupSelfUpdate,  // an arithmetic run storing into the self variable it reads first
  kInlineEnd,              // the spare entry after the last instruction: the code's end
  kInlineCount
};

// Bytes an item of the type takes on the value stack: 8, 4, 4, 8, 4, 16, 8 for 0-6, else 0.
int ParamSizeOnStack(int type);

// Enters a byte-code script from a call instruction: argc arguments lie at pArgs; returns the new
// stack pointer (the callee's header). locals: the call's locals object, or null for a new one.
unsigned char* DoCallScript(CScript* script, int argc, unsigned char* pArgs, VMExec* exec, QZObjectBase* locals,
                            QZObjectBase*);
// The common case of a call through a function object (DoCall's word for a value callee): a
// function object running a byte-code script that can start there, whose bound object (if any)
// has no "[[BoundArgs]]" array, whose "length" asks for no more than the given arguments, each
// found through default property hooks, is entered as DoCall would enter it; else nothing is done
// and null returned. exec->offs must be the offset to return to.
unsigned char* VM_CallValueDirectly(unsigned int instr, unsigned char* sp, VMExec* exec);
// The break words (top byte 0xFF): the extended operations by the word's immediate.
unsigned char* DoBreak(unsigned int instr, unsigned char, unsigned char* sp, const unsigned char*, VMExec* exec,
                       bool fromTable);

namespace VM {
void ExecRelease(VMExec& exec, RValue* result);
void ExecDebug(VMExec& exec, RValue* result, bool freeLocals);
// Start-up (every breakpoint entry free) and shut-down of the interpreter.
void Init();
void Quit();
}  // namespace VM

// The debugger server; its presence selects the debug loop. Never set in this runner.
extern void* g_pServer;

// When above 0, either loop counts instructions down from it and ends the code with
// "Instruction cap reached" at 0 (for runs over untrusted code, such as the fuzz target).
extern int64_t g_VMInstructionCap;

// Forgets the with-blocks a frame left open (when it ends).
void VM_ForgetWithBlocks(VMExec* exec);
// Releases the temporary arrays the frame's prepared element references kept alive (when it ends).
void VM_ReleasePreparedArrays(VMExec* exec);

// Fills core's interpreter seam with this interpreter's entries and clears the breakpoint table
// (called once at start-up).
void VM_InstallInterpreter();
// The source-line and code-name entries of the seam (VMDebug.cpp).
void VM_InstallDebugInfo();
// The profiler's dump and debugger block, and its count of code entries (ProfilerDump.cpp).
void VM_InstallProfiler();

// ---- Helpers shared by the handlers ----------------------------------------------------------

// The byte distance of a branch or with-block word's target from the word itself.
inline int VM_BranchDistance(uint32_t instr) { return static_cast<int32_t>(instr << 9) >> 7; }

// Jumps to a byte offset of the current block (an instruction start or the block's end).
inline void VM_Jump(VMExec* exec, int target) {
  exec->offs = target;
  exec->nextIndex = exec->pOffsetMap[target / 4];
}
// Ends the current code: the loop stops after this instruction (or returns from a script call).
inline void VM_EndCode(VMExec* exec) { VM_Jump(exec, exec->bufferSize); }

// Moves the stack area to a larger block until need bytes are free below sp; returns sp in the
// new area (unchanged after "Stack overflow" at the growth limit).
unsigned char* VM_GrowStack(VMExec* exec, unsigned char* sp, int64_t need);

// Whether bytes can be popped at sp; reports "Stack underflow" when they cannot.
bool VM_StackUnderflow(VMExec* exec);
inline bool VM_CanPop(VMExec* exec, const unsigned char* sp, int bytes) {
  if (sp + bytes <= reinterpret_cast<const unsigned char*>(exec->pBP)) return true;
  return VM_StackUnderflow(exec);
}
// Whether bytes can be pushed at sp; reports "Stack overflow" when they cannot.
bool VM_StackOverflow(VMExec* exec);
inline bool VM_CanPush(VMExec* exec, const unsigned char* sp, int64_t bytes) {
  if (sp - exec->pStack >= bytes) return true;
  return VM_StackOverflow(exec);
}

template <typename T>
inline T VM_Read(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T>
inline void VM_Write(unsigned char* p, T v) {
  std::memcpy(p, &v, sizeof v);
}
inline RValue* VM_Cell(unsigned char* p) { return reinterpret_cast<RValue*>(p); }
