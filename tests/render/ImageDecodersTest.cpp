// The image decoders: the compressed texture format's operations and bounds, PNG transformations
// and scaling, JPEG and GIF first frames, and what every decoder does with damaged bytes.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/MemoryManager.h"
#include "render/ImageDecoders.h"
#include "render/Texture.h"
#include "support/ConsoleCapture.h"
#include "support/ImageEncode.h"
#include "support/ResidentMemory.h"

using testimg::Bytes;

namespace {

constexpr uint32_t RGBA(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | (g << 8) | (b << 16) | (a << 24); }

Bytes Fioq(int w, int h, const Bytes& ops) {
  Bytes b(12 + ops.size(), 0);
  const uint8_t header[8] = {'f', 'i', 'o', 'q', static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
                             static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8)};
  std::memcpy(b.data(), header, sizeof header);
  if (!ops.empty()) std::memcpy(b.data() + 12, ops.data(), ops.size());
  return b;
}

// Decodes "fioq"/"2zoq" bytes; the pixels as a vector (empty on failure).
std::vector<uint32_t> DecodeQOIF(const Bytes& bytes, int* w = nullptr, int* h = nullptr) {
  int width = -1, height = -1;
  uint32_t* p = ReadQOIFFile(bytes.data(), static_cast<int>(bytes.size()), &width, &height, false);
  if (w) *w = width;
  if (h) *h = height;
  if (p == nullptr) return {};
  std::vector<uint32_t> out(p, p + static_cast<size_t>(width) * height);
  FreeQOIFFile(reinterpret_cast<uint8_t*>(p));
  return out;
}

std::vector<uint32_t> DecodePNG(const Bytes& bytes, int* w, int* h, bool scalable = false) {
  uint32_t* p = ReadPNGFile(bytes.data(), static_cast<int>(bytes.size()), w, h, scalable);
  std::vector<uint32_t> out;
  if (p != nullptr) out.assign(p, p + static_cast<size_t>(*w) * *h);
  FreePNGFile();
  return out;
}

template <typename Reader>
std::vector<uint32_t> DecodeOwned(Reader reader, const Bytes& bytes, int* w, int* h) {
  uint32_t* p = reader(bytes.data(), static_cast<int>(bytes.size()), w, h, false);
  if (p == nullptr) return {};
  std::vector<uint32_t> out(p, p + static_cast<size_t>(*w) * *h);
  MemoryManager::Free(p);
  return out;
}

}  // namespace

TEST(CompressedTexture, OperationsProduceThePixelsTheyDescribe) {
  struct Case {
    const char* what;
    int width;
    Bytes ops;
    std::vector<uint32_t> expected;
  };
  const uint32_t k = RGBA(0x10, 0x20, 0x30, 0xFF);
  const Case cases[] = {
      {"literal then short run", 2, {0xFE, 0x10, 0x20, 0x30, 0x40}, {k, k}},
      {"small differences", 2, {0x90, 0xA0}, {RGBA(1, 0, 0, 255), RGBA(255, 0, 0, 255)}},
      // (1, 0, 0, 255) sits in slot (1 ^ 255) & 63 = 62; a literal moves the pixel away first.
      {"table slot", 3, {0x90, 0xF8, 0x77, 0x3E}, {RGBA(1, 0, 0, 255), RGBA(0x77, 0, 0, 255), RGBA(1, 0, 0, 255)}},
      {"medium difference", 1, {0xD0, 0x78}, {RGBA(240, 7, 248, 255)}},
      {"large difference", 1, {0xE0, 0xFD, 0xF0}, {RGBA(1, 255, 15, 239)}},
      {"literal alpha only", 1, {0xF1, 0x80}, {RGBA(0, 0, 0, 0x80)}},
      {"empty literal keeps the pixel", 1, {0xF0}, {RGBA(0, 0, 0, 255)}},
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    EXPECT_EQ(DecodeQOIF(Fioq(c.width, 1, c.ops), &w, &h), c.expected) << c.what;
    EXPECT_EQ(w, c.width) << c.what;
    EXPECT_EQ(h, 1) << c.what;
  }
}

