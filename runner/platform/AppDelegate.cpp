// The application shell and its start-up state machine; see AppDelegate.h.
#include "platform/AppDelegate.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "draw/Window.h"
#include "platform/DeveloperDownload.h"
#include "platform/DialogOverlay.h"
#include "platform/DownloadPanels.h"
#include "platform/Events.h"
#include "platform/Extension.h"
#include "platform/FrameTimer.h"
#include "platform/GLContext.h"
#include "platform/Function_Gamepad.h"
#include "platform/Function_Interaction.h"
#include "platform/GLView.h"
#include "platform/HttpClient.h"
#include "platform/Input.h"
#include "platform/InputCapture.h"
#include "platform/MainWindow.h"
#include "platform/MessageWindow.h"
#include "platform/PlatformBackends.h"
#include "platform/PlatformServices.h"
#include "platform/Shell.h"
#include "platform/System.h"
#include "render/Graphics.h"
#include "render/ViewPresent.h"
#include "run/CommandLine.h"
#include "run/Header.h"
#include "run/MainLoop.h"
#include "run/RoomTransition.h"
#include "run/RunGlobals.h"
#include "run/Startup.h"

int g_argc = 0;
char** g_argv = nullptr;
const char* g_pBundleVersion = "1.0.487";
const char* g_pBundleID = nullptr;

bool g_CommandLineProcessed = false;
double g_backingScaleFactor = 1.0;
char g_requestedExecutableFile[8192];
bool g_InitFilePathBuffer = false;
bool g_PackageBuild = true;
bool g_OSPauseEventRaised = false;

ShellRunner g_ShellRunner = {Mac_Startup, BeginToEnd, Mac_Process, Mac_End};
bool (*g_pShellHasSplash)() = GLView_HasSplash;

Mac_RunnerAppDelegate* macRunnerDelegate = nullptr;

