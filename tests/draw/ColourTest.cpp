// Colour words, the drawing colour and alpha, corner colours and circle precision.
#include <gtest/gtest.h>

#include <cmath>

#include "draw/Colour.h"
#include "draw/Primitives.h"

namespace {

TEST(ColourTest, AlphaIsStoredAsAByte) {
  const float cases[][2] = {{0.5f, 127}, {1.5f, 255}, {-1, 0}, {NAN, 0}, {1, 255}};
  for (const auto& c : cases) {
    // Alpha becomes a byte: 0.5 * 255 = 127.5 truncates to 127, 1.5 clamps to 255, and -1 and NaN
    // give 0; the same byte becomes the top byte of Draw_Color.
    QZKQL_draw_set_alpha(c[0]);
    EXPECT_EQ(Draw_Alpha, static_cast<int32_t>(c[1])) << c[0];
    EXPECT_EQ(Draw_Color >> 24, static_cast<uint32_t>(c[1]));
  }
  QZKQL_draw_set_alpha(0.5f);
  // The getter returns the stored byte over 255, not the 0.5 that was set.
  EXPECT_FLOAT_EQ(GR_Draw_Get_Alpha(), 127.0f / 255.0f);
  QZKQL_draw_set_colour(0x123456);
  // Setting the colour keeps the current alpha byte, 0x7F, on top.
  EXPECT_EQ(Draw_Color, 0x7F123456u);
  // Full alpha is restored for the tests that follow.
  QZKQL_draw_set_alpha(1);
}

TEST(ColourTest, WordConversions) {
  // Any top byte in the input is replaced by the given alpha, and GR_Draw_Create_Color packs the
  // low byte of each part, so 0x133 adds 0x33; merging 0xFF by 0.5 gives 0x80, by 0.25 away from
  // 0xFF gives 0xBF, and NaN keeps the first colour.
  EXPECT_EQ(GR_Color_To_D3DColor(0x123456, 0x80), 0x80123456u);
  EXPECT_EQ(GR_Color_To_D3DColor(0xFF123456u, 0x80), 0x80123456u);
  EXPECT_EQ(GR_RGBA_To_D3DColor(0x11, 0x22, 0x33, 0x44), 0x44112233u);
  EXPECT_EQ(GR_Draw_Create_Color(0x11, 0x22, 0x133), 0x332211u);
  EXPECT_EQ(GR_Color_Merge(0x000000, 0x0000FF, 0.5f), 0x000080u);
  EXPECT_EQ(GR_Color_Merge(0x00FF00, 0x000000, 0.25f), 0x00BF00u);
  EXPECT_EQ(GR_Color_Merge(0x000000, 0xFFFFFF, NAN), 0x000000u);
}

TEST(ColourTest, CornerColours) {
  g_MarkVerts = false;
  const uint32_t* w = Graphics::GetColourArray(0xFFFFFF, 0.5f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(w[i], 0x7FFFFFFFu) << i;
  // With marking on, corner i carries i & 1 in bit 0 and i >> 1 in bit 16, so 0x123456 becomes
  // 0xFF133457 at corner 3.
  g_MarkVerts = true;
  const uint32_t* m = Graphics::GetColourArray(0xFFFFFF, 0.5f);
  const uint32_t marks[4] = {0x0u, 0x1u, 0x10000u, 0x10001u};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m[i] & ~0x10001u, 0x7FFFFFFFu & ~0x10001u) << i;
    EXPECT_EQ(m[i] & 0x10001u, marks[i]) << i;
  }
  const uint32_t* c = Graphics::GetColourArray(0x123456, 1.0f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c[i] & 0x10001u, marks[i]) << i;
  EXPECT_EQ(c[3], 0xFF133457u);
  g_MarkVerts = false;
  // An alpha of 2.0 clamps to 0xFF, and with marking off no corner bits are set.
  c = Graphics::GetColourArray(0x123456, 2.0f);
  EXPECT_EQ(c[0], 0xFF123456u);
  EXPECT_EQ(c[3], 0xFF123456u);
}

TEST(ColourTest, CirclePrecisionIsAMultipleOfFour) {
  // Precision is rounded down to a multiple of 4 and held between 4 and 64: 63 gives 60, 9 gives
  // 8, -3 and 1 give 4, and 1000 gives 64.
  const int cases[][2] = {{-3, 4}, {1, 4}, {5, 4}, {7, 4}, {8, 8}, {9, 8}, {63, 60}, {64, 64}, {1000, 64}};
  for (const auto& c : cases) {
    GR_Draw_Circle_Precision(c[0]);
    EXPECT_EQ(GR_Draw_Get_Circle_Precision(), c[1]) << c[0];
  }
  EXPECT_FLOAT_EQ(g_circle_cos[64], 1.0f);
  // Precision 24 is put back for the tests that follow.
  GR_Draw_Circle_Precision(24);
}

}  // namespace
