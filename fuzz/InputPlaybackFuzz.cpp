// libFuzzer target: arbitrary bytes as an input recording and as a raw input record file. The bytes
// go to the recorder as they are and packed (so that they reach the header and frame readers), and
// every frame is played until the recorder stops; then they are replayed as a raw record file for
// more steps than they hold. Nothing may read past the data or crash.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "data/AsyncRequest.h"
#include "data/Buffer.h"
#include "data/BufferMutex.h"
#include "data/LoadSave.h"
#include "platform/Input.h"
#include "platform/InputSink.h"
#include "run/CommandLine.h"

namespace {

std::string g_folder;
std::string g_save;
const char* SaveArea() { return g_save.c_str(); }
// Recordings are named by full path, outside the file areas.
bool SandboxOff() { return true; }

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  MemoryManager::Init();
  BufferMutex_Init();
  g_InhibitConsoleStdout = true;
  g_fSuppressErrors = true;
  char pattern[] = "/tmp/qzfuzz-input-XXXXXX";
  g_folder = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
  g_save = g_folder + "/";
  LoadSave_SetAreaSource({SaveArea, SaveArea, SaveArea, SandboxOff});
}

std::string WriteFile(const char* name, const void* data, size_t size) {
  const std::string path = g_folder + "/" + name;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

void PlayRecording(const std::string& path) {
  cInputSink sink;
  sink.LoadPlaybackBuffer(path.c_str());
  sink.StartPlayback();
  for (int step = 0; step < 4096 && sink.Playing(); ++step) sink.PlaybackFrame();
  HttpRequest_FreeAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size > 65536) return 0;
  PlayRecording(WriteFile("plain.rec", data, size));
  IBuffer packer(static_cast<int>(size > 0 ? size : 1), 1, 1);
  packer.Write(data, 1, static_cast<int>(size));
  int length = 0;
  if (uint8_t* packed = packer.Compress(0, static_cast<int>(size), &length)) {
    PlayRecording(WriteFile("packed.rec", packed, static_cast<size_t>(length)));
    MemoryManager::Free(packed);
  }
  const std::string raw = WriteFile("raw.rec", data, size);
  ProcessCommandLine(("-playback " + raw).c_str());
  IO_Init();
  for (int step = 0; step < 16; ++step) IO_Start_Step();
  IO_Quit();
  ProcessCommandLine("");
  return 0;
}
