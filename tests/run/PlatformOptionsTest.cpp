// The runner's keys in the options file, section "Mac": the application's name, copyright and
// version, the default orientations, "Debug" and "Trace", and values of the wrong kind.
#include <gtest/gtest.h>

#include <string>

#include "core/OverlayPages.h"
#include "core/RValue.h"
#include "data/DataFileBase.h"
#include "data/IniFile.h"
#include "draw/GraphicsPerf.h"
#include "physics/PhysicsCheck.h"
#include "run/CommandLine.h"
#include "run/PlatformOptions.h"
#include "run/Startup.h"
#include "support/ConsoleCapture.h"

namespace {

// What the options set, put back when a test ends.
struct Switches {
  // Each field copies a global when the struct is built, so a Switches declared at the top of a
  // test captures the state before the test changes it. The destructor writes every field back
  // when the scope ends, which also happens after a failed ASSERT.
  bool debug = g_DebugMode, trace = g_fVMTrace;
  uint8_t overlay = GraphicsPerf::ms_DisplayFlags;
  PhysicsCheckHook check = b2relassert;
  char* name = g_pGameDisplayName;
  int major = g_GameVersionMajor, minor = g_GameVersionMinor, build = g_GameVersionBuild;
  DefaultOrientations orientations = g_DefaultOrientations;
  ShellStartupHooks hooks = g_ShellStartupHooks;
  // The name starts null so each test can see whether the options set one. The previous pointer
  // waits in `name` until the destructor restores it.
  Switches() { g_pGameDisplayName = nullptr; }
  ~Switches() {
    g_DebugMode = debug;
    g_fVMTrace = trace;
    GraphicsPerf::ms_DisplayFlags = overlay;
    b2relassert = check;
    // Whatever name the options left is passed to QZStrFree before the saved pointer goes back.
    QZStrFree(g_pGameDisplayName);
    g_pGameDisplayName = name;
    g_GameVersionMajor = major;
    g_GameVersionMinor = minor;
    g_GameVersionBuild = build;
    g_DefaultOrientations = orientations;
    g_ShellStartupHooks = hooks;
  }
};

// Parses the text as an options file and runs Platform_Setup over it. Every call runs the whole
// setup again on the same globals, so a later Apply starts from what an earlier one left.
void Apply(const std::string& text) {
  IniFile ini;
  ini.SetText(text.c_str());
  ini.ReadIniFile();
  Platform_Setup(&ini);
}

std::string g_copyright;
// The last flags passed to the orientation hook, packed as landscape in bit 0 through
// portraitFlipped in bit 3.
int g_restrictions = 0;

}  // namespace

TEST(PlatformOptions, DebugAndTraceKeysOfTheMacSection) {
  Switches saved;
  g_DebugMode = false;
  g_fVMTrace = false;
  GraphicsPerf::ms_DisplayFlags = 0;
  // With every switch off and the hook null, any change below can only come from the options.
  b2relassert = nullptr;
  // Zero, and the keys in another section, change nothing.
  Apply("[Mac]\nDebug=0\nTrace=0\n[Windows]\nDebug=1\nTrace=1\n");
  // Both keys set to 0 in [Mac], and set to 1 only in [Windows], leave each switch off.
  EXPECT_FALSE(g_DebugMode);
  EXPECT_FALSE(g_fVMTrace);
  EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, 0);
  EXPECT_EQ(b2relassert, nullptr);

  // A value of 2 counts as on just as 1 does. The test also expects the overlay flag 0x02 and
  // zuva_b2relassert to follow from these keys.
  Apply("[Mac]\nDebug=1\nTrace=2\n");
  EXPECT_TRUE(g_DebugMode);
  EXPECT_TRUE(g_fVMTrace);
  EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, 0x02);
  EXPECT_EQ(b2relassert, &zuva_b2relassert);
}

TEST(PlatformOptions, NameCopyrightAndVersionReachTheShellAndTheOverlay) {
  Switches saved;
  g_ShellStartupHooks.propagateCopyright = [](const char* text) { g_copyright = text; };
  g_copyright.clear();
  char line[64];
  // Switches cleared the name, so no version line can be built.
  EXPECT_FALSE(GraphicsPerf::GameVersionLine(line, sizeof line)) << "no name, no line";

  // The quotes around the name are dropped, since the line reads "Probe". Only major.minor appear
  // in the line; the build number 31 is kept only in g_GameVersionBuild.
  Apply("[Mac]\nDisplayName=\"Probe\"\nCopyright=(c) Probe Works\nMajorVersion=2\nMinorVersion=5\nBuildVersion=31\n");
  ASSERT_TRUE(GraphicsPerf::GameVersionLine(line, sizeof line));
  EXPECT_STREQ("Game : Probe v2.5", line);
  EXPECT_EQ(31, g_GameVersionBuild);
  EXPECT_EQ("(c) Probe Works", g_copyright);

  // A file without the keys keeps what they set.
  Apply("[Mac]\nTrace=0\n");
  // The second file has none of the name or version keys, and the line from the first file
  // survives.
  ASSERT_TRUE(GraphicsPerf::GameVersionLine(line, sizeof line));
  EXPECT_STREQ("Game : Probe v2.5", line);
}

