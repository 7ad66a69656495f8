// Calls from compiled code into the runner: a compiled script through the script bridge with two
// arguments, and a built-in through the legacy bridge with two arguments. (Peer figure from the
// issue: Lua 5.4 makes a two-argument call in about 17 ns on the reference machine; Lua is not
// installed here, so no ratio is measured in this run.)
#include <benchmark/benchmark.h>

#include "core/CallBridge.h"
#include "core/CompiledCode.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "run/Script.h"

namespace {

QZRValue& ScriptAdd(CInstance*, CInstance*, QZRValue& result, int, QZRValue** args) {
  result.val = args[0]->val + args[1]->val;
  return result;
}

void F_Add(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  result.val = args[0].val + args[1].val;
  result.kind = VALUE_REAL;
}

void BM_CallScriptFunction(benchmark::State& state) {
  MemoryManager::Init();
  QZCodeTriple triple{"kql_Script_add", reinterpret_cast<PFUNC_EVENT>(reinterpret_cast<void (*)()>(ScriptAdd)), nullptr};
  CScript script;
  script.m_pName = "add";
  script.m_pCompiled = &triple;
  script.m_codeIndex = 0;
  CScript* items[] = {&script};
  const char* names[] = {"add"};
  Script_Main_items = items;
  Script_Main_names = names;
  Script_Main_number = 1;
  QZRValue a(1.0), b(2.0), result;
  QZRValue* args[] = {&a, &b};
  for (auto _ : state) {
    QZKQL_CallScriptFunction(nullptr, nullptr, result, 2, 100000, args);
    benchmark::DoNotOptimize(result.val);
  }
  Script_Main_items = nullptr;
  Script_Main_names = nullptr;
  Script_Main_number = 0;
  CallBridge_ResetScriptTable();
}
BENCHMARK(BM_CallScriptFunction);

void BM_CallLegacyFunction(benchmark::State& state) {
  MemoryManager::Init();
  FINALIZE_Code_Function();
  Function_Add("add", F_Add, 2, false);
  QZRValue a(1.0), b(2.0), result;
  QZRValue* args[] = {&a, &b};
  for (auto _ : state) {
    QZKQL_CallLegacyFunction(nullptr, nullptr, result, 2, 0, args);
    benchmark::DoNotOptimize(result.val);
  }
  FINALIZE_Code_Function();
}
BENCHMARK(BM_CallLegacyFunction);

}  // namespace
