// The process heap's set-up: afterwards a texture-sized block comes from the heap, in memory the
// kernel is asked to back with 2 MB pages, not from a mapping of its own filled page by page.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/Sanitizer.h"
#include "platform/ProcessHeap.h"

namespace {

// The lines /proc/self/smaps gives for the mapping that holds address; empty when none does.
std::string SmapsEntryHolding(uintptr_t address) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line, entry;
  bool holding = false;
  while (std::getline(smaps, line)) {
    unsigned long long start = 0, end = 0;
    char dash = 0;
    std::istringstream head(line);
    // A mapping's first line starts "start-end perms ..." in hexadecimal; its other lines "Key: ...".
    if (head >> std::hex >> start >> dash >> end && dash == '-' && line.find(':') > line.find(' ')) {
      if (holding) return entry;
      holding = address >= start && address < end;
      entry.clear();
    }
    if (holding) entry += line + "\n";
  }
  return holding ? entry : std::string();
}

}  // namespace

// The set-up is made first thing at start-up, before the heap serves anything large; tests that ran
// earlier in this program have used it since. The check runs in a fresh process ("threadsafe" death
// tests start the program again), which prints the mapping it found when the check fails.
TEST(ProcessHeap, TextureSizedBlocksComeFromTheHeapInLargePageMemory) {
#if defined(QZ_HAS_ASAN) || defined(QZ_HAS_TSAN)
  GTEST_SKIP() << "sanitizer builds keep their own heap";
#endif
  if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) GTEST_SKIP() << "a kernel without large pages";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Platform_PrepareProcessHeap();
        const size_t bytes = size_t{4} << 20;  // one 2048 x 512 texture page
        void* block = std::malloc(bytes);
        const std::string entry =
            block != nullptr ? SmapsEntryHolding(reinterpret_cast<uintptr_t>(block) + bytes - 1) : std::string();
        std::free(block);
        // "hg": the mapping carries the request for large pages.
        const size_t flags = entry.find("VmFlags:");
        const bool ok = entry.find("[heap]") != std::string::npos && flags != std::string::npos &&
                        entry.find(" hg", flags) != std::string::npos;
        if (!ok) std::fprintf(stderr, "the block's mapping:\n%s", entry.c_str());
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
