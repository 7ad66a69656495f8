// The PVRTC and ETC1 software decoders, on blocks made by hand.
#include "render/TextureDecoders.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using Pixel = std::array<int, 4>;

// Opaque colours of a PVRTC block: B in the high half (RGB 555), A in the low half (RGB 554 in
// bits 1-15); bit 0 is the block's modulation mode.
uint32_t OpaqueColours(int ar, int ag, int ab4, int br, int bg, int bb, int mode) {
  const uint32_t a = 0x8000u | (ar << 10) | (ag << 5) | (ab4 << 1) | mode;
  const uint32_t b = 0x8000u | (br << 10) | (bg << 5) | bb;
  return (b << 16) | a;
}

void PutBlock(std::vector<uint8_t>& data, int index, uint32_t modulation, uint32_t colours) {
  for (int i = 0; i < 4; ++i) {
    data[8 * index + i] = static_cast<uint8_t>(modulation >> (8 * i));
    data[8 * index + 4 + i] = static_cast<uint8_t>(colours >> (8 * i));
  }
}

std::vector<uint8_t> Uniform(int blocks, uint32_t modulation, uint32_t colours) {
  std::vector<uint8_t> data(8 * blocks);
  for (int i = 0; i < blocks; ++i) PutBlock(data, i, modulation, colours);
  return data;
}

