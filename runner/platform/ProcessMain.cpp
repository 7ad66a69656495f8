// The process entry: sets up the system allocator's heap first (ProcessHeap.h) and registers the
// process for the biased locks' barrier before any thread starts (BiasedMutex.h), keeps the
// arguments, names the game after the executable, turns SIGINT and SIGTERM into the shell's quit
// request, starts the GL driver's load on a thread of its own as soon as the memory manager is up
// (not when an argument asks for -headless or -help), parses the command line, starts the video
// system (without a display it says so and ends), launches the shell and then loops: take the
// window events, then tick the start-up state machine once; while the window is minimised it waits
// for events instead and runs no tick. The window and its OpenGL view are made by the first
// start-up pass once it has read the data file's header (CreateDesktopWindow), at the size the game
// asks for: the texture pages start decoding and the driver loads while the main thread reads the
// file, and the window is made once. The exit status is 1 when the game could not be started, else
// the game's return code.
#include <cstdio>
#include <cstring>

#include "core/BiasedMutex.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "platform/AudioPlatform.h"
#include "data/LoadSave.h"
#include "platform/AppDelegate.h"
#include "platform/Events.h"
#include "platform/GLContext.h"
#include "platform/GLView.h"
#include "platform/GraphicsShell.h"
#include "platform/HttpClient.h"
#include "platform/ProcessHeap.h"
#include "platform/Shell.h"
#include "run/CommandLine.h"
#include "run/Options.h"
#include "run/RunGlobals.h"
#include "run/Startup.h"

namespace {
// The file areas' folders: the save prefix from the shell, the bundle and working directory from the
// data file's folder (set by the first start-up pass), and the options' sandbox bit.
const char* WorkingDirectory() { return g_pWorkingDirectory; }
const char* BundlePrefix() { return g_pWorkingDirectory != nullptr ? g_pWorkingDirectory : "/"; }
bool SandboxDisabled() { return option_disablesandbox; }

// False when an argument asks for a run without a window (-headless) or for one that ends in the
// parse (-help, --help). Read before the command line is parsed, as a hint only: the parse decides,
// and a run that the hint and the parse see differently either starts the load after the parse or
// waits for it at the end. A run must not end while the load runs the driver's static constructors
// (exit would run the destructors they have registered so far, under them), so a switch that ends
// the run in the parse belongs on this list.
bool MayOpenWindow(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    for (const char* noWindow : {"-headless", "-help", "--help"})
      if (std::strcmp(argv[i], noWindow) == 0) return false;
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  Platform_PrepareProcessHeap();
  // While this is the process's only thread, registering for the locks' barrier is cheap.
  BiasedMutex::RegisterProcess();
  g_argc = argc;
  g_argv = argv;
  const char* slash = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
  g_pBundleID = slash != nullptr ? slash + 1 : (argc > 0 ? argv[0] : "runner");
  // Its hint is the first SDL call, which opens SDL (platform/linux/SDLLibrary.cpp): before the
  // driver's load starts, as the two would otherwise take turns at the loader's lock.
  Platform_InstallQuitSignals();
  MemoryManager::Init();
  // The driver's load is the longest step before the first frame and needs nothing from the
  // command line or the video system, so it starts before the parse and the memory manager's first
  // pages (the loading thread allocates through the manager, so not before its set-up).
  if (MayOpenWindow(argc, argv)) Platform_PreloadGLDriver();
  Platform_InstallAudioDevice();
  LoadSave_SetAreaSource({GetSavePrePend, BundlePrefix, WorkingDirectory, SandboxDisabled});
  HttpClient_Install();
  GraphicsShell_Install();

  Shell_ProcessCommandLineOnce();
  if (!g_bHeadless) {
    if (!Platform_InitVideo() || !Platform_HasDisplayForWindow()) {
      // The driver may still be loading (see MayOpenWindow).
      Platform_FinishGLDriverPreload();
      return 1;
    }
    // Started above unless an argument read as -headless that the parse took otherwise.
    Platform_PreloadGLDriver();
  }

  static Mac_RunnerAppDelegate delegate;
  delegate.applicationDidFinishLaunching();
  ShellEvent event;
  while (delegate.engineState != ENGINE_FINISHED) {
    while (Platform_PollEvent(&event)) delegate.handleEvent(event);
    if (delegate.minimised) {
      if (Platform_WaitEvent(&event)) delegate.handleEvent(event);
      continue;
    }
    delegate.timerFunc();
  }
  // A run that ends before its window was made may still be loading the driver.
  Platform_FinishGLDriverPreload();
  GLView_Destroy();
  CommandLine_Free();
  // A box the game left up ends with it, however the run ended.
  Platform_EndChildProcesses();
  Platform_ReapChildren();
  return g_StartupFailed ? 1 : g_ReturnCode;
}
