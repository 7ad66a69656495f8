// Platform bitmaps and the bitmap loader (block layout, strides, frames), and the 32-bit bitmaps
// made from them: the two conversions, background removal with boundary fixing and smoothing,
// rectangles, stretching, gradients and alpha from another bitmap; images decoded while their
// finished rows are handed on.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "draw/Bitmap32.h"
#include "render/Bitmap.h"
#include "render/ImageDecoders.h"
#include "support/ConsoleCapture.h"
#include "support/ImageEncode.h"
#include "support/Process.h"

namespace {

// Platform images hold the bytes R, G, B, A; bitmap words are 0xAARRGGBB. Magenta, green and grey
// read the same either way.
constexpr uint32_t kMagenta = 0xFFFF00FFu;

// A 32-bit platform image of the pixels (w x h words, rows top to bottom).
IBitmap* Image(int w, int h, const std::vector<uint32_t>& pixels) {
  IBitmapLoader* loader = IBitmapLoader::Create(pixels.data(), w, h);
  IBitmap* image = loader->Create(0);
  delete loader;
  return image;
}

uint32_t Alpha(uint32_t p) { return p >> 24; }

class Bitmaps : public ::testing::Test {
 protected:
  void SetUp() override { MemoryManager::Init(); }
};

}  // namespace

TEST_F(Bitmaps, BlocksStridesAndLoaderFrames) {
  TBitmap b;
  b.SetPixelFormat(ePF_32);
  b.SetWidth(3);
  b.SetHeight(2);
  uint8_t* row0 = nullptr;
  uint8_t* row1 = nullptr;
  int stride = 0;
  uint8_t* pixels = b.LockBits(0, &row0, &stride);
  b.LockBits(1, &row1, nullptr);
  EXPECT_EQ(stride, 12);
  EXPECT_EQ(row1 - row0, 12);
  EXPECT_EQ(pixels, row0);
  uint32_t offset = 0;
  std::memcpy(&offset, pixels - 52 + 8, 4);
  EXPECT_EQ(offset, 52u) << "the block is 52 header bytes, then 24 of pixels";

  TBitmap bits;
  bits.SetWidth(9);
  bits.SetPixelFormat(ePF_1);
  EXPECT_EQ(bits.Stride(), 1);
  EXPECT_EQ(GetTPixelFormat(24), ePF_24);
  EXPECT_EQ(GetTPixelFormat(32), ePF_32);

  IBitmapLoader* loader = IBitmapLoader::Create(std::vector<uint32_t>{1, 2, 3, 4, 5, 6}.data(), 3, 2);
  EXPECT_FALSE(loader->Animated());
  EXPECT_EQ(loader->GetFrameCount(), 1);
  EXPECT_EQ(loader->Create(1), nullptr);
  IBitmap* frame = loader->Create(0);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetPixelFormat(), ePF_32);
  EXPECT_EQ(frame->GetWidth(), 3);
  uint8_t* second = nullptr;
  frame->LockBits(1, &second, nullptr);
  EXPECT_EQ(reinterpret_cast<uint32_t*>(second)[2], 6u);
  // A copy reads its format from the block's header.
  TBitmap copy;
  copy.FromBitmap(frame);
  EXPECT_EQ(copy.GetPixelFormat(), ePF_32);
  EXPECT_EQ(copy.GetHeight(), 2);
  delete frame;
  delete loader;
  IBitmapLoader* fromFile = IBitmapLoader::Create("a.png");
  EXPECT_EQ(fromFile->GetFrameCount(), 0);
  delete fromFile;
}

TEST_F(Bitmaps, ConversionsKeepOrReplaceAlpha) {
  // Bytes R 0x33, G 0x22, B 0x11 become the word 0x..332211.
  IBitmap* image = Image(2, 1, {0x80112233u, 0x00445566u});
  CBitmap32 opaque(image, false, true);
  EXPECT_EQ(opaque.GetData()[0], 0xFF332211u);
  EXPECT_EQ(opaque.GetData()[1], 0xFF665544u) << "no smoothing without background removal";
  CBitmap32 kept(image, false, false, true);
  EXPECT_EQ(kept.GetData()[0], 0x80332211u);
  IBitmap* back = kept.CreateBitmap32();
  uint8_t* row = nullptr;
  back->LockBits(0, &row, nullptr);
  EXPECT_EQ(reinterpret_cast<uint32_t*>(row)[0], 0x80112233u) << "back in the platform's byte order";
  delete back;
  delete image;
  CBitmap32 none(static_cast<const IBitmap*>(nullptr), false, false);
  EXPECT_FALSE(none.m_Valid);
  EXPECT_EQ(none.CreateBitmap32(), nullptr);
}

