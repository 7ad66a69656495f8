// Value core micro-benchmarks: copying and releasing values of a plain kind and of a counted
// kind, and compiled-code addition of two reals. Budgets: real copy+release under 2 ns, string
// copy+release (count up and down) under 10 ns, real + real under 3 ns. The "Shared" variant
// measures string counts while another thread may release strings (locked updates).
#include <benchmark/benchmark.h>

#include "core/QZRValue.h"
#include "core/RValue.h"

namespace {

void BM_CopyReleaseReal(benchmark::State& state) {
  RValue src;
  src.val = 3.25;
  src.flags = 0;
  src.kind = VALUE_REAL;
  RValue dst;
  dst.v64 = 0;
  dst.flags = 0;
  dst.kind = VALUE_UNDEFINED;
  for (auto _ : state) {
    benchmark::DoNotOptimize(&src);
    COPY_RValue(&dst, &src);
    benchmark::DoNotOptimize(&dst);
    FREE_RValue(&dst);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyReleaseReal);

void CopyReleaseString(benchmark::State& state) {
  RValue src;
  src.v64 = 0;
  src.flags = 0;
  src.kind = VALUE_UNDEFINED;
  QZCreateString(&src, "a shared string");
  RValue dst;
  dst.v64 = 0;
  dst.flags = 0;
  dst.kind = VALUE_UNDEFINED;
  for (auto _ : state) {
    benchmark::DoNotOptimize(&src);
    COPY_RValue(&dst, &src);
    benchmark::DoNotOptimize(&dst);
    FREE_RValue(&dst);
    benchmark::ClobberMemory();
  }
  FREE_RValue(&src);
}

void BM_CopyReleaseString(benchmark::State& state) { CopyReleaseString(state); }
BENCHMARK(BM_CopyReleaseString);

void BM_CopyReleaseStringShared(benchmark::State& state) {
  RefString_BeginSharing();
  CopyReleaseString(state);
  RefString_EndSharing();
}
BENCHMARK(BM_CopyReleaseStringShared);

void BM_QZRValueAddReals(benchmark::State& state) {
  QZRValue a(1.5);
  QZRValue b(2.25);
  for (auto _ : state) {
    benchmark::DoNotOptimize(&a);
    benchmark::DoNotOptimize(&b);
    QZRValue sum = a + b;
    benchmark::DoNotOptimize(&sum);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_QZRValueAddReals);

// For comparison: the mixed-kind path (int32 + real) through the out-of-line operators.
void BM_QZRValueAddInt32Real(benchmark::State& state) {
  QZRValue a = QZRValue::Int32(3);
  QZRValue b(2.25);
  for (auto _ : state) {
    benchmark::DoNotOptimize(&a);
    benchmark::DoNotOptimize(&b);
    QZRValue sum = a + b;
    benchmark::DoNotOptimize(&sum);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_QZRValueAddInt32Real);

}  // namespace