TEST(CompressedTexture, RunsFillTheirLengthAndStopAtTheImageOrStreamEnd) {
  // 0x60 0x00 emits 33 pixels, 0x7F 0xFF 8224; the rest of a larger image stays zero.
  std::vector<uint32_t> p = DecodeQOIF(Fioq(8300, 1, {0xFE, 9, 9, 9, 0x60, 0x00, 0x7F, 0xFF}));
  ASSERT_EQ(p.size(), 8300u);
  const uint32_t c = RGBA(9, 9, 9, 255);
  EXPECT_EQ(std::count(p.begin(), p.end(), c), 1 + 33 + 8224);
  EXPECT_EQ(p[1 + 33 + 8224], 0u);
  // A run past the last pixel stops there; a stream that ends inside an operation stops too.
  EXPECT_EQ(DecodeQOIF(Fioq(2, 1, {0xFE, 9, 9, 9, 0x7F, 0xFF})), (std::vector<uint32_t>{c, c}));
  EXPECT_EQ(DecodeQOIF(Fioq(2, 1, {0xFE, 9, 9, 9, 0xE0, 0x01})), (std::vector<uint32_t>{c, 0}));
}

TEST(CompressedTexture, WrappedFormAndBadHeaders) {
  Bytes inner = Fioq(2, 1, {0xFE, 0x10, 0x20, 0x30, 0x40});
  Bytes wrapped = {'2', 'z', 'o', 'q', 2, 0, 1, 0};
  Bytes stream = testimg::Bzip2(inner);
  wrapped.insert(wrapped.end(), stream.begin(), stream.end());
  EXPECT_EQ(DecodeQOIF(wrapped).size(), 2u);

  Bytes corrupt = wrapped;
  corrupt[corrupt.size() / 2] ^= 0x5A;
  Bytes otherSize = wrapped;
  otherSize[4] = 3;  // the wrapper and the inner image disagree
  const Bytes bad[] = {corrupt, otherSize, Fioq(0, 1, {0x40}), Bytes{'f', 'i', 'o', 'q', 1, 0, 1, 0},
                       Bytes{'q', 'o', 'i', 'f', 1, 0, 1, 0, 0, 0, 0, 0}};
  for (const Bytes& b : bad) EXPECT_TRUE(DecodeQOIF(b).empty());
  int w = 0, h = 0;
  ReadQOIFFileHeader(wrapped.data(), static_cast<int>(wrapped.size()), &w, &h, false);
  EXPECT_EQ(w * 10 + h, 21);
}

TEST(PNGReader, ColourTypesComeOutAsEightBitRGBA) {
  int w = 0, h = 0;
  // Palette with transparency: index 0 clear, index 1 opaque red.
  Bytes pal = testimg::EncodePNG(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, {0, 0, 255, 255, 0, 0}, {0});
  EXPECT_EQ(DecodePNG(pal, &w, &h), (std::vector<uint32_t>{RGBA(0, 0, 255, 0), RGBA(255, 0, 0, 255)}));
  Bytes palOpaque = testimg::EncodePNG(1, 1, PNG_COLOR_TYPE_PALETTE, 8, {0}, {1, 2, 3});
  EXPECT_EQ(DecodePNG(palOpaque, &w, &h), (std::vector<uint32_t>{RGBA(1, 2, 3, 255)}));
  Bytes grey = testimg::EncodePNG(2, 1, PNG_COLOR_TYPE_GRAY, 8, {0x40, 0xC0});
  EXPECT_EQ(DecodePNG(grey, &w, &h), (std::vector<uint32_t>{RGBA(0x40, 0x40, 0x40, 255), RGBA(0xC0, 0xC0, 0xC0, 255)}));
  Bytes greyOneBit = testimg::EncodePNG(2, 1, PNG_COLOR_TYPE_GRAY, 1, {0x40});
  EXPECT_EQ(DecodePNG(greyOneBit, &w, &h), (std::vector<uint32_t>{RGBA(0, 0, 0, 255), RGBA(255, 255, 255, 255)}));
  Bytes rgb16 = testimg::EncodePNG(1, 1, PNG_COLOR_TYPE_RGB, 16, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
  EXPECT_EQ(DecodePNG(rgb16, &w, &h), (std::vector<uint32_t>{RGBA(0x12, 0x56, 0x9A, 255)}));
  Bytes greyAlpha = testimg::EncodePNG(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0x20, 0x80});
  EXPECT_EQ(DecodePNG(greyAlpha, &w, &h), (std::vector<uint32_t>{RGBA(0x20, 0x20, 0x20, 0x80)}));
}

