// libFuzzer target: arbitrary bytes as a video file opened by the player (FFmpeg's probing, its
// demuxers and decoders, and the player's frame conversion), played against a clock that the
// input moves: frames are copied out between steps, the player is closed and opened again over the
// same file. Nothing may crash, read outside the frame or hang.
//
// Seeded with fuzz/regressions-video (small raw-video streams):
//   build-fuzz/bin/fuzz_video -max_total_time=60 -rss_limit_mb=2048 -timeout=20 corpus-video fuzz/regressions-video
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "platform/Video.h"

namespace {

std::string g_path;
int64_t g_now = 0;
int64_t FuzzClock() { return g_now; }

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  MemoryManager::Init();
  g_InhibitConsoleStdout = true;
  g_fSuppressErrors = true;
  g_pVideoClock = FuzzClock;
  char pattern[] = "/tmp/qzfuzz-video-XXXXXX";
  g_path = std::string(mkdtemp(pattern) != nullptr ? pattern : "/tmp") + "/clip";
}

// Copies the current frame out into a block of exactly the frame's size.
void Draw() {
  const double w = QZVideoW(), h = QZVideoH();
  if (w <= 0 || h <= 0 || w * h > (1 << 24)) return;
  std::vector<uint8_t> frame(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  QZVideoDraw(frame.data(), 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size < 1 || size > (1 << 20)) return 0;
  if (FILE* f = std::fopen(g_path.c_str(), "wb")) {
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  }
  // The first byte: how far the clock moves per step (up to about 8 s), and whether to reopen.
  const int64_t stride = (data[0] & 0x7F) * 65536;
  for (int round = 0; round < ((data[0] & 0x80) != 0 ? 2 : 1); ++round) {
    g_now = 1000000;
    QZVideoOpen(g_path.c_str());
    for (int step = 0; step < 16 && QZVideoStatus() == 0.0; ++step) {
      Draw();
      g_now += stride;
    }
    Draw();
  }
  QZVideoClose();
  unlink(g_path.c_str());
  return 0;
}
