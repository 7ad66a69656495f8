// The game as it ships, run as a subprocess (tolvic_observed: the game's code and data file with an
// observer that prints the game's state at the end of every step): start-up into the splash room,
// the save file written, loaded, refused when damaged, kept whole by a save that stops before its
// rename, and a save area that cannot be written. Saves are written off the frame and reported by
// their Save/Load event; the observer ends the game only after every save asked for has been
// reported, so a run may take more steps than asked. Offscreen video, dummy audio, a temporary save
// area.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/Process.h"

namespace {

const char kSaveName[] = "tolvicsavegame.sav";

// One observed step: "key=value" pairs of the observer's line.
using Step = std::map<std::string, std::string>;

struct GameRunResult {
  ProcessResult process;
  std::vector<Step> steps;  // steps[0] is step 1
};

GameRunResult RunGame(const TempDir& home, std::vector<std::string> env, std::vector<std::string> args = {}) {
  env.push_back("XDG_DATA_HOME=" + home.Path());
  env.push_back("SDL_VIDEODRIVER=offscreen");
  env.push_back("SDL_AUDIODRIVER=dummy");
  args.insert(args.begin(), {"-game", QZ_GAME_DATAFILE});
  GameRunResult run{RunProcess(QZ_OBSERVED_GAME, args, env, 600), {}};
  std::istringstream lines(run.process.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("observe: ", 0) != 0) continue;
    Step step;
    std::istringstream fields(line.substr(9));
    for (std::string field; fields >> field;) {
      const size_t eq = field.find('=');
      step[field.substr(0, eq)] = field.substr(eq + 1);
    }
    run.steps.push_back(step);
  }
  return run;
}

// The save area the observed game uses (its id is the executable's name).
std::string SaveArea(const TempDir& home) { return home.Path() + "/tolvic_observed"; }

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);
  std::ofstream(path, std::ios::binary) << bytes;
}

// The temporary files a save left beside the save file in folder.
int TemporaryFiles(const std::string& folder) {
  int n = 0;
  if (DIR* d = opendir(folder.c_str())) {
    const std::string prefix = std::string(kSaveName) + ".tmp";
    while (dirent* e = readdir(d)) n += std::string(e->d_name).rfind(prefix, 0) == 0 ? 1 : 0;
    closedir(d);
  }
  return n;
}

bool HasRuntimeError(const std::string& output) { return output.find("ERROR") != std::string::npos; }

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A save's values by key, as JSON texts, in the order the game writes them: the 37 of
// "PERMANENTRECORD", then the two of "SOUNDCONTROL".
using Fields = std::vector<std::pair<std::string, std::string>>;

