// libFuzzer target: arbitrary bytes as "hiscore.dat" in a temporary save area, read by
// HighScore_InitLoad into a table holding known entries. Nothing may read past the file or crash;
// a file that does not start with "HISC" or whose stored length exceeds its size leaves the table
// exactly as it was, and every name read is at most 256 bytes.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "data/LoadSave.h"
#include "run/HighScore.h"

namespace {

char g_Area[64];

const char* Area() {
  if (g_Area[0] != '\0') return g_Area;
  char path[] = "/tmp/qzfuzz-hiscore-XXXXXX";
  if (mkdtemp(path) == nullptr) return std::strcpy(g_Area, "/tmp/");
  std::snprintf(g_Area, sizeof g_Area, "%s/", path);
  std::atexit([] {
    std::remove((std::string(g_Area) + "hiscore.dat").c_str());
    std::remove(g_Area);
  });
  return g_Area;
}

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  MemoryManager::Init();
  LoadSave_SetAreaSource({Area, Area, Area, nullptr});
  g_InhibitConsoleStdout = true;
  g_fSuppressErrors = true;
}

std::string Table() {
  std::string out;
  for (int i = 1; i <= HIGHSCORE_COUNT; ++i) {
    const char* name = nullptr;
    out += std::string(HighScore_Name(name, i)) + ":" + std::to_string(HighScore_Value(i)) + ";";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size > 65536) return 0;
  if (FILE* f = std::fopen((std::string(Area()) + "hiscore.dat").c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  INITIALIZE_Score();
  HighScore_Add("kept", 77);
  const std::string before = Table();
  HighScore_InitLoad();
  uint32_t stored = 0;
  if (size >= 8) std::memcpy(&stored, data + 4, 4);
  const bool foreign = size < 8 || std::memcmp(data, "HISC", 4) != 0 || stored > size;
  if (foreign && Table() != before) __builtin_trap();
  for (const QZHiScore& entry : g_hiScores)
    if (entry.name != nullptr && std::strlen(entry.name) > 256) __builtin_trap();
  return 0;
}
