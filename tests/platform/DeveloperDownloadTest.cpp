// The developer download in the whole runner as a process: started without a data file beside it,
// the runner fetches the game archive from a loopback HTTP server named in its defaults, expands
// it into its save area and runs the game inside; failures are shown and retried. Also archives
// named with -game.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "datafile/DataFileWriter.h"
#include "datafile/Header.h"
#include "data/LoadSave.h"
#include "platform/AppDelegate.h"
#include "platform/DialogOverlay.h"
#include "platform/DownloadPanels.h"
#include "platform/Events.h"
#include "platform/GLContext.h"
#include "platform/GLView.h"
#include "platform/Shell.h"
#include "core/MemoryManager.h"
#include "core/RuntimeMode.h"
#include "render/GL.h"
#include "run/CommandLine.h"
#include "run/MainLoop.h"
#include "support/HttpTestServer.h"
#include "support/ImageEncode.h"
#include "support/Process.h"
#include "support/ZipArchive.h"
#include "RunnerProcess.h"

namespace {

// How long a run is watched for what it should print or do: a bound on hanging that a machine
// loaded several times over its cores meets, not a measure of speed.
constexpr int kWatchSeconds = 120;

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A data file of a game with no room: it starts and ends at once.
std::string GameBytes() {
  datafile::Writer w;
  datafile::Gen8Header header;
  WriteHeader(w, header);
  const datafile::Bytes bytes = w.Finish();
  return std::string(bytes.begin(), bytes.end());
}

// A PNG of w x h in one colour (0xRRGGBB).
std::string SolidPng(int w, int h, uint32_t rgb) {
  // Pixels are the bytes R, G, B, A in memory.
  const uint32_t pixel = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16 | 0xFF000000u;
  const std::vector<uint32_t> pixels(static_cast<size_t>(w * h), pixel);
  const testimg::Bytes png = testimg::EncodePNGRGBA(w, h, pixels.data());
  return std::string(png.begin(), png.end());
}

std::string ZipBytes(const TempDir& dir, const std::vector<ZipEntry>& entries) {
  const std::string path = dir.File("made.zip");
  MakeZip(path, entries);
  return ReadTextFile(path);
}

// The runner under a folder of its own, with no "game.ios" beside it, its save area in a
// temporary folder.
class DeveloperDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    runner_ = bin_.File("runner_testgame");
    ASSERT_EQ(0, link(QZ_TESTGAME_PATH, runner_.c_str()));
    save_ = home_.File("runner_testgame");
    std::filesystem::create_directories(save_);
  }
  void WriteDefaults(const std::string& text) {
    FILE* f = fopen((save_ + "/download_defaults.ini").c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fputs(text.c_str(), f);
    fclose(f);
  }
  std::vector<std::string> Environment() const {
    return {"QZ_TEST_GAME=empty", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
            "XDG_DATA_HOME=" + home_.Path()};
  }
  // A run that ends by itself; the bound only catches one that hangs.
  ProcessResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    all.push_back("-runTest");
    return RunProcess(runner_, all, Environment(), kWatchSeconds);
  }

  TempDir bin_, home_, work_;
  std::string runner_, save_;
};

TEST_F(DeveloperDownload, FailuresAreShownAndRetriedUntilAGameArrivesAndRuns) {
  const std::string game = GameBytes();
  const std::string good = ZipBytes(work_, {{"assets/", ""}, {"assets/game.ios", game}, {"assets/splash.png", "png"}});
  const std::string noGame = ZipBytes(work_, {{"assets/readme.txt", "no game here"}});
  HttpTestServer server;
  server.Serve("/GameAssetsMac.zip", {{404, "nf"}, {200, good, true}, {200, noGame}, {200, good}});
  WriteDefaults("[defaults]\nhost_ip_address_preference=127.0.0.1\nhost_port_preference=" +
                std::to_string(server.Port()) + "\n");

  const auto start = std::chrono::steady_clock::now();
  ProcessResult r = Run({});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_EQ(4, server.Requests("/GameAssetsMac.zip"));
  // The HTTP error and the cut transfer are shown; the archive without a data file is refused.
  EXPECT_TRUE(Has(r.output, "Download Error : The requested URL returned error: 404")) << r.output;
  EXPECT_TRUE(Has(r.output, "Not an iOS package, will retry...")) << r.output;
  EXPECT_GE(seconds, 3.0) << "each of three retries waits a second";
  // The archive went into the save area and was expanded there; the game inside ran.
  EXPECT_TRUE(Has(r.output, "game name - " + save_ + "/game/GameAssetsMac.zip")) << r.output;
  EXPECT_EQ(good, ReadTextFile(save_ + "/game/GameAssetsMac.zip"));
  EXPECT_FALSE(Exists(save_ + "/game/GameAssetsMac.zip.part"));
  EXPECT_EQ(game, ReadTextFile(save_ + "/game/assets/game.ios"));
  EXPECT_TRUE(Exists(save_ + "/game/assets/splash.png"));
  EXPECT_FALSE(Exists(save_ + "/game/assets/readme.txt")) << "what an earlier archive left is gone";
  EXPECT_TRUE(Has(r.output, "Script_Free")) << r.output;
}