TEST(PlatformOptions, OrientationKeysSetTheirDefaultAndRestrictTheShell) {
  Switches saved;
  g_ShellStartupHooks.restrictOrientation = [](bool landscape, bool portrait, bool landscapeFlipped,
                                               bool portraitFlipped) {
    g_restrictions = landscape | (portrait << 1) | (landscapeFlipped << 2) | (portraitFlipped << 3);
  };
  // Landscape and landscapeFlipped start on, so keys that are absent can be told apart from keys
  // set off.
  g_DefaultOrientations = {true, false, true, false};
  Apply("[Mac]\nOrientPortrait=2\nOrientLandscape=False\n");
  EXPECT_FALSE(g_DefaultOrientations.landscape);
  EXPECT_TRUE(g_DefaultOrientations.portrait);
  EXPECT_TRUE(g_DefaultOrientations.landscapeFlipped) << "an absent key leaves its flag";
  EXPECT_FALSE(g_DefaultOrientations.portraitFlipped) << "an absent key leaves its flag";
  // Landscape off, portrait on, landscapeFlipped kept on, portraitFlipped kept off gives bits 1
  // and 2, which is 0b0110.
  EXPECT_EQ(0b0110, g_restrictions);

  Apply("[Mac]\nOrientPortraitFlipped=True\nOrientLandscapeFlipped=0\n");
  // Portrait stays on from the last file, landscapeFlipped is now off and portraitFlipped is on,
  // giving bits 1 and 3, which is 0b1010.
  EXPECT_EQ(0b1010, g_restrictions);
}

// A value of the wrong kind, too long for the shell or not UTF-8 changes nothing and is named on
// one console line.
TEST(PlatformOptions, ValuesOfTheWrongKindKeepTheDefaultsWithOneLine) {
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"a word for a number", "MajorVersion=two"},
      {"a number past the int range", "MinorVersion=99999999999"},
      {"a number with trailing text", "BuildVersion=3b"},
      {"an empty number", "Debug=\"\""},
      {"a word for an orientation", "OrientPortrait=maybe"},
      {"a name of 10,000 characters", "DisplayName=" + std::string(10000, 'n')},
      {"a name that is not UTF-8", "DisplayName=Pro\xC3\x28" "be"},
      {"an overlong encoding", "Copyright=\xC0\xAF"},
      {"a surrogate", "Copyright=\xED\xA0\x80"},
  };
  for (const Case& c : cases) {
    // A fresh Switches for each case resets the name to null and restores everything the case
    // changed.
    Switches saved;
    g_ShellStartupHooks.propagateCopyright = [](const char* text) { g_copyright = text; };
    g_copyright = "unchanged";
    // All four flags start off, yet the check below expects portrait on after setup, even for the
    // bad OrientPortrait value.
    g_DefaultOrientations = {};
    g_DebugMode = false;
    g_GameVersionMajor = 1;
    g_GameVersionMinor = 0;
    g_GameVersionBuild = 7;
    ConsoleCapture console;
    Apply("[Mac]\n" + c.text + "\n");
    // Each bad value must give exactly one console line carrying this prefix; on failure the
    // captured text is printed as well.
    EXPECT_EQ(1, console.Count("options.ini: [Mac] ")) << c.what << "\n" << console.Text();
    // The 10,000-character name and the names that are not UTF-8 all leave the name unset.
    EXPECT_EQ(nullptr, g_pGameDisplayName) << c.what;
    EXPECT_EQ("unchanged", g_copyright) << c.what;
    EXPECT_EQ(1, g_GameVersionMajor) << c.what;
    EXPECT_EQ(0, g_GameVersionMinor) << c.what;
    EXPECT_EQ(7, g_GameVersionBuild) << c.what;
    EXPECT_TRUE(g_DefaultOrientations.portrait) << c.what;
    EXPECT_FALSE(g_DebugMode) << c.what;
  }
}
