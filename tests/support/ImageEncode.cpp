// Image encoders for tests; see ImageEncode.h.
#include "support/ImageEncode.h"

#include <bzlib.h>
#include <gif_lib.h>
#include <png.h>

#include <cstdio>
#include <stdexcept>

#include <jpeglib.h>

namespace testimg {

namespace {

// libpng's write callback; the io pointer is the Bytes vector set by png_set_write_fn.
void AppendPNG(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Nothing to flush when writing to memory.
void FlushPNG(png_structp) {}

// Returning the full length tells giflib that every byte was written.
int AppendGIF(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// A giflib colour map has a power-of-two size of at least 2, so the count is rounded up: 5 colours
// get a map of 8. An empty palette gives no map.
ColorMapObject* MakeMap(const Bytes& rgb) {
  if (rgb.empty()) return nullptr;
  int count = static_cast<int>(rgb.size() / 3);
  int size = 2;
  while (size < count) size *= 2;
  ColorMapObject* map = GifMakeMapObject(size, nullptr);
  for (int i = 0; i < count; ++i) map->Colors[i] = GifColorType{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
  return map;
}

}  // namespace

Bytes EncodePNG(int width, int height, int colourType, int bitDepth, const Bytes& rows, const Bytes& palette,
                const Bytes& trns, bool interlaced) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, and the jump is turned into an exception.
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png encode failed");
  png_set_write_fn(png, &out, AppendPNG, FlushPNG);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth, colourType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty())
    png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(palette.data()), static_cast<int>(palette.size() / 3));
  if (!trns.empty()) png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
  png_write_info(png, info);
  // For Adam7 libpng needs every full row once per pass (seven passes) and picks each pass's
  // pixels itself.
  const int passes = interlaced ? png_set_interlace_handling(png) : 1;
  // The stride comes from the buffer: a 2 x 1 RGBA image in 8 bytes has stride 8.
  const size_t stride = rows.size() / static_cast<size_t>(height);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < height; ++y) png_write_row(png, rows.data() + stride * static_cast<size_t>(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes EncodePNGRGBA(int width, int height, const uint32_t* pixels, bool interlaced) {
  // Pixels are read as bytes in memory order, so on a little-endian machine 0xFF0000FF gives R FF,
  // G 00, B 00, A FF.
  const auto* p = reinterpret_cast<const uint8_t*>(pixels);
  return EncodePNG(width, height, PNG_COLOR_TYPE_RGBA, 8, Bytes(p, p + static_cast<size_t>(width) * height * 4), {}, {},
                   interlaced);
}

Bytes EncodeJPEG(int width, int height, int components, const Bytes& samples, int quality) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer and sets size; the bytes are copied out and the buffer
  // freed at the end.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  // One component is greyscale; any other count is taken as RGB.
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // Row n starts n * width * components bytes into the samples.
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + info.next_scanline * static_cast<size_t>(width) * components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

Bytes EncodeGIF(int screenWidth, int screenHeight, const Bytes& palette, const std::vector<GifFrame>& frames) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendGIF, &error);
  ColorMapObject* map = MakeMap(palette);
  // Asks for the GIF89 version, which the graphic-control blocks need.
  EGifSetGifVersion(gif, true);
  // Colour resolution 8 and background colour index 0.
  EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, 0, map);
  for (const GifFrame& f : frames) {
    if (f.transparent >= 0) {
      // A graphic-control block: flags 1 marks the last byte as the transparent index, with a
      // delay of 0.
      GifByteType gce[4] = {1, 0, 0, static_cast<GifByteType>(f.transparent)};
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
    }
    ColorMapObject* local = MakeMap(f.localPalette);
    EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, local);
    // Each row is the frame's width of indices, taken top-down from `indices`.
    for (int y = 0; y < f.height; ++y)
      EGifPutLine(gif, const_cast<GifPixelType*>(f.indices.data() + static_cast<size_t>(y) * f.width), f.width);
    GifFreeMapObject(local);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

Bytes Bzip2(const Bytes& data) {
  // The buffer is sized a little above the input so incompressible data still fits: 1% plus 700
  // bytes, so 10000 bytes get 10800.
  Bytes out(data.size() + data.size() / 100 + 700);
  unsigned int length = static_cast<unsigned int>(out.size());
  // Block size 9 (the largest), no output from the library, and 0 for the default work factor.
  if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &length,
                               const_cast<char*>(reinterpret_cast<const char*>(data.data())),
                               static_cast<unsigned int>(data.size()), 9, 0, 0) != BZ_OK)
    throw std::runtime_error("bzip2 failed");
  // The call has set length to the compressed size, so the buffer is trimmed to it.
  out.resize(length);
  return out;
}

}  // namespace testimg
