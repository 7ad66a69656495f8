// The tables the game's compiled code hands to the runner. The game's scripts, object events and
// room creation code register here as they are written.
#include "core/CompiledCode.h"

namespace {
QZVarRecord* g_GameVars[] = {nullptr};
QZFuncRecord* g_GameFuncs[] = {nullptr};
}  // namespace

void InitLLVM(SLLVMVars* vars) {
  vars->pWAD = nullptr;
  vars->nWADFileLength = 0;
  vars->nGlobalVariables = 0;
  vars->nInstanceVariables = 0;
  vars->nCodeEntries = 0;
  vars->ppVars = g_GameVars;
  vars->ppFuncs = g_GameFuncs;
  vars->pCode = nullptr;
  vars->pCallStackHead = nullptr;
}
