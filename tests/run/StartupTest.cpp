// The runner as a process: the start-up sequence on data files written by tools/datafile, the
// command line, and how a broken or missing data file ends the run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFileWriter.h"
#include "datafile/CodeTables.h"
#include "datafile/Header.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "datafile/Scripts.h"
#include "draw/WindowView.h"
#include "run/InputState.h"
#include "run/Startup.h"
#include "support/Process.h"

namespace {

bool Has(const ProcessResult& r, const std::string& text) { return r.output.find(text) != std::string::npos; }

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

// The game executable with a file that has no rooms: it loads, finds nothing to run and ends. (The
// game's own data file runs until the player quits; tests/game loads it in process.)
TEST(Startup, RunsADataFileAndExitsCleanly) {
  TempDir save;
  ASSERT_EQ(0, RunProcess(QZ_DATAFILE_TOOL, {"minimal", save.File("minimal.ios")}).status);
  ProcessResult r = RunProcess(QZ_GAME_PATH, {"-game", save.File("minimal.ios"), "-headless"},
                               {"XDG_DATA_HOME=" + save.Path()});
  EXPECT_EQ(0, r.status) << r.output;
  EXPECT_TRUE(Has(r, "IFF wad found")) << r.output;
}

TEST(Startup, PrintsTheBannerAndOneLinePerChunk) {
  TempDir dir;
  datafile::Writer w;
  WriteHeader(w, datafile::Gen8Header{});
  datafile::WriteCodeIndexList(w, "GLOB", {});
  w.Chunk("DAFL", {1, 2, 3, 4});
  ASSERT_TRUE(datafile::WriteFile(dir.File("t.ios"), w.Finish()));
  ProcessResult r = RunTestGame("none", {"-game", dir.File("t.ios"), "-headless"}, dir.Path());
  EXPECT_EQ(0, r.status) << r.output;
  EXPECT_TRUE(Has(r,
                  "\n***************************************\n*     Zuva Games Runner v1.0(487)[r32908]    *\n"
                  "***************************************\t \n"))
      << r.output;
  EXPECT_EQ(4u, Count(r.output, "Process Chunk: ")) << r.output;  // GEN8, GLOB, DAFL, STRG
  EXPECT_TRUE(Has(r, "Process Chunk: GEN8   ")) << r.output;
  EXPECT_TRUE(Has(r, "Process Chunk: DAFL   4  (0.00MB)")) << r.output;
}

TEST(Startup, UnknownChunkFailsTheLoadAfterTheWalk) {
  TempDir dir;
  datafile::Writer w;
  WriteHeader(w, datafile::Gen8Header{});
  w.Chunk("XXXX", {0, 0, 0, 0});
  datafile::WriteCodeIndexList(w, "KQEN", {1});
  ASSERT_TRUE(datafile::WriteFile(dir.File("t.ios"), w.Finish()));
  ProcessResult r = RunTestGame("none", {"-game", dir.File("t.ios"), "-headless"}, dir.Path());
  EXPECT_EQ(1, r.status) << r.output;
  EXPECT_TRUE(Has(r, "unknown Chunk XXXX:1482184792")) << r.output;
  EXPECT_TRUE(Has(r, "Process Chunk: KQEN")) << r.output;  // the walk goes on
  EXPECT_TRUE(Has(r, "Failed to load the game")) << r.output;
  EXPECT_FALSE(Has(r, "Run_Start")) << r.output;
}

TEST(Startup, BrokenContainersEndWithStatusOne) {
  TempDir dir;
  datafile::Writer good;
  WriteHeader(good, datafile::Gen8Header{});
  datafile::Bytes bytes = good.Finish();

  struct Case {
    const char* name;
    datafile::Bytes bytes;
  };
  datafile::Bytes wrongLength = bytes;
  wrongLength[4] ^= 4;
  datafile::Bytes pastEnd = bytes;
  pastEnd[12] += 8;  // GEN8's length runs past the file
  datafile::Writer misalignedWriter;
  misalignedWriter.Chunk("DAFL", {1, 2, 3, 4}, 3u);  // the next chunk would start off a multiple of 4
  WriteHeader(misalignedWriter, datafile::Gen8Header{});
  Case cases[] = {{"wrong length word", wrongLength},
                  {"chunk past the end", pastEnd},
                  {"misaligned chunk", misalignedWriter.Finish()}};
  for (const Case& c : cases) {
    ASSERT_TRUE(datafile::WriteFile(dir.File("t.ios"), c.bytes));
    ProcessResult r = RunTestGame("none", {"-game", dir.File("t.ios"), "-headless"}, dir.Path());
    EXPECT_EQ(1, r.status) << c.name << "\n" << r.output;
    EXPECT_TRUE(Has(r, "Failed to load the game")) << c.name << "\n" << r.output;
  }
}

TEST(Startup, MissingDataFileEndsWithStatusOne) {
  TempDir dir;
  ProcessResult r = RunTestGame("none", {"-game", dir.File("absent.ios"), "-headless"}, dir.Path());
  EXPECT_EQ(1, r.status) << r.output;
  EXPECT_TRUE(Has(r, "Unable to find game!!: " + dir.File("absent.ios"))) << r.output;
}

TEST(Startup, HeadlessWithoutAGameEndsBeforeReadingAnything) {
  TempDir dir;
  ProcessResult r = RunTestGame("none", {"-headless"}, dir.Path());
  EXPECT_EQ(1, r.status) << r.output;
  EXPECT_FALSE(Has(r, "Reading File")) << r.output;
}

TEST(Startup, QuotedGamePathWithASpaceNamesOneFile) {
  TempDir dir;
  datafile::Writer w;
  WriteHeader(w, datafile::Gen8Header{});
  std::string path = dir.File("my game.ios");
  ASSERT_TRUE(datafile::WriteFile(path, w.Finish()));
  // The process entry quotes an argument holding a blank, so it reaches the parser as one token.
  ProcessResult r = RunTestGame("none", {"-game", path, "-headless"}, dir.Path());
  EXPECT_EQ(0, r.status) << r.output;
  EXPECT_TRUE(Has(r, "Loaded File " + path + "(")) << r.output;
}

TEST(Startup, GlobalScriptsRunInOrderUntilTheGameEnds) {
  TempDir dir;
  datafile::Writer w;
  WriteHeader(w, datafile::Gen8Header{});
  datafile::WriteCodeIndexList(w, "GLOB", {1, 0, 2, 3});
  ASSERT_TRUE(datafile::WriteFile(dir.File("t.ios"), w.Finish()));
  ProcessResult r = RunTestGame("globals", {"-game", dir.File("t.ios"), "-headless"}, dir.Path());
  EXPECT_EQ(0, r.status) << r.output;
  size_t first = r.output.find("global script 1 ran");
  size_t second = r.output.find("global script 0 ran");
  ASSERT_NE(std::string::npos, first) << r.output;
  ASSERT_NE(std::string::npos, second) << r.output;
  EXPECT_LT(first, second);
  EXPECT_TRUE(Has(r, "global script ends the game")) << r.output;
  EXPECT_FALSE(Has(r, "global script 2 ran")) << r.output;
}

namespace {

// Only what the runner writes on standard error.
ProcessResult RunForErrors(const std::vector<std::string>& args, const std::string& home) {
  std::vector<std::string> shellArgs = {"-c", "exec \"$0\" \"$@\" 2>&1 >/dev/null", QZ_GAME_PATH};
  shellArgs.insert(shellArgs.end(), args.begin(), args.end());
  return RunProcess("/bin/sh", shellArgs, {"XDG_DATA_HOME=" + home, "SDL_VIDEODRIVER=offscreen"}, 60);
}

std::string LastLine(const std::string& text) {
  size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

}  // namespace

// Each way a data file can fail to start ends with its own line on standard error, naming the
// file and the reason, and status 1; none blocks (a named pipe is not opened).
TEST(Startup, EachFailureToStartNamesTheFileAndItsReason) {
  TempDir dir;
  ASSERT_EQ(0, ::mkfifo(dir.File("pipe.ios").c_str(), 0600));
  ASSERT_EQ(0, ::mkdir(dir.File("folder.ios").c_str(), 0700));
  ASSERT_TRUE(datafile::WriteFile(dir.File("empty.ios"), {}));
  ASSERT_TRUE(datafile::WriteFile(dir.File("text.ios"), {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}));
  datafile::Writer w;
  WriteHeader(w, datafile::Gen8Header{});
  datafile::Bytes damaged = w.Finish();
  damaged[14] = 0xFF;  // the header chunk runs past the end of the file
  ASSERT_TRUE(datafile::WriteFile(dir.File("damaged.ios"), damaged));

  struct Case {
    const char* file;
    const char* reason;
  };
  const Case cases[] = {
      {"absent.ios", "not found"},
      {"folder.ios", "is a directory, not a data file"},
      {"pipe.ios", "is not a regular file"},
      {"empty.ios", "is empty"},
      {"text.ios", "not a game data file (it does not start with \"FORM\")"},
      {"damaged.ios", "damaged at chunk \"GEN8\" (offset 8): it runs past the end of the file"},
  };
  for (const Case& c : cases) {
    ProcessResult r = RunForErrors({"-game", dir.File(c.file), "-headless"}, dir.Path());
    EXPECT_EQ(1, r.status) << c.file << "\n" << r.output;
    EXPECT_EQ("Cannot run " + dir.File(c.file) + ": " + c.reason, LastLine(r.output)) << r.output;
  }
}

TEST(Startup, HelpPrintsTheSwitchesAndUnknownSwitchesAreNamed) {
  TempDir dir;
  for (const char* help : {"-help", "--help"}) {
    ProcessResult r = RunProcess(QZ_GAME_PATH, {help}, {}, 60);
    EXPECT_EQ(0, r.status) << r.output;
    EXPECT_TRUE(Has(r, "usage: tolvic")) << r.output;
    EXPECT_TRUE(Has(r, "-headless")) << r.output;
  }
  ProcessResult r = RunForErrors({"-frobnicate", "-game", dir.File("absent.ios"), "-headless"}, dir.Path());
  EXPECT_TRUE(Has(r, "unknown switch -frobnicate")) << r.output;
}

// The switches of other platforms' runners are taken without a word on either stream, and none
// takes the next token as its argument.
TEST(Startup, SwitchesWithoutEffectHereAreTakenSilently) {
  TempDir dir;
  const std::vector<std::string> rest = {"-game", dir.File("absent.ios"), "-headless"};
  const std::vector<std::string> env = {"XDG_DATA_HOME=" + dir.Path()};
  const ProcessResult plain = RunProcess(QZ_TESTGAME_PATH, rest, env, 60);
  ASSERT_EQ(1, plain.status) << plain.output;
  for (const char* sw : {"-oldexec", "-minidump", "-fullminidump", "-software", "-vanillaGFX", "-multivb", "-novb",
                         "-compresstextures", "-manualvsync", "-nodirectinput"}) {
    std::vector<std::string> args = {sw};
    args.insert(args.end(), rest.begin(), rest.end());
    const ProcessResult r = RunProcess(QZ_TESTGAME_PATH, args, env, 60);
    // The start-up echoes its command line; apart from that the two runs print the same.
    std::string output = r.output;
    const std::string echoed = std::string(sw) + " ";
    for (size_t at = output.find(echoed); at != std::string::npos; at = output.find(echoed, at)) output.erase(at, echoed.size());
    EXPECT_EQ(plain.status, r.status) << sw;
    EXPECT_EQ(plain.output, output) << sw;
  }
}

// A built-in the compiled code does not have is a runtime error at load: its report names the
// function, the run ends with status 1 and no chunk after it is read.
TEST(Startup, FunctionTheCodeLacksEndsTheLoadWithARuntimeError) {
  TempDir dir;
  datafile::Writer w;
  datafile::Gen8Header header;
  header.version = 14;
  WriteHeader(w, header);
  datafile::WriteFunctions(w, {datafile::FuncRecord{"no_such_fn", 0, 0}}, {}, 14);
  w.Chunk("DAFL", {1, 2, 3, 4});
  ASSERT_TRUE(datafile::WriteFile(dir.File("t.ios"), w.Finish()));
  ProcessResult r = RunTestGame("none", {"-game", dir.File("t.ios"), "-headless"}, dir.Path());
  EXPECT_EQ(1, r.status) << r.output;
  EXPECT_TRUE(Has(r, "Unable to find function no_such_fn")) << r.output;
  EXPECT_FALSE(Has(r, "Process Chunk: DAFL")) << r.output;
}

// The first room starts before the audio system reports its status: a map its Create event makes
// is the first map, and the status event's map comes after it.
TEST(Startup, TheFirstRoomsMapsComeBeforeTheAudioStatusMap) {
  TempDir dir;
  datafile::Writer w;
  datafile::Gen8Header header;
  header.roomOrder.push_back(0);
  std::vector<std::optional<datafile::ObjectEntry>> objects(1);
  objects[0].emplace();
  objects[0]->name = "firstmap";
  objects[0]->events = {{0, 0, 0}, {7, 75, 1}, {3, 2, 2}};  // Create, Other 75 (async system), End Step
  std::vector<std::optional<datafile::RoomEntry>> rooms(1);
  rooms[0].emplace();
  rooms[0]->name = "first";
  datafile::RoomInstance instance;
  instance.id = 100001;
  rooms[0]->instances.push_back(instance);
  WriteHeader(w, header);
  WriteObjects(w, objects);
  WriteRooms(w, rooms);
  ASSERT_TRUE(datafile::WriteFile(dir.File("t.ios"), w.Finish()));
  ProcessResult r = RunTestGame("firstmap", {"-game", dir.File("t.ios"), "-headless"}, dir.Path());
  EXPECT_EQ(0, r.status) << r.output;
  EXPECT_TRUE(Has(r, "first room's map 0\n")) << r.output;
  EXPECT_TRUE(Has(r, "audio status map 1\n")) << r.output;
}

// The overlay's taps and the window's mouse built-ins see the pointer the input layer keeps.
TEST(Startup, OverlayAndWindowReadThePointerOfTheInput) {
  const WindowPlatformHooks saved = g_WindowPlatform;
  Startup_InstallOverlayInput();
  g_MousePosX[0] = 120;
  g_MousePosY[0] = 45;
  int x = -1, y = -1;
  g_WindowPlatform.mousePosition(0, &x, &y);
  EXPECT_EQ(120, x);
  EXPECT_EQ(45, y);
  _IO_ButtonReleased[0][0] = true;
  EXPECT_TRUE(g_WindowPlatform.buttonReleased(1, 0)) << "the overlay's tap is the input's release";
  _IO_ButtonReleased[0][0] = false;
  g_WindowPlatform.mousePosition(IO_MOUSE_DEVICES, &x, &y);
  EXPECT_EQ(0, x + y);  // a device that does not exist is at the origin
  g_MousePosX[0] = g_MousePosY[0] = 0;
  g_WindowPlatform = saved;
}
