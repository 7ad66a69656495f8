// Start-up and shut-down; see Startup.h.
#include "run/Startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "audio/Audio.h"
#include "core/Console.h"
#include "core/Profiler.h"
#include "core/Error.h"
#include "core/FilePath.h"
#include "core/Function.h"
#include "core/GarbageCollector.h"
#include "core/Hash.h"
#include "core/MemoryManager.h"
#include "core/QZKQLException.h"
#include "core/Timing.h"
#include "core/VariableBuiltIn.h"
#include "core/VariableNames.h"
#include "data/AsyncRequest.h"
#include "data/BufferTable.h"
#include "data/DS_Helpers.h"
#include "data/DS_Tables.h"
#include "data/FileWriter.h"
#include "data/Function_File.h"
#include "data/Function_Ini.h"
#include "draw/Background.h"
#include "draw/GraphicsState.h"
#include "draw/GraphicsText.h"
#include "draw/Primitives.h"
#include "draw/WindowSettings.h"
#include "draw/WindowView.h"
#include "motion/MotionGrid.h"
#include "particles/ParticleShapes.h"
#include "particles/ParticleSystem.h"
#include "physics/PhysicsFixture.h"
#include "physics/PhysicsWorld.h"
#include "motion/Path.h"
#include "render/Function_Shader.h"
#include "render/RenderStateManager.h"
#include "render/RomDisk.h"
#include "render/ViewPresent.h"
#include "room/Room.h"
#include "run/Code.h"
#include "run/CodeTables.h"
#include "run/CommandLine.h"
#include "run/DataFile.h"
#include "run/DrawWorldHooks.h"
#include "run/HighScore.h"
#include "run/Header.h"
#include "run/InputState.h"
#include "run/Instance.h"
#include "run/KQLFunctions.h"
#include "run/Language.h"
#include "run/MainLoop.h"
#include "run/NetworkHooks.h"
#include "run/Object.h"
#include "run/Options.h"
#include "run/ShellHooks.h"
#include "run/RunGlobals.h"
#include "run/Script.h"
#include "run/VariableGlobal.h"
#include "run/VariableGlobalBuiltIn.h"
#include "assets/TagManager.h"
#include "sequence/SequenceLoad.h"
#include "sequence/SequenceManager.h"
#include "assets/TimeLine.h"
#include "sprite/Font.h"
#include "sprite/Sprite.h"

bool g_bGetResolution = true;
bool g_StartupFailed = false;
ShellStartupHooks g_ShellStartupHooks;

namespace {

int64_t g_StartTime = 0;

// Runs one start-up or shut-down stage; a script exception escaping it is handed to the
// runner's handler (which ends the process) and the stage counts as failed.
template <typename Stage>
bool Guarded(Stage stage) {
  try {
    stage();
    return true;
  } catch (const QZKQLException& e) {
    QZCatchKQLException(e);
    return false;
  }
}

bool FailPreparation(const char* message) {
  g_ErrorHooks.ShowMessage(message);
  return false;
}

}  // namespace

void SetDebugMode(bool debug) {
  g_DebugMode = debug;
  Setup_SetupDataStructureFunctions(debug);
  Setup_VertexBufferFunctions(debug);
}

void MMErrorHandler(const char* message, bool fatal) {
  (void)fatal;
  QZError("%s", message);
}

bool Init() {
  return Guarded([] {
    g_MMErrorHandler = MMErrorHandler;
    dbg_csol->Create(L"Debug output window", false);
    Timing_Init();
    if (g_bSleepMarginSet) g_SleepMargin = g_SleepMarginSwitch;
    InitFastCRC();
    RomDisk::Init(g_RomDisk);
    INITIALIZE_Graphics_Draw();
    INITIALIZE_Graphics_Window();
    DrawWorld_Install();
    // The "-debug" switch: refused physics values are reported as errors, naming the operation.
    if (g_DebugMode) CPhysicsWorld::SetDebugMode();
    INITIALIZE_Support_File();
    INITIALIZE_Code_Constant();
    INITIALIZE_Run_Global();
    INITIALIZE_Particle_Main();
    INITIALIZE_Path();
    INITIALIZE_Variable_BuiltIn();
    INITIALIZE_Score();
    Room_Init();
    g_pTextNewerRuntime = [] { return g_isVesk; };
  });
}

