// Comma-separated files and zip archives: load_csv of a 10 MB file of 100,000 lines of ten fields
// beside a std::getline-and-split loop making the same strings; Command_Unzip of a 50 MB archive of
// 500 files beside a plain libzip loop writing the same files with fwrite. Each pair runs in the
// same process, so their times compare.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "data/CSV.h"
#include "data/DS_Helpers.h"
#include "data/LoadSave.h"
#include "data/Unzip.h"

namespace {

// g_save holds the temporary directory with a trailing slash. SaveArea hands that path to the
// load/save layer, which is how BM_LoadCSV can open the file by its bare name "big.csv".
std::string g_save;
const char* SaveArea() { return g_save.c_str(); }
// Passed as the fourth member of the area source, and it always returns false.
bool SandboxOff() { return false; }

// Runs once per process. Both CsvFile and Archive call it before building paths from g_save, so
// g_save is set before any use.
void SetUpAreas() {
  static bool once = false;
  if (once) return;
  once = true;
  MemoryManager::Init();
  // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array. If
  // mkdtemp fails, the code falls back to /tmp.
  char pattern[] = "/tmp/qzbench-csvzip-XXXXXX";
  g_save = std::string(mkdtemp(pattern) != nullptr ? pattern : "/tmp") + "/";
  // The same getter fills three slots, so each of those areas is the temporary directory.
  LoadSave_SetAreaSource({SaveArea, SaveArea, SaveArea, SandboxOff});
}

// A non-empty static path marks the file as already written. Later calls return that path at once.
const std::string& CsvFile() {
  static std::string path;
  if (!path.empty()) return path;
  SetUpAreas();
  path = g_save + "big.csv";
  std::ofstream out(path, std::ios::binary);
  for (int line = 0; line < 100000; ++line) {
    for (int field = 0; field < 10; ++field) out << (field ? "," : "") << "cell" << line % 977 << "x" << field;
    out << "\r\n";
  }
  return path;
}

void BM_LoadCSV(benchmark::State& state) {
  CsvFile();
  for (auto _ : state) {
    benchmark::DoNotOptimize(LoadCSV("big.csv"));
    FreeAllDataStructures();
  }
}
BENCHMARK(BM_LoadCSV)->Unit(benchmark::kMillisecond);

void BM_GetlineSplit(benchmark::State& state) {
  const std::string& path = CsvFile();
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
      // getline stops at '\n' only, so the CRLF endings leave a '\r' here. Without removing it,
      // the tenth field would carry it.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::vector<std::string> fields;
      size_t start = 0;
      // Each comma ends a field and start moves past it. For "a,b,c" this loop yields "a" and "b",
      // and the line after adds the tail "c". An empty line gives one empty field.
      for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
        fields.emplace_back(line, start, comma - start);
      fields.emplace_back(line, start);
      rows.push_back(std::move(fields));
    }
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_GetlineSplit)->Unit(benchmark::kMillisecond);

// 500 files of 100 KB, each of mildly compressible bytes.
const std::string& Archive() {
  static std::string path;
  if (!path.empty()) return path;
  SetUpAreas();
  path = g_save + "big.zip";
  // Static because zip_source_buffer with freep 0 neither copies nor frees the bytes. libzip reads
  // them during zip_close, so they must outlive that call.
  static std::vector<std::vector<unsigned char>> contents(500);
  // The fixed seed makes the archive the same on every run. Values below 64 use six of eight bits
  // per byte, which makes the data mildly compressible.
  std::mt19937 random(5);
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  for (int i = 0; i < 500; ++i) {
    contents[i].resize(100 * 1024);
    for (unsigned char& b : contents[i]) b = static_cast<unsigned char>(random() % 64);
    zip_source_t* source = zip_source_buffer(zip, contents[i].data(), contents[i].size(), 0);
    // Files spread over dir0 to dir9 by i % 10; file 23 goes to dir3/file23.
    zip_file_add(zip, ("dir" + std::to_string(i % 10) + "/file" + std::to_string(i)).c_str(), source, 0);
  }
  zip_close(zip);
  return path;
}

void BM_CommandUnzip(benchmark::State& state) {
  const std::string& archive = Archive();
  for (auto _ : state) {
    benchmark::DoNotOptimize(Command_Unzip(archive.c_str(), (g_save + "out-runner").c_str(), 0, 0, nullptr));
  }
}
BENCHMARK(BM_CommandUnzip)->Unit(benchmark::kMillisecond);

void BM_PlainLibzipFwrite(benchmark::State& state) {
  const std::string& archive = Archive();
  const std::string folder = g_save + "out-plain";
  // fopen creates no folders, so the ten folders the entry names need are made here, outside the
  // timed loop.
  for (int i = 0; i < 10; ++i) std::filesystem::create_directories(folder + "/dir" + std::to_string(i));
  std::vector<unsigned char> buffer;
  for (auto _ : state) {
    zip_t* zip = zip_open(archive.c_str(), 0, nullptr);
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      zip_stat_t st;
      zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st);
      // One buffer is reused across entries and resized to each entry's uncompressed size.
      buffer.resize(st.size);
      zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
      zip_fread(file, buffer.data(), st.size);
      zip_fclose(file);
      if (FILE* out = std::fopen((folder + "/" + st.name).c_str(), "wb")) {
        std::fwrite(buffer.data(), 1, buffer.size(), out);
        std::fclose(out);
      }
    }
    zip_close(zip);
  }
}
BENCHMARK(BM_PlainLibzipFwrite)->Unit(benchmark::kMillisecond);

}  // namespace
