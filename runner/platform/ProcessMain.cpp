// The process entry. Until the platform shell drives the runner, main runs the start-up sequence
// directly: the command line, Init, both start-up passes, then the shut-down steps. The exit
// status is 1 when the game could not be loaded or prepared, else the game's return code.
#include <cstring>
#include <string>

#include "core/Error.h"
#include "core/MemoryManager.h"
#include "run/CommandLine.h"
#include "run/MainLoop.h"
#include "run/RunGlobals.h"
#include "run/Startup.h"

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
  g_pCommandLine = static_cast<char*>(MemoryManager::Alloc(line.size() + 1, __FILE__, __LINE__, true));
  std::memcpy(g_pCommandLine, line.c_str(), line.size() + 1);

  ProcessCommandLine(g_pCommandLine);
  if (Init()) BeginToEnd();
  BeginToEnd();

  // No frame loop yet: the game ends as soon as it has started.
  if (!Run_Running) Run_EndGame();
  Run_Running = false;
  Run_EndGame();
  EndOfGame();
  Quit();
  RunGame();
  FINALIZE_Run_Global();
  CommandLine_Free();
  return g_StartupFailed ? 1 : g_ReturnCode;
}
