// The interpreter entries of the object runtime and their answers for a runner whose code entries
// carry no byte code; see Interpreter.h.
#include "core/Interpreter.h"

VMExec* g_pCurrentExec = nullptr;

namespace {

unsigned char* CloseCall(unsigned char* pSP, VMExec* exec) {
  // Without byte code there is no caller frame to switch back to: the call is simply closed.
  if (exec != nullptr && exec->retCount > 0) --exec->retCount;
  return pSP;
}

void NothingToRelease(VMExec*, unsigned char*) {}
bool AnyTargetFits(VMExec*, int32_t, int32_t) { return true; }
const char* NoCallStack() { return ""; }
uint32_t NoCodeFlags(const CCode*) { return 0; }
void RunNothing(CCode*, QZObjectBase*, QZObjectBase*, RValue*, QZObjectBase*, int, RValue*, int, QZObjectBase*) {}
VMDebugInfo* NoDebugInfo(VMBuffer*, int) { return nullptr; }
int NoLineNumber(VMDebugInfo*, const char*, char**) { return -1; }
const char* NoLine(VMDebugInfo*, const char*) { return "<unknown source line>"; }
VMRunningCode NoNames(const CCode*) { return {nullptr, nullptr, nullptr}; }

constexpr SInterpreter kNoByteCode = {CloseCall, NothingToRelease, AnyTargetFits, NoCallStack, NoCodeFlags, RunNothing,
                                      NoDebugInfo, NoLineNumber, NoLine, NoNames};

}  // namespace

constinit SInterpreter g_Interpreter = kNoByteCode;

void Interpreter_Reset() { g_Interpreter = kNoByteCode; }

unsigned char* PerformReturn(unsigned char* pSP, VMExec* exec) { return g_Interpreter.PerformReturn(pSP, exec); }

void ReleaseUnwoundItems(VMExec* exec, unsigned char* keep) { g_Interpreter.ReleaseUnwoundItems(exec, keep); }

bool CatchTargetFits(VMExec* exec, int32_t stackOffset, int32_t target) {
  return g_Interpreter.CatchTargetFits(exec, stackOffset, target);
}

VMCallFrame* ExceptionTakingFrame(VMExec* exec) {
  // The same headers the unwinding reaches: it leaves script calls until one has a try record.
  VMCallFrame* h = exec->pBP;
  for (int calls = exec->retCount; h != nullptr && h->pTryBlock == nullptr && calls > 0; --calls)
    h = VM_CallerHeader(h);
  if (h == nullptr || h->pTryBlock == nullptr) return nullptr;
  const VMTryBlock* t = h->pTryBlock;
  return t->catchOffset != -1 || t->finallyOffset != -1 ? h : nullptr;
}

bool HasKQLExceptionHandler() {
  for (VMExec* e = g_pCurrentExec; e != nullptr; e = e->pPrev)
    if (ExceptionTakingFrame(e) != nullptr) return true;
  return false;
}

VMRunningCode VM_RunningCode(const VMExec* exec) {
  // A script call's header has a block (a frame's base header has none); its code entry is the
  // one the frame runs until the call returns.
  const VMCallFrame* h = exec->pBP;
  if (h != nullptr && h->pBuffer != nullptr && exec->pCCode != nullptr) return g_Interpreter.CodeNames(exec->pCCode);
  return {exec->pName, exec->pSource, exec->pDebugInfo};
}

const char* vmGetCallStack() { return g_Interpreter.CallStack(); }

uint32_t VM_CodeFlags(const CCode* code) { return g_Interpreter.CodeFlags(code); }

namespace VM {
void Exec(CCode* code, QZObjectBase* self, QZObjectBase* other, RValue* result, QZObjectBase* locals, int argc,
          RValue* args, int depth, QZObjectBase* extra) {
  g_Interpreter.Exec(code, self, other, result, locals, argc, args, depth, extra);
}

VMDebugInfo* DebugInfo(VMBuffer* debugInfo, int offset) { return g_Interpreter.DebugInfo(debugInfo, offset); }

int DebugLineNumber(VMDebugInfo* pair, const char* source, char** file) {
  return g_Interpreter.DebugLineNumber(pair, source, file);
}

const char* DebugLine(VMDebugInfo* pair, const char* source) { return g_Interpreter.DebugLine(pair, source); }
}  // namespace VM
