// The developer download: the shell's states 0 to 3 ticked at 60 per second (defaults read, the
// 20 MB archive downloaded from a loopback server into the save area, expanded, the data file
// found), from the first tick to the one that reaches the runner's start, beside libcurl's easy
// transfer of the same archive into a file followed by Command_Unzip of it. Both run in the same
// process against the same server.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/MemoryManager.h"
#include "core/RuntimeMode.h"
#include "data/LoadSave.h"
#include "data/Unzip.h"
#include "platform/AppDelegate.h"
#include "platform/DownloadPanels.h"
#include "platform/Shell.h"
#include "support/HttpTestServer.h"

namespace {

constexpr int kFiles = 20;
constexpr int kFileBytes = 1024 * 1024;
constexpr auto kTick = std::chrono::microseconds(16667);

std::string g_home;

// 20 files of 1 MB of random bytes (stored as they are: they do not compress) and a data file.
const std::string& ArchiveBytes() {
  static std::string bytes;
  if (!bytes.empty()) return bytes;
  const std::string path = g_home + "/archive.zip";
  static std::vector<std::vector<unsigned char>> contents(kFiles);
  std::mt19937 random(7);
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  for (int i = 0; i < kFiles; ++i) {
    contents[i].resize(kFileBytes);
    for (unsigned char& b : contents[i]) b = static_cast<unsigned char>(random());
    zip_source_t* source = zip_source_buffer(zip, contents[i].data(), contents[i].size(), 0);
    zip_file_add(zip, ("assets/data" + std::to_string(i) + ".bin").c_str(), source, 0);
  }
  static const char kGame[] = "FORM";
  zip_file_add(zip, "assets/game.ios", zip_source_buffer(zip, kGame, 4, 0), 0);
  zip_close(zip);
  FILE* f = std::fopen(path.c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  bytes.resize(static_cast<size_t>(std::ftell(f)));
  std::fseek(f, 0, SEEK_SET);
  if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
  std::fclose(f);
  return bytes;
}

HttpTestServer& Server() {
  static HttpTestServer* server = [] {
    auto* s = new HttpTestServer();
    s->Serve("/GameAssetsMac.zip", {{200, ArchiveBytes()}});
    return s;
  }();
  return *server;
}

void SetUp() {
  static bool done = false;
  if (done) return;
  done = true;
  MemoryManager::Init();
  char pattern[] = "/tmp/qzbench-download-XXXXXX";
  g_home = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
  setenv("XDG_DATA_HOME", g_home.c_str(), 1);
  g_pBundleID = "downloadbench";
  g_bHeadless = true;  // no window for the panels: the ticks only do the download's work
  LoadSave_SetAreaSource({GetSavePrePend, nullptr, nullptr, nullptr});
  DownloadDefaults_Write({"127.0.0.1", std::to_string(Server().Port())});
}

void BM_ShellDownloadAndExpand20MB(benchmark::State& state) {
  SetUp();
  Mac_RunnerAppDelegate delegate;
  macRunnerDelegate = &delegate;
  int64_t ticks = 0;
  for (auto _ : state) {
    delegate.enterState(ENGINE_FETCH_GAME);
    auto next = std::chrono::steady_clock::now();
    while (delegate.engineState != ENGINE_START_RUNNER) {
      delegate.timerFunc();
      ++ticks;
      next += kTick;
      if (delegate.engineState == ENGINE_DOWNLOADING) std::this_thread::sleep_until(next);
    }
  }
  macRunnerDelegate = nullptr;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ArchiveBytes().size()));
  state.counters["ticks"] = static_cast<double>(ticks) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ShellDownloadAndExpand20MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

size_t Write(char* p, size_t size, size_t n, void* file) { return std::fwrite(p, size, n, static_cast<FILE*>(file)); }

void BM_CurlToFileAndUnzip20MB(benchmark::State& state) {
  SetUp();
  const std::string url = Server().Url("/GameAssetsMac.zip");
  // Inside the save area: the runner writes the entries only there.
  const std::string archive = g_home + "/plain.zip", folder = std::string(GetSavePrePend()) + "plain";
  for (auto _ : state) {
    FILE* file = std::fopen(archive.c_str(), "wb");
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, file);
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    std::fclose(file);
    benchmark::DoNotOptimize(Command_Unzip(archive.c_str(), folder.c_str(), 0, 0, nullptr));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ArchiveBytes().size()));
}
BENCHMARK(BM_CurlToFileAndUnzip20MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
