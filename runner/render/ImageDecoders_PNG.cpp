// The PNG reader over libpng's sequential interface, reading from memory. libpng reports errors by
// longjmp back into ReadPNG; the code between setjmp and the end of the read holds only plain data
// so that nothing is skipped by the jump. See ImageDecoders.h.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "render/ImageDecoders.h"
#include "render/Texture.h"

struct qzPNGFile {
  bool m_error = false;
  const uint8_t* m_pBytes = nullptr;
  size_t m_length = 0;
  size_t m_cursor = 0;
  int m_width = -1;
  int m_height = -1;
  png_structp m_pPng = nullptr;
  png_infop m_pInfo = nullptr;
  png_infop m_pEndInfo = nullptr;
  uint8_t* m_pPixels = nullptr;
  bool m_ownsPixels = false;
  png_bytep* m_pRows = nullptr;
};

qzPNGFile* g_pPNGFile = nullptr;

namespace {

// Copies from the bytes in memory; a read past their end is a libpng error, never an overread.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* file = static_cast<qzPNGFile*>(png_get_io_ptr(png));
  if (count > file->m_length - file->m_cursor) png_error(png, "read past the end of the image");
  std::memcpy(out, file->m_pBytes + file->m_cursor, count);
  file->m_cursor += count;
}

void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

bool HasSignature(const void* bytes, int length) {
  return bytes != nullptr && length >= 8 && png_sig_cmp(static_cast<png_const_bytep>(bytes), 0, 8) == 0;
}

// Creates the libpng structures and reads up to the header, with the transformations that give
// 8-bit RGBA (with bitmapOrder, bytes B, G, R, A). False (state left for FreePNG) on any error.
bool ReadHeader(qzPNGFile* f, bool bitmapOrder = false) {
  f->m_pPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, f, OnError, OnWarning);
  if (f->m_pPng == nullptr) return false;
  f->m_pInfo = png_create_info_struct(f->m_pPng);
  f->m_pEndInfo = png_create_info_struct(f->m_pPng);
  if (f->m_pInfo == nullptr || f->m_pEndInfo == nullptr) return false;
  png_structp png = f->m_pPng;
  png_infop info = f->m_pInfo;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, f, ReadFromMemory);
  png_set_sig_bytes(png, 8);
  f->m_cursor = 8;
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  if (!ImageSizeDescribable(w, h, f->m_length, kPNGPixelsPerByte)) return false;
  const int colourType = png_get_color_type(png, info);
  if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_set_palette_to_rgb(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
      png_set_tRNS_to_alpha(png);
    else
      png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  } else {
    if (png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if ((colourType & PNG_COLOR_MASK_ALPHA) == 0) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  // libpng swaps the channels row by row while the row is in cache: cheaper than a pass over the
  // whole image afterwards.
  if (bitmapOrder) png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) return false;
  f->m_width = static_cast<int>(w);
  f->m_height = static_cast<int>(h);
  return true;
}

// Reads the whole image into the state's pixel block (allocated unless `pixels` is given).
bool ReadImage(qzPNGFile* f, void* pixels) {
  const size_t rowBytes = static_cast<size_t>(f->m_width) * 4;
  if (pixels != nullptr) {
    f->m_pPixels = static_cast<uint8_t*>(pixels);
  } else {
    f->m_pPixels = static_cast<uint8_t*>(
        MemoryManager::Alloc(rowBytes * static_cast<size_t>(f->m_height), __FILE__, __LINE__, false));
    f->m_ownsPixels = true;
  }
  f->m_pRows = static_cast<png_bytep*>(
      MemoryManager::Alloc(sizeof(png_bytep) * static_cast<size_t>(f->m_height), __FILE__, __LINE__, false));
  for (int y = 0; y < f->m_height; ++y) f->m_pRows[y] = f->m_pPixels + rowBytes * static_cast<size_t>(y);
  if (setjmp(png_jmpbuf(f->m_pPng))) return false;
  png_read_image(f->m_pPng, f->m_pRows);
  png_read_end(f->m_pPng, f->m_pEndInfo);
  return true;
}