TEST_F(DeveloperDownload, EmptyDefaultsAreSetToTheLoopbackHostAndPort) {
  WriteDefaults("\x01\x02 [defaults\nhost_ip_address_preference");  // damaged: reads as empty
  // Nothing answers on the development port: the run retries until it is ended. It is watched
  // until the defaults are written and a download has failed, with a bound a machine loaded
  // several times over its cores meets.
  RunnerProcess runner({"-runTest"}, Environment(), runner_);
  std::string ini;
  const bool seen = runner.ReadUntil(
      [&] {
        ini = ReadTextFile(save_ + "/download_defaults.ini");
        return Has(ini, "host_port_preference") && Has(runner.Output(), "Download Error : ");
      },
      kWatchSeconds);
  EXPECT_TRUE(seen) << runner.Output();
  EXPECT_TRUE(Has(ini, "host_ip_address_preference=\"127.0.0.1\"")) << ini;
  EXPECT_TRUE(Has(ini, "host_port_preference=\"51268\"")) << ini;
  EXPECT_EQ(-1, runner.WaitForExit(0)) << "the run goes on retrying\n" << runner.Output();
  EXPECT_FALSE(Has(runner.Output(), "Script_Free")) << runner.Output();
}

TEST_F(DeveloperDownload, ArchivesNamedWithGameAreExpandedFirstUnlessTheNameIsUpperCase) {
  const std::string good = ZipBytes(work_, {{"assets/game.ios", GameBytes()}});
  const std::string archive = work_.File("mine.zip");
  ASSERT_TRUE(datafile::WriteFile(archive, datafile::Bytes(good.begin(), good.end())));
  ProcessResult r = Run({"-game", archive});
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_TRUE(Has(r.output, "game name - " + archive)) << r.output;
  EXPECT_TRUE(Has(r.output, "-game \"" + save_ + "/game/assets/game.ios\"")) << r.output;
  EXPECT_TRUE(Has(r.output, "Script_Free")) << r.output;

  // ".ZIP" is a data file: the loader refuses it, nothing is expanded.
  const std::string upper = work_.File("mine.ZIP");
  ASSERT_EQ(0, rename(archive.c_str(), upper.c_str()));
  r = Run({"-game", upper});
  EXPECT_EQ(1, r.status) << r.output;
  EXPECT_FALSE(Has(r.output, "game name - ")) << r.output;

  // A named archive that cannot be expanded ends the run: trying again would not help.
  const std::string broken = work_.File("broken.zip");
  ASSERT_TRUE(datafile::WriteFile(broken, datafile::Bytes(10, 'x')));
  r = Run({"-game", broken});
  EXPECT_EQ(1, r.status) << r.output;
  EXPECT_TRUE(Has(r.output, "Error on Expand, will retry...")) << r.output;
}

