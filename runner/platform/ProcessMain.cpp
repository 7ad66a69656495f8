// The process entry. Until the platform shell drives the runner, main plays the shell's part: the
// command line, Init, both start-up passes, then one MainLoop_Process per frame while the game
// runs, each followed by the shell's flip wait, then the shut-down steps. The exit status is 1
// when the game could not be loaded or prepared, else the game's return code.
#include <cstring>
#include <string>

#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "data/LoadSave.h"
#include "platform/HttpClient.h"
#include "platform/Shell.h"
#include "run/CommandLine.h"
#include "run/MainLoop.h"
#include "run/Options.h"
#include "run/RoomTransition.h"
#include "run/RunGlobals.h"
#include "run/Startup.h"

namespace {

// The shell's flip wait: a frame the frame timing left to the vertical blanks waits until
// g_SyncInterval refresh periods have passed since the last flip, freeing dead objects first.
// A flip that is late by more than a period starts a new schedule.
void WaitForVBlank(int64_t& nextFlip) {
  if (!g_FrameVBlankPaced || g_SyncInterval <= 0 || g_DisplayRefresh <= 0.0) {
    nextFlip = 0;
    return;
  }
  int64_t period = static_cast<int64_t>(1000000.0 / g_DisplayRefresh) * g_SyncInterval;
  int64_t now = Timing_Time();
  if (nextFlip == 0 || now > nextFlip + period) nextFlip = now;
  nextFlip += period;
  int64_t left = CleanUpStructs(nextFlip - now);
  if (left > 0) Timing_Wait(left, true);
}

// The file areas' folders: the save prefix from the shell, the bundle and working directory from the
// data file's folder (set by the first start-up pass), and the options' sandbox bit.
const char* WorkingDirectory() { return g_pWorkingDirectory; }
const char* BundlePrefix() { return g_pWorkingDirectory != nullptr ? g_pWorkingDirectory : "/"; }
bool SandboxDisabled() { return option_disablesandbox; }

}  // namespace

int main(int argc, char** argv) {
  // The command line as one text: every argument after the executable, blank separated, with
  // arguments holding blanks put in double quotes so that they stay one token.
  std::string line;
  for (int i = 1; i < argc; ++i) {
    bool quote = std::strpbrk(argv[i], " \t") != nullptr;
    if (quote) line += '"';
    line += argv[i];
    if (quote) line += '"';
    line += ' ';
  }
  MemoryManager::Init();
  LoadSave_SetAreaSource({GetSavePrePend, BundlePrefix, WorkingDirectory, SandboxDisabled});
  HttpClient_Install();
  g_pCommandLine = static_cast<char*>(MemoryManager::Alloc(line.size() + 1, __FILE__, __LINE__, true));
  std::memcpy(g_pCommandLine, line.c_str(), line.size() + 1);

  ProcessCommandLine(g_pCommandLine);
  if (Init()) BeginToEnd();
  BeginToEnd();

  int64_t nextFlip = 0;
  while (Run_Running) {
    MainLoop_Process();
    if (Run_Running) WaitForVBlank(nextFlip);
  }

  Run_EndGame();
  EndOfGame();
  Quit();
  HttpClient_Quit();
  RunGame();
  FINALIZE_Run_Global();
  CommandLine_Free();
  return g_StartupFailed ? 1 : g_ReturnCode;
}