TEST(PNGReader, EachReadDecodesItsOwnBytesAndHeaderAndPreallocatedAgree) {
  const uint32_t a[1] = {RGBA(1, 2, 3, 4)};
  const uint32_t b[2] = {RGBA(5, 6, 7, 8), RGBA(9, 10, 11, 12)};
  Bytes pa = testimg::EncodePNGRGBA(1, 1, a), pb = testimg::EncodePNGRGBA(2, 1, b);
  int w = 0, h = 0;
  ASSERT_NE(ReadPNGFile(pa.data(), static_cast<int>(pa.size()), &w, &h, false), nullptr);
  uint32_t* second = ReadPNGFile(pb.data(), static_cast<int>(pb.size()), &w, &h, false);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(second[1], b[1]);
  FreePNGFile();

  EXPECT_TRUE(ReadPNGFileHeader(pb.data(), static_cast<int>(pb.size()), &w, &h, false));
  EXPECT_EQ(w * 10 + h, 21);
  uint32_t block[2] = {};
  EXPECT_EQ(ReadPNGFilePreallocated(pb.data(), static_cast<int>(pb.size()), &w, &h, block, false), block);
  FreePNGFile();  // leaves the caller's block alone
  EXPECT_EQ(block[0], b[0]);
}

// The any-thread decode fills the caller's block when it is the picture's size and returns it; a
// block of another size is not written (a write past a smaller one is what this guards) and the
// pixels come in a block of their own; bytes that are no PNG release the block and give null.
TEST(PNGReader, AnyThreadDecodeFillsTheGivenBlockOnlyWhenItIsThePicturesSize) {
  const uint32_t b[2] = {RGBA(5, 6, 7, 8), RGBA(9, 10, 11, 12)};
  const Bytes png = testimg::EncodePNGRGBA(2, 1, b);
  int w = 0, h = 0;
  void* exact = std::malloc(sizeof b);
  uint32_t* pixels = DecodePNGAnyThread(png.data(), png.size(), &w, &h, exact, sizeof b);
  EXPECT_EQ(pixels, exact);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels[0], b[0]);
  EXPECT_EQ(pixels[1], b[1]);
  std::free(pixels);

  void* small = std::malloc(sizeof b[0]);
  pixels = DecodePNGAnyThread(png.data(), png.size(), &w, &h, small, sizeof b[0]);
  ASSERT_NE(pixels, nullptr);
  EXPECT_NE(static_cast<void*>(pixels), small);
  EXPECT_EQ(w * 10 + h, 21);
  EXPECT_EQ(pixels[1], b[1]);
  std::free(pixels);

  const uint8_t notPNG[16] = {};
  EXPECT_EQ(DecodePNGAnyThread(notPNG, sizeof notPNG, &w, &h, std::malloc(8), 8), nullptr);
  EXPECT_EQ(w, -1);
}

TEST(PNGReader, TextureScaleHalvesScalableImages) {
  std::vector<uint32_t> pixels(256 * 128);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i % 2) ? RGBA(0, 0, 0, 255) : RGBA(255, 101, 3, 255);
  Bytes png = testimg::EncodePNGRGBA(256, 128, pixels.data());
  const int saved = g_TextureScale;
  g_TextureScale = 4;
  int w = 0, h = 0;
  std::vector<uint32_t> scaled = DecodePNG(png, &w, &h, true);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
  EXPECT_EQ(scaled[0], RGBA(127, 50, 1, 255));  // rounded-down mean of two dark and two coloured
  DecodePNG(png, &w, &h, false);
  EXPECT_EQ(w, 256);
  g_TextureScale = saved;
}

