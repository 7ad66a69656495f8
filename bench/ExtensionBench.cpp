// A native extension function called from compiled code: add2(double, double) of the test library
// (tests/platform/extlib), bound from a data file's extension chunk and called through the
// compiled-code entry with 500000 + its id, beside a direct call of the same function through a
// function pointer in the same run.
#include <benchmark/benchmark.h>

#include "core/CallBridge.h"
#include "core/MemoryManager.h"
#include "core/QZRValue.h"
#include "datafile/DataFileWriter.h"
#include "datafile/Extensions.h"
#include "datafile/Header.h"
#include "platform/Extension.h"
#include "platform/ExtensionLibrary.h"
#include "run/DataFile.h"

namespace {

constexpr int kId = 7;

// Loads a file whose only package binds add2 as extension id kId; the file stays loaded.
bool BindAdd2() {
  static datafile::Bytes bytes;
  if (!bytes.empty()) return true;
  MemoryManager::Init();
  datafile::ExtnFunction f;
  f.name = "ext_add2";
  f.id = kId;
  f.externalName = "add2";
  f.argTypes = {2, 2};
  datafile::ExtnFile file;
  file.fileName = "libqzexttest.so";
  file.functions = {f};
  datafile::ExtnPackage package;
  package.folder = "Bench";
  package.files = {file};
  datafile::Writer w;
  WriteHeader(w, datafile::Gen8Header{});
  WriteExtensions(w, datafile::ExtnChunk{{package}});
  bytes = w.Finish();
  const int len = static_cast<int>(bytes.size());
  GetResolution(bytes.data(), len);
  return LoadGameData(bytes.data(), len) && Extension_Prepare() && Extension_Function_GetSlot(kId) >= 0;
}

void BM_ExtensionCall(benchmark::State& state) {
  if (!BindAdd2()) {
    state.SkipWithError("add2 could not be bound");
    return;
  }
  QZRValue a(2.0), b(3.0), result;
  QZRValue* args[] = {&a, &b};
  const auto before = MemoryManager::m_Total;
  for (auto _ : state) {
    benchmark::DoNotOptimize(QZKQL_CallExtensionFunction(nullptr, nullptr, result, 2, 500000 + kId, args).val);
  }
  // Runner memory taken by all the calls together; a call allocates nothing.
  state.counters["allocated"] = static_cast<double>(MemoryManager::m_Total - before);
  if (result.val != 5.0) state.SkipWithError("add2 gave a wrong sum");
}
BENCHMARK(BM_ExtensionCall)->Iterations(1000000);

void BM_DirectCall(benchmark::State& state) {
  if (!BindAdd2()) {
    state.SkipWithError("add2 could not be bound");
    return;
  }
  double (*volatile add2)(double, double) = reinterpret_cast<double (*)(double, double)>(
      ExtLibrary_Symbol(DLL_GetFunc(Extension_Function_GetSlot(kId))->m_pHandle, "add2"));
  double x = 2.0, y = 3.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(add2(x, y));
  }
}
BENCHMARK(BM_DirectCall)->Iterations(1000000);

}  // namespace
