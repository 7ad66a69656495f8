// The start of a fuzz target that needs the runner's game state without a data file: the memory
// manager, a fake compiled game with one script, the tables it hands over, and a load without a
// file, which makes the global object and the collector's container and stops. Also what the
// script-driven targets share: the ids of their built-ins, and a reader of the input's bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/CompiledCode.h"
#include "core/Console.h"
#include "core/Function.h"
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

// The built-in ids of the names, in order; a missing name stops the target at once.
inline void FindBuiltins(const char* const* names, int count, int* ids) {
  for (int i = 0; i < count; ++i)
    if (!Code_Function_Find(names[i], &ids[i])) {
      std::fprintf(stderr, "no built-in %s\n", names[i]);
      std::abort();
    }
}

// The input's bytes one at a time; 0 once they run out.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : m_p(data), m_end(data + size) {}
  bool More() const { return m_p < m_end; }
  uint8_t Byte() { return m_p < m_end ? *m_p++ : 0; }

 private:
  const uint8_t* m_p;
  const uint8_t* m_end;
};
