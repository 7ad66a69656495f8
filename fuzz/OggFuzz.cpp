// libFuzzer target: Ogg Vorbis bytes through the decode-at-load path (a sound decoded whole into a
// mixer buffer when it is prepared). The input is copied into a block of exactly its size, so any
// read past it is a heap overflow for AddressSanitizer; every buffer made is deleted again.
#include <cstdint>
#include <cstring>
#include <memory>

#include "audio/ALDevice.h"
#include "audio/AudioSound.h"
#include "audio/OggAudio.h"
#include "core/Console.h"
#include "core/MemoryManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// LeakSanitizer's suppressions for this program. The Vorbis file library (libvorbisfile) leaks
// 8 bytes each time ov_open_callbacks refuses a header; a program of a few lines calling only the
// library shows it, so it is the library's and not ours. Without this every refused header would
// end a long run (fuzz/regressions-ogg keeps such an input). The library is built without frame
// pointers, so the leak's stack shows only malloc and the library itself: the suppression names
// the library, which covers only blocks the library allocates (ours come from the memory manager).
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ALCdevice_struct* device = [] {
    MemoryManager::Init();
    static DummyConsole quiet;
    dbg_csol = &quiet;
    auto* d = new ALCdevice_struct();
    alcMakeContextCurrent(alcCreateContext(d, nullptr));
    return d;
  }();
  (void)device;
  std::unique_ptr<uint8_t[]> image(new uint8_t[size]);
  if (size > 0) std::memcpy(image.get(), data, size);
  cAudio_Sound sound;
  sound.m_bDecompressOnLoad = true;
  sound.m_pOggData = image.get();
  sound.m_oggDataLength = static_cast<int32_t>(size);
  int id = COggAudio::DecompressOgg(&sound);
  if (id > 0) {
    alBufferMarkNeedsFreed(static_cast<ALuint>(id));
    ALuint buffer = static_cast<ALuint>(id);
    alDeleteBuffers(1, &buffer);
  }
  alGetError();
  return 0;
}
