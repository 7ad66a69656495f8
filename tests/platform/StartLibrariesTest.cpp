// The libraries the shipped game has mapped before its first instruction runs. Those the runner
// opens on first use (the window system's SDL, MP3 music, HTTP, video, TLS, archives) must not be
// among them, directly or through another library, or every start pays their loading and
// relocation again (and SDL's fifty-odd libraries would lengthen every later library's symbol
// lookups). An SDL that cannot be opened still ends the run at once, with one line that names it
// and says why.
#include <gtest/gtest.h>

#include <link.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/Process.h"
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
  // The list is the loader's: the C++ runtime is on it.
  ASSERT_NE(listed.find("libstdc++"), std::string::npos) << listed;
  for (const char* onFirstUse : {"libSDL2", "libpulse.so", "libasound.so", "libmpg123.so", "libssl.so", "libcrypto.so",
                                 "libzip.so", "libcurl.so", "libavformat.so", "libavcodec.so", "libswscale.so"})
    EXPECT_EQ(listed.find(onFirstUse), std::string::npos) << onFirstUse << " is loaded at start:\n" << listed;
}

namespace {

// The path of a library this process has loaded whose name contains `part`; empty when none has.
std::string LoadedLibraryPath(const char* part) {
  struct Search {
    const char* part;
    std::string path;
  } search{part, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        if (info->dlpi_name != nullptr && std::string(info->dlpi_name).find(s->part) != std::string::npos)
          s->path = info->dlpi_name;
        return s->path.empty() ? 0 : 1;
      },
      &search);
  return search.path;
}

}  // namespace

// The game run with a library folder first on the search path that holds, under SDL's name, a file
// that is no library and then a library without SDL's entries: each ends the run before anything
// else is printed, with the loader's status and one line naming the library and the reason.
TEST(StartLibraries, AnSDLThatCannotBeOpenedEndsTheRunWithOneLine) {
  const std::string zlib = LoadedLibraryPath("libz.so");
  ASSERT_FALSE(zlib.empty());
  struct Case {
    const char* what;
    bool library;        // a real library (zlib) in SDL's place, else a text file
    const char* reason;  // expected after "Unable to load libSDL2-2.0.so.0: "
  };
  for (const Case& c : {Case{"not a library", false, "invalid ELF header"},
                        Case{"a library without SDL's entries", true, "it has no SDL_CloseAudioDevice"}}) {
    TempDir dir;
    const std::string fake = dir.File("libSDL2-2.0.so.0");
    if (c.library) {
      std::ifstream in(zlib, std::ios::binary);
      std::ofstream(fake, std::ios::binary) << in.rdbuf();
    } else {
      std::ofstream(fake) << std::string(256, '#');  // long enough for the loader to read a header
    }
    const ProcessResult run = RunProcess(QZ_GAME_PATH, {"-game", QZ_GAME_DATAFILE},
                                         {"LD_LIBRARY_PATH=" + dir.Path(), "SDL_VIDEODRIVER=offscreen",
                                          "SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + dir.Path()});
    EXPECT_EQ(run.status, 127) << c.what << ": " << run.output;
    const std::string start = "Unable to load libSDL2-2.0.so.0: ";
    EXPECT_EQ(run.output.rfind(start, 0), 0u) << c.what << ": " << run.output;
    EXPECT_NE(run.output.find(c.reason), std::string::npos) << c.what << ": " << run.output;
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << c.what << ": more than one line: " << run.output;
  }
}