TEST_F(Bitmaps, BackgroundRemovalFixesBoundariesAndSmooths) {
  // Bottom-left magenta: every magenta pixel goes, taking its first opaque neighbour's colour
  // (left, right, above, below).
  const uint32_t grey = 0xFF808080u, green = 0xFF00FF00u;
  IBitmap* image = Image(3, 2, {grey, kMagenta, green, kMagenta, green, kMagenta});
  CBitmap32 b(image, true, false);
  const uint32_t* p = b.GetData();
  EXPECT_EQ(p[1], grey & 0xFFFFFFu) << "left first";
  EXPECT_EQ(p[3], green & 0xFFFFFFu) << "column 0 looks right before above";
  EXPECT_EQ(p[5], green & 0xFFFFFFu);
  EXPECT_EQ(Alpha(p[0]), 0xFFu);
  delete image;

  // One transparent pixel in a 3 x 3 block: its diagonal neighbour ends at 0xDF.
  std::vector<uint32_t> pixels(9, green);
  pixels[6] = kMagenta;
  image = Image(3, 3, pixels);
  CBitmap32 smooth(image, true, true);
  EXPECT_EQ(Alpha(smooth.GetData()[4]), 0xDFu);
  EXPECT_EQ(Alpha(smooth.GetData()[2]), 0xFFu);
  EXPECT_EQ(Alpha(smooth.GetData()[6]), 0u);
  delete image;
}

TEST_F(Bitmaps, RectanglesStretchGradientsAndAlpha) {
  CBitmap32 src(4, 1, 0);
  EXPECT_FALSE(CBitmap32(&src, 2, 0, 3, 1).m_Valid) << "2 + 3 > 4";
  EXPECT_TRUE(CBitmap32(&src, 1, 0, 3, 1).m_Valid);

  CBitmap32 two(2, 2, 0);
  for (int i = 0; i < 4; ++i) two.GetData()[i] = 0xFF000000u | static_cast<uint32_t>(i);
  two.Stretch(4, 4);
  ASSERT_EQ(two.GetWidth(), 4);
  const uint32_t expected[16] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(two.GetData()[i] & 0xFF, expected[i]) << i;

  CBitmap32 ramp(4, 1, 0x000000, 0x0000FF, 0);
  const uint32_t reds[4] = {0, 64, 128, 191};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ramp.GetData()[i], 0xFF000000u | reds[i] << 16) << i;
  EXPECT_EQ(Graphics_Bitmap32::Color_Merge(0, 0xFF, 0.5), 128u) << "127.5 to even";

  CBitmap32 grey(2, 1, 0x303030);
  CBitmap32 target(3, 1, 0xFFFFFF);
  target.SetAlphaFromBitmap(&grey);
  EXPECT_EQ(Alpha(target.GetData()[0]), 0x30u);
  EXPECT_EQ(Alpha(target.GetData()[2]), 0xFFu) << "outside the common area";
}

TEST_F(Bitmaps, SavedAsPNGOrReportedWhenTheFileCannotBeOpened) {
  TempDir dir;
  CBitmap32 b(3, 2, 0x302010u);  // red 0x10, green 0x20, blue 0x30
  const std::string path = dir.Path() + "/b.png";
  ASSERT_TRUE(b.SaveToFile(path.c_str()));
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int w = 0, h = 0;
  uint32_t* pixels = ReadPNGFile(bytes.data(), static_cast<int>(bytes.size()), &w, &h, false);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(pixels[5], 0xFF302010u) << "bytes R, G, B, A";
  FreePNGFile();

  ConsoleCapture console;
  const std::string missing = dir.Path() + "/no/such/folder.png";
  EXPECT_FALSE(b.SaveToFile(missing.c_str()));
  EXPECT_EQ(console.Count("[write_png_file] File " + missing + " could not be opened for writing\n"), 1);
}

