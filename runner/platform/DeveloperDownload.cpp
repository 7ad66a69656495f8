// The shell's developer download: states 0 to 4 of the start-up state machine; see AppDelegate.h.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/Console.h"
#include "data/LoadSave.h"
#include "draw/GraphicsState.h"
#include "platform/AppDelegate.h"
#include "platform/DeveloperDownload.h"
#include "platform/DownloadPanels.h"
#include "platform/FrameTimer.h"
#include "platform/GLContext.h"
#include "platform/GLView.h"
#include "platform/HttpClient.h"
#include "platform/Shell.h"
#include "render/Graphics.h"
#include "render/ViewPresent.h"
#include "run/CommandLine.h"
#include "run/RunGlobals.h"
#include "run/Startup.h"

namespace {

// One second, in the shell clock's microseconds.
constexpr int64_t kRetryPause = 1000000;  // microseconds before the next try after a failure
constexpr int kPanelWindowWidth = 640, kPanelWindowHeight = 480;

bool FileExists(const std::string& path) {
  struct stat st;
  // Only a regular file counts, so a folder named "game.ios" does not pass.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string SaveFolder(const char* name) { return std::string(GetSavePrePend()) + name; }

}  // namespace

int OSX_ExpandCompressedFile(const char* folder, const char* archive, char* names, int slotSize, int slotCount) {
  return LoadSave::_ExpandCompressedFile(folder, archive, names, slotSize, slotCount);
}

void DeveloperDownload_OpenWindow() {
  // This returns when there is no window to make or one already exists, so the fetch state's
  // repeated calls create the window at most once.
  if (g_bHeadless || GLView_ContextCreated()) return;
  // If creation fails no window is made, and DeveloperDownload_DrawFrame then draws nothing.
  if (!GLView_Create(kPanelWindowWidth, kPanelWindowHeight)) return;
  Shell_WindowOpened();
  Platform_ShowWindow();
  GR_D3D_Init(nullptr, kPanelWindowWidth, kPanelWindowHeight, 0);
}

void DeveloperDownload_CloseDevice() {
  if (g_GraphicsInitialised) GR_D3D_End();
}

void DeveloperDownload_DrawFrame() {
  if (!GLView_ContextCreated()) return;
  beginFrame();
  ViewPresent_ClearWindow();
  endFrame();  // the panels on screen are drawn over the frame as it ends
}

void Mac_RunnerAppDelegate::fetchGame() {
  // Each call first drops any request left from before.
  HttpDownload_Release(currentRequest);
  currentRequest = nullptr;
  // Until the retry time, the tick does nothing and the state stays ENGINE_FETCH_GAME, so a later
  // tick tries again.
  if (g_pShellClock() < nextTryAt) return;
  const DownloadDefaults defaults = DownloadDefaults_Read();
  if (defaults.host.empty() || defaults.port.empty()) {
    DownloadDefaults_Write({kDefaultDownloadHost, kDefaultDownloadPort});
    downloadSettings.showContents();
    return;
  }
  downloadPanel.show();
  const std::string url = "http://" + defaults.host + ":" + defaults.port + "/GameAssetsMac.zip";
  const std::string folder = SaveFolder("game");
  std::error_code error;
  // The error-code form does not throw; a folder that could not be made shows up later as a failed
  // download.
  std::filesystem::create_directories(folder, error);
  char label[1024];
  std::snprintf(label, sizeof label, "%s port %s", defaults.host.c_str(), defaults.port.c_str());
  downloadPanel.mySetLabel(label);
  downloadPanel.mySetMessage("Connecting...");
  downloadPanel.setProgress(0, -1);
  currentRequest = HttpDownload_Start(url.c_str(), (folder + "/GameAssetsMac.zip").c_str());
  enterState(ENGINE_DOWNLOADING);
}

void Mac_RunnerAppDelegate::followDownload() {
  // With no request to follow, the machine goes back to start a new one.
  if (currentRequest == nullptr) {
    enterState(ENGINE_FETCH_GAME);
    return;
  }
  const HttpDownloadProgress p = HttpDownload_Poll(currentRequest);
  downloadPanel.setProgress(p.received, p.total);
  // While running, only the progress is updated and the request is kept.
  if (p.state == HttpDownloadProgress::kRunning) return;
  HttpDownload_Release(currentRequest);
  currentRequest = nullptr;
  if (p.state == HttpDownloadProgress::kDone) {
    enterState(ENGINE_DOWNLOADED);
    return;
  }
  dbg_csol->Output("Download Error : %s\n", p.error);
  downloadPanel.mySetMessage(p.error);
  // Any end other than done is an error: it is shown in the panel, and the next fetch waits the
  // retry pause.
  nextTryAt = g_pShellClock() + kRetryPause;
  enterState(ENGINE_DOWNLOAD_FAILED);
}

void Mac_RunnerAppDelegate::expandArchive() {
  const std::string folder = SaveFolder("game");
  const std::string assets = folder + "/assets";
  // A -game archive is expanded where it is; otherwise the downloaded file in the save area's
  // "game" folder is used.
  const std::string archive = bArchiveGiven ? std::string(g_pGameName) : folder + "/GameAssetsMac.zip";
  std::error_code error;
  // A data file left by an earlier archive must not be taken for this one's.
  std::filesystem::remove_all(assets, error);
  std::filesystem::create_directories(assets, error);
  dbg_csol->Output("game name - %s\n", archive.c_str());
  dbg_csol->Output("game dir name - %s\n", folder.c_str());
  dbg_csol->Output("assets dir name - %s\n", assets.c_str());
  const char* failure = nullptr;
  // A result below 1 counts as a failed expansion, and an archive without "assets/game.ios" is
  // rejected too.
  if (OSX_ExpandCompressedFile(folder.c_str(), archive.c_str(), nullptr, 0, 0) < 1) {
    failure = "Error on Expand, will retry...";
  } else if (!FileExists(assets + "/game.ios")) {
    failure = "Not an iOS package, will retry...";
  }
  if (failure != nullptr) {
    dbg_csol->Output("%s\n", failure);
    downloadPanel.mySetMessage(failure);
    if (bArchiveGiven) {
      // The archive named on the command line would fail again however often it is tried.
      g_StartupFailed = true;
      enterState(ENGINE_SHUT_DOWN);
      return;
    }
    nextTryAt = g_pShellClock() + kRetryPause;
    enterState(ENGINE_FETCH_GAME);
    return;
  }
  // The game file is set and the panels and the panel graphics are closed before the runner
  // starts.
  Shell_SetGameFile((assets + "/game.ios").c_str());
  if (FileExists(assets + "/splash.png")) GLView_SetSplashFile((assets + "/splash.png").c_str());
  downloadPanel.hide();
  downloadSettings.hideContents();
  DeveloperDownload_CloseDevice();
  enterState(ENGINE_START_RUNNER);
}

void Mac_RunnerAppDelegate::restartDownload() {
  HttpDownload_Release(currentRequest);
  currentRequest = nullptr;
  // Clearing the retry time lets the next fetch start at once.
  nextTryAt = 0;
  enterState(ENGINE_FETCH_GAME);
}
