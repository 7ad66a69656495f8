// The runner as a process, started from a folder of its own, keeps the game's files in the save area
// below XDG_DATA_HOME (or the home folder's .local/share) and reads the bundle from the data file's
// folder, however the two lie: apart, the save area inside the game's folder, the two one folder,
// or the game's folder inside the save area. Every file built-in that writes puts its file at
// <area>/<name>, reads it back from there, never writes over a game file, and a deleted file is
// gone; the bundle's files (an audio group, a streamed sound, a name the bundle keeps lower-cased)
// are found, and a binary file written under that name reads back what was written; the two
// areas' own folders are folders, and directory_destroy of them removes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "audio/AudioTestUtil.h"
#include "datafile/DataFileWriter.h"
#include "datafile/Header.h"
#include "datafile/Objects.h"
#include "datafile/Options.h"
#include "datafile/Rooms.h"
#include "datafile/Sounds.h"
#include "support/OggEncoder.h"
#include "support/Process.h"
#include "support/ZipArchive.h"

namespace {

namespace fs = std::filesystem;

// Every regular file below the folder with its bytes.
std::map<std::string, std::string> Files(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files[e.path().string()] = ReadTextFile(e.path().string());
  return files;
}

// The paths whose bytes differ between the two sets of files, each with what happened to it.
std::vector<std::string> Differences(const std::map<std::string, std::string>& found,
                                     const std::map<std::string, std::string>& expected) {
  std::vector<std::string> differ;
  for (const auto& [path, bytes] : expected) {
    const auto at = found.find(path);
    if (at == found.end()) differ.push_back(path + ": missing");
    else if (at->second != bytes) differ.push_back(path + ": holds \"" + at->second.substr(0, 40) + "\"");
  }
  for (const auto& [path, bytes] : found)
    if (expected.count(path) == 0) differ.push_back(path + ": not expected");
  return differ;
}

void Write(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_TRUE(datafile::WriteFile(path, datafile::Bytes(bytes.begin(), bytes.end()))) << path;
}

// The test game's data file: a room with one instance whose Create event is the game's code, a
// streamed sound "music.ogg", a streamed sound whose file is missing, and a WAV sound in audio
// group 1.
datafile::Bytes DataFile() {
  datafile::Writer w;
  datafile::Gen8Header header;
  header.roomOrder = {0};
  WriteHeader(w, header);
  datafile::OptnNew options;
  options.flags = 1u << 2;  // the newer audio system
  WriteOptions(w, options);
  datafile::SoundEntry music, absent, grouped;
  music.name = "snd_music";
  music.kind = 1;  // streamed from its own file
  music.fileName = "music.ogg";
  absent.name = "snd_absent";
  absent.kind = 1;
  absent.fileName = "absent.ogg";
  grouped.name = "snd_grouped";
  grouped.fileName = "grouped.wav";
  grouped.group = 1;
  grouped.audioIndex = 0;
  WriteSounds(w, {music, absent, grouped});
  WriteAudioGroups(w, {"audiogroup_default", "audiogroup_more"});
  datafile::ObjectEntry object;
  object.name = "files";
  object.events = {{0, 0, 0}};  // Create: code 0
  WriteObjects(w, {object});
  datafile::RoomEntry room;
  room.name = "room0";
  datafile::RoomInstance instance;
  instance.id = 100001;
  room.instances.push_back(instance);
  WriteRooms(w, {room});
  WriteAudioWaves(w, {});
  return w.Finish();
}

TEST(FileAreaGame, EveryFileBuiltInKeepsItsFileInTheSaveAreaAndTheBundleIsReadWhereverTheyLie) {
  struct Layout {
    const char* what;
    const char* game;  // the data file's folder, below the test's folder
    const char* xdg;   // XDG_DATA_HOME below the test's folder; null: unset, the home folder is the game's
  };
  const Layout layouts[] = {
      {"a save area apart from the game", "game", "xdg"},
      {"XDG_DATA_HOME below the game's folder", "game", "game/xdg/g3"},
      {"the game in the home folder, XDG_DATA_HOME unset", "game", nullptr},
      {"the game's folder is the save area", "xdg/runner_testgame", "xdg"},
      {"the game's folder inside the save area", "xdg/runner_testgame/sub", "xdg"},
  };
  const datafile::Bytes wav = WavImage().Format(1, 1, 22050, 16).Data(std::vector<int16_t>(2205, 1000)).Bytes();
  const std::vector<uint8_t> ogg = EncodeOgg(SineFrames(440, 22050, 22050, 1), 1, 22050);
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.what);
    TempDir top;
    const std::string game = top.File(l.game) + "/", home = top.File("home");
    const std::string area =
        (l.xdg != nullptr ? top.File(l.xdg) : game + ".local/share") + "/runner_testgame/";
    // The game's files, and a save stored by an earlier run under a name the game writes below "sub/".
    fs::create_directories(game);
    ASSERT_TRUE(datafile::WriteFile(game + "t.ios", DataFile()));
    Write(game + "bundle_mixed.dat", "bundle");
    ASSERT_TRUE(datafile::WriteFile(game + "audiogroup1.dat", datafile::AudioGroupFile({wav})));
    ASSERT_TRUE(datafile::WriteFile(game + "music.ogg", datafile::Bytes(ogg.begin(), ogg.end())));
    MakeZip(game + "levels.zip", {{"level.txt", "level", -1}});
    Write(area + "x.txt", "stored");
    Write(home + "/keep", "");
    const std::map<std::string, std::string> before = Files(top.Path());

