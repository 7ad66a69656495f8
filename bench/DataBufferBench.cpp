// Buffers and INI files:
//   - one million u32 writes then reads through the buffer object, beside a std::vector<uint32_t>
//     loop of the same values;
//   - buffer_write and buffer_read through the built-in call path (per call);
//   - buffer_save and buffer_load of 64 MB beside dd writing (with a data sync, as a save does)
//     and reading the same amount;
//   - reading an INI file of 1,000 keys.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/VariableNames.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "data/Function_Buffer.h"
#include "data/IniFile.h"
#include "data/LoadSave.h"
#include "support/DataBench.h"

namespace {

// kBig is 64 × 1,048,576 = 67,108,864 bytes, matching dd's 64 blocks of 1M.
constexpr int kCount = 1000000;
constexpr int kBig = 64 * 1024 * 1024;

// Runs once per process. BM_VectorU32 and the dd benchmarks do not need it.
void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  MemoryManager::Init();
  Code_Variable_Init(0, 0, 0);
  InitBufferFunctions();
  BenchFileAreas();
}

// Fresh containers each time measure growth too; reused ones (the vector cleared, the buffer
// sought back to 0) measure the writes and reads alone.
void BM_VectorU32(benchmark::State& state) {
  // Argument 0 uses a fresh container each iteration; argument 1 reuses one.
  const bool reuse = state.range(0) != 0;
  std::vector<uint32_t> kept;
  for (auto _ : state) {
    std::vector<uint32_t> fresh;
    // With reuse, kept keeps the capacity it grew on the first iteration, so clear then push_back
    // stops reallocating. Fresh grows from empty every time.
    std::vector<uint32_t>& v = reuse ? kept : fresh;
    v.clear();
    for (int i = 0; i < kCount; ++i) v.push_back(static_cast<uint32_t>(i));
    uint64_t sum = 0;
    for (int i = 0; i < kCount; ++i) sum += v[static_cast<size_t>(i)];
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_VectorU32)->Arg(0)->Arg(1)->ArgName("reused")->Unit(benchmark::kMillisecond);

void BM_BufferObjectU32(benchmark::State& state) {
  Setup();
  const bool reuse = state.range(0) != 0;
  // Made once outside the loop. With reuse, seeking to the start makes each iteration's writes
  // land on the same bytes.
  Buffer_Standard kept(0, eBuffer_Format_Grow, 1);
  for (auto _ : state) {
    Buffer_Standard fresh(0, eBuffer_Format_Grow, 1);
    IBuffer& b = reuse ? static_cast<IBuffer&>(kept) : fresh;
    b.Seek(eBuffer_Seek_Start, 0);
    RValue value = BenchReal(0);
    for (int i = 0; i < kCount; ++i) {
      value.val = i;
      b.Write(eBuffer_U32, &value);
    }
    // Seeking back to the start lets the reads walk the values just written.
    b.Seek(eBuffer_Seek_Start, 0);
    RValue r = BenchReal(0);
    int64_t sum = 0;
    for (int i = 0; i < kCount; ++i) {
      b.Read(eBuffer_U32, &r);
      sum += r.v64;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_BufferObjectU32)->Arg(0)->Arg(1)->ArgName("reused")->Unit(benchmark::kMillisecond);

// One buffer_write then one buffer_read per iteration, called as compiled code calls a built-in.
void BM_BufferBuiltinWriteRead(benchmark::State& state) {
  Setup();
  int write = -1, read = -1;
  // Each built-in's index into the_functions is stored in write and read.
  Code_Function_Find("buffer_write", &write);
  Code_Function_Find("buffer_read", &read);
  // Sized as 4 × kCount bytes, room for kCount u32 values.
  const int number = CreateBuffer(4 * kCount, eBuffer_Format_Wrap, 1);
  // The arguments are laid out as a script would pass them: buffer number, type constant, then the
  // value 7 for the write.
  RValue writeArgs[3] = {BenchReal(number), BenchReal(eBuffer_U32), BenchReal(7)};
  RValue readArgs[2] = {BenchReal(number), BenchReal(eBuffer_U32)};
  RValue result = BenchReal(0);
  for (auto _ : state) {
    // The call goes through the function table with the result, two null pointers, the argument
    // count and the argument array.
    the_functions[write].f_routine(result, nullptr, nullptr, 3, writeArgs);
    the_functions[read].f_routine(result, nullptr, nullptr, 2, readArgs);
    benchmark::DoNotOptimize(result.v64);
  }
  // Two calls per iteration, so the item rate is per call.
  state.SetItemsProcessed(state.iterations() * 2);
  FreeIBuffer(number);
}
BENCHMARK(BM_BufferBuiltinWriteRead);

int Shell(const std::string& command) { return std::system(command.c_str()); }

void BM_DdWrite64MB(benchmark::State& state) {
  const std::string path = BenchArea() + "dd.bin";
  for (auto _ : state)
    Shell("dd if=/dev/zero of=" + path + " bs=1M count=64 conv=fdatasync status=none");
  state.SetBytesProcessed(state.iterations() * kBig);
}
// Real time is measured because the work happens in dd's child process and in the kernel, which
// this thread's CPU time would miss.
BENCHMARK(BM_DdWrite64MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BufferSave64MB(benchmark::State& state) {
  Setup();
  const int number = CreateBuffer(kBig, eBuffer_Format_Fixed, 1);
  // All kBig bytes are marked used, so a Save with size -1 has the full 64 MB to write, matching
  // SetBytesProcessed.
  GetIBuffer(number)->m_UsedSize = kBig;
  for (auto _ : state) GetIBuffer(number)->Save("save.bin", 0, -1);
  state.SetBytesProcessed(state.iterations() * kBig);
  FreeIBuffer(number);
}
BENCHMARK(BM_BufferSave64MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DdRead64MB(benchmark::State& state) {
  const std::string path = BenchArea() + "dd.bin";
  // Written once outside the timed loop, so iterations measure reading only.
  Shell("dd if=/dev/zero of=" + path + " bs=1M count=64 status=none");
  for (auto _ : state) Shell("dd if=" + path + " of=/dev/null bs=1M status=none");
  state.SetBytesProcessed(state.iterations() * kBig);
}
BENCHMARK(BM_DdRead64MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BufferLoad64MB(benchmark::State& state) {
  Setup();
  const int number = CreateBuffer(kBig, eBuffer_Format_Fixed, 1);
  GetIBuffer(number)->m_UsedSize = kBig;
  // Only the file is needed for timing, so the buffer that wrote it is freed before the loop.
  GetIBuffer(number)->Save("load.bin", 0, -1);
  FreeIBuffer(number);
  for (auto _ : state) {
    // A new buffer each iteration puts the load's allocation inside the timing.
    Buffer_Standard b;
    b.Load("load.bin", 0, -1, 0);
    benchmark::DoNotOptimize(b.m_Size);
  }
  state.SetBytesProcessed(state.iterations() * kBig);
}
BENCHMARK(BM_BufferLoad64MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IniRead1000Keys(benchmark::State& state) {
  Setup();
  std::string text;
  // 20 sections × 50 keys = 1,000 keys. The value numbers are s*50+k, so section19 key49 holds
  // "value number 999".
  for (int s = 0; s < 20; ++s) {
    text += "[section" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < 50; ++k)
      text += "key" + std::to_string(k) + "=\"value number " + std::to_string(s * 50 + k) + "\" ; note\r\n";
  }
  LoadSave::WriteFile("keys.ini", text.data(), static_cast<int>(text.size()));
  for (auto _ : state) {
    IniFile ini("keys.ini", true);
    // Building the IniFile reads the whole file each iteration. The lookup then asks for the last
    // key of the last section.
    benchmark::DoNotOptimize(ini.ReadString("section19", "key49", nullptr));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_IniRead1000Keys)->Unit(benchmark::kMicrosecond);

}  // namespace
