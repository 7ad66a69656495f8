// What the object runtime needs of the byte-code interpreter: its execution frames (VMExec) with
// their call-frame headers and try records, the frame chain, and the entries the interpreter
// provides through g_Interpreter: the return that drops a script call while an exception unwinds
// and the release of what that call left on the stack, the call-stack text, the code flags, the
// entry that runs a byte-code block, the source lines of byte code for error texts and the name,
// source and debug information of a code entry.
//
// Until the interpreter installs its entries, g_Interpreter answers as a runner whose code entries
// carry no byte code: no frame is ever opened, g_pCurrentExec stays null, Exec runs nothing, the
// code flags are 0 and there is no debug information, name or source. Callers never test for
// null. Main thread only.
#pragma once

#include <cstdint>

#include "core/RValue.h"

class CCode;
class QZObjectBase;
struct VMBuffer;
struct VMDebugInfo;

// Marker every call-frame header carries.
constexpr uint32_t VM_FRAME_MARKER = 0xAABBCCDDu;

// One active try statement of a frame (newest first through pNext).
struct VMTryBlock {
  VMTryBlock* pNext;
  QZObjectBase* pSelf;       // self and other at the time of the try
  QZObjectBase* pOther;
  int32_t stackOffset;       // stack offset of the try point, from the frame's stack base
  int32_t catchOffset;       // code offset of the catch block, -1 for none
  int32_t finallyOffset;     // code offset of the finally block, -1 for none
  int32_t argCount;          // the frame's argument count
  int64_t argsOffset;        // the frame's argument pointer, from the stack base
};

// Header marking the base of a frame and of every script call inside it, directly below the
// call's argument cells. callerOffset places the caller's header as a distance up from this one
// (-1 in a frame's base header), which stays valid when the stack area moves; the caller's
// arguments lie directly above that header. The caller's name, source and debug information are
// not kept: they follow from its code entry (VM_RunningCode).
struct VMCallFrame {
  uint32_t marker;
  int32_t retOffs;
  int32_t argCount;
  int32_t callerOffset;
  // The caller's locals, self, other and code entry lie as in VMExec (localsShared to pCCode), so
  // that a call saves them and its return restores them as one block.
  int32_t localsShared;
  QZObjectBase* pLocals;
  QZObjectBase* pSelf;
  QZObjectBase* pOther;
  CCode* pCCode;
  VMBuffer* pBuffer;
  VMTryBlock* pTryBlock;
  // Written only by a call of code with statics, the one return that reads it.
  QZObjectBase* savedPrototype;
};

// The header of the code that made the call h heads, or null for a frame's base header.
inline VMCallFrame* VM_CallerHeader(const VMCallFrame* h) {
  if (h->callerOffset < 0) return nullptr;
  return reinterpret_cast<VMCallFrame*>(reinterpret_cast<uintptr_t>(h) + static_cast<uint32_t>(h->callerOffset));
}

// One execution frame of VM::Exec. pName, pDebugInfo and pSource are those of the code the frame
// was started with and do not change while it runs: what names the code running now, in a script
// call too, is VM_RunningCode's answer.
struct VMExec {
  VMExec* pNext;
  VMExec* pPrev;
  uint8_t* pStack;
  int32_t localsShared;
  QZObjectBase* pLocals;
  QZObjectBase* pSelf;
  QZObjectBase* pOther;
  CCode* pCCode;
  RValue* pArgs;
  int32_t argCount;
  uint8_t* pCode;
  VMCallFrame* pBP;
  VMBuffer* pBuffer;
  const char* pName;
  VMBuffer* pDebugInfo;
  const char* pSource;
  int32_t stackSize;
  int32_t offs;
  int32_t nextIndex;
  int32_t retCount;
  int32_t bufferSize;
  int32_t curOffs;
  void** pHandlers;
  int32_t* pOffsetMap;
};

// The innermost execution frame, or null when no byte code runs.
extern VMExec* g_pCurrentExec;

