// libFuzzer target: arbitrary bytes through the four image decoders. The first byte picks the
// decoder (low two bits: PNG, JPEG, GIF, compressed texture) and, for PNG, whether the image is
// scalable under a texture scale of 4; the rest is the image, copied into a block of exactly its
// size so that any read past it is a heap overflow for AddressSanitizer. Every pixel of a decoded
// image is read once, so a block smaller than width x height shows as an overflow too.
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "render/ImageDecoders.h"
#include "render/Texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

volatile uint32_t g_sink;

void Touch(const uint32_t* pixels, int width, int height) {
  if (pixels == nullptr) return;
  uint32_t sum = 0;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < n; ++i) sum += pixels[i];
  g_sink = sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    MemoryManager::Init();
    static DummyConsole quiet;
    dbg_csol = &quiet;
    return true;
  }();
  (void)ready;
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t pick = data[0];
  const size_t length = size - 1;
  std::unique_ptr<uint8_t[]> image(new uint8_t[length ? length : 1]);
  if (length > 0) std::memcpy(image.get(), data + 1, length);
  const int n = static_cast<int>(length);
  int w = -1, h = -1;
  switch (pick & 3) {
    case 0: {
      const bool scalable = (pick & 4) != 0;
      g_TextureScale = scalable ? 4 : 1;
      Touch(ReadPNGFile(image.get(), n, &w, &h, scalable), w, h);
      FreePNGFile();
      g_TextureScale = 1;
      ReadPNGFileHeader(image.get(), n, &w, &h, false);
      break;
    }
    case 1: {
      uint32_t* p = ReadJPEGFile(image.get(), n, &w, &h, false);
      Touch(p, w, h);
      MemoryManager::Free(p);
      break;
    }
    case 2: {
      uint32_t* p = ReadGIFFile(image.get(), n, &w, &h, false);
      Touch(p, w, h);
      MemoryManager::Free(p);
      break;
    }
    default: {
      uint32_t* p = ReadQOIFFile(image.get(), n, &w, &h, false);
      Touch(p, w, h);
      FreeQOIFFile(reinterpret_cast<uint8_t*>(p));
      ReadQOIFFileHeader(image.get(), n, &w, &h, false);
      break;
    }
  }
  return 0;
}
