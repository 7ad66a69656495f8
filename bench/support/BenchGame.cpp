// Benchmarks run the runner without a game: InitLLVM hands over empty tables.
#include "core/CompiledCode.h"

namespace {
QZVarRecord* g_noVars[] = {nullptr};
QZFuncRecord* g_noFuncs[] = {nullptr};
}  // namespace

void InitLLVM(SLLVMVars* vars) {
  *vars = SLLVMVars{};
  vars->ppVars = g_noVars;
  vars->ppFuncs = g_noFuncs;
}
