// The runner as a process writes its files into the save area below XDG_DATA_HOME: the game's save
// file through the buffer built-ins, and an INI file still open with changes when the game ends.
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

TEST(FileAreaGame, SaveFileAndOpenIniLandInTheSaveArea) {
  TempDir game, save;
  datafile::Writer w;
  WriteHeader(w, datafile::Gen8Header{});
  datafile::WriteCodeIndexList(w, "GLOB", {0});
  ASSERT_TRUE(datafile::WriteFile(game.File("t.ios"), w.Finish()));
  ProcessResult r = RunTestGame("fileareas", {"-game", game.File("t.ios"), "-headless"}, save.Path());
  ASSERT_EQ(0, r.status) << r.output;
  ASSERT_NE(r.output.find("saved"), std::string::npos) << r.output;

  const std::string sav = Find(save.Path(), "tolvicsavegame.sav");
  ASSERT_NE(sav, "") << r.output;
  EXPECT_EQ(ReadTextFile(sav), std::string("{ \"ROOT\": { } }") + '\0');
  const std::string ini = Find(save.Path(), "settings.ini");
  ASSERT_NE(ini, "") << r.output;
  EXPECT_EQ(ReadTextFile(ini), "[sound]\r\nvolume=\"7\"\r\n");
  // Nothing lands beside the data file.
  EXPECT_EQ(Find(game.Path(), "tolvicsavegame.sav"), "");
}

}  // namespace
