// Libraries opened on first use: a library that opens with every entry binds them all; one that
// cannot be opened, or lacks an entry, fails and says which and why on the debug console; an
// optional entry it lacks leaves its slot as it was, and the load does not fail.
#include "core/DynamicLibrary.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/ConsoleCapture.h"

namespace {

using ZlibVersion = const char* (*)();

}  // namespace

TEST(DynamicLibrary, BindsEveryEntryOfALibraryThatOpens) {
  ConsoleCapture capture;
  ZlibVersion version = nullptr;
  EXPECT_TRUE(DynamicLibrary_Load("libz.so.1", [&](DynamicLibrary& library) { library.Bind("zlibVersion", version); }));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version()[0], '1');  // zlib 1.x names its own version
  EXPECT_EQ(capture.Text(), "");
}

TEST(DynamicLibrary, FailuresSayWhatCouldNotBeLoadedAndWhy) {
  struct Case {
    const char* library;
    const char* entry;
    const char* said;
  } const cases[] = {
      {"libqz-no-such-library.so.1", "zlibVersion", "Unable to load libqz-no-such-library.so.1: "},
      {"libz.so.1", "qz_no_such_entry", "Unable to load libz.so.1: it has no qz_no_such_entry\n"},
  };
  for (const Case& c : cases) {
    ConsoleCapture capture;
    ZlibVersion first = nullptr, second = nullptr;
    EXPECT_FALSE(DynamicLibrary_Load(c.library, [&](DynamicLibrary& library) {
      library.Bind(c.entry, first);
      library.Bind("zlibVersion", second);
    })) << c.library;
    EXPECT_EQ(capture.Text().rfind(c.said, 0), 0u) << capture.Text();
    EXPECT_EQ(capture.Count("Unable to load"), 1) << capture.Text();
  }
}

TEST(DynamicLibrary, AnOptionalEntryTheLibraryLacksKeepsWhatTheSlotHeld) {
  ConsoleCapture capture;
  ZlibVersion lacking = nullptr;
  ZlibVersion standIn = [] { return "stand-in"; };
  ZlibVersion kept = standIn;
  ZlibVersion present = standIn;
  ZlibVersion required = nullptr;
  EXPECT_TRUE(DynamicLibrary_Load("libz.so.1", [&](DynamicLibrary& library) {
    library.BindOptional("qz_no_such_entry", lacking);
    library.BindOptional("qz_no_such_entry", kept);
    library.BindOptional("zlibVersion", present);
    library.Bind("zlibVersion", required);
  }));
  EXPECT_EQ(lacking, nullptr);
  EXPECT_EQ(kept, standIn);
  EXPECT_EQ(present, required);
  ASSERT_NE(present, nullptr);
  EXPECT_EQ(present()[0], '1');
  EXPECT_EQ(capture.Text(), "");
}
