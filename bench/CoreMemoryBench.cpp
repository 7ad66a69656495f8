// Memory manager speed: a pool allocation and free (target under 20 ns), against the system
// allocator in the same run, plus tracked blocks and value cells for scale.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/MemoryManager.h"

namespace {

void BM_PoolAllocFree(benchmark::State& state) {
  MemoryManager::Init();
  size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = MemoryManager::Alloc(size, __FILE__, __LINE__, false);
    benchmark::DoNotOptimize(p);
    MemoryManager::Free(p);
  }
}
BENCHMARK(BM_PoolAllocFree)->Arg(16)->Arg(64)->Arg(512);

// Many live blocks, freed in allocation order: the free list and page table see real traffic.
void BM_PoolAllocFreeBatch(benchmark::State& state) {
  MemoryManager::Init();
  constexpr int kBatch = 256;
  void* blocks[kBatch];
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) blocks[i] = MemoryManager::Alloc(static_cast<size_t>(8 + (i % 60) * 8), __FILE__, __LINE__, false);
    for (int i = 0; i < kBatch; ++i) MemoryManager::Free(blocks[i]);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PoolAllocFreeBatch);

void BM_SystemMallocFree(benchmark::State& state) {
  size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = malloc(size);
    benchmark::DoNotOptimize(p);
    free(p);
  }
}
BENCHMARK(BM_SystemMallocFree)->Arg(16)->Arg(64)->Arg(512);

void BM_TrackedAllocFree(benchmark::State& state) {
  MemoryManager::Init();
  for (auto _ : state) {
    void* p = MemoryManager::Alloc(4096, __FILE__, __LINE__, false);
    benchmark::DoNotOptimize(p);
    MemoryManager::Free(p);
  }
}
BENCHMARK(BM_TrackedAllocFree);

void BM_ValueCellGetFree(benchmark::State& state) {
  MemoryManager::Init();
  for (auto _ : state) {
    RValue* cell = GetRValue();
    benchmark::DoNotOptimize(cell);
    FreeRValue(cell, nullptr);
  }
}
BENCHMARK(BM_ValueCellGetFree);

}  // namespace
