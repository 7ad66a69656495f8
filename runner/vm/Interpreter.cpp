// The interpreter entries the object runtime calls, for a runner whose code entries hold no byte
// code; see Interpreter.h.
#include "vm/Interpreter.h"

VMExec* g_pCurrentExec = nullptr;

unsigned char* PerformReturn(unsigned char* pSP, VMExec* exec) {
  // Without byte code there is no caller frame to switch back to: the call is simply closed.
  if (exec != nullptr && exec->retCount > 0) --exec->retCount;
  return pSP;
}

bool HasKQLExceptionHandler() {
  for (VMExec* e = g_pCurrentExec; e != nullptr; e = e->pPrev) {
    if (e->pBP == nullptr) continue;
    for (VMTryBlock* t = e->pBP->pTryBlock; t != nullptr; t = t->pNext)
      if (t->catchOffset != -1 || t->finallyOffset != -1) return true;
  }
  return false;
}

const char* vmGetCallStack() { return ""; }

uint32_t VM_CodeFlags(const CCode*) { return 0; }

namespace VM {
void Exec(CCode*, QZObjectBase*, QZObjectBase*, RValue*, QZObjectBase*, int, RValue*, int, QZObjectBase*) {}
}  // namespace VM
