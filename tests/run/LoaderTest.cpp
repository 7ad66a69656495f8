// The data-file loaders in process: chunk readers on files written by tools/datafile, the
// binding of a fake compiled game, and every cut point of a small file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/ArrayAccess.h"
#include "core/CompiledCode.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/OverlayPages.h"
#include "core/VariableNames.h"
#include "datafile/CodeTables.h"
#include "datafile/DataFileWriter.h"
#include "datafile/Extensions.h"
#include "datafile/Header.h"
#include "datafile/Languages.h"
#include "datafile/Options.h"
#include "datafile/Scripts.h"
#include "draw/WindowSettings.h"
#include "room/Room.h"
#include "platform/Extension.h"
#include "platform/ExtensionPackage.h"
#include "run/CodeTables.h"
#include "run/CommandLine.h"
#include "run/DataFile.h"
#include "run/Header.h"
#include "run/Language.h"
#include "run/Options.h"
#include "run/Script.h"
#include "support/FakeGame.h"
#include "support/LoadedData.h"

using datafile::Bytes;

namespace {

// Files are loaded in process the way start-up does (tests/support/LoadedData.h).
using Loaded = LoadedData;

datafile::Gen8Header Header(int version = 17) {
  datafile::Gen8Header h;
  h.version = static_cast<uint8_t>(version);
  return h;
}

}  // namespace

TEST(Loader, HeaderFieldsFollowTheVersion) {
  struct Case {
    int version;
    int generation;
    int expectPort;
    uint32_t expectSteam;
    int expectWidth;
    float expectSpeed;
  };
  // Version 13 reads the Steam id but not the port; version 7 keeps the default window; version 14
  // with generation 1 has no frame rate.
  const Case cases[] = {{17, 2, 7000, 42, 640, 30.0f},
                        {13, 2, 6502, 42, 640, 0.0f},
                        {14, 1, 7000, 42, 640, 0.0f},
                        {7, 2, 6502, 0, 1024, 0.0f}};
  for (const Case& c : cases) {
    g_DebuggerServerPort = 6502;
    g_SteamAppId = 0;
    g_InitialScreenSizeX = 1024;
    g_WadGameSpeed = 0;
    datafile::Writer w;
    datafile::Gen8Header h = Header(c.version);
    h.runtimeGeneration = c.generation;
    h.debuggerPort = 7000;
    h.steamAppId = 42;
    h.windowWidth = 640;
    h.frameRate = 30.0f;
    h.projectName = "Proj";
    h.configName = "";
    WriteHeader(w, h);
    Loaded l;
    ASSERT_TRUE(l.Load(w.Finish())) << c.version;
    EXPECT_EQ(c.version, g_wadVersion);
    EXPECT_EQ(c.expectPort, g_DebuggerServerPort) << c.version;
    EXPECT_EQ(c.expectSteam, g_SteamAppId) << c.version;
    EXPECT_EQ(c.expectWidth, g_InitialScreenSizeX) << c.version;
    EXPECT_EQ(c.expectSpeed, g_WadGameSpeed) << c.version;
    EXPECT_STREQ("Default", g_pGameConfigName);
    EXPECT_STREQ("Proj", g_pGameProjectName);
    EXPECT_EQ(c.version > 14, g_subFunctionsOption);
    // The caption a game sets takes effect for data of the newer generation.
    FINALIZE_Graphics_Window_Settings();
    GR_Window_Set_Caption("Caption", false);
    EXPECT_STREQ(c.generation > 1 ? "Caption" : "", GR_Window_Get_Caption()) << c.version;
    FINALIZE_Graphics_Window_Settings();
  }
}

TEST(Loader, RuntimeIdsFollowTheLargestIdsTheRoomsPlace) {
  Room_Set_maxid(100000);
  Room_Set_maxtileid(10000000);
  datafile::Writer w;
  datafile::Gen8Header h = Header();
  h.lastInstanceId = 100123;
  h.lastTileId = 10000456;
  WriteHeader(w, h);
  Loaded l;
  ASSERT_TRUE(l.Load(w.Finish()));
  EXPECT_EQ(100123, Room_Get_maxid());
  EXPECT_EQ(10000456, Room_Get_maxtileid());
}

