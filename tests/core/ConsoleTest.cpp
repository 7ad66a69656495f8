// Console output: standard output, the "-debugoutput" and "-output" files, the start-up console.
#include "core/Console.h"

#include <gtest/gtest.h>

#include <string>

#include "support/Process.h"
#include "core/DebuggerOutput.h"

namespace {

// TearDown closes both files, stops debugger buffering and points the startup console back at the
// dummy, so no test's files or routing leak into the next.
class ConsoleTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Console_SetDebugOutputFile(nullptr);
    Console_SetOutputFile(nullptr);
    g_bSendDebuggerOutput = false;
    Debug_ClearBufferedOutput();
    init_csol = &g_dummyConsole;
  }
  TempDir dir_;
};

TEST_F(ConsoleTest, LongLineReachesStdoutWholeAndTheFileCut) {
  Console_SetDebugOutputFile(dir_.File("debug.txt").c_str());
  std::string line(5000, 'x');
  line += "END";
  testing::internal::CaptureStdout();
  // The debug console prints the whole 5003-character line to standard output.
  dbg_csol->Output("%s\n", line.c_str());
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, line + "\n");
  std::string file = ReadTextFile(dir_.File("debug.txt"));
  // The file gets only the first 4095 characters: the tail and the newline are dropped.
  EXPECT_EQ(file, std::string(4095, 'x'));
}

TEST_F(ConsoleTest, MessagesAppendToTheChosenFile) {
  struct Case {
    bool debugFile, outputFile;
    const char* expectDebug;
    const char* expectOutput;
  };
  // The shared console has its debug flag: "-debugoutput" wins; "-output" is used without it.
  const Case cases[] = {
      {true, false, "a 1\nb\n", ""},
      {false, true, "", "a 1\nb\n"},
      {true, true, "a 1\nb\n", ""},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh directory; a file never written reads back as "".
    TempDir dir;
    Console_SetDebugOutputFile(c.debugFile ? dir.File("debug.txt").c_str() : nullptr);
    Console_SetOutputFile(c.outputFile ? dir.File("out.txt").c_str() : nullptr);
    testing::internal::CaptureStdout();
    rel_csol->Output("a %d\n", 1);
    rel_csol->Output("b\n");
    // A null format adds nothing to either output.
    rel_csol->Output(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a 1\nb\n");
    EXPECT_EQ(ReadTextFile(dir.File("debug.txt")), c.expectDebug);
    EXPECT_EQ(ReadTextFile(dir.File("out.txt")), c.expectOutput);
  }
}

TEST_F(ConsoleTest, ReleaseConsoleWithoutDebugFlagUsesTheOutputFile) {
  // A console made without the debug flag writes to the "-output" file even when "-debugoutput" is
  // set.
  TConsole release(false);
  Console_SetDebugOutputFile(dir_.File("debug.txt").c_str());
  Console_SetOutputFile(dir_.File("out.txt").c_str());
  testing::internal::CaptureStdout();
  release.Output("release\n");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ReadTextFile(dir_.File("out.txt")), "release\n");
  EXPECT_EQ(ReadTextFile(dir_.File("debug.txt")), "");
}

TEST_F(ConsoleTest, StartupConsoleDiscardsUntilPointedAtTheDebugConsole) {
  // The debug and release consoles are one object here.
  EXPECT_EQ(dbg_csol, rel_csol);
  EXPECT_TRUE(dbg_csol->Create(L"Debug output window", true));
  testing::internal::CaptureStdout();
  // Dropped: the startup console writes nowhere until Console_SetStartupToDebug is called.
  init_csol->Output("hidden\n");
  Console_SetStartupToDebug();
  init_csol->Output("shown\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown\n");
}

TEST_F(ConsoleTest, DebuggerReceivesTheTextWhenItAsks) {
  testing::internal::CaptureStdout();
  // Not buffered, because the flag is still off.
  dbg_csol->Output("before\n");
  g_bSendDebuggerOutput = true;
  dbg_csol->Output("for the debugger %d\n", 7);
  testing::internal::GetCapturedStdout();
  EXPECT_STREQ(Debug_GetBufferedOutput(), "for the debugger 7\n");
}

}  // namespace
