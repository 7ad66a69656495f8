// The built-in resource disk and the debug font's table.
#include <gtest/gtest.h>

#include <cstring>

#include "render/RomDisk.h"
#include "render/RomDiskFont.h"

namespace {

// Copies the four bytes so that unaligned offsets in the entry can be read in the machine's byte
// order.
int32_t Int(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

TEST(RomDiskTest, EntriesHaveTheirFormatsAndSizes) {
  RomDisk::Init(g_RomDisk);
  // 131088 is a 16-byte "RAW " header plus 256 x 128 x 4 pixel bytes.
  ASSERT_EQ(RomDisk::Size(15), 131088u);
  const uint8_t* font = RomDisk::Load(15);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(std::memcmp(font, "RAW ", 4), 0);
  EXPECT_EQ(Int(font + 4), 256);
  EXPECT_EQ(Int(font + 8), 128);
  EXPECT_EQ(Int(font + 12), 0);
  for (int n = 0; n <= 14; ++n) {
    // 16400 is the 16-byte header plus 16384 pixel bytes, for entries 64 wide.
    ASSERT_EQ(RomDisk::Size(n), 16400u) << n;
    EXPECT_EQ(std::memcmp(RomDisk::Load(n), "RAW ", 4), 0) << n;
    EXPECT_EQ(Int(RomDisk::Load(n) + 4), 64) << n;
  }
  ASSERT_EQ(RomDisk::Size(16), 3018u);
  EXPECT_EQ(std::memcmp(RomDisk::Load(16), "\x89PNG\r\n\x1a\n", 8), 0);
  // The PNG still ends with its IEND chunk after the padding.
  EXPECT_EQ(std::memcmp(RomDisk::Load(16) + 3018 - 8, "IEND", 4), 0);
  // Indices below 0 or above 16 give null and size 0, including a large value that could overflow
  // an offset.
  for (int bad : {-1, 17, 1 << 30}) {
    EXPECT_EQ(RomDisk::Load(bad), nullptr) << bad;
    EXPECT_EQ(RomDisk::Size(bad), 0u) << bad;
    EXPECT_EQ(RomDisk::LoadTexture(bad), nullptr) << bad;
  }
  // Byte 3017 is the last byte of entry 16, so it still counts as inside the disk.
  EXPECT_TRUE(RomDisk::MemoryInRomDisk(RomDisk::Load(16) + 3017));
  const uint8_t before = 0;
  EXPECT_FALSE(RomDisk::MemoryInRomDisk(&before));
}

TEST(RomDiskTest, EveryDrawnGlyphHasInkInsideItsRectangle) {
  RomDisk::Init(g_RomDisk);
  // Skips the 16-byte "RAW " header to reach the 256-wide RGBA pixels.
  const uint8_t* pixels = RomDisk::Load(15) + 16;
  // The first character of the table is skipped. Each glyph row holds x, y, width and height, and
  // a pixel counts as ink when its alpha byte exceeds 128.
  for (int c = kGeneralFontFirst + 1; c <= kGeneralFontLast; ++c) {
    const uint8_t* g = GeneralFontTable[c - kGeneralFontFirst];
    int ink = 0;
    for (int y = g[1]; y < g[1] + g[3]; ++y)
      for (int x = g[0]; x < g[0] + g[2]; ++x) ink += pixels[(y * 256 + x) * 4 + 3] > 128;
    EXPECT_GT(ink, 0) << c;
  }
}

}  // namespace
