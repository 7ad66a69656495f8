// The byte-code interpreter against Lua 5.4 in the same run, each timed per loop iteration over a
// counted loop of kIterations: the empty loop, `self.x = self.x + self.y`, a two-argument script
// call (s = f(s, i)) and a method call through a function object (o.move(1)), the function object
// held in a local or fetched from the struct each time as Lua's o:move(1) does. Each interpreter row
// also times its Lua peer right after it and reports the ratio (vm_over_lua); the BM_Lua rows time
// the peers alone.
#include <benchmark/benchmark.h>

#include <time.h>

#include <functional>
#include <vector>

#include "ByteCodeAssembler.h"
#include "core/ArrayAccess.h"
#include "core/CallBridge.h"
#include "core/Function_Type.h"
#include "core/MemoryManager.h"
#include "core/ScriptObject.h"
#include "core/ScriptTable.h"
#include "core/VariableAccess.h"
#include "core/VariableBuiltIn.h"
#include "core/VariableNames.h"
#include "run/Code.h"
#include "run/KQLFunctions.h"
#include "run/VMBuffer.h"
#include "support/LuaPeer.h"
#include "vm/VM.h"
#include "vm/VMVariable.h"

using namespace bytecode;

namespace {

constexpr int kIterations = 10000;

const char* kLua = R"(
function empty(n) for i = 1, n do end return 0 end
function fields(n) local o = {x = 0, y = 1} for i = 1, n do o.x = o.x + o.y end return o.x end
function f(a, b) return a + b end
function calls(n) local s = 0 for i = 1, n do s = f(s, i) end return s end
local O = {}
O.__index = O
function O:move(d) self.x = self.x + d end
function methods(n) local o = setmetatable({x = 0}, O) for i = 1, n do o:move(1) end return o.x end
)";

// Locals of the loops: 0 the counter, 1 the limit, 2 the sum, 3 the method, 4 the object, 5 one,
// 6 the struct holding the method as its member "move".
enum : int { kI = 0, kN = 1, kS = 2, kMethod = 3, kObject = 4, kOne = 5, kHolder = 6 };
constexpr int kX = 100001, kY = 100002, kMove = 100003;

Assembler& PushLocal(Assembler& a, int id) {
  return a.Raw(Word(kPushLocal, kVar, 0, 0) | kOperand).Raw(static_cast<uint32_t>(id));
}

// for (i = 0; i < n; i = i + 1) body
Assembler Loop(const std::function<void(Assembler&)>& body) {
  Assembler a;
  a.Label("top");
  PushLocal(a, kI);
  PushLocal(a, kN);
  a.Raw(Word(kSet, kVar, kVar, 1 << 8)).Jump(kBranchFalse, "end");
  body(a);
  PushLocal(a, kI);
  PushLocal(a, kOne);
  a.Raw(Word(kAdd, kVar, kVar, 0)).PopVar(Scope_Local, kI).Jump(kBranch, "top").Label("end");
  return a;
}

CCode* MakeCode(std::vector<uint32_t>& words, int args) {
  auto* code = new CCode(0, false);
  code->m_pVMCode = new VMBuffer(reinterpret_cast<uint8_t*>(words.data()), static_cast<int>(words.size() * 4), 0, args);
  code->m_args = static_cast<uint16_t>(args);
  code->m_pName = "bench";
  return code;
}

void SetReal(RValue* cell, double d) {
  cell->val = d;
  cell->flags = 0;
  cell->kind = VALUE_REAL;
}

struct World {
  World() {
    MemoryManager::Init();
    Code_Variable_Init(0, 0, 8);
    INITIALIZE_Variable_BuiltIn();
    // The script f(a, b) = a + b and the method move(d): self.x = self.x + d.
    const int argument0 = g_nStartGlobalVariables + 2;
    fWords = Assembler()
                 .PushVar(Scope_Argument, argument0)
                 .PushVar(Scope_Argument, argument0 + 1)
                 .Raw(Word(kAdd, kVar, kVar, 0))
                 .Ret()
                 .Words();
    moveWords = Assembler()
                    .PushVar(Scope_Self, kX)
                    .PushVar(Scope_Argument, argument0)
                    .Raw(Word(kAdd, kVar, kVar, 0))
                    .PopVar(Scope_Self, kX)
                    .Words();
    f.m_pCode = MakeCode(fWords, 2);
    move.m_pCode = MakeCode(moveWords, 1);
    items[0] = &f;
    items[1] = &move;
    Script_Main_items = items;
    Script_Main_number = 2;
    self = QZAllocLocalStackNew(2);
    RValue v;
    SetReal(&v, 0);
    Variable_SetValue_Direct(self, kX, ARRAY_INDEX_NO_INDEX, &v);
    SetReal(&v, 1);
    Variable_SetValue_Direct(self, kY, ARRAY_INDEX_NO_INDEX, &v);
    locals = QZAllocLocalStackNew(8);
    RValue args[2];
    args[0].pObj = self;
    args[0].flags = 0;
    args[0].kind = VALUE_OBJECT;
    SetReal(&args[1], 100001);
    RValue method;
    RValue_SetUndefined(&method);
    F_Method(method, nullptr, nullptr, 2, args);
    COPY_RValue(locals->InternalGetQZVar(kMethod), &method);
    // A struct of its own holds the method, so self keeps its two variables in the object.
    QZObjectBase* holder = QZAllocLocalStackNew(1);
    Variable_SetValue_Direct(holder, kMove, ARRAY_INDEX_NO_INDEX, &method);
    RValue holderValue;
    holderValue.pObj = holder;
    holderValue.flags = 0;
    holderValue.kind = VALUE_OBJECT;
    COPY_RValue(locals->InternalGetQZVar(kHolder), &holderValue);
    FREE_RValue(&method);
    COPY_RValue(locals->InternalGetQZVar(kObject), &args[0]);
    SetReal(locals->InternalGetQZVar(kOne), 1);
  }
  // Runs code with the counter at 0 and the limit at kIterations.
  void Run(CCode* code) {
    SetReal(locals->InternalGetQZVar(kI), 0);
    SetReal(locals->InternalGetQZVar(kN), kIterations);
    SetReal(locals->InternalGetQZVar(kS), 0);
    VM::Exec(code, self, self, nullptr, locals, 0, nullptr, 0, nullptr);
  }
  std::vector<uint32_t> fWords, moveWords;
  CScript f, move;
  CScript* items[2];
  QZObjectBase* self = nullptr;
  QZObjectBase* locals = nullptr;
};

