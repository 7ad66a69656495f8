// Image decoders; see ImageDecoders.h.
#include "render/ImageDecoders.h"

#include <png.h>

#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"

namespace {
// The one PNG image the reader holds between ReadPNGFile and FreePNGFile.
uint32_t* g_pPNGPixels = nullptr;
int g_PNGWidth = -1;
int g_PNGHeight = -1;

bool HasPNGSignature(const void* bytes, int length) {
  return bytes != nullptr && length >= 8 && png_sig_cmp(static_cast<png_const_bytep>(bytes), 0, 8) == 0;
}
}  // namespace

uint32_t* ReadPNGFile(const void* bytes, int length, int* width, int* height, bool) {
  if (g_pPNGPixels != nullptr) {
    *width = g_PNGWidth;
    *height = g_PNGHeight;
    return g_pPNGPixels;
  }
  *width = *height = -1;
  if (!HasPNGSignature(bytes, length)) {
    dbg_csol->Output("Not a PNG\n");
    return nullptr;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes, static_cast<size_t>(length))) {
    dbg_csol->Output("ReadPNG :: a PNG error occured\n");
    return nullptr;
  }
  image.format = PNG_FORMAT_RGBA;
  const size_t size = PNG_IMAGE_SIZE(image);
  auto* pixels = static_cast<uint32_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
  if (!png_image_finish_read(&image, nullptr, pixels, 0, nullptr)) {
    png_image_free(&image);
    MemoryManager::Free(pixels);
    dbg_csol->Output("ReadPNG :: a PNG error occured\n");
    return nullptr;
  }
  g_pPNGPixels = pixels;
  g_PNGWidth = *width = static_cast<int>(image.width);
  g_PNGHeight = *height = static_cast<int>(image.height);
  return pixels;
}

bool ReadPNGFileHeader(const void* bytes, int length, int* width, int* height, bool) {
  *width = *height = -1;
  if (!HasPNGSignature(bytes, length)) {
    dbg_csol->Output("Not a PNG\n");
    return false;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes, static_cast<size_t>(length))) return false;
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  png_image_free(&image);
  return true;
}

void FreePNGFile() {
  MemoryManager::Free(g_pPNGPixels);
  g_pPNGPixels = nullptr;
  g_PNGWidth = g_PNGHeight = -1;
}

uint32_t* ReadQOIFFile(const void*, int, int* width, int* height, bool) {
  *width = *height = -1;
  return nullptr;
}

void FreeQOIFFile(uint8_t* pixels) { MemoryManager::Free(pixels); }
