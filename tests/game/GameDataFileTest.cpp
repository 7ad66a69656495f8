// The game's own data file as the build writes it: the runner loads it with the game's compiled
// code without a warning, it holds the object table, rooms, sprites, sounds and fonts the game code
// names, and two builds write the same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GameTables.h"
#include "datafile/DataFileWriter.h"
#include "datafile/Dump.h"
#include "run/CompiledCode.h"
#include "run/DataFile.h"
#include "run/Object.h"
#include "support/ConsoleCapture.h"
#include "support/Process.h"

namespace {

datafile::Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return datafile::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const datafile::Bytes& GameFile() {
  static const datafile::Bytes bytes = ReadFile(QZ_GAME_DATAFILE);
  return bytes;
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

TEST(GameDataFile, RunnerLoadsItWithTheGameCodeWithoutAWarning) {
  const datafile::Bytes& file = GameFile();
  ASSERT_FALSE(file.empty());
  std::unique_ptr<uint8_t[]> data(new uint8_t[file.size()]);
  std::memcpy(data.get(), file.data(), file.size());
  delete g_pLLVMVars;
  g_pLLVMVars = new SLLVMVars{};
  GameTables_Fill(g_pLLVMVars);
  g_nLLVMCodeEntries = g_pLLVMVars->nCodeEntries;
  ConsoleCapture capture;
  int len = static_cast<int>(file.size());
  ASSERT_TRUE(GetResolution(data.get(), len)) << capture.Text();
  ASSERT_TRUE(LoadGameData(data.get(), len)) << capture.Text();
  // What the debug console may show: the collision-table timing, and chunks whose readers are not
  // part of this runner yet.
  for (const std::string& line : Lines(capture.Text())) {
    bool expected = line.rfind("Collision Event time(microsecs)=", 0) == 0 ||
                    line.find("chunk not loaded: this runner has no loader for it yet") != std::string::npos;
    EXPECT_TRUE(expected) << line;
  }
  EXPECT_STREQ("oEnemyAttackShot", Object_Name(0));
  EXPECT_STREQ("oDefenseExplode", Object_Name(137));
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