namespace {

// Records the bands handed over, checking that each holds the final rows when it comes.
struct RecordingSink final : CBitmap32::RowSink {
  explicit RecordingSink(const CBitmap32* rows, bool takes = true) : expected(rows), take(takes) {}
  bool Begin(int w, int h) override {
    began = true;
    width = w;
    height = h;
    return take;
  }
  void Rows(const CBitmap32& bitmap, int y0, int y1) override {
    if (y0 != next || y1 <= y0) inOrder = false;
    next = y1;
    const size_t from = static_cast<size_t>(y0) * bitmap.GetWidth(), to = static_cast<size_t>(y1) * bitmap.GetWidth();
    if (expected == nullptr || std::memcmp(bitmap.GetData() + from, expected->GetData() + from, (to - from) * 4) != 0)
      rowsFinal = false;
  }
  const CBitmap32* expected;
  bool take;
  bool began = false, inOrder = true, rowsFinal = true;
  int width = 0, height = 0, next = 0;
};

}  // namespace

TEST_F(Bitmaps, DecodedInBandsAsTheWholeImageIs) {
  // 37 x 300: several bands; every pixel differs from its neighbours and alpha varies.
  const int w = 37, h = 300;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<uint32_t>(i * 2654435761u) & 0x7FFFFFFFu;
  for (const bool interlaced : {false, true})
    for (const bool keepAlpha : {true, false}) {
      SCOPED_TRACE(testing::Message() << "interlaced " << interlaced << ", keepAlpha " << keepAlpha);
      const testimg::Bytes png = testimg::EncodePNGRGBA(w, h, pixels.data(), interlaced);
      const int size = static_cast<int>(png.size());
      CBitmap32* whole = CBitmap32::Decode(png.data(), size, false, false, keepAlpha);
      ASSERT_NE(whole, nullptr);
      RecordingSink sink(whole);
      CBitmap32* banded = CBitmap32::DecodeInBands(png.data(), size, keepAlpha, sink);
      ASSERT_NE(banded, nullptr);
      EXPECT_EQ(sink.width, w);
      EXPECT_EQ(sink.height, h);
      EXPECT_TRUE(sink.inOrder);
      EXPECT_EQ(sink.next, h) << "every row handed over";
      EXPECT_TRUE(sink.rowsFinal) << "rows handed over as they end";
      EXPECT_EQ(std::memcmp(banded->GetData(), whole->GetData(), pixels.size() * 4), 0);
      EXPECT_EQ(banded->GetData()[0] >> 24, keepAlpha ? pixels[0] >> 24 : 0xFFu);
      // A sink that declines still gets the decoded image, without rows.
      RecordingSink declining(nullptr, false);
      CBitmap32* alone = CBitmap32::DecodeInBands(png.data(), size, keepAlpha, declining);
      ASSERT_NE(alone, nullptr);
      EXPECT_EQ(declining.next, 0);
      EXPECT_EQ(std::memcmp(alone->GetData(), whole->GetData(), pixels.size() * 4), 0);
      delete alone;
      delete banded;
      delete whole;
    }
}

TEST_F(Bitmaps, BandDecodingFailuresAndOtherFormats) {
  const int w = 16, h = 200;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i * 40503u) | 0xFF000000u;
  const testimg::Bytes png = testimg::EncodePNGRGBA(w, h, pixels.data());
  ConsoleCapture console;
  // Cut inside the image data: the header reads, the rows fail part of the way down.
  RecordingSink cut(nullptr);
  EXPECT_EQ(CBitmap32::DecodeInBands(png.data(), static_cast<int>(png.size() * 2 / 3), true, cut), nullptr);
  EXPECT_TRUE(cut.began);
  EXPECT_LT(cut.next, h);
  EXPECT_NE(console.Text().find("ReadPNG :: a PNG error occured"), std::string::npos);
  // No image at all, and an image of another format: decoded whole, the sink never begun.
  const uint8_t junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
  RecordingSink none(nullptr);
  EXPECT_EQ(CBitmap32::DecodeInBands(junk, sizeof junk, true, none), nullptr);
  EXPECT_FALSE(none.began);
  const testimg::Bytes jpeg = testimg::EncodeJPEG(8, 8, 1, testimg::Bytes(64, 0x80));
  RecordingSink other(nullptr);
  CBitmap32* grey = CBitmap32::DecodeInBands(jpeg.data(), static_cast<int>(jpeg.size()), false, other);
  ASSERT_NE(grey, nullptr);
  EXPECT_FALSE(other.began);
  EXPECT_EQ(grey->GetData()[0] >> 24, 0xFFu);
  delete grey;
}
