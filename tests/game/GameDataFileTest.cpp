// The game's own data file as the build writes it: the runner loads it with the game's compiled
// code without a warning, it holds the object table, rooms, sprites, sounds and fonts the game code
// names, and two builds write the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GameTables.h"
#include "GameWorld.h"
#include "audio/VorbisFile.h"
#include "datafile/DataFileWriter.h"
#include "datafile/Dump.h"
#include "core/CompiledCode.h"
#include "core/MemoryManager.h"
#include "core/Sanitizer.h"
#include "core/Thread.h"
#include "draw/TextureTable.h"
#include "render/TextureDecodeAhead.h"
#if defined(QZ_HAS_ASAN)
// The sanitizer runtime's count of the bytes its allocator has handed out and not had back (GCC
// ships no header declaring it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
#include "run/DataFile.h"
#include "run/KQLFunctions.h"
#include "run/Object.h"
#include "support/ConsoleCapture.h"
#include "support/Process.h"
#include "support/UnloadGameData.h"

namespace {

datafile::Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return datafile::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An Ogg Vorbis blob in memory, read through the integer decoder's callbacks.
struct OggBlob {
  const uint8_t* data;
  size_t size;
  size_t at;
};

size_t BlobRead(void* out, size_t size, size_t count, void* source) {
  auto* b = static_cast<OggBlob*>(source);
  size_t n = std::min(size * count, b->size - b->at);
  std::memcpy(out, b->data + b->at, n);
  b->at += n;
  return size ? n / size : 0;
}

// The blob's length in seconds after decoding every sample, and its channel count; -1 when it is
// no Ogg Vorbis stream.
double DecodedSeconds(OggBlob& blob, int* channels = nullptr) {
  OggVorbis_File vf;
  ov_callbacks callbacks{BlobRead, nullptr, nullptr, nullptr};
  if (ov_open_callbacks(&blob, &vf, nullptr, 0, callbacks) != 0) return -1;
  vorbis_info* info = ov_info(&vf, -1);
  const long rate = info->rate;
  const int count = info->channels;
  if (channels != nullptr) *channels = count;
  char buffer[4096];
  int section = 0;
  long total = 0;
  for (long n; (n = Ogg_Read(&vf, buffer, sizeof buffer, &section)) > 0;) total += n;
  ov_clear(&vf);
  return static_cast<double>(total) / 2.0 / count / static_cast<double>(rate);
}

const datafile::Bytes& GameFile() {
  static const datafile::Bytes bytes = ReadFile(QZ_GAME_DATAFILE);
  return bytes;
}

// Loads the file from a fresh copy of its bytes (kept in data, with the 0 start-up puts after
// them) with the game's compiled code, the way start-up does. The in-process game world of the
// other tests ends first: the runner's tables hold one data file at a time. The built-in variables
// are registered as start-up's Init registers them, so the game's records of them (kept for the
// process, like compiled code's) bind to them and not to instance variables of the same names.
bool LoadGame(const datafile::Bytes& file, std::unique_ptr<uint8_t[]>& data) {
  GameWorld_End();
  INITIALIZE_Variable_BuiltIn();
  data.reset(new uint8_t[file.size() + 1]);
  std::memcpy(data.get(), file.data(), file.size());
  data[file.size()] = 0;
  delete g_pLLVMVars;
  g_pLLVMVars = new SLLVMVars{};
  GameTables_Fill(g_pLLVMVars);
  g_nLLVMCodeEntries = g_pLLVMVars->nCodeEntries;
  int len = static_cast<int>(file.size());
  return GetResolution(data.get(), len) && LoadGameData(data.get(), len);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The dump's record lines of one chunk ("  <n> <name> ...").
std::vector<std::string> Records(const std::string& dump, const std::string& chunk) {
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& line : Lines(dump)) {
    if (line.rfind("  ", 0) != 0) {
      in = line.rfind(chunk + " ", 0) == 0;
      continue;
    }
    if (in && line.rfind("  (", 0) != 0 && line.rfind("    ", 0) != 0) out.push_back(line.substr(2));
  }
  return out;
}

std::string Field(const std::string& record, int n) {
  std::istringstream in(record);
  std::string word;
  for (int i = 0; i <= n; ++i) in >> word;
  return word;
}

// The object table in the game code's numbering.
const char* const kObjectOrder =
    "oEnemyAttackShot oPermanentRecord oEnemyBashful oTransLoadingPlay oLevelInfo oWallBigSide oOptionsCursor objInit "
    "oOptionsExitPrompt oEnemyExplode oOptionsController oDefenseSwordShield oTransToGameOver oSteamIntegrator "
    "oLoadoutAttack oEnemySleepy oOpeningCutscene oOptionsResolutionText oPrepareController Obj_Zuva_text oFireball "
    "oController oEnemy oTolvic oFirewall oCharacterDoll oOptionsReallyPrompt oTransToPlay oGUI oCosmeticSelector "
    "oOpeningFromBlack oBarrierStatic oPrepareUpgradeLevelDefense oMoveable oTitleScreenSelector oSplashScreen "
    "oGameOverScene oPowerUpAttack oDefense oEnemyPokey oTitleScreenLogo oTolvicDoll oPowerUp "
    "oEmergencySupportTeleport oPrepareUpgradeLevel oEnemyConga oCredits oAttack oPrepareUpgradeText oWall "
    "oDataStore follow oEnemyWander oPrepareExitPromptCursor oQelCell oTornadoMaker oLoadoutSupport "
    "oPrepareUpgradeLevelSupport oTransOnGameOver oBigCoin oHowToPlay oEnemyAmbusher oMagnet oSupport oDefenseSkill "
    "oEmergencyDefenseShield oLoadoutDefense oEnergyBarDefense oWallBuilder oTransLoadingPrepare oSupportFreeze "
    "oPrepareBaseMenuSelector oTolvicDead oPower oEnemyVoidHole oSword oOptionsReallyPromptCursor oOptionsVolumeMusic "
    "oStarfield oTransToPrepare oWallSegment oSaverLoader oDebug oMoveableAttack oGameOver oEnergyBar oPrepareStats "
    "oPrepareUpgradeCursor oSoundControl oEmergencyAttackShot oLaserBeam oPause oSupportInvisible oSupportSkill "
    "oPowerUpSupport oTitleScreenController oQelTable oEnemySelfDestruct Obj_Zuva_button oPowerUpDefense "
    "oTitleScreenScroller oEnergyBarSupport oPrepareUpgradeCost oPrepareUpgradeDescription oPrepareCurrency oBarrier "
    "oMessagePopup oLoadoutSelector oPrepareUpgradeCostSupport oEnemyChaser oTolvicAfterimage "
    "oPrepareUpgradeCostDefense oPrepareUpgradeLevelAttack oOptionsVolumeLevel oGroundMover oPrepareUpgradeCostAttack "
    "oOptionsVolumeSFX oMoveableDefense oOpeningToBlack oSkill oEnergyBarAttack cycleroom oUnlocker "
    "oOptionsExitPromptCursor oAttackSkill Obj_Zuva_textbox oResolutionManager oEnemyIceExplode oCharacterSelector "
    "oEnemyAttack oUnlockPopup oTornado oFireballExplode DBobject oPrepareExitPrompt oFirewallMaker oQelState "
    "oDefenseExplode";

// The shipped game loaded in the runner for one test, its console captured, and unloaded after it:
// the tables read in place from the bytes go before the bytes do.
class GameDataFileLoaded : public ::testing::Test {
 protected:
  void SetUp() override {
    const datafile::Bytes& file = GameFile();
    ASSERT_FALSE(file.empty());
    tried_ = true;
    ASSERT_TRUE(LoadGame(file, data_)) << console_.Text();
  }
  void TearDown() override {
    if (tried_) UnloadGameData();
  }

