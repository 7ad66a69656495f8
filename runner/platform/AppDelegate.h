// The application shell that owns the process: the launch sequence, the choice of the data file
// and the start-up state machine performGameStep, which one tick at a time starts the runner
// (Mac_Startup), shows the splash, runs the second start-up pass, runs one runner frame
// (Mac_Process) per tick while the game runs and shuts the runner down (Mac_End).
//
// The process entry ticks the machine in its loop (timerFunc) after pumping the window events;
// while the window is minimised no tick runs. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/WorldConstants.h"

struct HttpDownload;
struct ShellEvent;

// Process values kept by the entry.
extern int g_argc;
extern char** g_argv;
extern const char* g_pBundleVersion;  // the runner's version text
extern const char* g_pBundleID;       // the game id: the executable's file name

// Shell flags shared with the rest of the shell.
extern bool g_CommandLineProcessed;    // the process arguments went through ProcessCommandLine
extern double g_backingScaleFactor;    // drawable pixels per window point (1 when unknown)
extern char g_requestedExecutableFile[8192];
extern bool g_InitFilePathBuffer;      // the file and save prefixes are computed
extern bool g_PackageBuild;            // a data file was found at launch
extern bool g_OSPauseEventRaised;      // the main window lost the focus (cleared when it returns)

// The runner's side of the machine, replaceable so tests can tick it without a game.
struct ShellRunner {
  bool (*startup)();    // Mac_Startup: false when the runner could not initialise
  void (*secondPass)(); // the second start-up pass (BeginToEnd)
  int (*process)();     // Mac_Process: one frame
  void (*end)();        // Mac_End
};
extern ShellRunner g_ShellRunner;
// The window has been made (or not: then nothing is taken from it): takes its backing scale into
// g_backingScaleFactor, gives it the displayed game name as title and, when its display tells its
// refresh rate, takes that into g_DisplayRefresh.
void Shell_WindowOpened();
// Whether the shell has a splash picture to show (GLView_HasSplash; replaceable for tests).
extern bool (*g_pShellHasSplash)();

class Mac_RunnerAppDelegate {
 public:
  int engineState = ENGINE_FETCH_GAME;  // EEngineState, see performGameStep
  int64_t dateStateEntered = 0; // shell clock (microseconds) when the state was entered
  bool bHaveInternet = false;
  bool bWindowResizable = false;
  bool singleStep = false;
  bool minimised = false;
  HttpDownload* currentRequest = nullptr;  // the running developer download, or none
  bool bArchiveGiven = false;              // -game named a ".zip": g_pGameName is the archive
  int64_t nextTryAt = 0;                   // shell clock: the developer download's next try

  // Launch: parses the command line once, logs the save area and reachability, titles the
  // window and chooses the data file (startGame).
  void applicationDidFinishLaunching();
  // Chooses the data file (the -game path, else "game.ios" beside the executable) and the first
  // state: 5 for a data file, 3 for a path ending in ".zip" (expanded first), 0 when there is no
  // data file (the developer download; a -headless run has no one to answer its panels and keeps
  // to state 5, where the loader reports the missing file).
  void startGame();
  // One tick of the state machine.
  void performGameStep();
  // The process loop's tick: one performGameStep unless the window is minimised.
  void timerFunc();
  void enterState(int state);
  // True once that many seconds have passed in the current state; always with -runTest or
  // -headless, or without a splash picture (no splash is shown then, so nothing is held).
  bool beenInStateForSecs(float seconds) const;
  void honourInitialOptions() {}

  // Window-system events: quit and close move to state 12 (unless already ending), focus sets and
  // clears g_OSPauseEventRaised, minimising stops the ticks.
  void handleEvent(const ShellEvent& event);
  void applicationShouldTerminate();

  // The developer download (DeveloperDownload.cpp), states 0 to 4. State 0: with both defaults
  // set, starts downloading "/GameAssetsMac.zip" from the host and port into
  // "game/GameAssetsMac.zip" of the save area (state 1); without, stores the loopback host and port
  // 51268 and shows the settings panel. State 1 follows the download to state 2, or to state 4 with
  // the error in the download panel. State 3 expands the archive into "game" of the save area and
  // starts "game/assets/game.ios" (state 5), with "splash.png" beside it as the splash. A failure
  // goes back to state 0, whose next try starts one second later.
  void fetchGame();
  void followDownload();
  void expandArchive();
  // The settings panel's OK: drops a running download and goes back to state 0.
  void restartDownload();

  // The folder panel's completion (FolderPanel.h): cancel (0) ends the run unless it is ending
  // already; a choice (1) runs the game findKortvidFileIn finds there (state 5), its path kept in
  // executableGameFile. Any other code changes nothing.
  void selectPlaceFolderPanelDidEnd(int returnCode, const char* url);
  // The game path in a chosen folder: its standardised path (a "file://" URL taken as its path),
  // and for an application bundle ("app", in any case) the game among its resources,
  // "<bundle>/Contents/Resources/<bundle name without extension>.g70".
  static std::string findKortvidFileIn(const char* url);
  std::string executableGameFile;  // the game file chosen through the folder panel
};

extern Mac_RunnerAppDelegate* macRunnerDelegate;

// The runner's life: start-up with its first pass (false when Init failed), one frame, shut-down.
bool Mac_Startup();
int Mac_Process();
void Mac_End();

// The data file to run: its path into g_requestedExecutableFile and g_pGameName, the file prefix
// to be computed again.
void Shell_SetGameFile(const char* path);

// Hands the process arguments to ProcessCommandLine once (logged as "Command Line = ...").
void Shell_ProcessCommandLineOnce();

