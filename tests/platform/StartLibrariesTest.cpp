// The libraries the shipped game has mapped before its first instruction runs. Those the runner
// opens on first use (HTTP, video, TLS, archives) must not be among them, directly or through
// another library, or every start pays their loading and relocation again.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/TestPaths.h"

namespace {

// The system loader's own list for the program (its trace mode, which ldd uses): the program's
// code does not run.
std::string LibrariesLoadedAtStart(const char* program) {
  const std::string command = std::string("LD_TRACE_LOADED_OBJECTS=1 '") + program + "' 2>&1";
  std::string listed;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) listed.append(buffer, n);
    pclose(pipe);
  }
  return listed;
}

}  // namespace

TEST(StartLibraries, LibrariesOpenedOnFirstUseAreNotLoadedAtStart) {
  const std::string listed = LibrariesLoadedAtStart(QZ_GAME_PATH);
  // The list is the loader's: the window library is on it.
  ASSERT_NE(listed.find("libSDL2"), std::string::npos) << listed;
  for (const char* onFirstUse : {"libssl.so", "libcrypto.so", "libzip.so", "libcurl.so", "libavformat.so",
                                 "libavcodec.so", "libswscale.so"})
    EXPECT_EQ(listed.find(onFirstUse), std::string::npos) << onFirstUse << " is loaded at start:\n" << listed;
}
