// The platform family: md5_string_utf8 and sha1_string_utf8 of a 1 MB text through the built-in
// table, beside OpenSSL's MD5 and SHA-1 of the same bytes in the same run (compare the bytes per
// second); and the file search of a pattern matching 1,000 names present in both the save area and
// the bundle.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/BuiltinResult.h"
#include "core/FilePath.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "data/FileHooks.h"
#include "platform/PlatformBackends.h"
#include "run/Startup.h"

namespace {

// One mebibyte (1,048,576 bytes), used both as the text length and as the byte count per iteration
// that the throughput figures are built from.
constexpr size_t kTextBytes = 1 << 20;

const std::string& Text() {
  // Built once on first use and shared, so the built-in and OpenSSL runs hash exactly the same
  // bytes and the timed loops never pay for making the text.
  static const std::string text = [] {
    std::string t(kTextBytes, '\0');
    // Lowercase ASCII only, so UTF-8 and raw bytes agree; e.g. i = 13 gives (91 + 1) % 26 = 14,
    // 'o'.
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    return t;
  }();
  return text;
}

void Registered() {
  // The lambda runs only on the first call, so memory setup and function registration happen once
  // across all built-in benchmarks.
  static const bool done = [] {
    MemoryManager::Init();
    g_ShellStartupHooks.initZuvaFunctions();
    return true;
  }();
  (void)done;
}

void Builtin(benchmark::State& state, const char* name) {
  Registered();
  int id = -1;
  if (!Code_Function_Find(name, &id)) {
    state.SkipWithError("not registered");
    return;
  }
  RValue arg{};
  arg.kind = VALUE_UNDEFINED;
  // The argument string is made outside the timed loop, so only hashing and result handling are
  // measured.
  QZCreateString(&arg, Text().c_str());
  for (auto _ : state) {
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    the_functions[id].f_routine(result, nullptr, nullptr, 1, &arg);
    benchmark::DoNotOptimize(result.kind);
    // Each result is freed inside the loop so results from earlier iterations do not pile up.
    FREE_RValue(&result);
  }
  FREE_RValue(&arg);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTextBytes));
}

void Peer(benchmark::State& state, const EVP_MD* md) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  for (auto _ : state) {
    // A one-shot digest into a stack buffer; Text() returns the same static string, so nothing is
    // rebuilt per iteration.
    EVP_Digest(Text().data(), Text().size(), digest, &size, md, nullptr);
    benchmark::DoNotOptimize(digest[0]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTextBytes));
}

void BM_Md5StringUtf8_1MB(benchmark::State& state) { Builtin(state, "md5_string_utf8"); }
void BM_OpenSSL_MD5_1MB(benchmark::State& state) { Peer(state, EVP_md5()); }
void BM_Sha1StringUtf8_1MB(benchmark::State& state) { Builtin(state, "sha1_string_utf8"); }
void BM_OpenSSL_SHA1_1MB(benchmark::State& state) { Peer(state, EVP_sha1()); }
BENCHMARK(BM_Md5StringUtf8_1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSSL_MD5_1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha1StringUtf8_1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSSL_SHA1_1MB)->Unit(benchmark::kMillisecond);

// 1,000 files named alike in a save-area folder and a bundle folder.
void BM_CreateFindData_1000SharedNames(benchmark::State& state) {
  MemoryManager::Init();
  char pattern[] = "/tmp/qzfind-XXXXXX";
  // mkdtemp rewrites the XXXXXX in place, so on success pattern holds the new folder's path.
  const std::string root = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
  const std::string save = root + "/save", bundle = root + "/bundle";
  mkdir(save.c_str(), 0755);
  mkdir(bundle.c_str(), 0755);
  for (int i = 0; i < 1000; ++i) {
    char name[32];
    // Gives names level0000.dat to level0999.dat; the leading slash lets them append straight onto
    // either folder.
    std::snprintf(name, sizeof name, "/level%04d.dat", i);
    std::ofstream(save + name) << 'x';
    std::ofstream(bundle + name) << 'x';
  }
  const std::string savePattern = save + "/*.dat", bundlePattern = bundle + "/*.dat";
  for (auto _ : state) {
    qzFindData list;
    CreateFindData(&list, savePattern.c_str(), bundlePattern.c_str(), 0.0);
    // Both folders hold 1,000 files each, 2,000 in all, yet only 1,000 entries are expected, so a
    // name found in both must count once.
    if (list.m_count != 1000) state.SkipWithError("wrong count");
    list.Clear();
  }
  iDeleteDirectory(root.c_str());
}
BENCHMARK(BM_CreateFindData_1000SharedNames)->Unit(benchmark::kMillisecond);

}  // namespace
