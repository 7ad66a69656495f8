// libFuzzer target: arbitrary bytes as a MIDI image rendered for a sound record: the check that
// guards the synthesiser, the temporary file, and FluidSynth's render of what passes (at most two
// seconds of play, so that a long file costs little). The input is copied into a block of exactly
// its size, so any read past the image is a heap overflow for AddressSanitizer. Nothing may crash;
// a refused file says why and renders nothing. Seeded with fuzz/regressions-midi.
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "platform/MidiImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    MemoryManager::Init();
    g_InhibitConsoleStdout = true;
    return true;
  }();
  (void)ready;
  if (size > 1 << 20) return 0;
  std::unique_ptr<uint8_t[]> image(new uint8_t[size]);
  if (size > 0) std::memcpy(image.get(), data, size);
  MidiPcm pcm;
  if (MidiImage_Render(image.get(), static_cast<int64_t>(size), 2.0, &pcm)) MemoryManager::Free(pcm.samples);
  return 0;
}