// What names the code a frame runs: its name, its source text and its debug-info pairs (each null
// when it has none).
struct VMRunningCode {
  const char* name;
  const char* source;
  VMBuffer* debugInfo;
};
// The code exec runs now: inside a script call the called code entry's, else the frame's own
// (pName, pSource, pDebugInfo). Calls do not copy these into the frame; readers (error and
// call-stack texts, the debugger) ask here.
VMRunningCode VM_RunningCode(const VMExec* exec);

// Ends the innermost script call open in exec (pSP is ignored); returns the caller's stack pointer.
unsigned char* PerformReturn(unsigned char* pSP, VMExec* exec);
// Releases the values the innermost script call open in exec holds on its stack at addresses
// below keep (all of them when keep is null): what an unwinding exception leaves behind.
void ReleaseUnwoundItems(VMExec* exec, unsigned char* keep);
// Whether a catch or finally target (a code offset, -1 for none) of the running script call of exec
// can resume there with the stack kept at the try point (stackOffset, from the stack base) and
// the thrown value on top, as the interpreter's checked stack tables expect.
bool CatchTargetFits(VMExec* exec, int32_t stackOffset, int32_t target);
// The call-frame header of exec whose newest try record takes a thrown value (it has a catch or a
// finally): the innermost header with a try record, looking through the script calls open in
// exec; null when that header's record takes nothing or no header has one.
VMCallFrame* ExceptionTakingFrame(VMExec* exec);
// Whether any open frame has a try record with a catch or a finally.
bool HasKQLExceptionHandler();
// The interpreter's call-stack text for error objects (empty: no byte code runs).
const char* vmGetCallStack();

// Flags of a code entry's byte code: 0x1 the code uses `arguments`, 0x2 its locals object stays
// alive after the call. A code entry without byte code gives 0.
constexpr uint32_t VM_CODE_USES_ARGUMENTS = 0x1;
constexpr uint32_t VM_CODE_KEEPS_LOCALS = 0x2;
uint32_t VM_CodeFlags(const CCode* code);

namespace VM {
// Runs a code entry's byte code for self and other with argc arguments (args receives the final
// values); result may be null, locals null for a fresh locals object.
void Exec(CCode* code, QZObjectBase* self, QZObjectBase* other, RValue* result, QZObjectBase* locals, int argc,
          RValue* args, int, QZObjectBase*);
}  // namespace VM

// One debug pair: an instruction's code offset and its source position (a character index).
struct VMDebugInfo {
  int32_t codeOffset;
  int32_t sourcePos;
};

namespace VM {
// The pair whose code offset is the greatest not above offset, or null.
VMDebugInfo* DebugInfo(VMBuffer* debugInfo, int offset);
// The source line number of a pair (-1 when unknown); *file receives a copy of the line's file
// name when it has one (the caller frees it with QZFree).
int DebugLineNumber(VMDebugInfo* pair, const char* source, char** file);
// The text of the pair's source line (a static buffer overwritten by the next call), or
// "<unknown source line>".
const char* DebugLine(VMDebugInfo* pair, const char* source);
}  // namespace VM

// The interpreter's entries behind the functions above.
struct SInterpreter {
  unsigned char* (*PerformReturn)(unsigned char* pSP, VMExec* exec);
  void (*ReleaseUnwoundItems)(VMExec* exec, unsigned char* keep);
  bool (*CatchTargetFits)(VMExec* exec, int32_t stackOffset, int32_t target);
  const char* (*CallStack)();
  uint32_t (*CodeFlags)(const CCode* code);
  void (*Exec)(CCode* code, QZObjectBase* self, QZObjectBase* other, RValue* result, QZObjectBase* locals, int argc,
               RValue* args, int, QZObjectBase*);
  VMDebugInfo* (*DebugInfo)(VMBuffer* debugInfo, int offset);
  int (*DebugLineNumber)(VMDebugInfo* pair, const char* source, char** file);
  const char* (*DebugLine)(VMDebugInfo* pair, const char* source);
  VMRunningCode (*CodeNames)(const CCode* code);
};

extern SInterpreter g_Interpreter;

// Restores the entries of a runner without byte code.
void Interpreter_Reset();
