// Colour conversions. Script colours are 24-bit words with red in the low byte (bits 24-31 are 0 in
// every result); TRGB passed by value is red * 65536 + green * 256 + blue; THSV components run from
// 0 to 255 (h = 255 is a full turn). Pure functions, callable from any thread.
#pragma once

#include <cstdint>

// Three bytes in memory order blue, green, red.
struct TRGB {
  uint8_t b = 0;
  uint8_t g = 0;
  uint8_t r = 0;
};

struct THSV {
  float h = 0;
  float s = 0;
  float v = 0;
};

// a << 16 | ((b << 8) & 0xFFFF) | (c & 0xFF); a is not masked.
unsigned Color_RGB(int a, int b, int c);
// Each component clamped to [0, 255].
THSV Color_HSV(float h, float s, float v);
TRGB Color_ColorToRGB(unsigned& colour);
unsigned Color_RGBToColor(TRGB& rgb);
THSV Color_ColorToHSV(unsigned colour);
THSV Color_RGBtoHSV(TRGB rgb);
TRGB Color_HSVToRGB(THSV& hsv);
unsigned Color_HSVToColor(THSV& hsv);
// Per channel c2 * x + c1 * (1 - x) in single precision, rounded half to even, low 8 bits kept;
// x is not clamped.
unsigned Color_Merge(unsigned c1, unsigned c2, float x);
TRGB Color_MergeRGB(TRGB a, TRGB b, float x);
