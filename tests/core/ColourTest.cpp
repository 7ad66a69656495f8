// Colour word, RGB and HSV conversions and merging.
#include "core/Colour.h"

#include <gtest/gtest.h>

namespace {

// Hue, saturation and value all run from 0 to 255, with a full hue turn being 255: green sits a
// third of the way round at 85, blue two thirds at 170.
TEST(ColourTest, ColourToHsv) {
  struct Case {
    unsigned colour;
    float h, s, v;
  };
  // Colour words keep red in the low byte and blue in the high one, so 0x0000FF is red.
  const Case cases[] = {
      {0x0000FF, 0, 255, 255},   // red
      {0x00FF00, 85, 255, 255},  // green
      {0xFF0000, 170, 255, 255}, // blue
      {0xFFFFFF, 0, 0, 255},     // white
      {0x000000, 0, 0, 0},       // black
      {0xFF00FF, 212.5f, 255, 255},  // magenta: (R - G) * 60 / delta + 240 below zero turn
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    THSV hsv = Color_ColorToHSV(c.colour);
    EXPECT_FLOAT_EQ(hsv.h, c.h);
    EXPECT_FLOAT_EQ(hsv.s, c.s);
    EXPECT_FLOAT_EQ(hsv.v, c.v);
  }
}

TEST(ColourTest, HsvToColour) {
  struct Case {
    THSV hsv;
    unsigned colour;
  };
  const Case cases[] = {
      {{0, 255, 255}, 0x0000FF},
      {{255, 255, 255}, 0x0000FF},  // a full turn counts as 0
      {{85, 255, 255}, 0x00FF00},
      {{170, 255, 255}, 0xFF0000},
      {{0, 0, 128}, 0x808080},
      {{42.5f, 255, 255}, 0x00FFFF},  // yellow
  };
  for (const Case& c : cases) {
    THSV hsv = c.hsv;
    EXPECT_EQ(Color_HSVToColor(hsv), c.colour) << hsv.h << " " << hsv.s << " " << hsv.v;
  }
  // Round trip of a few mixed colours.
  for (unsigned colour : {0x123456u, 0x80FF20u, 0x0A0B0Cu}) {
    THSV hsv = Color_ColorToHSV(colour);
    unsigned back = Color_HSVToColor(hsv);
    // Each byte may come back one off after the trip through a float hue.
    for (int shift : {0, 8, 16}) EXPECT_NEAR(static_cast<int>((back >> shift) & 0xFF), static_cast<int>((colour >> shift) & 0xFF), 1);
  }
}

TEST(ColourTest, WordsTriplesAndClamping) {
  // The first argument lands in the high byte.
  EXPECT_EQ(Color_RGB(0x12, 0x34, 0x56), 0x123456u);
  EXPECT_EQ(Color_RGB(0x12, 0x1FF, 0x1FF), 0x12FFFFu);  // b and c are cut, a is not masked
  // Shifted by 16, the first argument's ninth bit stays in the word.
  EXPECT_EQ(Color_RGB(0x112, 0, 0), 0x1120000u);

  unsigned colour = 0x563412;
  // Read back per channel, the low byte 0x12 is r and the high byte 0x56 is b.
  TRGB rgb = Color_ColorToRGB(colour);
  EXPECT_EQ(rgb.r, 0x12);
  EXPECT_EQ(rgb.g, 0x34);
  EXPECT_EQ(rgb.b, 0x56);
  EXPECT_EQ(Color_RGBToColor(rgb), colour);

  // Color_HSV clamps each part to 0..255: -5 becomes 0 and 300 becomes 255.
  THSV hsv = Color_HSV(-5, 300, 20);
  EXPECT_EQ(hsv.h, 0);
  EXPECT_EQ(hsv.s, 255);
  EXPECT_EQ(hsv.v, 20);
}

TEST(ColourTest, MergeRoundsHalfToEvenAndKeepsLowBits) {
  struct Case {
    unsigned c1, c2;
    float x;
    unsigned expect;
  };
  // Each channel is c1 + (c2 - c1) * x, rounded half to even and kept to its own 8 bits; an x
  // outside 0..1 extrapolates.
  const Case cases[] = {
      {0x000000, 0x0000FF, 0.5f, 0x000080},    // 127.5 rounds to the even 128
      {0x000000, 0x0000FF, 1.5f, 0x00007E},    // 382.5 -> 382, low 8 bits 126; green untouched
      {0x000000, 0x000003, 0.5f, 0x000002},    // 1.5 -> 2
      {0x000000, 0x000005, 0.5f, 0x000002},    // 2.5 -> 2
      {0x102030, 0x302010, 0.0f, 0x102030},
      {0x102030, 0x302010, 1.0f, 0x302010},
      {0xFFFFFF, 0x000000, 0.25f, 0xBFBFBF},  // 191.25
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Color_Merge(c.c1, c.c2, c.x), c.expect) << std::hex << c.c1 << " " << c.c2 << " " << c.x;
  }
  TRGB a{0, 0, 0}, b{255, 0, 3};
  // The 255 given first comes out as 128 in b and the 3 given last as 2 in r, with both halves
  // rounded to even.
  TRGB m = Color_MergeRGB(a, b, 0.5f);
  EXPECT_EQ(m.b, 128);
  EXPECT_EQ(m.r, 2);
}

}  // namespace
