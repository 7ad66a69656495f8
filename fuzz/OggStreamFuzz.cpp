// libFuzzer target: arbitrary bytes as an Ogg Vorbis sound played by streaming (the path of sounds
// not decoded at load): the stream query that fills the sound's length, rate and channels, then a
// stream channel over the sound's bytes reading decode blocks of the size the workers use, looping
// or not, with seeks to times the input chooses (before the start, inside, past the end). The
// bytes sit in a block of exactly their size, so a read past them is a heap overflow for
// AddressSanitizer. No mixer is needed: the channel's reads go into a buffer of the target's own.
//
// Seeded with fuzz/regressions-ogg-stream (short mono and stereo sounds, written by
// fuzz_ogg_seeds, with the option byte first):
//   build-fuzz/bin/fuzz_ogg_seeds fuzz/regressions-ogg-stream
//   build-fuzz/bin/fuzz_ogg_stream -max_total_time=60 -rss_limit_mb=1024 corpus-ogg-stream fuzz/regressions-ogg-stream
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/AudioSound.h"
#include "audio/OggChannel.h"
#include "audio/VorbisFile.h"
#include "core/Console.h"
#include "core/MemoryManager.h"

// As in fuzz_ogg: libvorbisfile leaks 8 bytes each time it refuses a header (the library's own).
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    MemoryManager::Init();
    static DummyConsole quiet;
    dbg_csol = &quiet;
    return true;
  }();
  (void)ready;
  if (size < 1 || size > (1 << 20)) return 0;
  // The option byte: looping, and where the seeks go.
  const bool looping = (data[0] & 1) != 0;
  const int64_t seeks[] = {0, -1, 250, 1000 * (data[0] >> 1), INT32_MAX};
  std::unique_ptr<uint8_t[]> image(new uint8_t[size - 1]);
  if (size > 1) std::memcpy(image.get(), data + 1, size - 1);
  cAudio_Sound sound;
  sound.m_bCompressed = true;
  sound.m_pOggData = image.get();
  sound.m_oggDataLength = static_cast<int32_t>(size - 1);
  if (!GetStreamInfo(&sound)) return 0;

  SOggChannel channel;
  channel.activeSound = &sound;
  char why[300];
  if (!channel.Open(why, sizeof why)) return 0;
  std::vector<char> block(kOggHalf);
  int rewindError = 0;
  for (int64_t seek : seeks) {
    if (seek != 0) Ogg_TimeSeekMs(&channel.file, seek);
    for (int i = 0; i < 4; ++i) {
      const int got = channel.Read(block.data(), kOggHalf, looping, &rewindError);
      if (got <= 0) break;
      if (got % (2 * channel.channels) != 0) __builtin_trap();  // whole frames only
    }
  }
  channel.Clear();
  return 0;
}
