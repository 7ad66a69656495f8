// Writing a data file with many small records and pooled strings.
#include <benchmark/benchmark.h>

#include <string>

#include "datafile/DataFileWriter.h"

// Each iteration builds a new writer and writes range(0) records of a name, an int and a float
// into one chunk.
static void BM_WriteRecords(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<std::string> names;
  // The names cycle through 64 texts (record0 to record63), so 1,000 records use each about 16
  // times.
  for (int i = 0; i < count; ++i) names.push_back("record" + std::to_string(i % 64));
  for (auto _ : state) {
    datafile::Writer w;
    w.BeginChunk("TEST");
    std::vector<datafile::Label> records = w.RefList(count);
    for (int i = 0; i < count; ++i) {
      w.Bind(records[i]);
      w.StringRef(names[i]);
      w.I32(i);
      w.F32(0.5f * i);
    }
    w.EndChunk();
    benchmark::DoNotOptimize(w.Finish());
  }
  // One item is one record, so the rate is records per second.
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_WriteRecords)->Arg(1000)->Arg(100000);