    const std::vector<std::string> env = {"XDG_DATA_HOME=" + (l.xdg != nullptr ? top.File(l.xdg) : ""),
                                          "HOME=" + (l.xdg != nullptr ? home : top.File(l.game))};
    ProcessResult r = RunTestGame("fileareas", {"-game", game + "t.ios", "-headless"}, {}, env, home);
    EXPECT_EQ(0, r.status) << r.output;
    EXPECT_NE(r.output.find("saved\n"), std::string::npos) << r.output;

    // What each built-in gave, read back through the built-ins.
    const char* printed[] = {
        "read back \"probe\"",
        "text = probe more",
        "stored save = stored",
        "binary = bin!",
        "buffer = buffer",
        "ini = ini",
        "directory_create = 1",
        "directory listed = f.txt",
        "directory destroyed = 0",
        "its file exists = 0",
        "file_copy = 0",
        "file_rename = 1",
        "moved = probe more",
        "renamed away = 0",
        "before file_delete = 1",
        "file_delete = 1",
        "after file_delete = 0",
        "read after file_delete = (not opened)",
        "zip_unzip = 1",
        "unzipped = level",
        "listed = moved.txt x.txt",
        "bundle file_exists = 1",
        "bundle text = bundle",
        "bundle buffer = bundle",
        "bundle name rewritten = mine",
        "area folders exist = 1 1 1 1",
        "area folders created = 1 1 1 1",
        "area folders kept = 1 1",
        "audio_group_load = 1",
        "streamed sound has a length = 1",
    };
    for (const char* line : printed) EXPECT_NE(r.output.find(std::string(line) + "\n"), std::string::npos) << line;
    EXPECT_NE(r.output.find("can't find file for absent.ogg at " + game + "absent.ogg\n"), std::string::npos)
        << r.output;

    // On disk: the game's files and the stored save keep their bytes, the files written are at
    // <area>/<name> with the bytes written, and nothing else was written or left anywhere.
    std::map<std::string, std::string> expected = before;
    const std::map<std::string, std::string> written = {
        {"tolvicsavegame.sav", std::string("{ \"ROOT\": { } }") + '\0'},
        {"settings.ini", "[sound]\r\nvolume=\"7\"\r\n"},
        {"notes/probe.txt", "probe"},
        {"sub/x.txt", "probe more"},
        {"sub/b.bin", "bin!"},
        {"sub/buf.bin", std::string("buffer") + '\0'},
        {"sub/conf.ini", "[s]\r\nk=\"ini\"\r\n"},
        {"sub/moved.txt", "probe more"},
        {"sub/levels/level.txt", "level"},
        {"Bundle Mixed.dat", "mine"},
    };
    for (const auto& [name, bytes] : written) {
      ASSERT_EQ(expected.count(area + name), 0u) << name << " would stand on a file there before";
      expected[area + name] = bytes;
    }
    EXPECT_EQ(Differences(Files(top.Path()), expected), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(area + "sub/dir"));
  }
}

}  // namespace
