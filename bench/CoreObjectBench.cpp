// Script-object micro-benchmarks: a read and a write of a struct member by variable id, as
// compiled code does for `s.x = s.x`, on a struct holding eight members.
//  - BM_StructMemberReadWrite: the compiled-code entries with the struct in a value
//    (QZKQL_Variable_GetValue / QZKQL_Variable_SetValue). Budget: under 10 ns for the pair.
//  - BM_StructMemberCellReadWrite: the object's own cell lookups underneath (the read cell, then
//    the write cell), to show what the entries add.
// Peer figure from the issue: Lua 5.4 reads and writes a table field in about 10 ns on the
// reference machine; Lua is not installed here, so no ratio is measured in this run.
#include <benchmark/benchmark.h>

#include "core/ArrayAccess.h"
#include "core/MemoryManager.h"
#include "core/QZRValue.h"
#include "core/RValue.h"
#include "core/ScriptObject.h"
#include "core/VariableAccess.h"
#include "core/VariableTarget.h"
#include "core/VariableNames.h"

namespace {

constexpr int kMembers = 8;
constexpr int kFirstMemberId = 100000;  // struct members take 100000 + their name's position
constexpr int kMemberId = kFirstMemberId + 5;

// A struct with kMembers real members, held by the returned value (its only root).
QZRValue MakeStruct() {
  static bool ready = false;
  if (!ready) {
    ready = true;
    MemoryManager::Init();
    Code_Variable_Init(0, 0, 0);
  }
  QZObjectBase* obj = QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  for (int i = 0; i < kMembers; ++i) {
    RValue* cell = obj->InternalGetQZVar(kFirstMemberId + i);
    cell->val = i;
    cell->flags = 7;
    cell->kind = VALUE_REAL;
  }
  QZRValue value;
  value.pObj = obj;
  value.kind = VALUE_OBJECT;
  return value;
}

void BM_StructMemberReadWrite(benchmark::State& state) {
  QZRValue s = MakeStruct();
  RValue x;
  x.v64 = 0;
  x.flags = 0;
  x.kind = VALUE_UNDEFINED;
  for (auto _ : state) {
    QZKQL_Variable_GetValue(s, kMemberId, ARRAY_INDEX_NO_INDEX, &x, false, false);
    x.val += 1.0;
    QZKQL_Variable_SetValue(s, kMemberId, ARRAY_INDEX_NO_INDEX, &x);
  }
  benchmark::DoNotOptimize(s.pObj->InternalReadQZVar(kMemberId)->val);
}
BENCHMARK(BM_StructMemberReadWrite);

void BM_StructMemberCellReadWrite(benchmark::State& state) {
  QZRValue s = MakeStruct();
  QZObjectBase* obj = s.pObj;
  for (auto _ : state) {
    double v = obj->InternalGetQZVarRef(kMemberId)->val;
    obj->InternalGetQZVarRefL(kMemberId)->val = v + 1.0;
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(obj->InternalReadQZVar(kMemberId)->val);
}
BENCHMARK(BM_StructMemberCellReadWrite);

}  // namespace