// The JSON string of a list's text as the game stores its arrays: a one-entry list holding an array
// of four numbers, in upper-case hexadecimal.
std::string ListText(const std::array<double, 4>& values) {
  std::string bytes;
  auto put32 = [&](int32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
  for (int32_t head : {303, 1, 2, 4}) put32(head);
  for (double d : values) {
    put32(0);
    bytes.append(reinterpret_cast<const char*>(&d), 8);
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::string text = "\"";
  for (unsigned char b : bytes) text += {kHex[b >> 4], kHex[b & 15]};
  return text + "\"";
}

// A new player's values, as the game writes them after an erase.
Fields NewPlayerFields() {
  Fields f;
  for (const char* key : {"resolutionNumber", "coins", "stars"}) f.emplace_back(key, "0.0");
  f.emplace_back("tolvicPalNo", "1.0");
  f.emplace_back("tolvicMaxPals", "1.0");
  for (const char* key : {"equippedAttackNo", "equippedDefenseNo", "equippedSupportNo", "unlockedAttacks",
                          "unlockedDefenses", "unlockedSupport"})
    f.emplace_back(key, "0.0");
  for (const char* key : {"attackLevels", "defenseLevels", "supportLevels"}) f.emplace_back(key, ListText({8, 0, 0, 0}));
  for (const char* key : {"totalCoinsCollected", "totalStarsCollected", "totalAttackCollected", "totalDefenseCollected",
                          "totalSupportCollected", "enemiesKilled", "totalPlays", "deathsByEnemy", "deathsByBarrier",
                          "attackUsed", "defenseUsed", "supportUsed"})
    f.emplace_back(key, "0.0");
  for (const char* key : {"didIDieFromTheVoid", "didIDieFromHPLoss"}) f.emplace_back(key, "false");
  for (const char* key : {"lastDeathType", "lastUnlock", "character", "charactersUnlocked"})
    f.emplace_back(key, std::string(key) == "lastUnlock" ? "-1.0" : "0.0");
  for (const char* key : {"attackEquipped", "defenseEquipped", "supportEquipped"})
    f.emplace_back(key, ListText({0, 0, 0, 0}));
  for (const char* key : {"maxPowerCollected", "maxLevelAt"}) f.emplace_back(key, "0.0");
  f.emplace_back("musicVolume", "10.0");
  f.emplace_back("sfxVolume", "10.0");
  return f;
}

std::string& Field(Fields& f, const std::string& key) {
  for (auto& [k, v] : f)
    if (k == key) return v;
  ADD_FAILURE() << "no key " << key;
  return f.front().second;
}

std::string Json(const Fields& f) {
  std::string record, volumes;
  for (size_t i = 0; i < f.size(); ++i) {
    std::string& to = i + 2 < f.size() ? record : volumes;
    to += (to.empty() ? "\"" : ", \"") + f[i].first + "\": " + f[i].second;
  }
  return "{ \"ROOT\": { \"PERMANENTRECORD\": { " + record + " }, \"SOUNDCONTROL\": { " + volumes + " } } }";
}

// A save as the game writes it after an erase, with some values changed.
std::string SaveText(const std::string& resolution, const std::string& music, const std::string& coins) {
  Fields f = NewPlayerFields();
  Field(f, "resolutionNumber") = resolution;
  Field(f, "musicVolume") = music;
  Field(f, "coins") = coins;
  return Json(f);
}

// A number nested in `levels` arrays, or objects (each holding it under "a").
std::string Nested(int levels, bool objects = false) {
  const size_t n = static_cast<size_t>(levels);
  if (!objects) return std::string(n, '[') + "1.0" + std::string(n, ']');
  std::string text;
  for (size_t i = 0; i < n; ++i) text += "{\"a\": ";
  return text + "1.0" + std::string(n, '}');
}

// The JSON text of key's value in a save the game wrote ("" when the key is not there).
std::string WrittenValue(const std::string& file, const std::string& key) {
  const size_t at = file.find("\"" + key + "\": ");
  if (at == std::string::npos) return "";
  const size_t from = at + key.size() + 4;
  return file.substr(from, file.find_first_of(", }", from) - from);
}

TEST(GameRun, StartsInTheSplashRoomAtTheLogicalSize) {
  TempDir home;
  GameRunResult run = RunGame(home, {"QZ_OBSERVE_STEPS=3"});
  ASSERT_EQ(0, run.process.status) << run.process.output;
  ASSERT_EQ(3u, run.steps.size()) << run.process.output;
  const Step& first = run.steps[0];
  EXPECT_EQ("7", first.at("room"));
  EXPECT_EQ("11", first.at("room_from"));
  EXPECT_EQ("1366x768", first.at("surface"));
  EXPECT_EQ("1366x768", first.at("gui"));
  EXPECT_EQ("0", first.at("coins")) << "a new player";
  EXPECT_EQ("10", first.at("music"));
  EXPECT_EQ("0", first.at("steam_api")) << "the store placeholder answers 0";
  EXPECT_EQ("0", run.steps[2].at("steam_api"));
  EXPECT_NE("0", run.steps[1].at("corner")) << "the splash picture fills the screen, corners too";
  EXPECT_FALSE(HasRuntimeError(run.process.output)) << run.process.output;
}

TEST(GameRun, AnEraseWritesTheNewPlayersSaveAsJsonAndOneZeroByte) {
  TempDir home;
  GameRunResult run = RunGame(home, {"QZ_OBSERVE_STEPS=3", "QZ_OBSERVE_ERASE_AT=2"});
  ASSERT_EQ(0, run.process.status) << run.process.output;
  EXPECT_EQ(1, Count(run.process.output, "Game saved!"));
  const std::string file = ReadBytes(SaveArea(home) + "/" + kSaveName);
  ASSERT_GT(file.size(), 2u);
  EXPECT_EQ('\0', file.back());
  const std::string json = file.substr(0, file.size() - 1);
  EXPECT_EQ(std::string::npos, json.find('\0')) << "the size is the JSON length plus one";
  const size_t record = json.find("\"PERMANENTRECORD\": {");
  ASSERT_NE(std::string::npos, record);
  const size_t open = json.find('{', record) + 1;
  const std::string fields = json.substr(open, json.find('}', open) - open);
  EXPECT_EQ(37, Count(fields, "\": ")) << fields;
  for (const char* expected :
       {"\"coins\": 0.0", "\"tolvicPalNo\": 1.0", "\"lastUnlock\": -1.0", "\"didIDieFromTheVoid\": false",
        "\"attackLevels\": \"2F010000010000000200000004000000000000000000000000002040000000000000000000000000000000000000000000000000000000000000000000000000\"",
        "\"musicVolume\": 10.0", "\"sfxVolume\": 10.0"})
    EXPECT_NE(std::string::npos, json.find(expected)) << expected;
  EXPECT_EQ(0, TemporaryFiles(SaveArea(home))) << "the temporary file was renamed";
}

TEST(GameRun, APlacedSaveIsAppliedAtTheEndOfTheSplashRoomsFirstStep) {
  TempDir home;
  WriteBytes(SaveArea(home) + "/" + kSaveName, SaveText("3.0", "4.0", "57.0") + std::string(1, '\0'));
  GameRunResult run = RunGame(home, {"QZ_OBSERVE_STEPS=3"});
  ASSERT_EQ(0, run.process.status) << run.process.output;
  ASSERT_EQ(3u, run.steps.size());
  EXPECT_EQ("57", run.steps[0].at("coins"));
  EXPECT_EQ("3", run.steps[0].at("resolution"));
  EXPECT_EQ("4", run.steps[0].at("music"));
  // The surface takes the recorded size before the next frame; the gain is reached over 1 ms.
  EXPECT_EQ("1912x1075", run.steps[1].at("surface"));
  EXPECT_EQ("1366x768", run.steps[1].at("gui"));
  EXPECT_EQ("0.4", run.steps[1].at("musicgain"));
  EXPECT_EQ(1, Count(run.process.output, "Game loaded"));
  EXPECT_FALSE(HasRuntimeError(run.process.output)) << run.process.output;
}

// A recorded resolution sizes the real window as well as the surface: the window reads back the
// zoomed size once the shell has run a frame at it, fitted to the offscreen display of 1024 x 768
// when larger (the surface keeps the game's size).
TEST(GameRun, ARecordedResolutionSizesTheWindowAndTheSurface) {
  struct Case {
    const char* resolution;
    const char* surface;
    const char* window;
  } cases[] = {{"1.0", "1639x921", "1024x575"}, {"7.0", "683x384", "683x384"}};
  for (const Case& c : cases) {
    TempDir home;
    WriteBytes(SaveArea(home) + "/" + kSaveName, SaveText(c.resolution, "10.0", "0.0") + std::string(1, '\0'));
    GameRunResult run = RunGame(home, {"QZ_OBSERVE_STEPS=3"});
    ASSERT_EQ(0, run.process.status) << run.process.output;
    ASSERT_EQ(3u, run.steps.size());
    EXPECT_EQ(c.surface, run.steps[2].at("surface")) << c.resolution;
    EXPECT_EQ(c.window, run.steps[2].at("window")) << c.resolution;
  }
}

TEST(GameRun, AnOlderSaveWithoutTheBestRunValuesLoads) {
  TempDir home;
  std::string text = SaveText("0.0", "10.0", "12.0");
  const std::string best = ", \"maxPowerCollected\": 0.0, \"maxLevelAt\": 0.0";
  text.replace(text.find(best), best.size(), "");
  WriteBytes(SaveArea(home) + "/" + kSaveName, text + std::string(1, '\0'));
  GameRunResult run = RunGame(home, {"QZ_OBSERVE_STEPS=1"});
  ASSERT_EQ(1u, run.steps.size()) << run.process.output;
  EXPECT_EQ("12", run.steps[0].at("coins"));
}

// A save that does not read at all changes nothing: the new player's values stand, the game
// reaches the title without a runtime error, and the file stays until the next save, with a copy
// kept aside for that save.
TEST(GameRun, ASaveThatDoesNotReadIsLeftInPlaceAndIgnored) {
  const std::string good = SaveText("3.0", "4.0", "57.0");
  const std::pair<const char*, std::string> cases[] = {
      {"not JSON", "this is no save" + std::string(1, '\0')},
      {"no ROOT", "{ \"TOP\": { } }" + std::string(1, '\0')},
      {"zero length", ""},
      {"cut at half", good.substr(0, good.size() / 2)},
  };
  for (const auto& [what, bytes] : cases) {
    TempDir home;
    const std::string path = SaveArea(home) + "/" + kSaveName;
    WriteBytes(path, bytes);
    GameRunResult run = RunGame(home, {"QZ_OBSERVE_STEPS=3", "QZ_OBSERVE_TITLE_AT=1"});
    ASSERT_EQ(0, run.process.status) << what << "\n" << run.process.output;
    ASSERT_EQ(3u, run.steps.size()) << what;
    EXPECT_EQ("5", run.steps[2].at("room")) << what;
    EXPECT_EQ("0", run.steps[2].at("coins")) << what;
    EXPECT_EQ("10", run.steps[2].at("music")) << what;
    EXPECT_EQ("1366x768", run.steps[2].at("surface")) << what;
    EXPECT_EQ(1, Count(run.process.output, "Game not loaded")) << what << "\n" << run.process.output;
    EXPECT_FALSE(HasRuntimeError(run.process.output)) << what << "\n" << run.process.output;
    EXPECT_EQ(bytes, ReadBytes(path)) << what;
    EXPECT_EQ(bytes, ReadBytes(path + ".refused-1")) << what << "\n" << run.process.output;
  }
}

// A save that reads, with one value bad: every other value loads and is written back by the next
// save as it was, the bad one takes the new player's value and is named in one console line, and
// the file as it was is kept aside.
TEST(GameRun, ADamagedSaveKeepsEveryGoodValue) {
  Fields player = NewPlayerFields();
  const std::pair<const char*, const char*> values[] = {
      {"resolutionNumber", "7.0"}, {"coins", "153.0"}, {"stars", "4021.0"}, {"tolvicPalNo", "6.0"},
      {"tolvicMaxPals", "9.0"}, {"equippedAttackNo", "2.0"}, {"equippedDefenseNo", "1.0"},
      {"equippedSupportNo", "3.0"}, {"unlockedAttacks", "3.0"}, {"unlockedDefenses", "2.0"},
      {"unlockedSupport", "3.0"}, {"totalCoinsCollected", "611.0"}, {"totalStarsCollected", "9034.0"},
      {"totalAttackCollected", "41.0"}, {"totalDefenseCollected", "38.0"}, {"totalSupportCollected", "29.0"},
      {"enemiesKilled", "257.0"}, {"totalPlays", "88.0"}, {"deathsByEnemy", "50.0"}, {"deathsByBarrier", "37.0"},
      {"attackUsed", "120.0"}, {"defenseUsed", "97.0"}, {"supportUsed", "64.0"}, {"didIDieFromTheVoid", "1.0"},
      {"didIDieFromHPLoss", "1.0"}, {"lastDeathType", "2.0"}, {"lastUnlock", "12.0"}, {"character", "1.0"},
      {"charactersUnlocked", "1.0"}, {"maxPowerCollected", "310.0"}, {"maxLevelAt", "17.0"},
      {"musicVolume", "4.0"}, {"sfxVolume", "6.0"}};
  for (const auto& [key, value] : values) Field(player, key) = value;
  Field(player, "attackLevels") = ListText({8, 5, 2, 1});
  Field(player, "defenseLevels") = ListText({8, 3, 0, 4});
  Field(player, "supportLevels") = ListText({8, 8, 6, 2});
  Field(player, "attackEquipped") = ListText({40, 30, 12, 6});
  Field(player, "defenseEquipped") = ListText({50, 20, 10, 8});
  Field(player, "supportEquipped") = ListText({60, 16, 9, 3});
  const double nan = std::nan("");

  struct Case {
    const char* what;
    const char* key;
    std::string bad;       // "" removes the key
    std::string replaced;  // what the game writes back in its place
    const char* named;     // the console's name of the value replaced, and why
  } cases[] = {
      {"a word for a number", "coins", "\"lots\"", "0.0", "\"coins\" (wrong kind)"},
      {"an array for a number", "coins", "[7, 8, 9]", "0.0", "\"coins\" (wrong kind)"},
      {"an empty array for a number", "coins", "[]", "0.0", "\"coins\" (wrong kind)"},
      {"an object for a number", "coins", "{\"a\": 5}", "0.0", "\"coins\" (wrong kind)"},
      {"an object for a volume", "musicVolume", "{\"a\": 5}", "10.0", "\"musicVolume\" (wrong kind)"},
      {"a word for a flag", "didIDieFromHPLoss", "\"yes\"", "false", "\"didIDieFromHPLoss\" (wrong kind)"},
      {"a list text that does not read", "defenseLevels", "\"ZZ\"", ListText({8, 0, 0, 0}), "\"defenseLevels\" (wrong kind)"},
      {"missing", "stars", "", "0.0", "\"stars\" (missing)"},
      {"a palette past the last", "tolvicPalNo", "40.0", "1.0", "\"tolvicPalNo\" (out of range)"},
      {"a window size past the last", "resolutionNumber", "12.0", "0.0", "\"resolutionNumber\" (out of range)"},
      {"a negative skill number", "equippedDefenseNo", "-2.0", "0.0", "\"equippedDefenseNo\" (out of range)"},
      {"a loud volume", "musicVolume", "25.0", "10.0", "\"musicVolume\" (out of range)"},
      {"a fraction", "lastDeathType", "1.5", "0.0", "\"lastDeathType\" (out of range)"},
      {"a huge number", "totalPlays", "1e300", "0.0", "\"totalPlays\" (out of range)"},
      {"a number past the doubles", "enemiesKilled", "1e400", "0.0", "\"enemiesKilled\" (out of range)"},
      // Nested about as deep as the JSON reader goes (the value lies three levels down), and far deeper.
      {"a number in 124 arrays", "coins", Nested(124), "0.0", "\"coins\" (wrong kind)"},
      {"a number in 125 arrays", "coins", Nested(125), "0.0", "\"coins\" (wrong kind)"},
      {"a number in 126 arrays", "stars", Nested(126), "0.0", "\"stars\" (wrong kind)"},
      {"a number in 200 objects", "sfxVolume", Nested(200, true), "10.0", "\"sfxVolume\" (wrong kind)"},
      {"a flag in a million arrays", "didIDieFromTheVoid", Nested(1000000), "false",
       "\"didIDieFromTheVoid\" (wrong kind)"},
      {"NaN in a list", "attackLevels", ListText({8, 5, nan, 1}), ListText({8, 5, 0, 1}),
       "\"attackLevels\"[2] (out of range)"},
      {"a negative count in a list", "supportEquipped", ListText({60, 16, -1, 3}), ListText({60, 16, 0, 3}),
       "\"supportEquipped\"[2] (out of range)"},
  };
  for (const Case& c : cases) {
    Fields damaged = player;
    if (c.bad.empty()) {
      std::erase_if(damaged, [&](const auto& field) { return field.first == c.key; });
    } else {
      Field(damaged, c.key) = c.bad;
    }
    TempDir home;
    const std::string path = SaveArea(home) + "/" + kSaveName;
    const std::string bytes = Json(damaged) + std::string(1, '\0');
    WriteBytes(path, bytes);
    GameRunResult run = RunGame(home, {"QZ_OBSERVE_STEPS=3", "QZ_OBSERVE_SAVE_AT=2"});
    ASSERT_EQ(0, run.process.status) << c.what << "\n" << run.process.output;
    EXPECT_FALSE(HasRuntimeError(run.process.output)) << c.what << "\n" << run.process.output;
    EXPECT_EQ(1, Count(run.process.output, std::string("Game loaded with the new player's values for ") + c.named +
                                              "; kept as " + kSaveName + ".refused-1"))
        << c.what << "\n" << run.process.output;
    EXPECT_EQ(bytes, ReadBytes(path + ".refused-1")) << c.what;
    const std::string written = ReadBytes(path);
    for (const auto& [key, value] : player)
      EXPECT_EQ(key == c.key ? c.replaced : value, WrittenValue(written, key)) << c.what << ": " << key;
  }
}

// A refused save is copied aside before the next save replaces it, byte for byte, each refusal
// under a new name; where no copy can be written, the saves leave the refused file alone.
TEST(GameRun, ARefusedSaveIsKeptAsideBeforeASaveReplacesIt) {
  TempDir home;
  const std::string folder = SaveArea(home), path = folder + "/" + kSaveName;
  const std::string first = SaveText("3.0", "4.0", "\"lots\"") + std::string(1, '\0');
  const std::string second = SaveText("0.0", "7.0", "[1]") + std::string(1, '\0');
  for (const std::string* refused : {&first, &second}) {
    WriteBytes(path, *refused);
    GameRunResult run = RunGame(home, {"QZ_OBSERVE_STEPS=3", "QZ_OBSERVE_ERASE_AT=2"});
    ASSERT_EQ(0, run.process.status) << run.process.output;
    const std::string kept = refused == &first ? ".refused-1" : ".refused-2";
    EXPECT_EQ(1, Count(run.process.output, "; kept as " + std::string(kSaveName) + kept)) << run.process.output;
    EXPECT_EQ(1, Count(run.process.output, "Game saved!")) << run.process.output;
    EXPECT_NE(std::string::npos, ReadBytes(path).find("\"coins\": 0.0")) << "the erase was saved";
  }
  EXPECT_EQ(first, ReadBytes(path + ".refused-1")) << "an earlier kept copy is never replaced";
  EXPECT_EQ(second, ReadBytes(path + ".refused-2"));

  // A copy that cannot be written: the save holds back.
  TempDir failing;
  const std::string failingPath = SaveArea(failing) + "/" + kSaveName;
  WriteBytes(failingPath, first);
  GameRunResult run = RunGame(failing, {"QZ_OBSERVE_STEPS=3", "QZ_OBSERVE_ERASE_AT=2", "QZ_OBSERVE_FAIL_KEEP=1"});
  ASSERT_EQ(0, run.process.status) << run.process.output;
  EXPECT_EQ(1, Count(run.process.output, "no copy could be kept")) << run.process.output;
  EXPECT_EQ(1, Count(run.process.output, "Game not saved")) << run.process.output;
  EXPECT_EQ(first, ReadBytes(failingPath));
}

TEST(GameRun, VolumesOutsideTheirRangeLoadAsANewPlayers) {
  TempDir home;
  WriteBytes(SaveArea(home) + "/" + kSaveName, SaveText("0.0", "25.0", "0.0") + std::string(1, '\0'));
  GameRunResult run = RunGame(home, {"QZ_OBSERVE_STEPS=1"});
  ASSERT_EQ(1u, run.steps.size()) << run.process.output;
  EXPECT_EQ("10", run.steps[0].at("music"));
}

// The hub indexes the skill arrays with the equipped numbers, and the options screen its window
// sizes with the resolution number, every frame: hand-edited numbers out of range load as a new
// player's.
TEST(GameRun, HandEditedSkillAndWindowNumbersLoadInRangeAndTheHubRuns) {
  TempDir home;
  std::string text = SaveText("12.0", "10.0", "0.0");
  const std::pair<const char*, const char*> edits[] = {
      {"\"equippedAttackNo\": ", "7.0"}, {"\"equippedDefenseNo\": ", "-2.0"}, {"\"equippedSupportNo\": ", "2.0"}};
  for (const auto& [key, value] : edits)
    text.replace(text.find(key) + std::strlen(key), 3, value);
  WriteBytes(SaveArea(home) + "/" + kSaveName, text + std::string(1, '\0'));
  GameRunResult run = RunGame(home, {"QZ_OBSERVE_STEPS=4", "QZ_OBSERVE_HUB_AT=1"});
  ASSERT_EQ(0, run.process.status) << run.process.output;
  ASSERT_EQ(4u, run.steps.size()) << run.process.output;
  EXPECT_EQ("0,0,2", run.steps[0].at("equipped"));
  EXPECT_EQ("0", run.steps[0].at("resolution"));
  EXPECT_EQ("1366x768", run.steps[3].at("surface")) << run.process.output;
  EXPECT_EQ("8", run.steps[3].at("room"));
  EXPECT_FALSE(HasRuntimeError(run.process.output)) << run.process.output;
}

// A game started again and again on the same refused file keeps one copy of it; once every copy's
// name is taken, the oldest copy goes, the others move down one, and the save is still written.
TEST(GameRun, RefusedCopiesAreNotRepeatedAndNeverRunOut) {
  TempDir home;
  const std::string folder = SaveArea(home), path = folder + "/" + kSaveName;
  const std::string refused = SaveText("0.0", "10.0", "\"lots\"") + std::string(1, '\0');
  WriteBytes(path, refused);
  for (int start = 0; start < 2; ++start) {
    GameRunResult run = RunGame(home, {"QZ_OBSERVE_STEPS=1"});
    ASSERT_EQ(0, run.process.status) << run.process.output;
    EXPECT_EQ(1, Count(run.process.output, std::string("; kept as ") + kSaveName + ".refused-1")) << run.process.output;
  }
  EXPECT_EQ(refused, ReadBytes(path + ".refused-1"));
  struct stat st;
  EXPECT_NE(0, ::stat((path + ".refused-2").c_str(), &st)) << "no second copy of the same file";

  for (int n = 2; n <= 999; ++n) WriteBytes(path + ".refused-" + std::to_string(n), "copy " + std::to_string(n));
  const std::string another = SaveText("0.0", "10.0", "[1]") + std::string(1, '\0');
  WriteBytes(path, another);
  GameRunResult run = RunGame(home, {"QZ_OBSERVE_STEPS=3", "QZ_OBSERVE_ERASE_AT=2"});
  ASSERT_EQ(0, run.process.status) << run.process.output;
  EXPECT_EQ(1, Count(run.process.output, std::string("; kept as ") + kSaveName + ".refused-999")) << run.process.output;
  EXPECT_EQ(1, Count(run.process.output, "Game saved!")) << run.process.output;
  EXPECT_EQ(another, ReadBytes(path + ".refused-999"));
  EXPECT_EQ("copy 2", ReadBytes(path + ".refused-1")) << "the oldest copy went";
  EXPECT_EQ("copy 999", ReadBytes(path + ".refused-998"));
  EXPECT_NE(std::string::npos, ReadBytes(path).find("\"coins\": 0.0")) << "the erase was saved";
}

TEST(GameRun, ASaveStoppedBeforeItsRenameLeavesTheOldSaveWhole) {
  TempDir home;
  const std::string path = SaveArea(home) + "/" + kSaveName;
  const std::string old = SaveText("3.0", "4.0", "57.0") + std::string(1, '\0');
  WriteBytes(path, old);
  GameRunResult run = RunGame(home, {"QZ_OBSERVE_STEPS=5", "QZ_OBSERVE_ERASE_AT=2", "QZ_OBSERVE_CRASH_BEFORE_RENAME=1"});
  EXPECT_EQ(3, run.process.status) << run.process.output;
  EXPECT_EQ(old, ReadBytes(path));
  EXPECT_EQ(1, TemporaryFiles(SaveArea(home))) << "the temporary file was written";
  EXPECT_EQ(0, Count(run.process.output, "Game saved!"));
  // The next launch still reads the old save.
  GameRunResult next = RunGame(home, {"QZ_OBSERVE_STEPS=1"});
  ASSERT_EQ(1u, next.steps.size()) << next.process.output;
  EXPECT_EQ("57", next.steps[0].at("coins"));
}

// Saves asked for in consecutive steps, the second while the first may still be written: both are
// written and reported, the file is the last one whole, and the next launch loads it.
TEST(GameRun, SavesInConsecutiveStepsAreEachWrittenAndReported) {
  TempDir home;
  const std::string path = SaveArea(home) + "/" + kSaveName;
  WriteBytes(path, SaveText("3.0", "4.0", "57.0") + std::string(1, '\0'));
  GameRunResult run = RunGame(home, {"QZ_OBSERVE_STEPS=3", "QZ_OBSERVE_ERASE_AT=2", "QZ_OBSERVE_SAVE_AGAIN_AT=3"});
  ASSERT_EQ(0, run.process.status) << run.process.output;
  EXPECT_EQ(2, Count(run.process.output, "Game saved!")) << run.process.output;
  EXPECT_EQ(0, TemporaryFiles(SaveArea(home)));
  const std::string file = ReadBytes(path);
  EXPECT_NE(std::string::npos, file.find("\"coins\": 0.0")) << file;
  GameRunResult next = RunGame(home, {"QZ_OBSERVE_STEPS=1"});
  ASSERT_EQ(1u, next.steps.size()) << next.process.output;
  EXPECT_EQ(1, Count(next.process.output, "Game loaded"));
  EXPECT_EQ("0", next.steps[0].at("coins"));
}

// A save and a load asked for in one step: the load reads what the save wrote, so the record and
// the file agree, and the console says so in that order.
TEST(GameRun, ASaveAndALoadInOneStepLeaveTheFileAndTheRecordEqual) {
  TempDir home;
  const std::string path = SaveArea(home) + "/" + kSaveName;
  WriteBytes(path, SaveText("0.0", "4.0", "57.0") + std::string(1, '\0'));
  GameRunResult run = RunGame(home, {"QZ_OBSERVE_STEPS=4", "QZ_OBSERVE_ERASE_AT=2", "QZ_OBSERVE_LOAD_AT=2"});
  ASSERT_EQ(0, run.process.status) << run.process.output;
  ASSERT_GE(run.steps.size(), 4u) << run.process.output;
  EXPECT_NE(std::string::npos, ReadBytes(path).find("\"coins\": 0.0"));
  EXPECT_EQ("0", run.steps.back().at("coins")) << "the erased record, as saved";
  EXPECT_EQ("10", run.steps.back().at("music"));
  EXPECT_EQ(2, Count(run.process.output, "Game loaded")) << run.process.output;
  EXPECT_LT(run.process.output.find("Game saved!"), run.process.output.rfind("Game loaded")) << run.process.output;
}

TEST(GameRun, ASaveAreaThatCannotBeWrittenIsLoggedAtEachSaveAndTheGameGoesOn) {
  TempDir home;
  WriteBytes(home.Path() + "/tolvic_observed", "a file where the save folder should be");
  GameRunResult run = RunGame(home, {"QZ_OBSERVE_STEPS=4", "QZ_OBSERVE_SAVE_AT=2", "QZ_OBSERVE_SAVE_AGAIN_AT=3"});
  ASSERT_EQ(0, run.process.status) << run.process.output;
  EXPECT_GE(run.steps.size(), 4u);
  EXPECT_EQ(2, Count(run.process.output, "Game not saved")) << run.process.output;
  EXPECT_EQ(0, Count(run.process.output, "Game saved!"));
}

// A run entered from the splash room and the hero steered by the real input path: a raw input
// record (one 5,146-byte record per step, key states from byte 4,112) holding D, A, W and S in
// turn, 80 steps each, so the hero walks whatever the maze around it.
// Raw input records for -playback: one per step, with the keys given held in the steps given, and
// pressed in the first step of each hold.
std::string KeyRecords(int steps, const std::map<int, std::vector<int>>& held) {
  constexpr int kRecordBytes = 5146, kKeysDown = 4112, kKeysPressed = 4112 + 2 * 256;
  std::string records;
  auto heldIn = [&](int step, int key) {
    auto at = held.find(step);
    return at != held.end() && std::find(at->second.begin(), at->second.end(), key) != at->second.end();
  };
  for (int i = 0; i < steps; ++i) {
    std::string record(kRecordBytes, '\0');
    if (auto at = held.find(i); at != held.end())
      for (int key : at->second) {
        record[kKeysDown + key] = 1;
        if (!heldIn(i - 1, key)) record[kKeysPressed + key] = 1;
      }
    records += record;
  }
  return records;
}

// The rooms of a run in order, each with the first step it was the room in.
std::vector<std::pair<int, int>> Rooms(const std::vector<Step>& steps) {
  std::vector<std::pair<int, int>> rooms;
  for (size_t i = 0; i < steps.size(); ++i) {
    const int room = std::stoi(steps[i].at("room"));
    if (rooms.empty() || rooms.back().first != room) rooms.emplace_back(room, static_cast<int>(i) + 1);
  }
  return rooms;
}

TEST(GameRun, LaunchedWithoutInputTheSplashCutsceneAndTitleFollowInTime) {
  TempDir home;
  // Without frame waits: the steps keep their count, and the half-minute cutscene runs in seconds.
  GameRunResult run = RunGame(home, {"QZ_OBSERVE_NO_WAIT=1", "QZ_OBSERVE_STEPS=2450"});
  ASSERT_GE(run.steps.size(), 2450u) << run.process.output.substr(0, 2000);
  const std::vector<std::pair<int, int>> rooms = Rooms(run.steps);
  ASSERT_EQ(3u, rooms.size());
  EXPECT_EQ(std::make_pair(7, 1), rooms[0]) << "the splash from the first step";
  EXPECT_EQ(10, rooms[1].first);
  EXPECT_NEAR(60 * 4, rooms[1].second, 1) << "the cutscene after room_speed x 4 steps";
  EXPECT_EQ(5, rooms[2].first) << "the title after the seven pictures";
  EXPECT_GT(rooms[2].second, rooms[1].second + 60 * 26) << "the pictures hold 26 seconds between their fades";
}

TEST(GameRun, SkipKeysOnTheSplashGoToTheTitleOrStillToTheCutscene) {
  struct Case {
    const char* what;
    int pressAt;  // the record the key is first held in
    int next;     // the room after the splash
  };
  const Case cases[] = {{"X early", 5, 5}, {"X as the splash's alarm fires", 60 * 4 - 1, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir home;
    const std::string path = home.File("keys.rec");
    std::ofstream(path, std::ios::binary) << KeyRecords(320, {{c.pressAt, {88}}, {c.pressAt + 1, {88}}});
    // The splash's alarm counts steps: the frames need not wait for their time.
    GameRunResult run = RunGame(home, {"QZ_OBSERVE_NO_WAIT=1", "QZ_OBSERVE_STEPS=300"}, {"-playback", path});
    const std::vector<std::pair<int, int>> rooms = Rooms(run.steps);
    ASSERT_GE(rooms.size(), 2u) << run.process.output.substr(0, 2000);
    EXPECT_EQ(7, rooms[0].first);
    EXPECT_EQ(c.next, rooms[1].first) << "left the splash in step " << rooms[1].second;
  }
}

// Confirm on the title's first entry starts oTransToPrepare; keys pressed while it runs (the menu's
// own keys among them) do nothing: the game reaches the hub in the same step as without them.
TEST(GameRun, KeysPressedWhileTheTitlesTransitionRunsDoNothing) {
  constexpr int kSkipAt = 5, kConfirmAt = 60, kSteps = 160;
  auto play = [&](const std::map<int, std::vector<int>>& held) {
    TempDir home;
    const std::string path = home.File("keys.rec");
    std::ofstream(path, std::ios::binary) << KeyRecords(kSteps + 100, held);
    GameRunResult run =
        RunGame(home, {"QZ_OBSERVE_NO_WAIT=1", "QZ_OBSERVE_STEPS=" + std::to_string(kSteps)}, {"-playback", path});
    EXPECT_FALSE(HasRuntimeError(run.process.output)) << run.process.output.substr(0, 2000);
    return Rooms(run.steps);
  };
  std::map<int, std::vector<int>> held = {{kSkipAt, {88}}, {kConfirmAt, {13}}};
  const std::vector<std::pair<int, int>> plain = play(held);
  ASSERT_EQ(3u, plain.size());
  ASSERT_EQ(5, plain[1].first) << "X on the splash goes to the title";
  ASSERT_LT(plain[1].second, kConfirmAt);
  ASSERT_EQ(8, plain[2].first) << "confirm on entry 0 goes to the hub";
  const int arrival = plain[2].second;
  ASSERT_GT(arrival, kConfirmAt + 6) << "the transition takes some steps";
  // Down, Up, Enter, X and Z pressed in turn, one every other step, until two steps before the hub.
  const int keys[] = {40, 38, 13, 88, 90};
  for (int step = kConfirmAt + 2, k = 0; step < arrival - 2; step += 2, ++k) held[step] = {keys[k % 5]};
  EXPECT_EQ(plain, play(held));
}

// A real save banks a run: record coins 5, stars 3, best run 0 and level 0; the run ends by the
// barrier with 4 coins, 10 stars and 6 sections; Z held after the knock-out leads to room 1, whose
// start banks the run and whose first step saves it.
TEST(GameRun, AGameOverBanksTheRunIntoTheSaveFile) {
  TempDir home;
  std::string save = SaveText("0.0", "10.0", "5.0");
  const std::string noStars = "\"stars\": 0.0";
  save.replace(save.find(noStars), noStars.size(), "\"stars\": 3.0");
  const std::string file = SaveArea(home) + "/" + kSaveName;
  WriteBytes(file, save + std::string(1, '\0'));
  constexpr int kPlayAt = 2, kKnockOutAt = 200, kSteps = 600;
  std::map<int, std::vector<int>> held;
  for (int i = kKnockOutAt + 80; i < kKnockOutAt + 140; ++i) held[i] = {90};  // Z
  const std::string keys = home.File("keys.rec");
  std::ofstream(keys, std::ios::binary) << KeyRecords(kSteps + 200, held);
  GameRunResult run = RunGame(home,
                              {"QZ_OBSERVE_NO_WAIT=1", "QZ_OBSERVE_STEPS=" + std::to_string(kSteps),
                               "QZ_OBSERVE_PLAY_AT=" + std::to_string(kPlayAt),
                               "QZ_OBSERVE_KO_AT=" + std::to_string(kKnockOutAt)},
                              {"-playback", keys});
  const std::vector<std::pair<int, int>> rooms = Rooms(run.steps);
  ASSERT_FALSE(rooms.empty()) << run.process.output.substr(0, 2000);
  ASSERT_EQ(1, rooms.back().first) << "the game-over room";
  EXPECT_EQ("5", run.steps[0].at("coins")) << "the save was read";
  const std::string written = ReadBytes(file);
  for (const char* banked : {"\"coins\": 9.0", "\"stars\": 13.0", "\"maxPowerCollected\": 10.0", "\"maxLevelAt\": 5.0"})
    EXPECT_NE(std::string::npos, written.find(banked)) << banked << " in " << written;
  EXPECT_EQ("9", run.steps.back().at("coins"));
}

TEST(GameRun, TheHeroWalksOnKeysPlayedBackFromARawRecord) {
  TempDir home;
  constexpr int kSteps = 330, kRecordBytes = 5146, kKeys = 4112;
  constexpr char kHeld[] = {68, 65, 87, 83};
  std::string records;
  for (int i = 0; i < kSteps + 10; ++i) {
    std::string record(kRecordBytes, '\0');
    record[kKeys + kHeld[std::min(i / 80, 3)]] = 1;
    records += record;
  }
  const std::string path = home.File("walk.rec");
  std::ofstream(path, std::ios::binary) << records;
  // The hero's moves are counted in steps: the frames need not wait for their time.
  GameRunResult run = RunGame(home, {"QZ_OBSERVE_NO_WAIT=1", "QZ_OBSERVE_STEPS=" + std::to_string(kSteps), "QZ_OBSERVE_PLAY_AT=2"},
                              {"-playback", path});
  std::vector<std::pair<double, double>> at;
  for (const Step& step : run.steps) {
    if (!step.count("hero")) continue;
    const std::string& h = step.at("hero");
    at.emplace_back(std::stod(h), std::stod(h.substr(h.find(',') + 1)));
  }
  ASSERT_GT(at.size(), 200u) << run.process.output;
  EXPECT_EQ(800, at.front().first);
  // Every change is one 16-pixel grid step on one axis (a hero placed on a wall is first lifted out
  // a step at a time); sideways steps come at most one every ten steps.
  int moves = 0;
  size_t last = 0;
  for (size_t i = 1; i < at.size(); ++i) {
    if (at[i] == at[i - 1]) continue;
    const double dx = at[i].first - at[i - 1].first, dy = at[i].second - at[i - 1].second;
    EXPECT_EQ(16, std::abs(dx) + std::abs(dy)) << i;
    if (dx == 0) continue;
    if (moves++ > 0) {
      EXPECT_GE(i - last, 10u) << i;
    }
    last = i;
  }
  EXPECT_GT(moves, 0) << "no sideways step in 160 steps of D and A";
}

}  // namespace

// The title's starfield as it ships: 3,000 stars, each frame's Draw (after the observer's End Step)
// bringing the first star 15 closer or placing it anew, with no runtime error.
TEST(GameRun, TheTitlesStarsFlyEveryFrame) {
  TempDir home;
  GameRunResult run = RunGame(home, {"QZ_OBSERVE_TITLE_AT=1", "QZ_OBSERVE_STEPS=8"});
  ASSERT_EQ(0, run.process.status) << run.process.output;
  ASSERT_GE(run.steps.size(), 8u) << run.process.output;
  int moved = 0;
  for (size_t i = 3; i < 8; ++i) {
    ASSERT_EQ("5", run.steps[i].at("room")) << i;
    EXPECT_EQ("3000", run.steps[i].at("stars")) << i;
    const double before = std::stod(run.steps[i - 1].at("star0z")), after = std::stod(run.steps[i].at("star0z"));
    if (before - 15 >= 1) {
      EXPECT_EQ(before - 15, after) << i;
      ++moved;
    }
  }
  EXPECT_GE(moved, 3);
  EXPECT_FALSE(HasRuntimeError(run.process.output)) << run.process.output;
}