Pixel At(const std::vector<uint8_t>& rgba, int width, int x, int y) {
  const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

const uint32_t kRedAndBlue = OpaqueColours(31, 0, 0, 0, 0, 31, 0);

TEST(TextureDecoders, PvrtcFourBitModulationAndColours) {
  struct Case {
    const char* what;
    uint32_t modulation, colours;
    Pixel expected;
  };
  // Translucent colour B: alpha 7 of 3 bits, red 15, green 0, blue 15 of 4 bits.
  const uint32_t translucentB = (0x7u << 28) | (0xFu << 24) | 0xFu << 16;
  const Case cases[] = {
      {"all colour A", 0x00000000, kRedAndBlue, {255, 0, 0, 255}},
      {"all colour B", 0xFFFFFFFF, kRedAndBlue, {0, 0, 255, 255}},
      {"value 1 weighs B by 3/8", 0x55555555, kRedAndBlue, {159, 0, 95, 255}},
      {"punch-through value 2 is half way and transparent", 0xAAAAAAAA, kRedAndBlue | 1, {127, 0, 127, 0}},
      {"punch-through value 1 is half way and opaque", 0x55555555, kRedAndBlue | 1, {127, 0, 127, 255}},
      {"translucent colour B widened to 8 bits", 0xFFFFFFFF, translucentB | 0x8000u, {255, 0, 255, 238}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> data = Uniform(4, c.modulation, c.colours);
    std::vector<uint8_t> out(8 * 8 * 4);
    PVRTDecompressPVRTC(data.data(), 0, 8, 8, out.data());
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(At(out, 8, x, y), c.expected) << x << "," << y;
  }
}

TEST(TextureDecoders, PvrtcBlocksAreTwiddledAndBlendedBetweenCentres) {
  // 8 x 8: four blocks, each colour A its own grey; at a block's centre only that block counts.
  std::vector<uint8_t> data(32);
  for (int i = 0; i < 4; ++i) PutBlock(data, i, 0, OpaqueColours(8 * i, 8 * i, 0, 0, 0, 0, 0));
  std::vector<uint8_t> out(8 * 8 * 4);
  PVRTDecompressPVRTC(data.data(), 0, 8, 8, out.data());
  auto grey = [](int level) { return (level << 3) | (level >> 2); };
  EXPECT_EQ(At(out, 8, 2, 2)[0], grey(0));   // block (0,0) is stored first
  EXPECT_EQ(At(out, 8, 2, 6)[0], grey(8));   // block (0,1) second: y takes the low bit
  EXPECT_EQ(At(out, 8, 6, 2)[0], grey(16));  // block (1,0) third
  EXPECT_EQ(At(out, 8, 6, 6)[0], grey(24));  // block (1,1) last

  // A 16 x 8 grid of 4 x 2 blocks: past the shorter side the x bits follow whole.
  std::vector<uint8_t> wide(64);
  PutBlock(wide, 4, 0, OpaqueColours(31, 31, 15, 0, 0, 0, 0));  // block (2,0)
  std::vector<uint8_t> wideOut(16 * 8 * 4);
  PVRTDecompressPVRTC(wide.data(), 0, 16, 8, wideOut.data());
  EXPECT_EQ(At(wideOut, 16, 10, 2), (Pixel{255, 255, 255, 255}));
  EXPECT_EQ(At(wideOut, 16, 2, 2), (Pixel{0, 0, 0, 0}));  // a zero colour word is translucent

  // Half way between a red block and a black one (and the same below): half the red.
  std::vector<uint8_t> ramp(32);
  PutBlock(ramp, 0, 0, OpaqueColours(31, 0, 0, 0, 0, 0, 0));
  PutBlock(ramp, 1, 0, OpaqueColours(31, 0, 0, 0, 0, 0, 0));
  PutBlock(ramp, 2, 0, OpaqueColours(0, 0, 0, 0, 0, 0, 0));
  PutBlock(ramp, 3, 0, OpaqueColours(0, 0, 0, 0, 0, 0, 0));
  std::vector<uint8_t> rampOut(8 * 8 * 4);
  PVRTDecompressPVRTC(ramp.data(), 0, 8, 8, rampOut.data());
  EXPECT_EQ(At(rampOut, 8, 4, 2), (Pixel{127, 0, 0, 255}));
  // The grid wraps: the pixel left of the first centre also sees the last column of blocks.
  EXPECT_EQ(At(rampOut, 8, 0, 2), (Pixel{127, 0, 0, 255}));
}

TEST(TextureDecoders, PvrtcSmallImagesDecodeOverTheSmallestGrid) {
  // 4 x 4 in 4-bit mode: a 2 x 2 grid of blocks (32 bytes), and only 16 pixels written.
  EXPECT_EQ(PVRTCDataSize(0, 4, 4), 32u);
  EXPECT_EQ(PVRTCDataSize(1, 8, 4), 32u);
  EXPECT_EQ(PVRTCDataSize(0, 64, 32), 64u / 4 * 32 / 4 * 8);
  const std::vector<uint8_t> data = Uniform(4, 0xFFFFFFFF, kRedAndBlue);
  std::vector<uint8_t> out(4 * 4 * 4 + 16, 0xEE);
  PVRTDecompressPVRTC(data.data(), 0, 4, 4, out.data());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(At(out, 4, i % 4, i / 4), (Pixel{0, 0, 255, 255}));
  for (size_t i = 64; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "written past the image at " << i;
}

TEST(TextureDecoders, PvrtcTwoBitModulation) {
  // One bit a pixel (bit y * 8 + x) when the block's mode bit is clear.
  {
    const std::vector<uint8_t> data = Uniform(4, 1u << (1 * 8 + 3), kRedAndBlue);
    std::vector<uint8_t> out(16 * 8 * 4);
    PVRTDecompressPVRTC(data.data(), 1, 16, 8, out.data());
    EXPECT_EQ(At(out, 16, 3, 1), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(At(out, 16, 11, 5), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(At(out, 16, 4, 1), (Pixel{255, 0, 0, 255}));
  }
  // Interpolated: every other pixel holds a value, rows 0 and 2 of each block 3 (colour B) and rows
  // 1 and 3 value 0; pixel (0,1) holds none and takes its neighbours' values by the block's mode.
  struct Case {
    const char* what;
    uint32_t modulation;
    Pixel expected;
  };
  const Case cases[] = {
      {"from above and below", 0x00FF00FF, {0, 0, 255, 255}},
      {"from left and right", 0x00EF00FF, {255, 0, 0, 255}},
      {"from all four", 0x00FF00FE, {127, 0, 127, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> data = Uniform(4, c.modulation, kRedAndBlue | 1);
    std::vector<uint8_t> out(16 * 8 * 4);
    PVRTDecompressPVRTC(data.data(), 1, 16, 8, out.data());
    EXPECT_EQ(At(out, 16, 0, 1), c.expected);
    EXPECT_EQ(At(out, 16, 0, 0), (Pixel{0, 0, 255, 255}));  // a pixel that holds its value
    EXPECT_EQ(At(out, 16, 1, 1), (Pixel{255, 0, 0, 255}));
  }
}

TEST(TextureDecoders, Etc1Blocks) {
  // modifyPixel: index bits of pixel (x, y) at x * 4 + y (high bit in the upper half); blue lowest.
  EXPECT_EQ(modifyPixel(100, 100, 100, 0, 0, 0x00010001, 0), 0xFF5C5C5Cu);  // index 3: -8
  EXPECT_EQ(modifyPixel(250, 5, 128, 1, 2, 1u << 6, 7), 0xFFFFBCFFu);      // index 1: +183, clamped
  EXPECT_EQ(modifyPixel(3, 3, 3, 3, 3, 1u << 31, 0), 0xFF010101u);         // index 2: -2

  // Individual mode, side by side: left half red 15, green 8, blue 0 (4 bits); right half grey 4.
  // Table 0, every index 0 (+2); pixel (1,0) index 3 (-8).
  const uint8_t individual[8] = {0xF4, 0x84, 0x04, 0x00, 0x00, 0x10, 0x00, 0x10};
  std::vector<uint8_t> out(4 * 4 * 4);
  EXPECT_EQ(PVRTDecompressETC(individual, 4u, 4u, out.data(), 0), 8);
  EXPECT_EQ(At(out, 4, 0, 0), (Pixel{255, 138, 2, 255}));
  EXPECT_EQ(At(out, 4, 1, 0), (Pixel{247, 128, 0, 255}));
  EXPECT_EQ(At(out, 4, 3, 3), (Pixel{70, 70, 70, 255}));

  // Differential, flipped (top and bottom halves): red 16 and 16 - 1; table 1 for the bottom.
  const uint8_t differential[8] = {0x87, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(PVRTDecompressETC(differential, 4u, 4u, out.data(), 0), 8);
  EXPECT_EQ(At(out, 4, 3, 1), (Pixel{134, 2, 2, 255}));
  EXPECT_EQ(At(out, 4, 0, 2), (Pixel{128, 5, 5, 255}));

  // 2 x 2: one block decoded, its top-left four pixels kept.
  std::vector<uint8_t> small(2 * 2 * 4 + 8, 0xEE);
  EXPECT_EQ(PVRTDecompressETC(individual, 2u, 2u, small.data(), 0), 8);
  EXPECT_EQ(At(small, 2, 1, 0), (Pixel{247, 128, 0, 255}));
  EXPECT_EQ(At(small, 2, 1, 1), (Pixel{255, 138, 2, 255}));
  for (size_t i = 16; i < small.size(); ++i) EXPECT_EQ(small[i], 0xEE);

  // Two blocks across: (8 x 4) / 2 bytes consumed, the second block at x 4.
  uint8_t two[16];
  for (int i = 0; i < 8; ++i) two[i] = individual[i], two[8 + i] = differential[i];
  std::vector<uint8_t> wide(8 * 4 * 4);
  EXPECT_EQ(PVRTDecompressETC(two, 8u, 4u, wide.data(), 0), 16);
  EXPECT_EQ(At(wide, 8, 4, 0), (Pixel{134, 2, 2, 255}));

  EXPECT_TRUE(util_number_is_power_2(1));
  EXPECT_TRUE(util_number_is_power_2(4096));
  EXPECT_FALSE(util_number_is_power_2(0));
  EXPECT_FALSE(util_number_is_power_2(12));
}

}  // namespace
