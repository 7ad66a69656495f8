// Script objects beside Lua 5.4 (run in this process), each pair registered back to back:
//  - member access as compiled code does it, in batches of 1,000 statements (so one iteration in
//    microseconds is one statement in nanoseconds): `s.x = s.x + 1` (one read, one write) and
//    `s.z = s.x + s.y` (two reads, one write) on a struct holding eight members.
//    BM_StructMemberReadWrite / BM_StructMemberTwoReadsWrite go through the compiled-code entries
//    that take the struct in a value (QZKQL_Variable_GetValue / QZKQL_Variable_SetValue);
//    BM_StructMemberGetSet / BM_StructMemberTwoGetsSet through the member entries
//    (QZKQL_Member_Get / QZKQL_Member_Set). BM_LuaField* is Lua doing the same to a table.
//  - the size of a struct: 1,000,000 structs of two real members `{ a: i, b: i }`, made the way a
//    struct literal is (new struct, its constructor, two member writes) and held by an array of
//    values, in a child process each so that neither side reuses the other's memory.
//    bytes_per_struct is the growth of the resident set divided by the count (the holding array's
//    16 bytes a struct included, on both sides); peak_MB the child's peak resident set.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/ArrayAccess.h"
#include "core/MemoryManager.h"
#include "core/ObjectProperties.h"
#include "core/QZKQL.h"
#include "core/RValue.h"
#include "core/ScriptObject.h"
#include "core/VariableNames.h"
#include "support/LuaPeer.h"

namespace {

constexpr int kBatch = 1000;
constexpr int kMembers = 8;
constexpr int kFirstMemberId = 100000;  // struct members take 100000 + their name's position
constexpr int kX = kFirstMemberId + 5;
constexpr int kY = kFirstMemberId + 6;
constexpr int kZ = kFirstMemberId + 7;

void Init() {
  static bool done = [] {
    MemoryManager::Init();
    Code_Variable_Init(0, 0, 0);
    return true;
  }();
  (void)done;
}

// A struct with kMembers real members, held by the returned value (its only root).
QZRValue MakeStruct() {
  Init();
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

// ---- Member access ----------------------------------------------------------------------------

void BM_StructMemberReadWrite(benchmark::State& state) {
  QZRValue s = MakeStruct();
  QZRValue x;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      QZKQL_Variable_GetValue(s, kX, ARRAY_INDEX_NO_INDEX, &x, false, false);
      x.val += 1.0;
      QZKQL_Variable_SetValue(s, kX, ARRAY_INDEX_NO_INDEX, &x);
    }
  }
  benchmark::DoNotOptimize(s.pObj->InternalReadQZVar(kX)->val);
}

void BM_StructMemberGetSet(benchmark::State& state) {
  QZRValue s = MakeStruct();
  QZRValue x;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      QZKQL_Member_Get(s, kX, &x);
      x.val += 1.0;
      QZKQL_Member_Set(s, kX, &x);
    }
  }
  benchmark::DoNotOptimize(s.pObj->InternalReadQZVar(kX)->val);
}

void BM_StructMemberTwoReadsWrite(benchmark::State& state) {
  QZRValue s = MakeStruct();
  QZRValue x, y, z;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      QZKQL_Variable_GetValue(s, kX, ARRAY_INDEX_NO_INDEX, &x, false, false);
      QZKQL_Variable_GetValue(s, kY, ARRAY_INDEX_NO_INDEX, &y, false, false);
      z.val = x.val + y.val;
      QZKQL_Variable_SetValue(s, kZ, ARRAY_INDEX_NO_INDEX, &z);
    }
  }
  benchmark::DoNotOptimize(s.pObj->InternalReadQZVar(kZ)->val);
}

void BM_StructMemberTwoGetsSet(benchmark::State& state) {
  QZRValue s = MakeStruct();
  QZRValue x, y, z;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      QZKQL_Member_Get(s, kX, &x);
      QZKQL_Member_Get(s, kY, &y);
      z.val = x.val + y.val;
      QZKQL_Member_Set(s, kZ, &z);
    }
  }
  benchmark::DoNotOptimize(s.pObj->InternalReadQZVar(kZ)->val);
}

const char* const kLuaFields = R"lua(
s = { a = 0, b = 1, c = 2, d = 3, e = 4, x = 5, y = 6, z = 7 }
function readwrite(n)
  local s = s
  for i = 1, n do s.x = s.x + 1 end
  return s.x
end
function tworeads(n)
  local s = s
  for i = 1, n do s.z = s.x + s.y end
  return s.z