TEST(Loader, HeaderWithoutProjectNameOrTooOldFails) {
  {
    datafile::Writer w;
    WriteHeader(w, Header());
    Bytes b = w.Finish();
    std::memset(&b[8 + 8 + 40], 0, 4);  // project name offset 0: an empty name
    Loaded l;
    ASSERT_TRUE(l.Load(b));
    EXPECT_STREQ("", g_pGameProjectName);
  }
  {
    datafile::Writer w;
    WriteHeader(w, Header(5));
    Loaded l;
    EXPECT_FALSE(l.Load(w.Finish()));
  }
}

TEST(Loader, OptionsInBothLayouts) {
  Option_Init();
  {
    datafile::Writer w;
    WriteHeader(w, Header());
    datafile::OptnNew o;
    o.flags = (1ull << 1) | (1ull << 29) | (1ull << 27);
    o.scale = 3;
    o.constants = {{"@@DrawColour", "0xFF0000"}, {"Speed", "12"}, {"@@SleepMargin", "7"}, {"VersionMajor", "4"}};
    WriteOptions(w, o);
    Loaded l;
    ASSERT_TRUE(l.Load(w.Finish()));
    EXPECT_EQ(16711680u, Draw_Color);
    EXPECT_EQ(16711680u, g_InitialDrawColor);
    EXPECT_TRUE(option_interpolate);
    EXPECT_TRUE(g_fCopyOnWriteEnabled);
    EXPECT_TRUE(g_Collision_Compatibilty_Mode);
    EXPECT_EQ(3, option_scale);
    EXPECT_EQ(4, g_GameVersionMajor);
    ASSERT_EQ(2, option_const_numb);  // the special constants are not stored
    EXPECT_STREQ("Speed", option_const_name[0]);
    EXPECT_STREQ("12", option_const_val[0]);
    EXPECT_STREQ("VersionMajor", option_const_name[1]);
  }
  {
    // A newer layout of another version changes nothing.
    datafile::Writer w;
    WriteHeader(w, Header());
    datafile::OptnNew o;
    o.layoutVersion = 3;
    g_fCopyOnWriteEnabled = false;  // set only by loading: the defaults do not touch it
    o.flags = ~0ull;
    o.scale = 9;
    o.constants = {{"@@DrawColour", "255"}};
    WriteOptions(w, o);
    Loaded l;
    ASSERT_TRUE(l.Load(w.Finish()));
    EXPECT_FALSE(option_interpolate);
    EXPECT_FALSE(g_fCopyOnWriteEnabled);
    EXPECT_EQ(100, option_scale);
    EXPECT_EQ(0, option_const_numb);
  }
  {
    // Older layout: words, decimal draw colour; -inawindow keeps full screen off.
    datafile::Writer w;
    WriteHeader(w, Header());
    datafile::OptnOld o;
    o.words[0] = 1;   // full screen
    o.words[5] = 2;   // scale
    o.words[8] = 0x123456;
    o.constants = {{"@@DrawColour", "255"}, {"A", "b"}};
    WriteOptions(w, o);
    g_fInAWindow = true;
    Loaded l;
    bool ok = l.Load(w.Finish());
    g_fInAWindow = false;
    ASSERT_TRUE(ok);
    EXPECT_FALSE(option_fullscreen);
    EXPECT_EQ(2, option_scale);
    EXPECT_EQ(0x123456u, option_windowcolor);
    EXPECT_EQ(255u, Draw_Color);
    ASSERT_EQ(1, option_const_numb);
    EXPECT_STREQ("A", option_const_name[0]);
  }
}

