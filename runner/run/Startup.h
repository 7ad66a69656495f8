// The order in which the runner comes up and goes down: the initialisation of its units (Init),
// the two start-up passes (BeginToEnd: the first reads the data file's header and code tables,
// the second loads every chunk, prepares the game and starts it) and the shut-down steps
// (Run_EndGame when the game ended, EndOfGame, Quit, RunGame, FINALIZE_Run_Global).
// Main thread only.
#pragma once

extern bool g_bGetResolution;   // which pass BeginToEnd runs next (true: the first)
extern bool g_StartupFailed;    // the second pass could not load or prepare the game
// The platform shell's services that start-up, registration and shut-down call, set by the shell
// before the runner starts; each does nothing until then: the window at the header's size (first
// pass), the options (while "options.ini" is read), the input state (second pass, and EndOfGame),
// the interaction, gamepad, push, platform and other-platform built-in families, the window and
// context handles.
class IniFile;
struct ShellStartupHooks {
  void (*createDesktopWindow)(int width, int height) = [](int, int) {};
  void (*ioSetup)(IniFile* options) = [](IniFile*) {};
  void (*ioInit)() = [] {};
  void (*ioQuit)() = [] {};
  void (*initInteractionFunctions)() = [] {};
  // The push built-ins (after the shaders), the platform family (ending with the object runtime's
  // internal built-ins) and the other platforms' names (before the layer family).
  void (*initPushFunctions)() = [] {};
  void (*initZuvaFunctions)() = [] {};
  void (*initMetroFunctions)() = [] {};
  void (*initGamepadFunctions)() = [] {};
  // The external-library family (external_define, external_call, external_free), within the
  // miscellaneous family, and the platform's rows at the end of the global built-in variables.
  void (*initExternalFunctions)() = [] {};
  void (*initPlatformVariables)() = [] {};
  // The platform family's shut-down, first thing when the runner quits.
  void (*quitZuvaFunctions)() = [] {};
  // The main window and the view's OpenGL context as opaque handles (window_handle, window_device).
  void* (*mainWindow)() = []() -> void* { return nullptr; };
  void* (*glContext)() = []() -> void* { return nullptr; };
  // Native extensions: the pre-graphics initialisation libraries of the options, binding (while
  // the game is prepared), the initialisation functions (each game start; false stops the start)
  // and the finalisation functions (each game end).
  void (*preGraphicsInit)(IniFile* options) = [](IniFile*) {};
  // The options' copyright text (the About panel's) and the orientations the game allows.
  void (*propagateCopyright)(const char* text) = [](const char*) {};
  void (*restrictOrientation)(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped) =
      [](bool, bool, bool, bool) {};
  bool (*extensionPrepare)() = [] { return true; };
  bool (*extensionInitialize)() = [] { return true; };
  bool (*extensionFinalize)() = [] { return true; };
};
extern ShellStartupHooks g_ShellStartupHooks;

bool Init();
void BeginToEnd();
bool DoTheWork();
bool InitGraphics();
// What the performance overlay and the window's mouse built-ins read of the input state: the
// pointer and the mouse buttons' releases (draw/WindowView.h); done by InitGraphics for a run with
// a window.
void Startup_InstallOverlayInput();
bool PrepareGame();
void Game_Prepare();
void DrawSplash();

void EndOfGame();
void Quit();
void RunGame();
void FINALIZE_Run_Main();

void SetDebugMode(bool debug);
// The memory manager's failure handler: reports the message as a runtime error.
void MMErrorHandler(const char* message, bool fatal);