  ConsoleCapture console_;
  std::unique_ptr<uint8_t[]> data_;
  bool tried_ = false;
};

TEST_F(GameDataFileLoaded, RunnerLoadsItWithTheGameCodeWithoutAWarning) {
  // What the debug console may show: the collision-table timing, and chunks whose readers are not
  // part of this runner yet.
  for (const std::string& line : Lines(console_.Text())) {
    bool expected = line.rfind("Collision Event time(microsecs)=", 0) == 0 ||
                    line.find("chunk not loaded: this runner has no loader for it yet") != std::string::npos;
    EXPECT_TRUE(expected) << line;
  }
  EXPECT_STREQ("oEnemyAttackShot", Object_Name(0));
  EXPECT_STREQ("oDefenseExplode", Object_Name(137));
}

// What a load leaves allocated: the memory manager's live bytes (tracked blocks and pool elements
// in use; operator new goes through it, except in sanitizer builds) and, in sanitizer builds, the
// sanitizer allocator's bytes in use. The C library's own figure is left out: it also counts what
// the library keeps for each decode thread it has run.
struct HeapFigures {
  int64_t manager = INT64_MAX;
  int64_t system = INT64_MAX;
};

HeapFigures HeapNow() {
  HeapFigures now;
  {
    Mutex_AutoLock lock(g_MemoryMutex);
    now.manager = MemoryManager::m_InUse - bucketFreeSize();
  }
#if defined(QZ_HAS_ASAN)
  now.system = static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  now.system = 0;
#endif
  return now;
}

// Waits for the page decodes the load started (they run on threads of their own and allocate
// while they run) and frees their pixels, as the first bind of each page would.
void FinishDecodesAhead() {
  for (int i = 0; i < g_NumQZTextures; ++i) {
    if (g_QZTextures[i] < 0) continue;
    int width = 0, height = 0;
    std::free(TextureDecodeAhead_Take(GR_Texture_Get_Surface(g_QZTextures[i]), &width, &height));
  }
}

// Every page of the shipped game is decoded while it loads, so no page decodes on the main thread
// inside the first frame of a room that draws it: that stall came between the music's stop and its
// next track's start (two steps apart) and left the sound silent across a room change.
TEST_F(GameDataFileLoaded, EveryTexturePageIsDecodedAheadOfItsFirstDraw) {
  int pages = 0;
  for (int i = 0; i < g_NumQZTextures; ++i) {
    if (g_QZTextures[i] < 0) continue;
    ++pages;
    int width = 0, height = 0;
    uint32_t* pixels = TextureDecodeAhead_Take(GR_Texture_Get_Surface(g_QZTextures[i]), &width, &height);
    EXPECT_NE(nullptr, pixels) << "page " << i << " decodes at its first draw";
    std::free(pixels);
  }
  EXPECT_GE(pages, 3);
}

// Loads and unloads the file again and again, and reports on standard error what was left behind;
// the exit status is 0 when nothing was. The figures are taken after the page decodes have ended,
// once a few loads have filled the pools and caches, and the least of a run of loads is compared,
// so that a decode thread still letting go of its last bytes does not count: a leak of 64 bytes a
// load fails.
int LoadAgainAndAgain() {
  const datafile::Bytes& file = GameFile();
  constexpr int kLoads = 100, kWarmUp = 5, kRun = 10;
  HeapFigures early, late;
  for (int load = 1; load <= kLoads; ++load) {
    {
      std::unique_ptr<uint8_t[]> data;
      ConsoleCapture quiet;
      const bool loaded = LoadGame(file, data);
      FinishDecodesAhead();
      const size_t held = TextureDecodeAhead_HeldBytes();
      UnloadGameData();
      if (!loaded || held != 0) {
        std::fprintf(stderr, "load %d: %s, %zu decoded bytes held\n%s", load, loaded ? "loaded" : "not loaded", held,
                     quiet.Text().c_str());
        return 1;
      }
    }
    HeapFigures now = HeapNow();
    HeapFigures& run = load <= kWarmUp + kRun ? early : late;
    if (load > kWarmUp && (load <= kWarmUp + kRun || load > kLoads - kRun)) {
      run.manager = std::min(run.manager, now.manager);
      run.system = std::min(run.system, now.system);
    }
  }
  constexpr int64_t kAllowed = 64 * (kLoads - kWarmUp - kRun);
  int status = 0;
  if (late.manager - early.manager > kAllowed) {
    std::fprintf(stderr, "memory manager: %lld -> %lld\n", static_cast<long long>(early.manager),
                 static_cast<long long>(late.manager));
    status = 1;
  }
  if (late.system - early.system > kAllowed) {
    std::fprintf(stderr, "system heap: %lld -> %lld\n", static_cast<long long>(early.system),
                 static_cast<long long>(late.system));
    status = 1;
  }
  return status;
}

// Loading and unloading the same file again and again must leave nothing behind. The loads run in
// a fresh process ("threadsafe" death tests start the program again), so that the figures are those
// of the loads alone and not of what tests that ran earlier in this program set up or left.
TEST(GameDataFile, LoadingItAgainAndAgainKeepsMemoryFlat) {
  ASSERT_FALSE(GameFile().empty());
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(LoadAgainAndAgain()), testing::ExitedWithCode(0), "");
}