TEST(JPEGReader, GreyAndColourImages) {
  int w = 0, h = 0;
  Bytes grey = testimg::EncodeJPEG(8, 8, 1, Bytes(64, 0x80));
  std::vector<uint32_t> g = DecodeOwned(ReadJPEGFile, grey, &w, &h);
  ASSERT_EQ(g.size(), 64u);
  EXPECT_EQ(g[10], RGBA(0x80, 0x80, 0x80, 255));
  Bytes rgb;
  for (int i = 0; i < 16 * 8; ++i) rgb.insert(rgb.end(), {200, 40, 10});
  std::vector<uint32_t> c = DecodeOwned(ReadJPEGFile, testimg::EncodeJPEG(16, 8, 3, rgb), &w, &h);
  ASSERT_EQ(c.size(), 128u);
  EXPECT_EQ(w, 16);
  EXPECT_NEAR(static_cast<int>(c[5] & 0xFF), 200, 3);
  EXPECT_EQ(c[5] >> 24, 255u);
}

TEST(GIFReader, FirstFrameWithTransparencyAndOffsets) {
  const Bytes palette = {0, 0, 0, 255, 0, 0, 0, 255, 0};
  int w = 0, h = 0;
  testimg::GifFrame full{0, 0, 2, 2, {0, 1, 2, 0}, 0, false, {}};
  testimg::GifFrame later{0, 0, 2, 2, {1, 1, 1, 1}, -1, false, {}};
  std::vector<uint32_t> p = DecodeOwned(ReadGIFFile, testimg::EncodeGIF(2, 2, palette, {full, later}), &w, &h);
  EXPECT_EQ(p, (std::vector<uint32_t>{0, RGBA(255, 0, 0, 255), RGBA(0, 255, 0, 255), 0}));

  // A 1 x 2 frame at (1, 1) of a 3 x 3 screen: the rest stays zero.
  testimg::GifFrame small{1, 1, 1, 2, {1, 2}, -1, false, {}};
  p = DecodeOwned(ReadGIFFile, testimg::EncodeGIF(3, 3, palette, {small}), &w, &h);
  ASSERT_EQ(p.size(), 9u);
  EXPECT_EQ(p[4], RGBA(255, 0, 0, 255));
  EXPECT_EQ(p[7], RGBA(0, 255, 0, 255));
  EXPECT_EQ(std::count(p.begin(), p.end(), 0u), 7);

  // Interlaced lines are stored in pass order (rows 0, 4, 2, 6, 1, 3, 5, 7) and put back in place.
  testimg::GifFrame interlaced{0, 0, 1, 8, {0, 2, 1, 1, 0, 2, 1, 1}, -1, true, {}};
  p = DecodeOwned(ReadGIFFile, testimg::EncodeGIF(1, 8, palette, {interlaced}), &w, &h);
  const uint32_t k = RGBA(0, 0, 0, 255), r = RGBA(255, 0, 0, 255), g = RGBA(0, 255, 0, 255);
  EXPECT_EQ(p, (std::vector<uint32_t>{k, k, r, g, g, r, r, r}));
}