void BeginToEnd() {
  Guarded([] {
    init_csol->Output("Create Error Form\n");
    Code_Error::Create();
    if (g_bGetResolution) {
      // From here on the start-up console writes where the debug console writes.
      Console_SetStartupToDebug();
      init_csol->Output(
          "\n***************************************\n*     Zuva Games Runner v%d.%d(%d)[r%d]    *\n"
          "***************************************\t \n",
          1, 0, 487, 32908);
      CREATE_RVALUE_MUTEX();
      RunnerLoadGame();
      g_StartTime = static_cast<int64_t>(std::time(nullptr));
      init_csol->Output("Get Resolution\n");
      GetResolution(g_pGameFileBuffer, g_GameFileLength);
      init_csol->Output("Create Window\n");
      g_ShellStartupHooks.createDesktopWindow(g_InitialScreenSizeX, g_InitialScreenSizeY);
      g_bGetResolution = false;
      return;
    }
    init_csol->Output("Init Graphics\n");
    if (!InitGraphics()) {
      g_StartupFailed = true;
      return;
    }
    init_csol->Output("IO Init\n");
    g_ShellStartupHooks.ioInit();
    // The shell pumps the window's messages before every tick (platform/ProcessMain.cpp).
    init_csol->Output("Process Messages\n");
    init_csol->Output("Splash!\n");
    DrawSplash();
    // No frame is opened here: the shell opens and closes each frame around its tick
    // (platform/AppDelegate.cpp).
    init_csol->Output("Start Frame\n");
    init_csol->Output("Part Create Textures\n");
    Part_CreateTextures();
    init_csol->Output("Debug Init Remote Interface\n");
    g_NetworkRunHooks.initRemoteInterface();
    init_csol->Output("VM Init\n");
    g_NetworkRunHooks.vmInit();
    // The load form is only this progress line.
    init_csol->Output("Create Load Form\n");
    init_csol->Output("Do The Work\n");
    if (!DoTheWork()) {
      g_StartupFailed = true;
      std::fprintf(stderr, "Cannot run %s: %s\n", g_pGameName ? g_pGameName : "the game", DataFile_FailureReason());
    }
    const char* lastSkeletonError = nullptr;
    if (const int errors = Sprite_SkeletonErrors(&lastSkeletonError); errors > 0) {
      char message[1544];
      std::snprintf(message, sizeof message,
                    "Skeleton Errors Detected: %d errors found - last error:\n%s\n see console output for further errors",
                    errors, lastSkeletonError);
      QZError("%s", message);
    }
  });
}

namespace {

// The pointer of a mouse device in window pixels, as the input update last took it; the overlay's
// taps and the window's mouse built-ins read it.
void PointerPosition(int device, int* x, int* y) {
  const bool known = device >= 0 && device < IO_MOUSE_DEVICES;
  *x = known ? g_MousePosX[device] : 0;
  *y = known ? g_MousePosY[device] : 0;
}

}  // namespace

void Startup_InstallOverlayInput() {
  g_WindowPlatform.mousePosition = PointerPosition;
  g_WindowPlatform.buttonReleased = IO_Button_Released;
}

bool InitGraphics() {
  init_csol->Output("GR_D3D_Init()\n");
  // A headless run has no window, and the device stays closed.
  if (!g_bHeadless) {
    const int w = g_InitialScreenSizeX > 0 ? g_InitialScreenSizeX : 640;
    const int h = g_InitialScreenSizeY > 0 ? g_InitialScreenSizeY : 480;
    // The shell's view made the window and its context at launch; without one nothing can draw.
    if (!g_ViewHasContext) return false;
    Startup_InstallOverlayInput();
    if (!GR_D3D_Init(nullptr, w, h, static_cast<int>(g_InitialScreenFlags))) return false;
  }
  // The data file's chunks are not read yet (DoTheWork reads them): there are no backgrounds or
  // sprites whose textures could be made.
  init_csol->Output("Background_InitTextures()\n");
  init_csol->Output("Sprite_InitTextures()\n");
  return true;
}

void DrawSplash() {
  // The splash needs a window; a headless run and this runner (whose shell shows no splash yet)
  // draw none.
}

bool DoTheWork() {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  InitFastCRC();
  SetWorkingDirectory();
  if (!RunnerLoadWad()) {
    dbg_csol->Output("Failed to load the game\n");
    return false;
  }
  Variable_Global_Init();
  init_csol->Output("PrepareGame()\n");
  if (!PrepareGame()) return false;
  init_csol->Output("Run_Start\n");
  Run_Start();
  // Reported once the first room has started, so the maps its Create events make come first.
  Sound_ReportSystemStatus();
  return true;
}