TEST(GameDataFile, ObjectsFollowTheGameCodesTableWithTheirParents) {
  std::string dump = datafile::Dump(GameFile());
  std::vector<std::string> objects = Records(dump, "OBJT");
  std::istringstream expected(kObjectOrder);
  int n = 0;
  for (std::string name; expected >> name; ++n) {
    ASSERT_LT(n, static_cast<int>(objects.size()));
    EXPECT_EQ(name, Field(objects[n], 1)) << "object " << n;
  }
  EXPECT_EQ(138, n);
  EXPECT_EQ(138u, objects.size());
  struct Parent {
    int object, parent;
  } parents[] = {{80, 49}, {49, 33}, {5, 33}, {42, 33}, {73, 42}, {59, 42}, {37, 42}, {99, 42}, {94, 42},
                 {52, 22}, {109, 22}, {2, 22}, {61, 22}, {39, 22}, {45, 22}, {15, 22}, {129, 22}, {0, 129},
                 {74, 129}, {97, 129}, {124, 119}, {64, 119}, {93, 119}, {90, 47}, {131, 47}, {75, 38}, {137, 117},
                 {24, 117}, {89, 83}, {20, 83}, {83, 47}, {117, 38}, {77, 113}, {116, 113}, {112, 44}, {32, 44},
                 {57, 44}, {115, 102}, {111, 102}, {108, 102}, {98, 19}, {125, 19}, {120, 85}, {67, 85}, {101, 85}};
  for (const Parent& p : parents)
    EXPECT_EQ(std::to_string(p.parent), Field(objects[p.object], 3)) << objects[p.object];
}

