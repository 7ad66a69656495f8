// Text files and HTTP:
//   - file_text_readln over a 10 MB file of 200,000 lines, beside a std::getline loop over the
//     same file (both from the open to the last line);
//   - http_get of 16 MB from a loopback server, polled by steps at 60 per second as the runner's
//     asynchronous stage polls it, from the call to the step that sees it complete, beside
//     libcurl's easy transfer of the same URL.
#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/Thread.h"
#include "core/VariableNames.h"
#include "data/AsyncRequest.h"
#include "data/DS_Helpers.h"
#include "data/Function_File.h"
#include "data/LoadSave.h"
#include "support/DataBench.h"
#include "platform/HttpClient.h"
#include "support/HttpTestServer.h"

namespace {

int64_t g_TextBytes = 0;

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  MemoryManager::Init();
  Code_Variable_Init(0, 0, 0);
  InitFileFunctions();
  BenchFileAreas();
  // 200,000 lines of 52 bytes (CR LF included): 10.4 MB.
  std::string text;
  text.reserve(200000 * 52);
  char line[64];
  for (int i = 0; i < 200000; ++i) {
    std::snprintf(line, sizeof line, "line %06d of the benchmark text, padded to fifty\r\n", i);
    text += line;
  }
  std::ofstream(BenchArea() + "lines.txt", std::ios::binary) << text;
  g_TextBytes = static_cast<int64_t>(text.size());
  HttpClient_Install();
}

void BM_TextReadln10MB(benchmark::State& state) {
  Setup();
  RValue name = BenchText("lines.txt"), result = BenchReal(0);
  int64_t lines = 0;
  for (auto _ : state) {
    F_FileTextOpenRead(result, nullptr, nullptr, 1, &name);
    RValue slot = BenchReal(result.val);
    for (;;) {
      F_FileTextEof(result, nullptr, nullptr, 1, &slot);
      if (result.val != 0) break;
      F_FileTextReadLn(result, nullptr, nullptr, 1, &slot);
      ++lines;
    }
    F_FileTextClose(result, nullptr, nullptr, 1, &slot);
  }
  FREE_RValue(&name);
  FREE_RValue(&result);
  state.SetBytesProcessed(state.iterations() * g_TextBytes);
  state.counters["lines"] = static_cast<double>(lines) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TextReadln10MB)->Unit(benchmark::kMillisecond);

void BM_GetlineLoop10MB(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    std::ifstream in(BenchArea() + "lines.txt", std::ios::binary);
    std::string line;
    size_t total = 0;
    while (std::getline(in, line)) total += line.size();
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * g_TextBytes);
}
BENCHMARK(BM_GetlineLoop10MB)->Unit(benchmark::kMillisecond);

constexpr int kDownload = 16 * 1024 * 1024;
#ifndef STEP_US
#define STEP_US 16667
#endif

HttpTestServer& Server() {
  static HttpTestServer* server = new HttpTestServer();
  return *server;
}

// Steps at 60 per second: each step looks at the record as the asynchronous stage does, until the
// step that raises its completion event.
void BM_HttpGet16MBSteppedAt60(benchmark::State& state) {
  Setup();
  const std::string url = Server().Url("/size/" + std::to_string(kDownload));
  RValue arg = BenchText(url.c_str()), result = BenchReal(0);
  int64_t steps = 0;
  for (auto _ : state) {
    F_HttpGet(result, nullptr, nullptr, 1, &arg);
    const int id = static_cast<int>(result.val);
    auto next = std::chrono::steady_clock::now();
    for (bool complete = false; !complete;) {
      next += std::chrono::microseconds(STEP_US);
      std::this_thread::sleep_until(next);
      ++steps;
      Mutex_AutoLock lock(HttpMutex());
      for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->m_pNext) {
        if (r->m_id != id || r->m_status != HTTP_STATUS_FINISHED) continue;
        // The completion event's map (the body as its "result") is made and dropped as the
        // asynchronous stage does.
        complete = true;
        HttpRequest_Unlink(r);
        int map = -1;
        r->m_pProcess(r, r->m_pUserData, &map);
        DestroyDsMap(map);
        delete r;
        break;
      }
    }
  }
  FREE_RValue(&arg);
  state.SetBytesProcessed(state.iterations() * kDownload);
  state.counters["steps"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HttpGet16MBSteppedAt60)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Keeps the body, as the client does.
size_t Keep(char* p, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(p, size * n);
  return size * n;
}

void BM_CurlEasyGet16MB(benchmark::State& state) {
  Setup();
  const std::string url = Server().Url("/size/" + std::to_string(kDownload));
  for (auto _ : state) {
    std::string body;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Keep);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
  }
  state.SetBytesProcessed(state.iterations() * kDownload);
}
BENCHMARK(BM_CurlEasyGet16MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
