// Writes the image fuzzer's seed corpus: one small valid image per decoder, each behind the byte
// that picks its decoder (ImageFuzz.cpp), in the kinds the decoders treat differently.
//   fuzz_image_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <png.h>

#include "support/ImageEncode.h"

using testimg::Bytes;

namespace {

// Writes the decoder-pick byte and then the image. The stream's state after both writes is the
// result, so a file that could not be opened or written counts as false, which adds 0 to the tally
// in main.
bool Save(const std::string& path, uint8_t pick, const Bytes& image) {
  std::ofstream out(path, std::ios::binary);
  out.put(static_cast<char>(pick));
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  return static_cast<bool>(out);
}

// Builds a fioq image: the four tag bytes, width and height as 16-bit little-endian (w = 4 gives
// 4, 0), four zero bytes, then the ops as given.
Bytes Fioq(uint16_t w, uint16_t h, const Bytes& ops) {
  Bytes b = {'f', 'i', 'o', 'q', static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(h),
             static_cast<uint8_t>(h >> 8), 0, 0, 0, 0};
  b.insert(b.end(), ops.begin(), ops.end());
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_image_seeds <folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::error_code made;
  // The error_code overload reports failure in made instead of throwing, and a folder that already
  // exists is not an error.
  std::filesystem::create_directories(dir, made);
  if (made) {
    std::fprintf(stderr, "fuzz_image_seeds: cannot create %s\n", dir.c_str());
    return 1;
  }
  std::vector<uint32_t> rgba(8 * 8);
  // The product wraps modulo 2^32, so each of the 64 pixels gets a different value.
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint32_t>(i * 0x01030507u);
  Bytes grey(8 * 8), rgb(8 * 8 * 3);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 4);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7);
  const Bytes palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  Bytes indices(16);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i % 4);
  const Bytes ops = {0xFE, 0x10, 0x20, 0x30, 0x40, 0x90, 0xD0, 0x78, 0xE0, 0xFD, 0xF0, 0x3E, 0x61, 0x02, 0xF1, 0x80};

  // Counts the seeds written; each Save adds 1 or 0.
  int ok = 0;
  ok += Save(dir + "/png_rgba", 0, testimg::EncodePNGRGBA(8, 8, rgba.data()));
  // Pick 4 keeps the low two bits at 0 (PNG) and sets bit 2, which ImageFuzz reads as scalable.
  ok += Save(dir + "/png_rgba_scaled", 4, testimg::EncodePNGRGBA(8, 8, rgba.data()));
  ok += Save(dir + "/png_palette_trns", 0,
             testimg::EncodePNG(4, 4, PNG_COLOR_TYPE_PALETTE, 2, Bytes{0x1B, 0x6C, 0xE4, 0x1B}, palette, {0, 128}));
  ok += Save(dir + "/png_grey16", 0, testimg::EncodePNG(2, 2, PNG_COLOR_TYPE_GRAY, 16, Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  ok += Save(dir + "/jpeg_grey", 1, testimg::EncodeJPEG(8, 8, 1, grey, 75));
  ok += Save(dir + "/jpeg_rgb", 1, testimg::EncodeJPEG(8, 8, 3, rgb, 75));
  ok += Save(dir + "/gif_two_frames", 2,
             testimg::EncodeGIF(4, 4, palette, {{0, 0, 4, 4, indices, 0, false, {}}, {1, 1, 2, 2, Bytes(4, 1), -1, false, {}}}));
  ok += Save(dir + "/gif_interlaced_local", 2,
             testimg::EncodeGIF(2, 8, {}, {{0, 0, 2, 8, indices, -1, true, palette}}));
  ok += Save(dir + "/fioq", 3, Fioq(4, 4, ops));
  // Tag, then width and height 4 as 16-bit little-endian, then the bzip2 stream of a whole fioq
  // image, header included.
  Bytes wrapped = {'2', 'z', 'o', 'q', 4, 0, 4, 0};
  const Bytes stream = testimg::Bzip2(Fioq(4, 4, ops));
  wrapped.insert(wrapped.end(), stream.begin(), stream.end());
  ok += Save(dir + "/2zoq", 3, wrapped);
  std::printf("%d seeds written to %s\n", ok, dir.c_str());
  // There are ten Save calls, so the exit code is 0 only when every seed was written.
  return ok == 10 ? 0 : 1;
}
