// libFuzzer target: the RIFF/WAVE reader that turns a sound's bytes into a mixer buffer. The input
// is copied into a block of exactly its size, so any read past the image is a heap overflow for
// AddressSanitizer; every buffer made is deleted again, so memory must stay flat.
#include <cstdint>
#include <cstring>
#include <memory>

#include "audio/ALDevice.h"
#include "audio/ALut.h"
#include "core/MemoryManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ALCdevice_struct* device = [] {
    MemoryManager::Init();
    auto* d = new ALCdevice_struct();
    alcMakeContextCurrent(alcCreateContext(d, nullptr));
    return d;
  }();
  (void)device;
  std::unique_ptr<uint8_t[]> image(new uint8_t[size]);
  if (size > 0) std::memcpy(image.get(), data, size);
  ALuint id = alutCreateBufferFromFileImage(image.get(), static_cast<int64_t>(size));
  if (id != 0) {
    ALint bytes = 0;
    alGetBufferi(id, AL_SIZE, &bytes);
    alDeleteBuffers(1, &id);
  }
  alGetError();
  return 0;
}