TEST(Loader, LanguagesChooseByNameAndRegion) {
  datafile::Writer w;
  WriteHeader(w, Header());
  WriteLanguages(w, {"hello", "bye", "yes"},
            {{"en", "GB", {"Hello", "Bye", "Yes"}}, {"en", "", {"Hi"}}, {"en", "US", {"Howdy"}}});
  Loaded l;
  ASSERT_TRUE(l.Load(w.Finish()));
  ASSERT_EQ(3, CLangMan::m_NumLanguages);
  ASSERT_EQ(3, CLangMan::m_NumStrings);
  EXPECT_EQ(0, CLangMan::m_nActiveLanguage);
  EXPECT_STREQ("bye", CLangMan::m_StringIDs[1]);
  EXPECT_STREQ("Hello", CLangMan::m_pLanguages[0].strings[0]);
  EXPECT_EQ(nullptr, CLangMan::m_pLanguages[1].strings[2]);

  struct Case {
    const char* name;
    const char* region;
    int expect;
  };
  const Case cases[] = {{"en", "US", 2}, {"en", "AU", 1}, {"fr", "FR", 0}, {"en", "GB", 0}};
  for (const Case& c : cases) {
    CLangMan::m_nActiveLanguage = -1;
    CLangMan::SetActiveLanguage(c.name, c.region);
    EXPECT_EQ(c.expect, CLangMan::m_nActiveLanguage) << c.name << "/" << c.region;
  }
  const char* name = nullptr;
  const char* region = nullptr;
  CLangMan::SetActiveLanguage("en", "AU");
  CLangMan::GetActiveLanguage(&name, &region);
  EXPECT_STREQ("en", name);
  EXPECT_STREQ("", region);
  MemoryManager::Free(name);
  MemoryManager::Free(region);
}

TEST(Loader, LanguageChunkWithoutStringsLeavesNoLanguage) {
  datafile::Writer w;
  WriteHeader(w, Header());
  WriteLanguages(w, {}, {{"en", "GB", {}}});
  Loaded l;
  ASSERT_TRUE(l.Load(w.Finish()));
  EXPECT_EQ(0, CLangMan::m_NumLanguages);
  EXPECT_EQ(-1, CLangMan::m_nActiveLanguage);
  const char* name = "x";
  const char* region = "y";
  CLangMan::GetActiveLanguage(&name, &region);
  EXPECT_EQ(nullptr, name);
  EXPECT_EQ(nullptr, region);
}

TEST(Loader, ScriptsAreFoundByNameAndIdAndBindTheCompiledCode) {
  static QZRValue& (*const noop)(CInstance*, CInstance*, QZRValue&, int, QZRValue**) =
      [](CInstance*, CInstance*, QZRValue& r, int, QZRValue**) -> QZRValue& { return r; };
  FakeGame game;
  QZScriptRecord* foo = game.Script("kql_Script_foo", noop);       // code 0
  QZScriptRecord* other = game.Script("kql_Script_unknown", noop); // code 1: no such script
  game.Script("kql_Script_foo2", noop);                             // code 2
  QZFuncRecord* asBuiltin = game.Builtin("kql_Script_foo");
  QZVarRecord* hp = game.Variable("hp");
  game.globalCount = 0;

  datafile::Writer w;
  WriteHeader(w, Header());
  WriteScripts(w, {datafile::ScriptEntry{"kql_Script_foo", 2}, std::nullopt, datafile::ScriptEntry{"bar", 1},
                datafile::ScriptEntry{"kql_Script_foo", 0}});
  Loaded l;
  ASSERT_TRUE(l.Load(w.Finish(), &game));
  ASSERT_EQ(4, Script_Number());
  EXPECT_EQ(nullptr, Script_Data(1));
  EXPECT_EQ(3, Script_Find("kql_Script_foo"));  // the higher index wins
  EXPECT_EQ(100003, Script_Find_Id("foo"));
  EXPECT_EQ(100002, Script_Find_Id("bar"));
  EXPECT_EQ(-1, Script_Find("foo"));
  EXPECT_STREQ("foo", Script_Id_Name(100003));
  EXPECT_STREQ("bar", Script_Id_Name(2));
  EXPECT_STREQ("<undefined>", Script_Id_Name(100001));
  EXPECT_FALSE(Script_Exists(100001));
  EXPECT_TRUE(Script_Exists(100002));

  // Binding: a built-in record naming a script gets the script's id; a script record keeps
  // 100000 + its position when no script has its name; variables get instance ids.
  EXPECT_EQ(100003, asBuiltin->index);
  EXPECT_EQ(100003, foo->id);
  EXPECT_EQ(100001, other->id);
  EXPECT_GE(hp->slot, 100000);
  EXPECT_STREQ("hp", Code_Variable_Find_Name(nullptr, 0, hp->slot));

  ASSERT_TRUE(Script_Prepare());
  EXPECT_EQ(&g_pLLVMVars->pCode[2], Script_Data(0)->m_pCompiled);
}