end
)lua";

void LuaFieldRun(benchmark::State& state, const char* function) {
  LuaPeer lua(kLuaFields);
  double sum = 0;
  for (auto _ : state) sum += lua.Call(function, kBatch);
  benchmark::DoNotOptimize(sum);
}
void BM_LuaFieldReadWrite(benchmark::State& state) { LuaFieldRun(state, "readwrite"); }
void BM_LuaFieldTwoReadsWrite(benchmark::State& state) { LuaFieldRun(state, "tworeads"); }

// ---- Struct size ------------------------------------------------------------------------------

constexpr int kStructs = 1000000;

long StatusKilobytes(const char* field) {
  FILE* f = fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  long kb = 0;
  size_t length = strlen(field);
  while (fgets(line, sizeof line, f) != nullptr)
    if (strncmp(line, field, length) == 0) kb = strtol(line + length, nullptr, 10);
  fclose(f);
  return kb;
}

struct SizeFigures {
  double bytesPerStruct;
  double peakMegabytes;
};

// Runs make() in a child process and reports its resident growth and peak.
template <typename F>
SizeFigures MeasureInChild(F make) {
  int fds[2];
  if (pipe(fds) != 0) abort();
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    long before = StatusKilobytes("VmRSS:");
    make();
    SizeFigures figures{(StatusKilobytes("VmRSS:") - before) * 1024.0 / kStructs, StatusKilobytes("VmHWM:") / 1024.0};
    ssize_t written = write(fds[1], &figures, sizeof figures);
    _exit(written == sizeof figures ? 0 : 1);
  }
  close(fds[1]);
  SizeFigures figures{};
  ssize_t got = read(fds[0], &figures, sizeof figures);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (got != sizeof figures) abort();
  return figures;
}

void ReportSize(benchmark::State& state, const SizeFigures& figures) {
  state.counters["bytes_per_struct"] = figures.bytesPerStruct;
  state.counters["peak_MB"] = figures.peakMegabytes;
}

void BM_StructSize(benchmark::State& state) {
  Init();
  SizeFigures figures{};
  for (auto _ : state) {
    figures = MeasureInChild([] {
      RValue* held = static_cast<RValue*>(calloc(kStructs, sizeof(RValue)));
      RValue member;
      for (int i = 0; i < kStructs; ++i) {
        QZSetInstance(&held[i]);
        JS_GenericObjectConstructor(held[i], nullptr, nullptr, 0, nullptr);
        RValue_SetReal(&member, i);
        Variable_SetValue_Direct(held[i].pObj, kFirstMemberId, ARRAY_INDEX_NO_INDEX, &member);
        Variable_SetValue_Direct(held[i].pObj, kFirstMemberId + 1, ARRAY_INDEX_NO_INDEX, &member);
      }
      benchmark::DoNotOptimize(held);
    });
  }
  ReportSize(state, figures);
}

void BM_LuaTableSize(benchmark::State& state) {
  SizeFigures figures{};
  for (auto _ : state) {
    figures = MeasureInChild([] {
      LuaPeer lua(R"lua(
function make(n)
  held = {}
  for i = 1, n do held[i] = { a = i, b = i } end
  return #held
end
)lua");
      lua.Call("make", kStructs);
    });
  }
  ReportSize(state, figures);
}

const int kRegistered = [] {
  auto unit = benchmark::kMicrosecond;
  benchmark::RegisterBenchmark("BM_StructMemberReadWrite", BM_StructMemberReadWrite)->Unit(unit);
  benchmark::RegisterBenchmark("BM_StructMemberGetSet", BM_StructMemberGetSet)->Unit(unit);
  benchmark::RegisterBenchmark("BM_LuaFieldReadWrite", BM_LuaFieldReadWrite)->Unit(unit);
  benchmark::RegisterBenchmark("BM_StructMemberTwoReadsWrite", BM_StructMemberTwoReadsWrite)->Unit(unit);
  benchmark::RegisterBenchmark("BM_StructMemberTwoGetsSet", BM_StructMemberTwoGetsSet)->Unit(unit);
  benchmark::RegisterBenchmark("BM_LuaFieldTwoReadsWrite", BM_LuaFieldTwoReadsWrite)->Unit(unit);
  benchmark::RegisterBenchmark("BM_StructSize", BM_StructSize)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LuaTableSize", BM_LuaTableSize)->Iterations(1)->Unit(benchmark::kMillisecond);
  return 0;
}();

}  // namespace