World& TheWorld() {
  static World world;
  return world;
}

void Report(benchmark::State& state) {
  state.counters["ns_per_iteration"] = benchmark::Counter(static_cast<double>(state.iterations()) * kIterations,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// CPU seconds this thread has used.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Runs the byte code, then the Lua peer's function of the same row as many times in the same
// process, and reports both times per loop iteration and their ratio (below 1: faster than Lua).
void RunLoop(benchmark::State& state, const std::function<void(Assembler&)>& body, const char* luaFunction) {
  World& world = TheWorld();
  std::vector<uint32_t> words = Loop(body).Words();
  CCode* code = MakeCode(words, 0);
  const double start = ThreadSeconds();
  for (auto _ : state) world.Run(code);
  const double vm = ThreadSeconds() - start;
  Report(state);
  delete code;
  LuaPeer lua(kLua);
  const double luaStart = ThreadSeconds();
  for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) benchmark::DoNotOptimize(lua.Call(luaFunction, kIterations));
  const double peer = ThreadSeconds() - luaStart;
  const double loops = static_cast<double>(state.iterations()) * kIterations;
  state.counters["lua_ns_per_iteration"] = 1e9 * peer / loops;
  state.counters["vm_over_lua"] = peer > 0 ? vm / peer : 0;
}

void BM_VMEmptyLoop(benchmark::State& state) { RunLoop(state, [](Assembler&) {}, "empty"); }
BENCHMARK(BM_VMEmptyLoop);

void BM_VMFieldAdd(benchmark::State& state) {
  RunLoop(state, [](Assembler& a) {
    a.PushVar(Scope_Self, kX).PushVar(Scope_Self, kY).Raw(Word(kAdd, kVar, kVar, 0)).PopVar(Scope_Self, kX);
  }, "fields");
}
BENCHMARK(BM_VMFieldAdd);

void BM_VMScriptCall(benchmark::State& state) {
  RunLoop(state, [](Assembler& a) {
    PushLocal(a, kI);
    PushLocal(a, kS);
    a.Call(100000, 2).PopVar(Scope_Local, kS);
  }, "calls");
}
BENCHMARK(BM_VMScriptCall);

void BM_VMMethodCall(benchmark::State& state) {
  RunLoop(state, [](Assembler& a) {
    PushLocal(a, kOne);     // the argument
    PushLocal(a, kObject);  // the self value
    PushLocal(a, kMethod);  // the function object
    a.Raw(Word(kCall, kVar, 0, 1)).PopNull();
  }, "methods");
}
BENCHMARK(BM_VMMethodCall);

void BM_VMMemberMethodCall(benchmark::State& state) {
  RunLoop(state, [](Assembler& a) {
    PushLocal(a, kOne);     // the argument
    PushLocal(a, kHolder);  // the self value (the method is bound)
    PushLocal(a, kHolder);
    a.PushVar(Scope_StackTop, kMove).Raw(Word(kCall, kVar, 0, 1)).PopNull();
  }, "methods");
}
BENCHMARK(BM_VMMemberMethodCall);

void RunLua(benchmark::State& state, const char* function) {
  LuaPeer lua(kLua);
  for (auto _ : state) benchmark::DoNotOptimize(lua.Call(function, kIterations));
  Report(state);
}

void BM_LuaEmptyLoop(benchmark::State& state) { RunLua(state, "empty"); }
BENCHMARK(BM_LuaEmptyLoop);
void BM_LuaFieldAdd(benchmark::State& state) { RunLua(state, "fields"); }
BENCHMARK(BM_LuaFieldAdd);
void BM_LuaScriptCall(benchmark::State& state) { RunLua(state, "calls"); }
BENCHMARK(BM_LuaScriptCall);
void BM_LuaMethodCall(benchmark::State& state) { RunLua(state, "methods"); }
BENCHMARK(BM_LuaMethodCall);

}  // namespace
