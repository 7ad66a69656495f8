// Animated GIF writing over giflib; see GifWriter.h.
#include "render/GifWriter.h"

#include <gif_lib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/Error.h"
#include "data/BufferTable.h"
#include "render/NeuQuant.h"

namespace {

// A slot's index is the id that Gif_Open returns and the other calls take.
std::vector<GifFileType*> g_Gifs;  // capacity g_GifCount; null marks a free slot

// UserData holds the index of the GIF's byte buffer, stored there by Gif_Open.
int BufferOf(const GifFileType* gif) { return static_cast<int>(reinterpret_cast<intptr_t>(gif->UserData)); }

// giflib's output function: the bytes go to the end of the GIF's buffer.
int WriteGif(GifFileType* gif, const GifByteType* bytes, int count) {
  Buffer_Write_Array(BufferOf(gif), bytes, count);
  // Reporting the full count tells giflib that every byte was written.
  return count;
}

ColorMapObject* FixedPalette() {
  GifColorType colours[256];
  // There are 8 red, 8 green and 4 blue levels at index r*32 + g*4 + b, each level the middle of
  // its band. Red 0 gives 15, red 7 gives 239, and blue 3 gives 223. The caller frees the map.
  for (int r = 0; r < 8; ++r)
    for (int g = 0; g < 8; ++g)
      for (int b = 0; b < 4; ++b) {
        GifColorType& c = colours[r * 32 + g * 4 + b];
        c.Red = static_cast<GifByteType>((r * 2 + 1) * 255 / 16);
        c.Green = static_cast<GifByteType>((g * 2 + 1) * 255 / 16);
        c.Blue = static_cast<GifByteType>((b * 2 + 1) * 255 / 8);
      }
  return GifMakeMapObject(256, colours);
}

// The frame's extension blocks: loop forever (NETSCAPE2.0), then the delay.
void AddExtensions(SavedImage* frame, int delay) {
  static const GifByteType kNetscape[11] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  // In the looping sub-block, 1 is followed by a loop count of 0, which means loop forever.
  static const GifByteType kLoop[3] = {1, 0, 0};
  GifAddExtensionBlock(&frame->ExtensionBlockCount, &frame->ExtensionBlocks, APPLICATION_EXT_FUNC_CODE, 11,
                       const_cast<GifByteType*>(kNetscape));
  GifAddExtensionBlock(&frame->ExtensionBlockCount, &frame->ExtensionBlocks, CONTINUE_EXT_FUNC_CODE, 3,
                       const_cast<GifByteType*>(kLoop));
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
  gcb.UserInputFlag = false;
  // The GIF delay is counted in hundredths of a second.
  gcb.DelayTime = delay;
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType bytes[4];
  const size_t n = EGifGCBToExtension(&gcb, bytes);
  GifAddExtensionBlock(&frame->ExtensionBlockCount, &frame->ExtensionBlocks, GRAPHICS_EXT_FUNC_CODE,
                       static_cast<unsigned int>(n), bytes);
}

}  // namespace

int AllocGif() {
  // This takes the first free slot, or else doubles the table. A full table of 4 grows to 8 and
  // returns 4. The slot stays null until Gif_Open stores into it, so a failed open leaves it free.
  for (size_t i = 0; i < g_Gifs.size(); ++i)
    if (g_Gifs[i] == nullptr) return static_cast<int>(i);
  const size_t first = g_Gifs.size();
  g_Gifs.resize(first == 0 ? 1 : first * 2, nullptr);
  return static_cast<int>(first);
}

const char* Gif_SizeFault(int width, int height) {
  constexpr int kLargestSide = 65535;
  constexpr int64_t kLargestFrame = int64_t{8192} * 8192;
  // This returns a message, or null when the size fits. 10000 x 10000 passes the side test but
  // fails the area test, since 100,000,000 is more than 67,108,864.
  if (width <= 0 || height <= 0) return "a GIF needs pixels";
  if (width > kLargestSide || height > kLargestSide) return "a GIF's sides are at most 65535";
  if (int64_t{width} * height > kLargestFrame) return "a GIF frame is at most 8192 x 8192 pixels";
  return nullptr;
}