TEST(Loader, ScriptWhoseCodeIndexHasNoCompiledFunctionFailsToPrepare) {
  FakeGame game;
  datafile::Writer w;
  WriteHeader(w, Header());
  WriteScripts(w, {datafile::ScriptEntry{"kql_Script_lost", 5}});
  Loaded l;
  ASSERT_TRUE(l.Load(w.Finish(), &game));
  bool threw = false;
  try {
    EXPECT_FALSE(Script_Prepare());
  } catch (...) {
    threw = true;  // the compilation error is raised as a runtime error
  }
  EXPECT_TRUE(threw || Error_LastMessage()[0] != '\0');
  EXPECT_NE(nullptr, std::strstr(Error_LastMessage(), "COMPILATION ERROR in Script: kql_Script_lost"));
}

TEST(Loader, VariableAndFunctionChainsArePatched) {
  // Newer layout. VARI's chain names instructions whose operand word (+4) holds the distance to
  // the next use in its low 28 bits; FUNC's chain names the words themselves.
  datafile::Writer w;
  WriteHeader(w, Header(17));
  WriteScripts(w, {datafile::ScriptEntry{"kql_Script_a", 0}});
  std::vector<uint32_t> starts =
      datafile::WriteCode(w, {datafile::CodeRecord{"code", {0xA0000000u, 8u, 0xB0000000u, 0x0FFFFFFFu, 0u}}}, 17);
  uint32_t code = starts[0];
  datafile::WriteVariables(w, {0, 2, 0}, {datafile::VariRecord{"zz_fuel", -1, 0, 2, code}}, 17);
  datafile::WriteFunctions(w, {datafile::FuncRecord{"kql_Script_a", 1, code + 16}}, {{"code", {"i", "j"}}}, 17);
  Loaded l;
  ASSERT_TRUE(l.Load(w.Finish()));
  const uint8_t* words = l.Data() + code;
  auto word = [words](int i) {
    uint32_t v;
    std::memcpy(&v, words + 4 * i, 4);
    return v;
  };
  EXPECT_EQ(100000u, word(1));                // the variable's id, top bits of the old word kept
  EXPECT_EQ(0x08000000u | 100000u, word(3));
  EXPECT_EQ(0xA0000000u, word(0));            // instructions themselves untouched
  EXPECT_EQ(100000u, word(4));                // the script's callable id
  ASSERT_EQ(1, g_numFunctionsForLocalVars);
  EXPECT_STREQ("code", g_localVariableNamesForFunctions[0].m_pName);
  EXPECT_EQ(2, g_localVariableNamesForFunctions[0].m_count);
}

TEST(Loader, OlderCodeIsRenumbered) {
  datafile::Writer w;
  WriteHeader(w, Header(14));
  std::vector<uint32_t> starts = datafile::WriteCode(
      w, {datafile::CodeRecord{"old", {0x01000000u, 0x110000ABu, 0x57000000u, 0x01000000u, 0x01000000u, 0x1F000000u}}},
      14);
  Loaded l;
  ASSERT_TRUE(l.Load(w.Finish()));
  const uint32_t expected[] = {0x05000000u,   // 1 -> 5
                               0x150001ABu,   // 17 -> 21, comparison kind 1 in bits 8-15
                               0x56000000u,   // 23 -> 22, with an 8-byte operand (type 0)...
                               0x01000000u,   // ...which is stepped over, not renumbered
                               0x01000000u,
                               0x1F000000u};  // 31 stays
  for (int i = 0; i < 6; ++i) {
    uint32_t v;
    std::memcpy(&v, l.Data() + starts[0] + 4 * i, 4);
    EXPECT_EQ(expected[i], v) << i;
  }
}

TEST(Loader, ChainsOutsideTheFileFailTheLoad) {
  datafile::Writer w;
  WriteHeader(w, Header(17));
  datafile::WriteVariables(w, {0, 2, 0}, {datafile::VariRecord{"speed", -1, 0, 3, 0xFFFFFF00u}}, 17);
  Loaded l;
  EXPECT_FALSE(l.Load(w.Finish()));
}

