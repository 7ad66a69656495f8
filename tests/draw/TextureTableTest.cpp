// The texture table and the texture-handle lookup, without a device.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "draw/TextureTable.h"
#include "render/Texture.h"

namespace {

// A "RAW " image header for a width x height image (only the header is read here).
std::vector<uint8_t> RawHeader(int32_t w, int32_t h) {
  std::vector<uint8_t> bytes(16 + 16, 0);
  std::memcpy(bytes.data(), "RAW ", 4);
  std::memcpy(bytes.data() + 4, &w, 4);
  std::memcpy(bytes.data() + 8, &h, 4);
  return bytes;
}

TEST(TextureTableTest, SlotsAreReusedLowestFirstAndWidthsArePartsOfTheTexture) {
  GR_Texture_Init();
  const auto page = RawHeader(512, 256);
  const int a = GR_Texture_Create_And_Fill(300, 200, page.data(), static_cast<uint32_t>(page.size()));
  const int b = GR_Texture_Create_And_Fill(300, 200, page.data(), static_cast<uint32_t>(page.size()));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(GR_Texture_Get_Width(a), 0.5859375f);
  EXPECT_EQ(GR_Texture_Get_Height(a), 200.0f / 256.0f);
  EXPECT_EQ(GR_Texture_Get_Width(99), 1.0f);
  GR_Texture_Free(a);
  EXPECT_FALSE(GR_Texture_Exists(a));
  EXPECT_EQ(GR_Texture_Get_Surface(a), nullptr);
  EXPECT_EQ(GR_Texture_Create_And_Fill(300, 200, page.data(), static_cast<uint32_t>(page.size())), 0);
  GR_Texture_End();
  EXPECT_EQ(tex_numb, 0);
}

TEST(TextureTableTest, HandlesNameSlotsKnownPageEntriesOrNothing) {
  GR_Texture_Init();
  const auto page = RawHeader(64, 64);
  const int slot = GR_Texture_Create_And_Fill(64, 64, page.data(), static_cast<uint32_t>(page.size()));

  // A data file holding a page-entry chunk of two entries.
  alignas(4) uint8_t file[128] = {};
  const uint32_t chunk[3] = {2, 40, 64};
  std::memcpy(file + 16, chunk, sizeof chunk);
  auto* first = reinterpret_cast<QZTPageEntry*>(file + 40);
  first->tp = static_cast<int16_t>(slot);
  GR_TexturePage_SetChunk(file + 16, file, sizeof file);

  QZTPageEntry local{};
  int s = -2;
  QZTPageEntry* e = nullptr;
  EXPECT_EQ(GR_Texture_Handle(-1, &s, &e), eTexHandle_None);
  EXPECT_EQ(GR_Texture_Handle(slot, &s, &e), eTexHandle_Slot);
  EXPECT_EQ(s, slot);
  EXPECT_EQ(GR_Texture_Handle(GR_TexturePage_ToHandle(first), &s, &e), eTexHandle_PageEntry);
  EXPECT_EQ(e, first);
  EXPECT_EQ(s, slot);
  EXPECT_NE(GR_TexturePage_FromHandle(GR_TexturePage_ToHandle(reinterpret_cast<QZTPageEntry*>(file + 64))), nullptr);
  // Addresses near an entry but not one, other numbers and unregistered memory are refused.
  for (int64_t bad : {GR_TexturePage_ToHandle(first) + 2, int64_t{20000}, int64_t{-5}, int64_t{16384},
                      GR_TexturePage_ToHandle(&local)})
    EXPECT_EQ(GR_Texture_Handle(bad, &s, &e), eTexHandle_Illegal) << bad;
  GR_TexturePage_Register(&local);
  EXPECT_EQ(GR_TexturePage_FromHandle(GR_TexturePage_ToHandle(&local)), &local);
  GR_TexturePage_Unregister(&local);
  EXPECT_EQ(GR_TexturePage_FromHandle(GR_TexturePage_ToHandle(&local)), nullptr);

  // A count larger than the file is cut to what the file holds.
  const uint32_t huge = 0x40000000;
  std::memcpy(file + 16, &huge, 4);
  GR_TexturePage_SetChunk(file + 16, file, sizeof file);
  EXPECT_NE(GR_TexturePage_FromHandle(GR_TexturePage_ToHandle(first)), nullptr);
  GR_TexturePage_SetChunk(nullptr, nullptr, 0);
  EXPECT_EQ(GR_TexturePage_FromHandle(GR_TexturePage_ToHandle(first)), nullptr);
  GR_Texture_End();
}

}  // namespace
