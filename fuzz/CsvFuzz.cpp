// libFuzzer target: arbitrary bytes as a comma-separated file. The text is read from the save
// area by LoadCSV (so the whole reader runs: lines, fields, quotes, the grid), and the grid is
// destroyed again. Nothing may read or write outside the text or the grid.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/Error.h"
#include "core/MemoryManager.h"
#include "data/CSV.h"
#include "data/DS_Helpers.h"
#include "data/LoadSave.h"

namespace {

std::string g_save;
const char* SaveArea() { return g_save.c_str(); }
bool SandboxOff() { return false; }

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  MemoryManager::Init();
  g_fSuppressErrors = true;
  char pattern[] = "/tmp/qzfuzz-csv-XXXXXX";
  g_save = std::string(mkdtemp(pattern) != nullptr ? pattern : "/tmp") + "/";
  LoadSave_SetAreaSource({SaveArea, SaveArea, SaveArea, SandboxOff});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size > 1 << 20) return 0;
  LoadSave::WriteFile("f.csv", data, static_cast<int>(size));
  LoadCSV("f.csv");
  FreeAllDataStructures();
  return 0;
}
