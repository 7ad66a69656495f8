// The process heap's set-up: afterwards a texture-sized block comes from the heap, in memory the
// kernel is asked to back with 2 MB pages, not from a mapping of its own filled page by page.
#include <gtest/gtest.h>

#include <cstdint>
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

TEST(ProcessHeap, TextureSizedBlocksComeFromTheHeapInLargePageMemory) {
#if defined(QZ_HAS_ASAN) || defined(QZ_HAS_TSAN)
  GTEST_SKIP() << "sanitizer builds keep their own heap";
#endif
  if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) GTEST_SKIP() << "a kernel without large pages";
  Platform_PrepareProcessHeap();
  const size_t bytes = size_t{4} << 20;  // one 2048 x 512 texture page
  void* block = std::malloc(bytes);
  ASSERT_NE(block, nullptr);
  const std::string entry = SmapsEntryHolding(reinterpret_cast<uintptr_t>(block) + bytes - 1);
  std::free(block);
  ASSERT_FALSE(entry.empty());
  EXPECT_NE(entry.find("[heap]"), std::string::npos) << entry;
  // "hg": the mapping carries the request for large pages.
  const size_t flags = entry.find("VmFlags:");
  ASSERT_NE(flags, std::string::npos) << entry;
  EXPECT_NE(entry.find(" hg", flags), std::string::npos) << entry;
}