TEST(ImageDecoders, DamagedBytesGiveNullAndTheirMessage) {
  std::vector<uint32_t> pixels(16 * 16, RGBA(1, 2, 3, 255));
  const Bytes png = testimg::EncodePNGRGBA(16, 16, pixels.data());
  const Bytes gif = testimg::EncodeGIF(4, 4, {0, 0, 0, 9, 9, 9}, {{0, 0, 4, 4, Bytes(16, 1), -1, false, {}}});
  Bytes rgb(16 * 16 * 3, 77);
  const Bytes jpeg = testimg::EncodeJPEG(16, 16, 3, rgb);
  ConsoleCapture console;
  int w = 0, h = 0;
  for (size_t cut : {size_t{7}, size_t{20}, png.size() / 2, png.size() - 13}) {
    EXPECT_EQ(ReadPNGFile(png.data(), static_cast<int>(cut), &w, &h, false), nullptr) << cut;
    EXPECT_EQ(w, -1);
  }
  FreePNGFile();
  EXPECT_EQ(console.Count("Not a PNG\n"), 1);
  EXPECT_EQ(console.Count("ReadPNG :: a PNG error occured\n"), 3);
  for (size_t cut : {size_t{5}, size_t{13}, gif.size() - 3})
    EXPECT_EQ(ReadGIFFile(gif.data(), static_cast<int>(cut), &w, &h, false), nullptr) << cut;
  EXPECT_EQ(console.Count("ReadGIF :: a GIF error occured\n"), 3);
  for (size_t cut : {size_t{2}, size_t{40}})
    EXPECT_EQ(ReadJPEGFile(jpeg.data(), static_cast<int>(cut), &w, &h, false), nullptr) << cut;
  // libjpeg's own reason, on the debug console.
  EXPECT_GE(console.Count("ReadJPEG :: "), 2);
  // Cut inside the scan data, the image ends early at a supplied end marker: still a whole image.
  std::vector<uint32_t> partial = DecodeOwned(ReadJPEGFile, Bytes(jpeg.begin(), jpeg.end() - 6), &w, &h);
  EXPECT_EQ(partial.size(), 256u);
}

// A header claiming more pixels than the file's bytes can describe is refused before any pixel
// block is made, at once whatever the claimed size; images that really are that large still decode.
TEST(ImageDecoders, HeadersClaimingMoreThanTheirBytesDescribeAreRefusedAtOnce) {
  ConsoleCapture console;
  // 43 bytes of GIF whose screen is 30466 x 2048 (62 million pixels) with a one-line frame.
  const Bytes gif = {0x47, 0x49, 0x46, 0x38, 0x61, 0x00, 0x02, 0x77, 0x00, 0x08, 0x39, 0x00, 0x00, 0x2c, 0x00,
                     0x00, 0x00, 0x00, 0x02, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x3d, 0x00, 0x00, 0x00, 0x00,
                     0x9f, 0x37, 0x05, 0x00, 0x00, 0x27, 0x00, 0x9f, 0x37, 0x05, 0x00, 0x1c, 0x3b};
  // A 2048 x 2048 PNG and a 1024 x 1024 JPEG, cut a little after their headers.
  const Bytes wholePng = testimg::EncodePNG(2048, 2048, PNG_COLOR_TYPE_GRAY, 1, Bytes(2048 * 256, 0));
  const Bytes wholeJpeg = testimg::EncodeJPEG(1024, 1024, 1, Bytes(1024 * 1024, 90), 50);
  const Bytes png(wholePng.begin(), wholePng.begin() + 64);
  const Bytes jpeg(wholeJpeg.begin(), wholeJpeg.begin() + 400);

  int w = 0, h = 0;
  // No pixel block is made: the memory resident at the peak stays far below the 248 MB that the
  // GIF's claimed screen takes once cleared. (Memory, not time: a loaded machine has no bearing.)
  ASSERT_TRUE(ResetPeakResident());
  const int64_t before = ResidentBytes();
  EXPECT_EQ(ReadGIFFile(gif.data(), static_cast<int>(gif.size()), &w, &h, false), nullptr);
  EXPECT_FALSE(ReadPNGFileHeader(png.data(), static_cast<int>(png.size()), &w, &h, false));
  EXPECT_EQ(ReadPNGFile(png.data(), static_cast<int>(png.size()), &w, &h, false), nullptr);
  FreePNGFile();
  EXPECT_EQ(ReadJPEGFile(jpeg.data(), static_cast<int>(jpeg.size()), &w, &h, false), nullptr);
  EXPECT_LT(PeakResidentBytes() - before, 8 << 20);

  // Whole, the same sizes decode.
  EXPECT_EQ(DecodePNG(wholePng, &w, &h).size(), 2048u * 2048u);
  EXPECT_EQ(DecodeOwned(ReadJPEGFile, wholeJpeg, &w, &h).size(), 1024u * 1024u);
}