TEST(GameDataFile, RoomsStartWithRoomInitAndHoldTheirLayers) {
  std::string dump = datafile::Dump(GameFile());
  EXPECT_NE(std::string::npos, dump.find("room order 11 0 1 2 3 4 5 6 7 8 9 10")) << dump.substr(0, 400);
  std::vector<std::string> rooms = Records(dump, "ROOM");
  const char* names[] = {"roomCleanUp",    "roomGameOver", "roomCredits",      "roomHowToPlay",
                         "roomLevelStart", "roomTitleScreen", "roomLevel",     "roomSplashScreen",
                         "roomPrepare",    "roomOptions",  "roomIntroCutscene", "roomInit"};
  ASSERT_EQ(12u, rooms.size());
  for (int i = 0; i < 12; ++i) EXPECT_EQ(names[i], Field(rooms[i], 1));
  // Layers the game code finds by name, in the rooms that use them.
  struct Layer {
    const char* room;
    const char* line;
  } layers[] = {
      {"roomLevel", "layer layerTempObjects (instances"},  {"roomLevel", "layer tilesObstacles (instances"},
      {"roomLevel", "layer layerStars (instances"},        {"roomLevel", "layer layerPowerUps (instances"},
      {"roomLevel", "layer layerEnemies (instances"},      {"roomLevel", "layer layerTolvic (instances"},
      {"roomLevel", "layer layerTolvicEffects (instances"}, {"roomLevel", "layer layerTransition (instances"},
      {"roomLevel", "layer tilesBorderCollide (tiles"},    {"roomLevel", "layer tilesBorder (tiles"},
      {"roomPrepare", "layer Background (background"},     {"roomOptions", "layer Background (background"},
      {"roomPrepare", "layer layerLoadoutInstances (instances, depth 240, hidden)"},
      {"roomPrepare", "layer layerCharacterAssets (assets, depth 170, hidden)"},
      {"roomPrepare", "layer instExitPrompt (instances, depth 100, hidden)"},
      {"roomPrepare", "layer layerPopups (instances"},     {"roomPrepare", "layer layerTransitions (instances"},
      {"roomOptions", "layer instExitPrompt (instances, depth 100, hidden)"},
      {"roomOptions", "layer instReallyPrompt (instances, depth 90, hidden)"},
      {"roomTitleScreen", "layer layerTitleScreenTransition (instances"},
      {"roomIntroCutscene", "layer instanceIntroOverlay (instances"},
  };
  std::vector<std::string> lines = Lines(dump);
  for (const Layer& l : layers) {
    std::string block;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind("  ", 0) != 0 || Field(lines[i], 1) != l.room) continue;
      for (size_t j = i + 1; j < lines.size() && lines[j].rfind("    layer ", 0) == 0; ++j) block += lines[j] + "\n";
    }
    EXPECT_NE(std::string::npos, block.find(l.line)) << l.room << ": " << l.line << "\n" << block;
  }
}