namespace {

// The splash phases, in seconds (single precision, as they always were).
constexpr float kSplashDelay = 0.2f, kSplashShown = 0.2f, kSplashHold = 3.0f;

// An argument holding a blank is quoted so that it stays one token of the command line.
void AppendArgument(std::string& line, const char* arg) {
  // A tab counts as a blank too, so an argument such as My Game.ios is appended as "My Game.ios"
  // and ProcessCommandLine sees one token instead of two.
  const bool quote = std::strpbrk(arg, " \t") != nullptr;
  if (quote) line += '"';
  line += arg;
  if (quote) line += '"';
}

// A path taken from the command line made absolute against the current folder.
std::string AbsolutePath(const char* path) {
  // An absolute path is returned unchanged, and so is a relative one when the current folder
  // cannot be read.
  if (path[0] == '/') return path;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  std::string result = cwd;
  // The separator is added only when the folder lacks one, so "/" joined with "g.ios" gives
  // "/g.ios" and not "//g.ios".
  if (result.back() != '/') result += '/';
  return result + path;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

void CopyToRequested(const std::string& text) {
  // snprintf cuts text longer than the buffer at 8191 characters and always ends it with a
  // terminator.
  std::snprintf(g_requestedExecutableFile, sizeof g_requestedExecutableFile, "%s", text.c_str());
}

void ReplaceGameName(const std::string& path) {
  // The previous name is freed before the new copy is made, and the copy takes the terminating
  // zero with it (size + 1).
  MemoryManager::Free(g_pGameName);
  g_pGameName = static_cast<char*>(MemoryManager::Alloc(path.size() + 1, __FILE__, __LINE__, false));
  std::memcpy(g_pGameName, path.c_str(), path.size() + 1);
}

// The frame bracket of a splash state: draw (with or without the splash) and present unflipped.
void SplashFrame(bool splash) {
  GLView_BeginRender(splash);
  GLView_EndRender(false);
}

}  // namespace

void Shell_SetGameFile(const char* path) {
  CopyToRequested(path);
  ReplaceGameName(path);
  // The flag is cleared so that the file and save prefixes are computed again for the new data
  // file.
  g_InitFilePathBuffer = false;
}

void Shell_ProcessCommandLineOnce() {
  if (g_CommandLineProcessed) return;
  std::string line;
  // Unlike Mac_Startup, this joins every argument including the program's own path, separated by
  // single blanks.
  for (int i = 0; i < g_argc; ++i) {
    if (i > 0) line += ' ';
    AppendArgument(line, g_argv[i]);
  }
  std::printf("Command Line = %s\n", line.c_str());
  ProcessCommandLine(line.c_str());
  // Set only after ProcessCommandLine returns, so later calls do nothing.
  g_CommandLineProcessed = true;
}

void Shell_WindowOpened() {
  int client = 0, clientHeight = 0, drawable = 0, drawableHeight = 0;
  Platform_GetClientSize(&client, &clientHeight);
  Platform_GetDrawableSize(&drawable, &drawableHeight);
  // The backing scale is drawable pixels per client unit: a client width of 800 with a drawable
  // width of 1600 gives 2.0. A zero width on either side leaves 1.0.
  g_backingScaleFactor = client > 0 && drawable > 0 ? static_cast<double>(drawable) / client : 1.0;
  // Without a GL context the title and the refresh rate are left alone; only the scale above is
  // taken.
  if (!Platform_HasGLContext()) return;
  Platform_SetWindowTitle(DisplayedGameName());
  // The blank count follows the window's display from now on.
  const int refresh = Platform_WindowRefreshRate();
  if (refresh > 0 && refresh != g_DisplayRefresh) {
    g_DisplayRefresh = refresh;
    VSync_Reset();
  }
}

void Mac_RunnerAppDelegate::applicationDidFinishLaunching() {
  macRunnerDelegate = this;
  // The arguments go through first because startGame depends on the -game and -headless values.
  Shell_ProcessCommandLineOnce();
  Shell_WindowOpened();
  std::printf("Data path = <%s>\n", pathForDataFile());
  propagateGameName(nullptr);
  bWindowResizable = true;
  bHaveInternet = Platform_NetworkReachable();
  std::printf("Reachable = %s\n", bHaveInternet ? "have internet" : "no internet");
  std::fflush(stdout);
  startGame();
}

void Mac_RunnerAppDelegate::startGame() {
  // Cleared so that the requested file stays empty when no candidate is found.
  g_requestedExecutableFile[0] = '\0';
  std::string candidate;
  const bool gameNamed = g_pGameName != nullptr && *g_pGameName != '\0';
  if (gameNamed) {
    candidate = AbsolutePath(g_pGameName);
  } else if (!g_bHeadless) {
    // The bundle's resources are the executable's folder here.
    std::string exe = Platform_ExecutablePath();
    // rfind gives npos when the path has no '/', and npos + 1 is 0, so the candidate is then the
    // bare "game.ios".
    candidate = exe.substr(0, exe.rfind('/') + 1) + "game.ios";
  }
  // The candidate is empty only for a headless run with no -game name.
  if (!candidate.empty() && Exists(candidate)) {
    const size_t slash = candidate.rfind('/');
    // Only the file name is kept here; the data-file branch then overwrites it with the full path
    // through Shell_SetGameFile, while the archive branch leaves the name.
    CopyToRequested(candidate.substr(slash + 1));
    std::printf("requested file - %s\n", g_requestedExecutableFile);
    const size_t dot = candidate.rfind('.');
    // The comparison is case-sensitive: "game.ZIP" is taken as a data file.
    if (dot == std::string::npos || dot < slash || candidate.compare(dot + 1, std::string::npos, "zip") != 0) {
      Shell_SetGameFile(candidate.c_str());
      enterState(ENGINE_START_RUNNER);
    } else {
      ReplaceGameName(candidate);
      bArchiveGiven = true;
      enterState(ENGINE_EXPAND_ARCHIVE);
    }
  } else if (g_bHeadless || gameNamed) {
    // A -game file that is not there is a mistake to report, not a game to fetch; and a headless
    // run has no one to answer the download's panels. The runner's loader reports the missing
    // file ("Unable to find game!!") and ends the run.
    if (!candidate.empty()) ReplaceGameName(candidate);
    enterState(ENGINE_START_RUNNER);
  } else {
    // No data file: fetch the game from the development machine.
    g_PackageBuild = false;
    enterState(ENGINE_FETCH_GAME);
    setWindowOptions();
  }
  // The blank count starts with the display's rate (60 when it does not say).
  const int refresh = Platform_WindowRefreshRate();
  // A display that reports no rate, 0 or less, gives 60.
  g_DisplayRefresh = refresh > 0 ? refresh : 60.0;
  VSync_Reset();
}

void Mac_RunnerAppDelegate::enterState(int state) {
  engineState = state;
  // Every state change restarts the clock that beenInStateForSecs measures from.
  dateStateEntered = g_pShellClock();
}

bool Mac_RunnerAppDelegate::beenInStateForSecs(float seconds) const {
  if (g_RunTest || g_bHeadless || !g_pShellHasSplash()) return true;
  // Seconds are scaled to the clock's microseconds, so the 0.2 s splash delay waits for a
  // difference of 200000.
  return static_cast<double>(g_pShellClock() - dateStateEntered) >= static_cast<double>(seconds) * 1e6;
}

void Mac_RunnerAppDelegate::performGameStep() {
  if (engineState == ENGINE_FINISHED) return;
  // States at or beyond ENGINE_NO_ROLE get a render bracket opened here and closed at the end of
  // the tick, with flipping on unless a state clears it.
  if (engineState >= ENGINE_NO_ROLE) {
    g_fFlip = true;
    GLView_BeginRender(false);
  }
  // While the message window is up (the game paused), each tick draws it in place of the state's
  // work.
  const int action = windowMessage.bIsInMessageMode ? -1 : engineState;
  switch (action) {
    case ENGINE_FETCH_GAME:
      DeveloperDownload_OpenWindow();
      fetchGame();
      DeveloperDownload_DrawFrame();
      break;
    case ENGINE_DOWNLOADING:
      followDownload();
      DeveloperDownload_DrawFrame();
      break;
    case ENGINE_DOWNLOADED:
      downloadPanel.mySetMessage("Downloaded: Expanding...");
      DeveloperDownload_DrawFrame();
      enterState(ENGINE_EXPAND_ARCHIVE);
      break;
    case ENGINE_EXPAND_ARCHIVE:
      expandArchive();
      break;
    case ENGINE_DOWNLOAD_FAILED:
      DeveloperDownload_DrawFrame();
      enterState(ENGINE_FETCH_GAME);
      break;
    case ENGINE_START_RUNNER:
      // A failed start-up goes to ENGINE_SHUT_DOWN, which the check after the switch handles in
      // this same tick.
      if (!g_ShellRunner.startup()) {
        g_StartupFailed = true;
        enterState(ENGINE_SHUT_DOWN);
        break;
      }
      // Bit 0 of the initial screen flags asks for a full-screen start.
      if (g_InitialScreenFlags & 1u) {
        toggleFullScreen();
        wind_fullscreen = true;
      }
      enterState(ENGINE_SPLASH_DELAY);
      break;
    case ENGINE_SPLASH_DELAY:
      // The window is shown only after the first splash frame has been drawn. With -runTest,
      // -headless or no splash picture each splash state passes on its first tick.
      if (beenInStateForSecs(kSplashDelay)) {
        SplashFrame(true);
        Platform_ShowWindow();
        enterState(ENGINE_SPLASH_SHOWN);
      }
      break;
    case ENGINE_SPLASH_SHOWN:
      SplashFrame(true);
      if (beenInStateForSecs(kSplashShown)) enterState(ENGINE_SPLASH_HOLD);
      break;
    case ENGINE_SPLASH_HOLD:
      // The last splash tick draws without the splash, so the picture is gone before the second
      // pass.
      if (!beenInStateForSecs(kSplashHold)) {
        SplashFrame(true);
      } else {
        SplashFrame(false);
        enterState(ENGINE_SECOND_PASS);
      }
      break;
    case ENGINE_SECOND_PASS:
      // ENGINE_RUNNING is entered before the second pass, so a pass that stops the run is still
      // caught by the check below.
      enterState(ENGINE_RUNNING);
      GLView_BeginRender(false);
      if (Platform_HasGLContext()) ViewPresent_ClearWindow();
      GLView_EndRender(false);
      g_ShellRunner.secondPass();
      honourInitialOptions();
      if (!Run_Running) enterState(ENGINE_SHUT_DOWN);
      break;
    case ENGINE_RUNNING: {
      g_fFlip = false;
      // A single step lets one frame run while paused: the pause is lifted, the frame runs, and
      // the earlier pause value is put back with the request cleared.
      const bool paused = Run_Paused;
      if (singleStep) Run_Paused = false;
      updateEvents();
      g_ShellRunner.process();
      if (!Run_Running) enterState(ENGINE_SHUT_DOWN);
      if (singleStep) {
        singleStep = false;
        Run_Paused = paused;
      }
      break;
    }
    case -1:
      performMessageStep();
      break;
    default:
      break;
  }
  // A shut-down, whether requested by an event or by a state this tick, ends the runner once. The
  // move to ENGINE_FINISHED makes every later tick return at the top.
  if (engineState == ENGINE_SHUT_DOWN) {
    Run_Running = false;
    g_ShellRunner.end();
    enterState(ENGINE_FINISHED);
  }
  if (engineState >= ENGINE_NO_ROLE) {
    // This closes the bracket opened at the top, flipping only when g_fFlip is still set.
    if (GLView_ContextCreated()) {
      GLView_EndRender(g_fFlip);
    } else if (!g_UseSleepTiming) {
      // Without a window (headless) the frames keep the pace the display would give them.
      WaitForVBlank(g_SyncInterval);
    }
  }
}

void Mac_RunnerAppDelegate::timerFunc() {
  if (!minimised) performGameStep();
}

void Mac_RunnerAppDelegate::applicationShouldTerminate() {
  // Only engineState is set, so dateStateEntered is kept, and a run already ending is not pulled
  // back.
  if (engineState != ENGINE_SHUT_DOWN && engineState != ENGINE_FINISHED) engineState = ENGINE_SHUT_DOWN;
}

void Mac_RunnerAppDelegate::handleEvent(const ShellEvent& event) {
  // A text-input or login panel on screen has the keyboard and the mouse buttons.
  if (DialogOverlay_HandleEvent(event, g_DeviceWidth, g_DeviceHeight)) return;
  switch (event.type) {
    case ShellEventType::Quit:
    case ShellEventType::WindowClose:
      applicationShouldTerminate();
      break;
    case ShellEventType::FocusLost: g_OSPauseEventRaised = true; break;
    case ShellEventType::FocusGained: g_OSPauseEventRaised = false; break;
    case ShellEventType::Minimised: minimised = true; break;
    case ShellEventType::Restored: minimised = false; break;
    case ShellEventType::Resized:
      GLView_Reshape();
      mainWindowResized(event.a, event.b);
      break;
    case ShellEventType::Moved: {
      // The window may now be on a screen of another rate.
      const int refresh = Platform_WindowRefreshRate();
      if (refresh > 0) g_DisplayRefresh = refresh;
      break;
    }
    case ShellEventType::MouseEntered: mouseEntered(); break;
    case ShellEventType::MouseLeft: mouseExited(); break;
    case ShellEventType::KeyDown: Capture_KeyDown(event.a, event.b != 0, event.c); break;
    case ShellEventType::KeyUp: Capture_KeyUp(event.a); break;
    case ShellEventType::Text: Capture_Text(static_cast<uint32_t>(event.a)); break;
    case ShellEventType::MouseMove: Capture_MouseMove(event.a, event.b); break;
    case ShellEventType::MouseDown:
    case ShellEventType::MouseUp:
      // Button events carry the button in a and the position in b and c. The pointer is moved
      // first so the press lands where it happened.
      Capture_MouseMove(event.b, event.c);
      Capture_MouseButton(event.a, event.type == ShellEventType::MouseDown);
      break;
    case ShellEventType::Wheel: Capture_Wheel(event.a); break;
    case ShellEventType::None: break;
  }
}

bool Mac_Startup() {
  dbg_csol->Output("\n***************************************\n*     Zuva Games Mac Runner V0.1      *\n"
                   "***************************************\t \n");
  // A command line that is already set is used as it stands; otherwise one is built from the
  // arguments after the program path, each followed by a blank.
  if (g_pCommandLine == nullptr) {
    std::string line;
    for (int i = 1; i < g_argc; ++i) {
      AppendArgument(line, g_argv[i]);
      line += ' ';
    }
    // When a data file was found at launch, it is named with -game, preferring g_pGameName over
    // the requested file, together with any console output files.
    if (g_PackageBuild) {
      line += "-game \"";
      line += g_pGameName != nullptr ? g_pGameName : g_requestedExecutableFile;
      line += "\" ";
      if (g_DebugConsoleOutput && g_DebugConsoleOutputFileName != nullptr)
        line += std::string("-debugoutput \"") + g_DebugConsoleOutputFileName + "\" ";
      if (g_ConsoleOutput && g_ConsoleOutputFileName != nullptr)
        line += std::string("-output \"") + g_ConsoleOutputFileName + "\" ";
    }
    g_pCommandLine = static_cast<char*>(MemoryManager::Alloc(line.size() + 1, __FILE__, __LINE__, false));
    std::memcpy(g_pCommandLine, line.c_str(), line.size() + 1);
    dbg_csol->Output("CommandLine: %s\n", g_pCommandLine);
  }
  MemoryManager::Init();
  dbg_csol->Output("MemoryManager allocated: %d\n", static_cast<int>(MemoryManager::m_Total));
  dbg_csol->Output("Processing command line %s\n", g_pCommandLine);
  ProcessCommandLine(g_pCommandLine);
  // A headless run has no window to create.
  if (!g_bHeadless) g_ShellStartupHooks.createDesktopWindow = CreateDesktopWindow;
  g_ShellStartupHooks.ioSetup = IO_Setup;
  g_ShellStartupHooks.ioInit = IO_Init;
  g_ShellStartupHooks.ioQuit = IO_Quit;
  g_ShellStartupHooks.initInteractionFunctions = InitInteractionFunctions;
  g_ShellStartupHooks.initGamepadFunctions = InitGamepadFunctions;
  g_ShellStartupHooks.mainWindow = GetWindow;
  g_ShellStartupHooks.glContext = GetOglContext;
  g_ShellStartupHooks.preGraphicsInit = DLL_PreGraphicsInit;
  g_ShellStartupHooks.propagateCopyright = PropagateCopyright;
  g_ShellStartupHooks.restrictOrientation = RestrictOrientation;
  g_ShellStartupHooks.extensionPrepare = Extension_Prepare;
  g_ShellStartupHooks.extensionInitialize = Extension_Initialize;
  g_ShellStartupHooks.extensionFinalize = Extension_Finalize;
  // A false here makes performGameStep mark the start-up failed and shut down.
  if (!Init()) return false;
  BeginToEnd();
  return true;
}

int Mac_Process() { return MainLoop_Process(); }

void Mac_End() {
  // When called from performGameStep, Run_Running has just been cleared, so Run_EndGame runs.
  if (!Run_Running) Run_EndGame();
  EndOfGame();
  Quit();
  HttpClient_Quit();
  RunGame();
  FINALIZE_Run_Global();
  // Cleared so that a later start computes the prefixes again.
  g_InitFilePathBuffer = false;
}