TEST(Loader, EveryCutPointFailsWithoutReadingOutsideTheFile) {
  datafile::Writer w;
  datafile::Gen8Header h = Header();
  h.roomOrder = {0, 1};
  WriteHeader(w, h);
  datafile::OptnNew o;
  o.constants = {{"@@DrawColour", "0xFF"}, {"K", "V"}};
  WriteOptions(w, o);
  WriteScripts(w, {datafile::ScriptEntry{"kql_Script_a", 0}});
  datafile::WriteCodeIndexList(w, "GLOB", {0});
  WriteLanguages(w, {"id"}, {{"en", "GB", {"text"}}});
  Bytes full = w.Finish();
  {
    Loaded l;
    ASSERT_TRUE(l.Load(full));
  }
  for (size_t cut = 0; cut < full.size(); ++cut) {
    Bytes part(full.begin(), full.begin() + cut);
    Loaded l;
    EXPECT_FALSE(l.Load(part)) << "cut at " << cut;
    // The same cut with its length word mended: the walk meets a chunk past the end, or a
    // reference into the missing part.
    if (cut >= 8) {
      uint32_t len = static_cast<uint32_t>(cut - 8);
      std::memcpy(&part[4], &len, 4);
      Loaded mended;
      EXPECT_FALSE(mended.Load(part)) << "mended cut at " << cut;
    }
  }
}

TEST(Loader, CommandLineSwitches) {
  struct Case {
    const char* line;
    bool debug;
    const char* game;
    int overlayPages;
  };
  const Case cases[] = {
      {"-debug -game a.ios", true, "a.ios", 0x02},
      {"-game a.ios -debug -audiodebug", false, "a.ios", 0x10},
      {"-game \"my folder/a b.ios\" -headless", false, "my folder/a b.ios", 0},
      {"  -game\t x.ios  ", false, "x.ios", 0},
  };
  for (const Case& c : cases) {
    CommandLine_Free();
    GraphicsPerf::ms_DisplayFlags = 0;
    ProcessCommandLine(c.line);
    EXPECT_EQ(c.debug, g_DebugMode) << c.line;
    EXPECT_STREQ(c.game, g_pGameName) << c.line;
    EXPECT_EQ(c.overlayPages, GraphicsPerf::ms_DisplayFlags) << c.line;
  }
  GraphicsPerf::ms_DisplayFlags = 0;
  // Headless: no window, so no error window, and no collection.
  EXPECT_TRUE(g_bHeadless);
  EXPECT_TRUE(g_fNoErrorWindow);
  EXPECT_FALSE(g_fDoGC);
  EXPECT_EQ(2, g_nArgC);
  CommandLine_Free();
  g_bHeadless = false;
  g_fNoErrorWindow = false;
  g_fDoGC = true;
}

// The shell parses at launch and again with the rebuilt line: each parse starts from debug off and
// no overlay pages, whatever the one before chose.
TEST(Loader, ASecondParseStartsFromTheResets) {
  struct Case {
    const char* first;
    const char* second;
    bool debug;
    int overlayPages;
  };
  const Case cases[] = {
      {"-debug -game a.ios", "-game a.ios", false, 0},
      {"-audiodebug -game a.ios", "-game a.ios", false, 0},
      {"-debug -audiodebug -game a.ios", "", false, 0},
      // The game is known from the first parse: "-debug" no longer counts, "-audiodebug" does.
      {"-game a.ios", "-debug -audiodebug", false, 0x10},
  };
  for (const Case& c : cases) {
    CommandLine_Free();
    GraphicsPerf::ms_DisplayFlags = 0;
    ProcessCommandLine(c.first);
    ProcessCommandLine(c.second);
    EXPECT_EQ(c.debug, g_DebugMode) << c.first << " then " << c.second;
    EXPECT_EQ(c.overlayPages, GraphicsPerf::ms_DisplayFlags) << c.first << " then " << c.second;
  }
  CommandLine_Free();
  GraphicsPerf::ms_DisplayFlags = 0;
  g_DebugMode = false;
}

