// The byte-code interpreter against Lua 5.4 in the same run: a two-argument script call
// (s = f(s, i)) and a method call through a function object (o:move(1)), each timed per call
// over a block of 1,000 calls written out one after another (the block has no loop yet).
#include <benchmark/benchmark.h>

#include <vector>

#include "ByteCodeAssembler.h"
#include "core/CallBridge.h"
#include "core/Function_Type.h"
#include "core/MemoryManager.h"
#include "core/ScriptObject.h"
#include "core/ScriptTable.h"
#include "core/VariableNames.h"
#include "core/VariableBuiltIn.h"
#include "run/Code.h"
#include "run/KQLFunctions.h"
#include "run/VMBuffer.h"
#include "support/LuaPeer.h"
#include "vm/VM.h"
#include "vm/VMVariable.h"

using namespace bytecode;

namespace {

constexpr int kCalls = 1000;

const char* kLua = R"(
function f(a, b) return a + b end
function calls(n) local s = 0 for i = 1, n do s = f(s, i) end return s end
local O = {}
O.__index = O
function O:move(d) self.x = self.x + d end
function methods(n) local o = setmetatable({x = 0}, O) for i = 1, n do o:move(1) end return o.x end
)";

Assembler& PushLocal(Assembler& a, int id) { return a.Raw(Word(kPushLocal, kVar, 0, 0) | kOperand).Raw(static_cast<uint32_t>(id)); }

// A code entry over words (kept in the given vector), declaring args arguments.
CCode* MakeCode(std::vector<uint32_t>& words, int args) {
  auto* code = new CCode(0, false);
  code->m_pVMCode = new VMBuffer(reinterpret_cast<uint8_t*>(words.data()), static_cast<int>(words.size() * 4), 0, args);
  code->m_args = static_cast<uint16_t>(args);
  code->m_pName = "bench";
  return code;
}

struct World {
  World() {
    MemoryManager::Init();
    Code_Variable_Init(0, 0, 8);
    INITIALIZE_Variable_BuiltIn();
  }
};

void Report(benchmark::State& state) {
  state.counters["ns_per_call"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kCalls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_VMScriptCall(benchmark::State& state) {
  static World world;
  // f(a, b) returns a (no arithmetic operators in the interpreter yet).
  std::vector<uint32_t> fWords = Assembler().PushVar(Scope_Argument, Variable_BuiltIn_Find("argument0")).Ret().Words();
  CScript script;
  script.m_pCode = MakeCode(fWords, 2);
  CScript* items[] = {&script};
  Script_Main_items = items;
  Script_Main_number = 1;
  Assembler body;
  for (int i = 0; i < kCalls; ++i) {
    PushLocal(body, 1);  // i
    PushLocal(body, 0);  // s
    body.Call(100000, 2).PopVar(Scope_Local, 0);
  }
  std::vector<uint32_t> words = body.Words();
  CCode* code = MakeCode(words, 0);
  QZObjectBase* locals = QZAllocLocalStackNew(8);
  for (int id : {0, 1}) {
    RValue* cell = locals->InternalGetQZVar(id);
    cell->val = id;
    cell->flags = 0;
    cell->kind = VALUE_REAL;
  }
  for (auto _ : state) VM::Exec(code, nullptr, nullptr, nullptr, locals, 0, nullptr, 0, nullptr);
  Report(state);
  delete code;
  Script_Main_items = nullptr;
  Script_Main_number = 0;
}
BENCHMARK(BM_VMScriptCall);

void BM_VMMethodCall(benchmark::State& state) {
  static World world;
  // move(d): self.x = d (no arithmetic yet), through a function object bound to a struct.
  std::vector<uint32_t> moveWords =
      Assembler().PushVar(Scope_Argument, Variable_BuiltIn_Find("argument0")).PopVar(Scope_Self, 100001).Words();
  CScript script;
  script.m_pCode = MakeCode(moveWords, 1);
  CScript* items[] = {&script};
  Script_Main_items = items;
  Script_Main_number = 1;
  QZObjectBase* o = QZAllocLocalStackNew(2);
  RValue method, args[2];
  RValue_SetUndefined(&method);
  args[0].pObj = o;
  args[0].flags = 0;
  args[0].kind = VALUE_OBJECT;
  args[1].val = 100000;
  args[1].flags = 0;
  args[1].kind = VALUE_REAL;
  F_Method(method, nullptr, nullptr, 2, args);
  QZObjectBase* locals = QZAllocLocalStackNew(8);
  COPY_RValue(locals->InternalGetQZVar(0), &method);
  COPY_RValue(locals->InternalGetQZVar(1), &args[0]);
  RValue* one = locals->InternalGetQZVar(2);
  one->val = 1;
  one->flags = 0;
  one->kind = VALUE_REAL;
  Assembler body;
  for (int i = 0; i < kCalls; ++i) {
    PushLocal(body, 2);  // the argument
    PushLocal(body, 1);  // o, the self value
    PushLocal(body, 0);  // the method
    body.Raw(Word(kCall, kVar, 0, 1)).PopNull();
  }
  std::vector<uint32_t> words = body.Words();
  CCode* code = MakeCode(words, 0);
  for (auto _ : state) VM::Exec(code, nullptr, nullptr, nullptr, locals, 0, nullptr, 0, nullptr);
  Report(state);
  delete code;
  FREE_RValue(&method);
  Script_Main_items = nullptr;
  Script_Main_number = 0;
}
BENCHMARK(BM_VMMethodCall);

void BM_LuaScriptCall(benchmark::State& state) {
  LuaPeer lua(kLua);
  for (auto _ : state) benchmark::DoNotOptimize(lua.Call("calls", kCalls));
  Report(state);
}
BENCHMARK(BM_LuaScriptCall);

void BM_LuaMethodCall(benchmark::State& state) {
  LuaPeer lua(kLua);
  for (auto _ : state) benchmark::DoNotOptimize(lua.Call("methods", kCalls));
  Report(state);
}
BENCHMARK(BM_LuaMethodCall);

}  // namespace