// Halves a scalable image once per power of two of the texture scale.
void ApplyTextureScale(qzPNGFile* f, bool scalable) {
  if (!scalable || g_TextureScale <= 1) return;
  auto* pixels = reinterpret_cast<uint32_t*>(f->m_pPixels);
  for (int scale = g_TextureScale; scale >= 2; scale >>= 1) {
    if (f->m_width == 1 || f->m_height < 2) break;
    HalfTextureRGBA(f->m_width / 2, f->m_height / 2, pixels, f->m_width, f->m_height, pixels);
    f->m_width /= 2;
    f->m_height /= 2;
  }
}

// The shared core of the readers: a new state in g_pPNGFile holding the decoded image, or null.
uint32_t* ReadPNG(const void* bytes, int length, int* width, int* height, void* pixels, bool scalable) {
  if (g_pPNGFile != nullptr) FreePNGFile();
  *width = *height = -1;
  if (!HasSignature(bytes, length)) {
    dbg_csol->Output("Not a PNG\n");
    return nullptr;
  }
  qzPNGFile* f = new qzPNGFile();
  f->m_pBytes = static_cast<const uint8_t*>(bytes);
  f->m_length = static_cast<size_t>(length);
  if (!ReadHeader(f) || !ReadImage(f, pixels)) {
    FreePNG(f);
    delete f;
    dbg_csol->Output("ReadPNG :: a PNG error occured\n");
    return nullptr;
  }
  ApplyTextureScale(f, scalable);
  g_pPNGFile = f;
  *width = f->m_width;
  *height = f->m_height;
  return reinterpret_cast<uint32_t*>(f->m_pPixels);
}

}  // namespace

uint32_t* ReadPNGFile(const void* bytes, int length, int* width, int* height, bool scalable) {
  return ReadPNG(bytes, length, width, height, nullptr, scalable);
}

uint32_t* ReadPNGFilePreallocated(const void* bytes, int length, int* width, int* height, void* pixels,
                                  bool scalable) {
  return ReadPNG(bytes, length, width, height, pixels, scalable);
}

namespace {

// The whole image into `block` when it holds exactly the picture's bytes, else into a block from
// `alloc`; either is released with `release` on failure, and an unused `block` at once. Without the
// shared state: null when the bytes are not a PNG the reader takes.
uint32_t* DecodeWhole(const void* bytes, size_t length, int* width, int* height, bool bitmapOrder,
                      void* (*alloc)(size_t), void (*release)(void*), void* block = nullptr,
                      size_t blockBytes = 0) {
  *width = *height = -1;
  if (length > static_cast<size_t>(INT32_MAX) || !HasSignature(bytes, static_cast<int>(length))) {
    if (block != nullptr) release(block);
    return nullptr;
  }
  qzPNGFile f;
  f.m_pBytes = static_cast<const uint8_t*>(bytes);
  f.m_length = length;
  void* pixels = nullptr;
  bool ok = ReadHeader(&f, bitmapOrder);
  if (ok) {
    const size_t pixelBytes = static_cast<size_t>(f.m_width) * 4 * static_cast<size_t>(f.m_height);
    pixels = block != nullptr && blockBytes == pixelBytes ? block : alloc(pixelBytes);
    ok = pixels != nullptr && ReadImage(&f, pixels);
  }
  if (block != nullptr && pixels != block) release(block);
  if (ok) {
    *width = f.m_width;
    *height = f.m_height;
  } else {
    release(pixels);
    pixels = nullptr;
  }
  FreePNG(&f);
  return static_cast<uint32_t*>(pixels);
}

}  // namespace

uint32_t* DecodePNGAnyThread(const void* bytes, size_t length, int* width, int* height, void* block,
                             size_t blockBytes) {
  return DecodeWhole(bytes, length, width, height, false, std::malloc, std::free, block, blockBytes);
}

