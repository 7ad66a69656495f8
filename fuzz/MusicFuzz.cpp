// libFuzzer target: arbitrary bytes as an MP3 file played by the music player of the older sound
// interface, whose decoder reads it while the mixer plays it for a moment. Nothing may crash; a
// file that does not decode is reported and plays nothing.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "audio/ALut.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/Thread.h"
#include "platform/MacSound.h"
#include "run/CommandLine.h"

namespace {

std::string g_folder, g_game;

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  MemoryManager::Init();
  g_InhibitConsoleStdout = true;
  char pattern[] = "/tmp/qzfuzz-music-XXXXXX";
  g_folder = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
  g_game = g_folder + "/game.ios";
  g_pGameName = const_cast<char*>(g_game.c_str());
  int argc = 0;
  char* argv[1] = {nullptr};
  alutInit(&argc, argv);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size > 1 << 20) return 0;
  // Two names in turn, so that every input is loaded afresh rather than rewound.
  static int turn = 0;
  const std::string name = (++turn & 1) != 0 ? "a.mp3" : "b.mp3";
  if (FILE* f = std::fopen((g_folder + "/" + name).c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  Mac_PlayMP3(name.c_str(), (size & 1) != 0);
  CThread::Sleep(2);
  Mac_PauseMP3();
  Mac_ResumeMP3();
  Mac_StopMP3();
  return 0;
}
