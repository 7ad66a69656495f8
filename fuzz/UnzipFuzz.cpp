// libFuzzer target: arbitrary bytes as a zip archive extracted into a folder of the save area.
// Nothing may crash, and nothing may be written outside the destination folder: after each input
// the save area holds only the archive and that folder.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "data/LoadSave.h"
#include "data/Unzip.h"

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
  g_InhibitConsoleStdout = true;
  char pattern[] = "/tmp/qzfuzz-unzip-XXXXXX";
  g_save = std::string(mkdtemp(pattern) != nullptr ? pattern : "/tmp") + "/";
  LoadSave_SetAreaSource({SaveArea, SaveArea, SaveArea, SandboxOff});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size > 1 << 20) return 0;
  const std::string archive = g_save + "in.zip";
  const std::string folder = g_save + "out/inner";
  if (FILE* f = std::fopen(archive.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  Command_Unzip(archive.c_str(), folder.c_str(), 2, 64, nullptr);
  namespace fs = std::filesystem;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(g_save, error)) {
    const std::string name = entry.path().filename().string();
    if (name != "in.zip" && name != "out") std::abort();
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(g_save + "out", error))
    if (entry.path().filename().string() != "inner") std::abort();
  fs::remove_all(g_save + "out", error);
  return 0;
}
