// The runner as a process loads the high-score table at start-up and writes it at shut-down only
// when a score was added; the next run reads the score back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "datafile/DataFileWriter.h"
#include "datafile/Header.h"
#include "datafile/Scripts.h"
#include "support/Process.h"

namespace {

// The file of that name anywhere below folder, or "" when there is none.
std::string Find(const std::string& folder, const std::string& name) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.path().filename() == name) return e.path().string();
  return "";
}

TEST(HighScoreGame, AnAddedScoreIsSavedAtTheEndAndReadByTheNextRun) {
  TempDir game, save, untouched;
  datafile::Writer w;
  WriteHeader(w, datafile::Gen8Header{});
  datafile::WriteCodeIndexList(w, "GLOB", {0});
  ASSERT_TRUE(datafile::WriteFile(game.File("t.ios"), w.Finish()));
  const std::vector<std::string> args = {"-game", game.File("t.ios"), "-headless"};

  ProcessResult read = RunTestGame("hiscore_read", args, untouched.Path());
  ASSERT_EQ(0, read.status) << read.output;
  EXPECT_NE(read.output.find("first <nobody> 0; place 11 0; place 0 \"\""), std::string::npos) << read.output;
  EXPECT_EQ(Find(untouched.Path(), "hiscore.dat"), "") << "a game that only reads writes nothing";

  ProcessResult added = RunTestGame("hiscore_add", args, save.Path());
  ASSERT_EQ(0, added.status) << added.output;
  ASSERT_NE(added.output.find("added"), std::string::npos) << added.output;
  const std::string file = Find(save.Path(), "hiscore.dat");
  ASSERT_NE(file, "") << added.output;
  const std::string bytes = ReadTextFile(file);

  read = RunTestGame("hiscore_read", args, save.Path());
  ASSERT_EQ(0, read.status) << read.output;
  EXPECT_NE(read.output.find("first ada 500"), std::string::npos) << read.output;
  EXPECT_EQ(ReadTextFile(file), bytes);
}

}  // namespace