// The save area of an in-process test: XDG_DATA_HOME a temporary folder, the game id its own.
class InProcessSaveArea {
 public:
  explicit InProcessSaveArea(const char* id) : savedId_(g_pBundleID) {
    const char* oldHome = std::getenv("XDG_DATA_HOME");
    hadHome_ = oldHome != nullptr;
    if (hadHome_) savedHome_ = oldHome;
    setenv("XDG_DATA_HOME", home_.Path().c_str(), 1);
    g_pBundleID = id;
    g_InitFilePathBuffer = false;
    LoadSave_SetAreaSource({GetSavePrePend, nullptr, nullptr, nullptr});  // as the process entry does
  }
  ~InProcessSaveArea() {
    LoadSave_SetAreaSource({});
    g_InitFilePathBuffer = false;
    g_pBundleID = savedId_;
    if (hadHome_)
      setenv("XDG_DATA_HOME", savedHome_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }
  InProcessSaveArea(const InProcessSaveArea&) = delete;
  InProcessSaveArea& operator=(const InProcessSaveArea&) = delete;
  std::string File(const std::string& name) const { return home_.File(name); }

 private:
  TempDir home_;
  const char* savedId_;
  bool hadHome_ = false;
  std::string savedHome_;
};

// On a real GL context: the expanded archive's splash.png is the picture the splash states draw.
TEST(DeveloperDownloadSplash, TheArchivesSplashIsDrawn) {
  InProcessSaveArea area("splashtest");
  MemoryManager::Init();
  ASSERT_TRUE(Platform_InitVideo());
  ASSERT_TRUE(GLView_Create(640, 480));
  g_UseSleepTiming = true;
  const char garbage[] = "no picture";
  GLView_SetSplashData(garbage, sizeof garbage);  // no splash before the archive's
  ASSERT_FALSE(GLView_HasSplash());
  TempDir work;
  const std::string archive = work.File("game.zip");
  MakeZip(archive, {{"assets/game.ios", GameBytes()}, {"assets/splash.png", SolidPng(8, 6, 0x20C040)}});
  Shell_SetGameFile(archive.c_str());
  Mac_RunnerAppDelegate d;
  d.bArchiveGiven = true;
  d.expandArchive();
  ASSERT_EQ(ENGINE_START_RUNNER, d.engineState);
  ASSERT_TRUE(GLView_HasSplash());
  GLView_BeginRender(true);  // as each splash state's frame begins
  for (const int y : {10, 240, 470}) {
    unsigned char p[4];
    glReadPixels(320, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    EXPECT_NEAR(0x20, p[0], 8) << y;
    EXPECT_NEAR(0xC0, p[1], 8) << y;
    EXPECT_NEAR(0x40, p[2], 8) << y;
  }
  GLView_EndRender(false);
  g_UseSleepTiming = false;
  // The view and its window stay for the rest of the program, as the runner's do until it exits:
  // the GL tests that follow share the one context and the device objects made in it.
}

// In process, without a window: the delegate's ticks with the panels answered through their event
// routing.
TEST(DeveloperDownloadPanels, EmptyDefaultsShowTheSettingsWhoseOkStartsTheDownload) {
  InProcessSaveArea home("downloadtest");
  g_bHeadless = true;  // no window: the panels are answered here
  HttpTestServer server;
  server.Serve("/GameAssetsMac.zip", {{200, "the archive"}});
  Mac_RunnerAppDelegate d;
  macRunnerDelegate = &d;

  d.enterState(ENGINE_FETCH_GAME);
  d.timerFunc();
  EXPECT_EQ(ENGINE_FETCH_GAME, d.engineState);
  ASSERT_TRUE(downloadSettings.visible());
  EXPECT_EQ("127.0.0.1", downloadSettings.textIPAddress());
  EXPECT_EQ("51268", downloadSettings.textPort());
  EXPECT_EQ("51268", DownloadDefaults_Read().port);

  // Tab to the port, erase it, type the server's port, Return.
  auto send = [](ShellEventType type, int a, int c) { DialogOverlay_HandleEvent(ShellEvent{type, a, 0, c}, 640, 480); };
  send(ShellEventType::KeyDown, 9, 9);
  for (int i = 0; i < 5; ++i) send(ShellEventType::KeyDown, 8, 127);
  const std::string port = std::to_string(server.Port());
  for (char c : port) send(ShellEventType::Text, c, 0);
  send(ShellEventType::KeyDown, 13, 13);
  EXPECT_FALSE(downloadSettings.visible());
  EXPECT_EQ(port, DownloadDefaults_Read().port);
  EXPECT_EQ("127.0.0.1", DownloadDefaults_Read().host);

  d.timerFunc();
  ASSERT_EQ(ENGINE_DOWNLOADING, d.engineState);
  EXPECT_TRUE(downloadPanel.visible());
  EXPECT_EQ("127.0.0.1 port " + port, downloadPanel.label());
  EXPECT_EQ("Connecting...", downloadPanel.message());
  // The transfer runs on a thread of its own: ticked until it ends, within the watch bound.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kWatchSeconds);
  while (d.engineState == ENGINE_DOWNLOADING && std::chrono::steady_clock::now() < until) {
    usleep(10000);
    d.timerFunc();
  }
  EXPECT_EQ(ENGINE_DOWNLOADED, d.engineState);
  EXPECT_EQ("the archive", ReadTextFile(home.File("downloadtest/game/GameAssetsMac.zip")));
  d.timerFunc();
  EXPECT_EQ("Downloaded: Expanding...", downloadPanel.message());
  EXPECT_EQ(ENGINE_EXPAND_ARCHIVE, d.engineState);

  downloadPanel.hide();
  macRunnerDelegate = nullptr;
  g_bHeadless = false;
}

}  // namespace