bool PrepareGame() {
  Audio_Init();
  Game_Prepare();
  init_csol->Output("Extension_Prepare() \n");
  if (!g_ShellStartupHooks.extensionPrepare()) return FailPreparation("Failed to prepare extension packages.");
  init_csol->Output("Script_Prepare() \n");
  if (!Script_Prepare()) return FailPreparation("Failed to compile the scripts.");
  g_NetworkRunHooks.waitForDebugger();
  init_csol->Output("TimeLine_Prepare() \n");
  if (!TimeLine_Prepare()) return FailPreparation("Failed to compile the actions in the time lines.");
  init_csol->Output("Object_Prepare() \n");
  Object_Prepare();
  init_csol->Output("Room_Prepare() \n");
  // A room's preparation failure names the objects: the rooms' actions are their instances'.
  if (!Room_Prepare()) return FailPreparation("Failed to compile the actions in the objects.");
  if (!Sequence_Prepare()) return FailPreparation("Failed to prepare Sequences");
  Audio_Prepare();
  // The states the game starts with stay on the state stack for the whole run.
  g_States.SaveStates();
  init_csol->Output("InitGraphics() \n");
  init_csol->Output("Finished PrepareGame() \n");
  return true;
}

void Game_Prepare() {
  if (g_isVesk) {
    Draw_Color = g_InitialDrawColor;
    if (g_WadGameSpeed > 0) g_GameTimer.SetFrameRate(g_WadGameSpeed);
  }
  Score = 0;
  Lives = -1;
  Cursor_Sprite = -1;
  Cursor_Subimage = 0;
  Transition_Kind = 0;
  // The game's options choose the pointer (the default cursor, or none) and the texture filter;
  // the shell hid the pointer at window creation unless the header's flags asked for it.
  GR_Window_Set_Cursor(option_showcursor ? 0 : -1);
  GR_D3D_Set_Texture_Interpolation(option_interpolate);
  // A restarted game draws in the colour it started with.
  GR_Text_RememberDrawColour();
}

void EndOfGame() {
  g_ShellStartupHooks.ioQuit();
  g_Profiler.ProfileDump();
}

void FINALIZE_Run_Main() {}

void Quit() {
  Guarded([] {
    GC_FinishCollectionInProgress();
    g_ShellRunHooks.cleanGestures();
    g_ShellStartupHooks.quitZuvaFunctions();
    g_NetworkRunHooks.quit();
    g_Profiler.Clean();
    g_NetworkRunHooks.vmQuit();
    // The mixer plays sound data held in the data file: it stops before anything is freed.
    Audio_Shutdown();
    // A changed INI file still open is written back while the file areas still work.
    Ini_CloseAtGameEnd();
    // Saves handed to the background writer reach the disk before the game ends.
    FileWriter_Stop();
    FINALIZE_Score();
    FINALIZE_Function_File();
    FINALIZE_Code_Constant();
    FINALIZE_Code_Function();
    FINALIZE_Code_Variable();
    FINALIZE_Run_Main();
    FINALIZE_Instance_Class();
    FINALIZE_Room_Main();
    Code_FreeEntries();
    FINALIZE_Sequence_Main();
    FINALIZE_Timeline_Main();
    FINALIZE_TagManager();
    HttpRequest_FreeAll();
    FINALIZE_Object_Main();
    FINALIZE_Script_Main();
    FINALIZE_Variable_Main();
    Option_Quit();
    CLangMan::Free();
    Header_Free();
    CodeTables_Reset();
    FINALIZE_Graphics_Text();
    FINALIZE_Font_Main();
    FINALIZE_Sprite_Main();
    FINALIZE_Background();
    FINALIZE_Runner_Form();
    // Last, every script object and data structure goes, a full collection runs and the
    // collector is reset; each of these first waits for the collector thread's batch.
    FreeAllObjects();
    FreeAllDataStructures();
    FreeAllBuffers();
    FINALIZE_Particle_Main();
    CPhysicsFixtureFactory::DestroyAll();
    FINALIZE_Motion_Grid();
    DoFullGC();
    ResetGC();
  });
}

void RunGame() {
  if (!g_pExitGameName) return;
  aborterror = false;
  char line[4096];
  std::snprintf(line, sizeof line, "-game \"%s\"", g_pExitGameName);
  MemoryManager::Free(g_pCommandLine);
  size_t n = std::strlen(line) + 1;
  g_pCommandLine = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
  std::memcpy(g_pCommandLine, line, n);
  MemoryManager::Free(g_pExitGameName);
  g_pExitGameName = nullptr;
}
