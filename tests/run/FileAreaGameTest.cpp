// The runner as a process writes its files into the save area below XDG_DATA_HOME (or the home
// folder's .local/share): the game's save file through the buffer built-ins, a text file written
// and read back, and an INI file still open with changes when the game ends. The save area may lie
// inside the data file's folder; every file still lands at <area>/<name>.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "datafile/DataFileWriter.h"
#include "datafile/Header.h"
#include "datafile/Scripts.h"
#include "support/Process.h"

namespace {

// Every file of that name below the folders.
std::set<std::string> FindAll(const std::vector<std::string>& folders, const std::string& name) {
  std::set<std::string> found;
  for (const std::string& folder : folders)
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
      if (e.path().filename() == name) found.insert(e.path().string());
  return found;
}

TEST(FileAreaGame, SaveFileTextAndOpenIniLandInTheSaveAreaWhereverItLies) {
  struct Layout {
    const char* what;
    bool saveHomeApart;     // XDG_DATA_HOME is a folder of its own, not the game's
    const char* xdgInGame;  // XDG_DATA_HOME below the game's folder, or null
  };
  const Layout layouts[] = {
      {"a save area apart from the game", true, nullptr},
      {"XDG_DATA_HOME below the game's folder", false, "xdg/g3"},
      {"the game in the home folder, XDG_DATA_HOME unset", false, nullptr},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.what);
    TempDir game, apart;
    datafile::Writer w;
    WriteHeader(w, datafile::Gen8Header{});
    datafile::WriteCodeIndexList(w, "GLOB", {0});
    ASSERT_TRUE(datafile::WriteFile(game.File("t.ios"), w.Finish()));
    std::string saveHome;
    std::vector<std::string> env;
    if (l.saveHomeApart) saveHome = apart.Path();
    else if (l.xdgInGame != nullptr) saveHome = game.File(l.xdgInGame);
    else env = {"XDG_DATA_HOME=", "HOME=" + game.Path()};
    const std::string area = (saveHome.empty() ? game.File(".local/share") : saveHome) + "/runner_testgame/";

    ProcessResult r = RunTestGame("fileareas", {"-game", game.File("t.ios"), "-headless"}, saveHome, env);
    ASSERT_EQ(0, r.status) << r.output;
    EXPECT_NE(r.output.find("read back \"probe\""), std::string::npos) << r.output;
    ASSERT_NE(r.output.find("saved"), std::string::npos) << r.output;

    // Each file once, at <area>/<name>: none beside the data file, none below the area's path
    // repeated inside the area.
    const std::vector<std::string> roots = {game.Path(), apart.Path()};
    for (const char* name : {"tolvicsavegame.sav", "settings.ini", "probe.txt"}) {
      const std::string at = area + (std::string(name) == "probe.txt" ? "notes/" : "") + name;
      EXPECT_EQ(FindAll(roots, name), std::set<std::string>{at}) << name;
    }
    EXPECT_EQ(ReadTextFile(area + "tolvicsavegame.sav"), std::string("{ \"ROOT\": { } }") + '\0');
    EXPECT_EQ(ReadTextFile(area + "settings.ini"), "[sound]\r\nvolume=\"7\"\r\n");
    EXPECT_EQ(ReadTextFile(area + "notes/probe.txt"), "probe");
  }
}

}  // namespace