TEST(GameDataFile, SpritesTheGameNamesHaveTheirFrames) {
  std::vector<std::string> sprites = Records(datafile::Dump(GameFile()), "SPRT");
  ASSERT_EQ(160u, sprites.size());
  auto frames = [&](int n) { return std::stoi(Field(sprites[n], 3)); };
  auto size = [&](int n) { return Field(sprites[n], 2); };
  for (int wall : {33, 116, 8, 25, 99}) {
    EXPECT_EQ(16, frames(wall)) << sprites[wall];
    EXPECT_EQ("32x32,", size(wall)) << sprites[wall];
  }
  EXPECT_GE(frames(12), 14) << "void hole";
  for (int activator : {28, 29, 30}) EXPECT_EQ(4, frames(activator)) << sprites[activator];
  EXPECT_EQ(7, frames(64)) << "cutscene";
  EXPECT_EQ(3, frames(88)) << "button";
  EXPECT_EQ(2, frames(95)) << "heart";
  EXPECT_EQ(2, frames(11)) << "sleeper";
  EXPECT_EQ(4, frames(36)) << "fireball";
  EXPECT_EQ(13, frames(27)) << "barrier overlay";
  EXPECT_EQ(4, frames(125)) << "hero";
  EXPECT_EQ(4, frames(92)) << "second hero";
  // Palette sheets: a column per palette.
  EXPECT_EQ("16x6,", size(87));
  EXPECT_EQ("16x6,", size(44));
  EXPECT_EQ("10x5,", size(121));
  EXPECT_EQ("10x4,", size(54));
  EXPECT_EQ("5x2,", size(45));
}

TEST(GameDataFile, SoundsAreInTheirGroupsAndDecode) {
  std::string dump = datafile::Dump(GameFile());
  std::vector<std::string> sounds = Records(dump, "SOND");
  ASSERT_EQ(38u, sounds.size());
  const int music[] = {2, 5, 8, 11, 17, 21, 24, 29, 31, 34, 35};
  int counts[3] = {0, 0, 0};
  for (int i = 0; i < 38; ++i) {
    bool isMusic = std::find(std::begin(music), std::end(music), i) != std::end(music);
    std::string group = Field(sounds[i], 5);
    EXPECT_EQ(isMusic ? "1," : "2,", group) << sounds[i];
    ++counts[isMusic ? 1 : 2];
  }
  EXPECT_EQ(11, counts[1]);
  EXPECT_EQ(27, counts[2]);
  std::vector<std::string> groups = Records(dump, "AGRP");
  ASSERT_EQ(3u, groups.size());

  for (int g = 1; g <= 2; ++g) {
    datafile::Bytes file = ReadFile(std::string(QZ_GAME_DIR) + "/audiogroup" + std::to_string(g) + ".dat");
    ASSERT_GE(file.size(), 20u);
    ASSERT_EQ(0, std::memcmp(&file[8], "AUDO", 4));
    uint32_t blobs = datafile::ReadU32(file, 16);
    EXPECT_EQ(static_cast<uint32_t>(counts[g]), blobs);
    for (uint32_t b = 0; b < blobs; ++b) {
      uint32_t at = datafile::ReadU32(file, 20 + 4 * b);
      uint32_t length = datafile::ReadU32(file, at);
      OggBlob blob{&file[at + 4], length, 0};
      int channels = 0;
      const double seconds = DecodedSeconds(blob, &channels);
      EXPECT_GT(seconds, 0.05) << "group " << g << " blob " << b;
      EXPECT_EQ(g == 1 ? 2 : 1, channels) << "music is stereo, effects mono: group " << g << " blob " << b;
      // The intro track (the seventh music track) plays under the whole opening cutscene: seven
      // pictures held 26 seconds in all, each faded in and out over 8 frames at 12 a second.
      if (g == 1 && b == 6) {
        EXPECT_GT(seconds, 26.0 + 14 * 8 / 12.0) << "the intro track";
      }
    }
  }
}

TEST(GameDataFile, FontsAndShaderArePresent) {
  std::string dump = datafile::Dump(GameFile());
  std::vector<std::string> fonts = Records(dump, "FONT");
  ASSERT_EQ(13u, fonts.size());
  // Characters 32 to 126, each with its glyph.
  for (const std::string& f : fonts) EXPECT_NE(std::string::npos, f.find(", 95 glyphs")) << f;
  std::vector<std::string> shaders = Records(dump, "SHDR");
  ASSERT_EQ(1u, shaders.size());
  EXPECT_EQ("shdPaletteSwap", Field(shaders[0], 1));
}

TEST(GameDataFile, TwoBuildsWriteTheSameBytes) {
  TempDir a, b;
  ASSERT_EQ(0, RunProcess(QZ_GAMEDATA_TOOL, {a.Path()}).status);
  ASSERT_EQ(0, RunProcess(QZ_GAMEDATA_TOOL, {b.Path()}).status);
  for (const char* name : {"game.ios", "audiogroup1.dat", "audiogroup2.dat"}) {
    datafile::Bytes first = ReadFile(a.File(name)), second = ReadFile(b.File(name));
    EXPECT_FALSE(first.empty()) << name;
    EXPECT_TRUE(first == second) << name;
  }
}

}  // namespace
