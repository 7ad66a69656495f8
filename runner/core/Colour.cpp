// Colour conversions; see Colour.h.
#include "core/Colour.h"

#include <algorithm>
#include <cmath>

namespace {
inline float Clamp255(float x) { return std::min(std::max(x, 0.0f), 255.0f); }

inline int ClampByte(int x) { return std::min(std::max(x, 0), 255); }

// One channel of a merge: single precision, nearest with ties to even, low 8 bits.
inline unsigned MergeChannel(unsigned a, unsigned b, float x) {
  // Blends in single precision, and x is not clamped. For a = 0, b = 255, x = 0.5 this gives
  // 127.5, which rounds to the even 128 under the default rounding mode.
  float mixed = static_cast<float>(b) * x + static_cast<float>(a) * (1.0f - x);
  // Going through int64_t before masking keeps the low 8 bits, so an overshoot wraps instead of
  // clamping: 300 becomes 44 and -1 becomes 255.
  return static_cast<unsigned>(static_cast<int64_t>(std::nearbyint(mixed))) & 0xFF;
}
}  // namespace

unsigned Color_RGB(int a, int b, int c) {
  return (static_cast<unsigned>(a) << 16) | (static_cast<unsigned>(b << 8) & 0xFFFF) |
         (static_cast<unsigned>(c) & 0xFF);
}

THSV Color_HSV(float h, float s, float v) { return THSV{Clamp255(h), Clamp255(s), Clamp255(v)}; }

TRGB Color_ColorToRGB(unsigned& colour) {
  TRGB rgb;
  rgb.r = static_cast<uint8_t>(colour & 0xFF);
  rgb.g = static_cast<uint8_t>((colour >> 8) & 0xFF);
  rgb.b = static_cast<uint8_t>((colour >> 16) & 0xFF);
  return rgb;
}

unsigned Color_RGBToColor(TRGB& rgb) {
  return static_cast<unsigned>(rgb.r) | (static_cast<unsigned>(rgb.g) << 8) | (static_cast<unsigned>(rgb.b) << 16);
}

THSV Color_ColorToHSV(unsigned colour) { return Color_RGBtoHSV(Color_ColorToRGB(colour)); }

// Hue is found in degrees, 0 to 360, then rescaled to 0 to 255. Pure green (0, 255, 0) gives max =
// g and h = 120, which becomes 85, with s = 255 and v = 255.
THSV Color_RGBtoHSV(TRGB rgb) {
  float r = rgb.r / 255.0f, g = rgb.g / 255.0f, b = rgb.b / 255.0f;
  float max = std::max(std::max(r, g), b);
  float min = std::min(std::min(r, g), b);
  float delta = max - min;
  float h = 0, s = 0;
  // Black (max 0) and greys (delta 0) keep h and s at 0.
  if (max != 0) {
    s = delta / max;
    if (s != 0) {
      if (max == r) h = (g - b) * 60.0f / delta;
      else if (max == g) h = (b - r) * 60.0f / delta + 120.0f;
      else h = (r - g) * 60.0f / delta + 240.0f;
    }
  }
  // When red ties with blue as the maximum, red wins and h can go negative. Magenta (255, 0, 255)
  // gives -60, which becomes 300 and then 212.5.
  if (h < 0) h += 360.0f;
  return THSV{Clamp255(h * 255.0f / 360.0f), Clamp255(s * 255.0f), std::min(max * 255.0f, 255.0f)};
}

TRGB Color_HSVToRGB(THSV& hsv) {
  float s = hsv.s / 255.0f, v = hsv.v / 255.0f;
  float r, g, b;
  if (s == 0) {
    r = g = b = v;
  } else {
    float h = hsv.h * 360.0f / 255.0f;
    // h = 255 is a full turn, so it maps to sector 0, the same as h = 0.
    if (h == 360.0f) h = 0;
    else h = h / 60.0f;
    int i = static_cast<int>(h);
    float f = h - static_cast<float>(i);
    float p = v * (1 - s);
    float q = v * (1 - s * f);
    float t = v * (1 - s * (1 - f));
    // Sector i places v, p, q and t. Hue 85 gives 120 degrees, so i = 2 and f = 0, and with s = v
    // = 1 that is (0, 1, 0), green again.
    switch (i) {
      case 0: r = v; g = t; b = p; break;
      case 1: r = q; g = v; b = p; break;
      case 2: r = p; g = v; b = t; break;
      case 3: r = p; g = q; b = v; break;
      case 4: r = t; g = p; b = v; break;
      default: r = v; g = p; b = q; break;
    }
  }
  TRGB rgb;
  // Adding 0.5 and then truncating rounds halves upward; the clamp keeps each channel within a
  // byte.
  rgb.r = static_cast<uint8_t>(ClampByte(static_cast<int>(r * 255.0f + 0.5f)));
  rgb.g = static_cast<uint8_t>(ClampByte(static_cast<int>(g * 255.0f + 0.5f)));
  rgb.b = static_cast<uint8_t>(ClampByte(static_cast<int>(b * 255.0f + 0.5f)));
  return rgb;
}

unsigned Color_HSVToColor(THSV& hsv) {
  TRGB rgb = Color_HSVToRGB(hsv);
  return Color_RGBToColor(rgb);
}

// Channels are taken byte by byte from the low end (red, green, blue), so bits 24-31 of c1 and c2
// are ignored.
unsigned Color_Merge(unsigned c1, unsigned c2, float x) {
  unsigned r = MergeChannel(c1 & 0xFF, c2 & 0xFF, x);
  unsigned g = MergeChannel((c1 >> 8) & 0xFF, (c2 >> 8) & 0xFF, x);
  unsigned b = MergeChannel((c1 >> 16) & 0xFF, (c2 >> 16) & 0xFF, x);
  return r | (g << 8) | (b << 16);
}

TRGB Color_MergeRGB(TRGB a, TRGB b, float x) {
  TRGB out;
  out.r = static_cast<uint8_t>(MergeChannel(a.r, b.r, x));
  out.g = static_cast<uint8_t>(MergeChannel(a.g, b.g, x));
  out.b = static_cast<uint8_t>(MergeChannel(a.b, b.b, x));
  return out;
}
