// The start of a fuzz target that needs the runner's game state without a data file: the memory
// manager, a fake compiled game with one script, the tables it hands over, and a load without a
// file, which makes the global object and the collector's container and stops.
#pragma once

#include "core/CompiledCode.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "run/DataFile.h"
#include "support/FakeGame.h"

inline QZRValue& EmptyGameScript(CInstance*, CInstance*, QZRValue& result, int, QZRValue**) { return result; }

// Once per process; later calls do nothing.
inline void StartEmptyGame() {
  static bool done = false;
  if (done) return;
  done = true;
  MemoryManager::Init();
  g_InhibitConsoleStdout = true;
  static FakeGame game;
  game.Script("kql_Script_a", EmptyGameScript);
  FakeGame::Use(&game);
  g_pLLVMVars = new SLLVMVars{};
  InitLLVM(g_pLLVMVars);
  g_nLLVMCodeEntries = g_pLLVMVars->nCodeEntries;
  LoadGameData(nullptr, 0);
}
