// The runner as a process: it comes up on a data file and shuts down cleanly, and fails clearly
// without one.
#include <gtest/gtest.h>

#include "datafile/DataFileWriter.h"
#include "datafile/Gen8.h"
#include "support/Process.h"

TEST(Startup, RunsTheGameDataFileAndExitsCleanly) {
  TempDir save;
  ProcessResult r = RunProcess(QZ_GAME_PATH, {"-game", QZ_GAME_DATAFILE, "-headless"},
                               {"XDG_DATA_HOME=" + save.Path()});
  EXPECT_EQ(0, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("IFF wad found")) << r.output;
}

TEST(Startup, TestGameRunsAFileWrittenByTheWriter) {
  TempDir dir;
  datafile::Writer w;
  WriteGen8(w, datafile::Gen8Header{});
  ASSERT_TRUE(datafile::WriteFile(dir.File("t.ios"), w.Finish()));
  ProcessResult r = RunTestGame("none", {"-game", dir.File("t.ios"), "-headless"}, dir.Path());
  EXPECT_EQ(0, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("Process Chunk: GEN8")) << r.output;
}

TEST(Startup, MissingDataFileEndsWithStatusOne) {
  TempDir dir;
  ProcessResult r = RunTestGame("none", {"-game", dir.File("absent.ios"), "-headless"}, dir.Path());
  EXPECT_EQ(1, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("Unable to find game!!")) << r.output;
}