int Gif_Open(int width, int height, int backgroundIndex) {
  // The result is -1 for a bad size or when giflib cannot open; the new buffer is freed in the
  // second case.
  if (Gif_SizeFault(width, height) != nullptr) return -1;
  const int slot = AllocGif();
  const int buffer = CreateBuffer(16384, 1, 1);
  int error = 0;
  GifFileType* gif = EGifOpen(reinterpret_cast<void*>(static_cast<intptr_t>(buffer)), WriteGif, &error);
  if (gif == nullptr) {
    FreeIBuffer(buffer);
    return -1;
  }
  gif->SWidth = width;
  gif->SHeight = height;
  gif->SColorResolution = 8;
  gif->SBackGroundColor = backgroundIndex;
  g_Gifs[static_cast<size_t>(slot)] = gif;
  return slot;
}

GifFileType* Gif_Get(int id) {
  return id >= 0 && static_cast<size_t>(id) < g_Gifs.size() ? g_Gifs[static_cast<size_t>(id)] : nullptr;
}

bool Gif_AddFrame(int id, const uint32_t* pixels, int sw, int sh, int x, int y, int delay, bool ownPalette) {
  GifFileType* gif = Gif_Get(id);
  // Each frame covers the whole screen at (0, 0), whatever the source size.
  if (gif == nullptr || gif->SWidth <= 0 || gif->SHeight <= 0) return false;
  const int w = gif->SWidth, h = gif->SHeight;
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  if (ownPalette && count <= 502) QZError("Gif too small");
  auto* raster = static_cast<GifByteType*>(std::malloc(count));
  if (raster == nullptr) return false;
  // Screen pixels with no source pixel keep the background index.
  std::memset(raster, gif->SBackGroundColor, count);
  // The screen pixel (j, i) shows source pixel (j + x, i + y) where the source has one.
  auto source = [&](int j, int i, uint32_t* out) {
    const int64_t sx = static_cast<int64_t>(j) + x, sy = static_cast<int64_t>(i) + y;
    // With x = 10 and sw = 100, screen column 95 maps to source column 105, which is out of range.
    if (sx < 0 || sy < 0 || sx >= sw || sy >= sh) return false;
    *out = pixels[sy * sw + sx];
    return true;
  };
  ColorMapObject* map = nullptr;
  if (!ownPalette) {
    // With the shared palette, each pixel's low three bytes, lowest first, choose a fixed-palette
    // index.
    for (int i = 0; i < h; ++i)
      for (int j = 0; j < w; ++j) {
        uint32_t p;
        if (source(j, i, &p))
          raster[static_cast<size_t>(i) * w + j] =
              static_cast<GifByteType>(Gif_FixedIndex(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF));
      }
  } else {
    // Pixels outside the source are quantised as 0, and the lookup below overwrites every raster
    // entry, background included.
    std::vector<uint32_t> block(count, 0);
    for (int i = 0; i < h; ++i)
      for (int j = 0; j < w; ++j) source(j, i, &block[static_cast<size_t>(i) * w + j]);
    // The learned network yields both the frame's own colour map and the index of each pixel.
    NeuQuant quantiser(block.data(), static_cast<int>(count));
    quantiser.Learn();
    quantiser.BuildColourMap();
    quantiser.InxBuild();
    GifColorType colours[NeuQuant::kNetSize];
    for (int k = 0; k < NeuQuant::kNetSize; ++k) quantiser.Colour(k, &colours[k].Red, &colours[k].Green, &colours[k].Blue);
    map = GifMakeMapObject(NeuQuant::kNetSize, colours);
    for (size_t k = 0; k < count; ++k) raster[k] = static_cast<GifByteType>(quantiser.Lookup(block[k]));
  }
  SavedImage* frame = GifMakeSavedImage(gif, nullptr);
  if (frame == nullptr) {
    std::free(raster);
    GifFreeMapObject(map);
    return false;
  }
  frame->ImageDesc.Left = 0;
  frame->ImageDesc.Top = 0;
  frame->ImageDesc.Width = w;
  frame->ImageDesc.Height = h;
  frame->ImageDesc.Interlace = false;
  frame->ImageDesc.ColorMap = map;  // null: the global fixed palette
  // The frame now owns the raster and the map; GifFreeSavedImages in Gif_Finish releases them.
  frame->RasterBits = raster;
  AddExtensions(frame, delay);
  return true;
}

