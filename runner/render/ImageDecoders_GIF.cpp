// The GIF reader over giflib 5, reading from memory: the first frame of the file as RGBA pixels of
// the logical screen's size. Only the records up to the first frame are read, so memory is bounded
// by the screen and one line of the frame, whatever sizes a damaged file claims. See
// ImageDecoders.h.
#include <gif_lib.h>

#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "render/ImageDecoders.h"

namespace {

struct MemoryReader {
  const uint8_t* bytes;
  size_t length;
  size_t cursor;
};

// Copies from memory; a read that would pass the end is refused (0 bytes).
int ReadFromMemory(GifFileType* gif, GifByteType* out, int count) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  if (count < 0 || static_cast<size_t>(count) > reader->length - reader->cursor) return 0;
  std::memcpy(out, reader->bytes + reader->cursor, static_cast<size_t>(count));
  reader->cursor += static_cast<size_t>(count);
  return count;
}

// Reads the extension blocks before the first image; the graphic-control block (0xF9, 4 bytes,
// bit 0 of the first set) gives the transparent index, the last such block winning. False on a
// read error or when the file ends before an image.
bool ReadToFirstImage(GifFileType* gif, int* transparent) {
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
    if (type == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(gif) != GIF_ERROR;
    if (type == TERMINATE_RECORD_TYPE) return false;
    if (type != EXTENSION_RECORD_TYPE) continue;
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    bool first = true;
    while (block != nullptr) {
      if (first && code == GRAPHICS_EXT_FUNC_CODE && block[0] == 4 && (block[1] & 1) != 0) *transparent = block[4];
      first = false;
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
  }
}

// Decodes the first frame's lines (de-interlaced) into the screen-sized pixel block, clipped.
bool ReadFrame(GifFileType* gif, const ColorMapObject* map, int transparent, uint32_t* pixels, int width, int height) {
  const GifImageDesc& d = gif->Image;
  if (d.Width <= 0 || d.Height <= 0) return false;
  auto* line = static_cast<GifPixelType*>(MemoryManager::Alloc(static_cast<size_t>(d.Width), __FILE__, __LINE__, false));
  static const int kOffsets[4] = {0, 4, 2, 1};
  static const int kSteps[4] = {8, 8, 4, 2};
  const int passes = d.Interlace ? 4 : 1;
  bool ok = true;
  for (int pass = 0; pass < passes && ok; ++pass) {
    const int first = d.Interlace ? kOffsets[pass] : 0;
    const int step = d.Interlace ? kSteps[pass] : 1;
    for (int row = first; row < d.Height && ok; row += step) {
      if (DGifGetLine(gif, line, d.Width) == GIF_ERROR) {
        ok = false;
        break;
      }
      const int y = d.Top + row;
      if (y < 0 || y >= height || map == nullptr) continue;
      uint32_t* out = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
      for (int col = 0; col < d.Width; ++col) {
        const int x = d.Left + col;
        const int index = line[col];
        if (x >= width) break;
        if (index >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[index];
        const uint32_t alpha = index == transparent ? 0u : 0xFFu;
        out[x] = c.Red | (c.Green << 8) | (c.Blue << 16) | (alpha << 24);
      }
    }
  }
  MemoryManager::Free(line);
  return ok;
}

}  // namespace

uint32_t* ReadGIFFile(const void* bytes, int length, int* width, int* height, bool) {
  if (bytes == nullptr || length <= 0) return nullptr;
  MemoryReader reader{static_cast<const uint8_t*>(bytes), static_cast<size_t>(length), 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &error);
  uint32_t* pixels = nullptr;
  bool ok = gif != nullptr;
  int transparent = -1;
  const int w = ok ? gif->SWidth : 0;
  const int h = ok ? gif->SHeight : 0;
  // The screen is allocated whole and the frames must cover it from the bytes present.
  ok = ok && ImageSizeDescribable(w, h, static_cast<size_t>(length), kGIFPixelsPerByte) &&
       ReadToFirstImage(gif, &transparent);
  if (ok) {
    const ColorMapObject* map = gif->SColorMap != nullptr ? gif->SColorMap : gif->Image.ColorMap;
    pixels = static_cast<uint32_t*>(
        MemoryManager::Alloc(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, __FILE__, __LINE__, true));
    ok = ReadFrame(gif, map, transparent, pixels, w, h);
  }
  if (gif != nullptr) DGifCloseFile(gif, &error);
  if (!ok) {
    MemoryManager::Free(pixels);
    dbg_csol->Output("ReadGIF :: a GIF error occured\n");
    return nullptr;
  }
  *width = w;
  *height = h;
  return pixels;
}
