// The PNG writer over libpng's sequential interface. The picture is encoded whole in memory and
// only then written through the save area's writer (a temporary file renamed over the target), so
// a failed encoding or write leaves an existing file as it was. libpng reports errors by longjmp
// back into the stage that failed; each stage holds only plain data, so nothing is skipped by the
// jump.
#include "render/ImageWriters.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "data/LoadSave.h"

namespace {

void WriteToMemory(png_structp png, png_bytep bytes, png_size_t count) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), bytes, bytes + count);
}
void FlushNothing(png_structp) {}
void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// The stages after the structures exist; false (with the stage's message printed) on a libpng
// error.
bool InitIo(png_structp png, void* output, png_rw_ptr write) {
  if (setjmp(png_jmpbuf(png))) {
    dbg_csol->Output("[write_png_file] Error during init_io\n");
    return false;
  }
  png_set_write_fn(png, output, write, FlushNothing);
  return true;
}

bool WriteHeader(png_structp png, png_infop info, int width, int height) {
  if (setjmp(png_jmpbuf(png))) {
    dbg_csol->Output("[write_png_file] Error during writing header\n");
    return false;
  }
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  return true;
}

bool WriteRows(png_structp png, const uint8_t* pixels, int width, int height) {
  if (setjmp(png_jmpbuf(png))) {
    dbg_csol->Output("[write_png_file] Error during writing bytes");
    return false;
  }
  const size_t stride = static_cast<size_t>(width) * 4;
  for (int i = 0; i < height; ++i) png_write_row(png, pixels + stride * static_cast<size_t>(i));
  return true;
}

bool WriteEnd(png_structp png) {
  if (setjmp(png_jmpbuf(png))) {
    dbg_csol->Output("[write_png_file] Error during end of write");
    return false;
  }
  png_write_end(png, nullptr);
  return true;
}

// Encodes the pixels into out; false when a stage failed.
bool EncodePNG32(std::vector<uint8_t>* out, const void* pixels, int width, int height) {
  if (pixels == nullptr || width <= 0 || height <= 0) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (png == nullptr) {
    dbg_csol->Output("[write_png_file] png_create_write_struct failed\n");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    dbg_csol->Output("[write_png_file] png_create_info_struct failed\n");
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  const bool written = InitIo(png, out, WriteToMemory) && WriteHeader(png, info, width, height) &&
                       WriteRows(png, static_cast<const uint8_t*>(pixels), width, height) && WriteEnd(png);
  png_destroy_write_struct(&png, &info);
  return written;
}

}  // namespace

bool WritePNG32(const char* fileName, const void* pixels, int width, int height) {
  std::vector<uint8_t> png;
  return EncodePNG32(&png, pixels, width, height) &&
         LoadSave::WriteFile(fileName, png.data(), static_cast<int>(png.size()));
}

bool WritePNG32AtPath(const char* path, const void* pixels, int width, int height) {
  std::vector<uint8_t> png;
  return EncodePNG32(&png, pixels, width, height) &&
         LoadSave::_WriteFile(path, png.data(), static_cast<int>(png.size()));
}

uint8_t* CreateBMP(const uint8_t* pixels, int width, int height, int* length, int stride) {
  const int rowSize = (width * 3 + 3) & ~3;
  const int imageSize = rowSize * height;
  const int total = 54 + imageSize;
  auto* bmp = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(total), __FILE__, __LINE__, true));
  auto put32 = [bmp](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, static_cast<uint32_t>(total));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  bmp[26] = 1;
  bmp[28] = 24;
  put32(34, static_cast<uint32_t>(imageSize));
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = pixels + static_cast<size_t>(height - 1 - y) * width * stride;
    uint8_t* out = bmp + 54 + static_cast<size_t>(y) * rowSize;
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) out[x * 3 + c] = src[static_cast<size_t>(x) * stride + c];
  }
  if (length != nullptr) *length = total;
  return bmp;
}
