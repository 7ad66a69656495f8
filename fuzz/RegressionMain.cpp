// Runs the data-file fuzz target over saved inputs without libFuzzer, so that any compiler's
// sanitizer build can replay them: every file named on the command line, or every file in a
// folder named there, goes through LLVMFuzzerTestOneInput once. A fault aborts the process
// (AddressSanitizer, UndefinedBehaviorSanitizer), and a leak fails it at exit (LeakSanitizer).
// "-timeout=N" (seconds, as libFuzzer takes it) fails every input that runs longer, so an input
// once found slow stays a regression of its own.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int g_timeoutSeconds = 0;  // 0: no limit

int RunFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::printf("%s (%zu bytes)\n", path.filename().c_str(), bytes.size());
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (g_timeoutSeconds > 0 && took > g_timeoutSeconds) {
    std::fprintf(stderr, "%s took %.1f s, over the %d s limit\n", path.c_str(), took, g_timeoutSeconds);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s [-timeout=seconds] <file or folder>...\n", argv[0]);
    return 2;
  }
  int failed = 0, ran = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-timeout=", 9) == 0) {
      g_timeoutSeconds = std::atoi(argv[i] + 9);
      continue;
    }
    std::filesystem::path arg(argv[i]);
    if (std::filesystem::is_directory(arg)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(arg))
        if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      for (const auto& f : files) failed += RunFile(f), ++ran;
    } else {
      failed += RunFile(arg), ++ran;
    }
  }
  std::printf("%d inputs replayed\n", ran);
  return failed == 0 && ran > 0 ? 0 : 1;
}