namespace {

// Writes the file through giflib's record calls: the screen with the palette, then each frame's
// extensions (a block and the continuation blocks after it as one extension), description and rows.
// (EGifSpew would write the same but leave the frames and the palettes it copies unfreed.)
void WriteFile(GifFileType* gif, const ColorMapObject* palette) {
  // GIF89 is selected because the frames carry extensions.
  EGifSetGifVersion(gif, true);  // the frames carry extensions
  // Writing stops at the first failing call, and the buffer keeps what was written up to then.
  if (EGifPutScreenDesc(gif, gif->SWidth, gif->SHeight, gif->SColorResolution, gif->SBackGroundColor, palette) != GIF_OK)
    return;
  for (int i = 0; i < gif->ImageCount; ++i) {
    SavedImage& frame = gif->SavedImages[i];
    for (int e = 0; e < frame.ExtensionBlockCount; ++e) {
      const ExtensionBlock& first = frame.ExtensionBlocks[e];
      if (EGifPutExtensionLeader(gif, first.Function) != GIF_OK ||
          EGifPutExtensionBlock(gif, first.ByteCount, first.Bytes) != GIF_OK)
        return;
      // Continuation blocks join the extension before them. The NETSCAPE block and its loop block
      // form one extension, and the delay forms another.
      while (e + 1 < frame.ExtensionBlockCount && frame.ExtensionBlocks[e + 1].Function == CONTINUE_EXT_FUNC_CODE) {
        ++e;
        if (EGifPutExtensionBlock(gif, frame.ExtensionBlocks[e].ByteCount, frame.ExtensionBlocks[e].Bytes) != GIF_OK) return;
      }
      if (EGifPutExtensionTrailer(gif) != GIF_OK) return;
    }
    const GifImageDesc& d = frame.ImageDesc;
    if (EGifPutImageDesc(gif, d.Left, d.Top, d.Width, d.Height, d.Interlace, d.ColorMap) != GIF_OK) return;
    // Rows are written top to bottom, d.Width index bytes each.
    for (int row = 0; row < d.Height; ++row)
      if (EGifPutLine(gif, frame.RasterBits + static_cast<size_t>(row) * static_cast<size_t>(d.Width), d.Width) != GIF_OK)
        return;
  }
}

}  // namespace

int Gif_Finish(int id) {
  GifFileType* gif = Gif_Get(id);
  // The result is the index of the buffer holding the finished file, or -1 for an unknown id.
  if (gif == nullptr) return -1;
  const int buffer = BufferOf(gif);
  // giflib keeps copies of the palettes it writes and frees those on closing; the frames and the
  // palette given are ours to free.
  ColorMapObject* palette = FixedPalette();
  WriteFile(gif, palette);
  // The frames are freed before closing; the palette is freed after writing, because giflib wrote
  // from its own copy.
  GifFreeSavedImages(gif);
  GifFreeMapObject(palette);
  int error = 0;
  EGifCloseFile(gif, &error);
  // The slot becomes free for AllocGif, but the buffer stays alive for the caller.
  g_Gifs[static_cast<size_t>(id)] = nullptr;
  return buffer;
}