uint32_t* ReadPNGFileBitmapOrder(const void* bytes, int length, int* width, int* height) {
  if (!HasSignature(bytes, length)) {
    *width = *height = -1;
    dbg_csol->Output("Not a PNG\n");
    return nullptr;
  }
  uint32_t* pixels = DecodeWhole(
      bytes, static_cast<size_t>(length), width, height, true,
      [](size_t n) { return MemoryManager::Alloc(n, __FILE__, __LINE__, false); },
      [](void* block) { MemoryManager::Free(block); });
  if (pixels == nullptr) dbg_csol->Output("ReadPNG :: a PNG error occured\n");
  return pixels;
}

bool ReadPNGFileHeader(const void* bytes, int length, int* width, int* height, bool) {
  *width = *height = -1;
  if (!HasSignature(bytes, length)) {
    dbg_csol->Output("Not a PNG\n");
    return false;
  }
  qzPNGFile f;
  f.m_pBytes = static_cast<const uint8_t*>(bytes);
  f.m_length = static_cast<size_t>(length);
  const bool ok = ReadHeader(&f);
  if (ok) {
    *width = f.m_width;
    *height = f.m_height;
  }
  FreePNG(&f);
  return ok;
}

void FreePNG(qzPNGFile* f) {
  if (f == nullptr) return;
  if (f->m_pPng != nullptr) png_destroy_read_struct(&f->m_pPng, &f->m_pInfo, &f->m_pEndInfo);
  f->m_pPng = nullptr;
  f->m_pInfo = f->m_pEndInfo = nullptr;
  if (f->m_ownsPixels) MemoryManager::Free(f->m_pPixels);
  f->m_pPixels = nullptr;
  f->m_ownsPixels = false;
  MemoryManager::Free(f->m_pRows);
  f->m_pRows = nullptr;
}

void FreePNGFile() {
  FreePNG(g_pPNGFile);
  delete g_pPNGFile;
  g_pPNGFile = nullptr;
}

namespace {

// Rows [from, from + n) of an opened image into `pixels` (all rows at once for an interlaced image),
// then the end of the file after the last row; false on a libpng error. Only plain data lives
// between setjmp and the reads.
bool ReadBand(qzPNGFile* f, uint8_t* pixels, int from, int n) {
  png_structp png = f->m_pPng;
  const size_t rowBytes = static_cast<size_t>(f->m_width) * 4;
  for (int y = from; y < from + n; ++y) f->m_pRows[y] = pixels + rowBytes * static_cast<size_t>(y);
  if (setjmp(png_jmpbuf(png))) return false;
  if (png_get_interlace_type(png, f->m_pInfo) != PNG_INTERLACE_NONE)
    png_read_image(png, f->m_pRows);
  else
    png_read_rows(png, f->m_pRows + from, nullptr, static_cast<png_uint_32>(n));
  if (from + n == f->m_height) png_read_end(png, f->m_pEndInfo);
  return true;
}

}  // namespace

PNGBandReader::~PNGBandReader() {
  FreePNG(m_file);
  delete m_file;
}

bool PNGBandReader::Open(const void* bytes, size_t length) {
  if (m_file != nullptr || length > static_cast<size_t>(INT32_MAX) || !HasSignature(bytes, static_cast<int>(length)))
    return false;
  m_file = new qzPNGFile();
  m_file->m_pBytes = static_cast<const uint8_t*>(bytes);
  m_file->m_length = length;
  if (!ReadHeader(m_file)) {
    m_done = -1;
    return false;
  }
  m_width = m_file->m_width;
  m_height = m_file->m_height;
  m_file->m_pRows = static_cast<png_bytep*>(
      MemoryManager::Alloc(sizeof(png_bytep) * static_cast<size_t>(m_height), __FILE__, __LINE__, true));
  return m_file->m_pRows != nullptr;
}

int PNGBandReader::Read(uint8_t* pixels, int rows) {
  if (m_file == nullptr || m_file->m_pRows == nullptr) return -1;
  if (m_done < 0 || m_done == m_height) return m_done;
  const bool interlaced = png_get_interlace_type(m_file->m_pPng, m_file->m_pInfo) != PNG_INTERLACE_NONE;
  const int n = interlaced ? m_height : std::min(std::max(rows, 1), m_height - m_done);
  m_done = ReadBand(m_file, pixels, m_done, n) ? m_done + n : -1;
  return m_done;
}