// Inputs the data-file fuzzer (fuzz/) found, kept so they keep loading without faults.
TEST(Loader, FuzzerFindingsLoadWithoutFaults) {
  std::string dir = std::string(QZ_SOURCE_DIR) + "/fuzz/regressions";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Loaded l;
    l.Load(bytes);  // either result is fine; the load must not read outside the file
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

namespace {

datafile::ExtnFunction ExtFunction(const std::string& name, int id, int argc) {
  datafile::ExtnFunction f;
  f.name = name;
  f.id = id;
  f.externalName = name + "_ext";
  f.argTypes.assign(static_cast<size_t>(argc < 0 ? 0 : argc), 1);
  if (argc < 0) f.argCountOverride = argc;
  return f;
}

datafile::ExtnPackage ExtPackage(const std::string& folder, std::vector<std::optional<datafile::ExtnFunction>> fs) {
  datafile::ExtnFile file;
  file.fileName = folder + ".dll";
  file.initFunction = "init_" + folder;
  file.finalFunction = "final_" + folder;
  file.functions = std::move(fs);
  datafile::ExtnPackage p;
  p.folder = folder;
  p.name = folder + "Name";
  p.className = folder + "Class";
  p.files = {file, std::nullopt};
  return p;
}

Bytes ExtnFile(const datafile::ExtnChunk& chunk) {
  datafile::Writer w;
  WriteHeader(w, Header());
  WriteExtensions(w, chunk);
  return w.Finish();
}

}  // namespace

TEST(Loader, ExtensionPackagesAndTheirLookups) {
  {
    Loaded l;
    ASSERT_TRUE(l.Load(ExtnFile({})));
    EXPECT_EQ(0, Extension_Main_number);
    EXPECT_EQ(-1, Extension_Function_GetId("anything"));
    EXPECT_EQ(-100, Extension_Function_GetArguments(0));
    EXPECT_EQ(nullptr, Extension_Function_GetName(0));
  }
  datafile::ExtnFunction wide = ExtFunction("wide", 3, 20);
  wide.argTypes[15] = 7;
  datafile::ExtnChunk c;
  c.packages = {ExtPackage("A", {ExtFunction("shared", 1, -1), wide, std::nullopt}), std::nullopt,
                ExtPackage("ZuvaGames", {ExtFunction("shared", 2, 2), ExtFunction("other", 1, 2)})};
  Loaded l;
  ASSERT_TRUE(l.Load(ExtnFile(c)));
  ASSERT_EQ(3, Extension_Main_number);
  ASSERT_NE(nullptr, Extension_Main[0]);
  EXPECT_EQ(nullptr, Extension_Main[1]);
  ASSERT_NE(nullptr, Extension_Main[2]);
  EXPECT_STREQ("ZuvaGames", Extension_Main[2]->GetFolder());
  EXPECT_STREQ("AName", Extension_Main[0]->GetName());
  EXPECT_STREQ("AClass", Extension_Main[0]->GetClassName());

  const CExtensionFile* file = Extension_Main[0]->GetIncludes(0);
  EXPECT_STREQ("A.dll", file->GetFileName());
  EXPECT_STREQ("init_A", file->GetFunction_Init());
  EXPECT_STREQ("final_A", file->GetFunction_Final());
  ASSERT_EQ(3, file->GetFunctionsCount());
  // A zero function entry is an empty function; a zero file entry an empty file.
  EXPECT_EQ(nullptr, file->GetFunction(2)->GetName());
  EXPECT_EQ(-1, file->GetFunction(2)->GetArgCount());
  const CExtensionFile* empty = Extension_Main[0]->GetIncludes(1);
  EXPECT_EQ(nullptr, empty->GetFileName());
  EXPECT_EQ(0, empty->GetFunctionsCount());
  EXPECT_EQ(0, empty->GetKind());

  // Twenty declared types: the count stays, types past the sixteenth read back as real.
  const CExtensionFunction* w = Extension_Main[0]->FunctionFindName("wide");
  ASSERT_NE(nullptr, w);
  EXPECT_EQ(20, w->GetArgCount());
  EXPECT_EQ(1, w->GetArgType(0));
  EXPECT_EQ(7, w->GetArgType(15));
  for (int i = 16; i < 20; ++i) EXPECT_EQ(2, w->GetArgType(i)) << i;
  EXPECT_STREQ("wide_ext", w->GetExternalName());

  EXPECT_EQ(1, Extension_Function_GetId("shared"));  // the earlier package wins
  EXPECT_EQ(-1, Extension_Function_GetId("Shared"));  // names match case-sensitively
  EXPECT_EQ(2, Extension_Function_GetArguments(1));   // count -1 found first, 2 later
  EXPECT_EQ(20, Extension_Function_GetArguments(3));
  EXPECT_STREQ("shared", Extension_Function_GetName(1));
  EXPECT_EQ(-100, Extension_Function_GetArguments(99));
  Extension_Init();
  EXPECT_EQ(-1, Extension_Function_GetId("shared"));
}

// Offsets and counts that lead outside the file skip the record they belong to and never read
// outside the file (the bytes are an allocation of exactly the file's size).
TEST(Loader, BrokenExtensionChunkSkipsRecords) {
  datafile::ExtnChunk c;
  c.packages = {ExtPackage("A", {ExtFunction("f", 0, 2), ExtFunction("g", 1, 1)}), ExtPackage("B", {})};
  const Bytes good = ExtnFile(c);
  // Find the chunk and its records.
  size_t at = 8;
  while (std::memcmp(&good[at], "EXTN", 4) != 0) at += 8 + WAD_U32(&good[at + 4]);
  const size_t body = at + 8;
  auto u32 = [](const Bytes& b, size_t o) { return WAD_U32(&b[o]); };
  const size_t pkgA = u32(good, body + 4);
  const size_t fileA = u32(good, pkgA + 16);
  const size_t fnF = u32(good, fileA + 20);
  auto patched = [&](size_t offset, uint32_t value) {
    Bytes b = good;
    std::memcpy(&b[offset], &value, 4);
    return b;
  };
  const uint32_t past = static_cast<uint32_t>(good.size()) + 16;
  struct Case {
    const char* what;
    Bytes bytes;
    int packages;      // table size
    bool packageA;     // slot 0 filled
    int functionsInA;  // functions of A's first file
    int idOfG;         // Extension_Function_GetId("g")
  };
  const Case cases[] = {
      {"huge package count", patched(body, 0x40000000u), 0, false, 0, -1},
      {"package past the end", patched(body + 4, past), 2, false, 0, -1},
      {"package name past the end", patched(pkgA + 4, past), 2, false, 0, -1},
      {"huge file count", patched(pkgA + 12, 0x7FFFFFFF), 2, true, -1, -1},
      {"negative file count", patched(pkgA + 12, 0xFFFFFFFFu), 2, true, -1, -1},
      {"file past the end", patched(pkgA + 16, past), 2, true, 0, -1},
      {"huge function count", patched(fileA + 16, 0x10000000u), 2, true, 0, -1},
      {"function past the end", patched(fileA + 20, past), 2, true, 2, 1},
      {"huge argument count", patched(fnF + 20, 0x7FFFFFFF), 2, true, 2, 1},
      {"external name past the end", patched(fnF + 16, past), 2, true, 2, 1},
  };
  for (const Case& k : cases) {
    Loaded l;
    ASSERT_TRUE(l.Load(k.bytes)) << k.what;
    EXPECT_EQ(k.packages, Extension_Main_number) << k.what;
    if (Extension_Main_number == 0) continue;
    ASSERT_EQ(k.packageA, Extension_Main[0] != nullptr) << k.what;
    ASSERT_NE(nullptr, Extension_Main[1]) << k.what;
    EXPECT_STREQ("BName", Extension_Main[1]->GetName()) << k.what;
    if (!k.packageA) continue;
    const CExtensionFile* f = Extension_Main[0]->GetIncludes(0);
    EXPECT_EQ(k.functionsInA, f ? f->GetFunctionsCount() : -1) << k.what;
    EXPECT_EQ(k.idOfG, Extension_Function_GetId("g")) << k.what;
  }
  // The final text of the file without its terminator: the text is outside the file.
  Bytes cut = good;
  cut.back() = 'x';
  Loaded l;
  EXPECT_TRUE(l.Load(cut));
  Extension_Init();
}
