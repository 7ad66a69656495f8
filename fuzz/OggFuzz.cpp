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
