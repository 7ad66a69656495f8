// The sanitizer build's leak check at the end of a process whose dynamic TLS block starts 16 bytes
// past a page boundary (tlsblock/TlsBlockExit.cpp), the place where the runtime misreads a block's
// bounds from the allocator's chunk header: the check ends, passes when nothing leaked, reports a
// real leak, and does not report what only the TLS block holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Process.h"

#if defined(QZ_SANITIZE)
namespace {

TEST(SanitizerOptions, TheLeakCheckReadsPastADynamicTlsBlockAtAPageBoundary) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool leaks;
  } cases[] = {
      {"nothing dropped", {QZ_TLSBLOCK_PATH}, false},
      {"a chunk dropped", {QZ_TLSBLOCK_PATH, "drop"}, true},
  };
  for (const Case& c : cases) {
    ProcessResult run = RunProcess(QZ_TLSBLOCK_EXIT_PATH, c.args,
                                   {"ASAN_OPTIONS=quarantine_size_mb=0:thread_local_quarantine_size_kb=0"});
    ASSERT_NE(std::string::npos, run.output.find("block placed\n")) << c.what << "\n" << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("fatal error")) << c.what << "\n" << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("leak of 100 byte")) << c.what << "\n" << run.output;
    if (c.leaks) {
      EXPECT_NE(0, run.status) << c.what;
      EXPECT_NE(std::string::npos, run.output.find("Direct leak of 77 byte(s) in 1 object(s)")) << c.what << "\n"
                                                                                             << run.output;
    } else {
      EXPECT_EQ(0, run.status) << c.what << "\n" << run.output;
    }
  }
}

}  // namespace
#endif
