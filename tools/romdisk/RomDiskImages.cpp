// The built-in images; see RomDiskImages.h. Shapes are drawn with 4 x 4 supersampling from simple
// inside tests or alpha functions of the position relative to the centre; noise is a fixed hash,
// so every build makes the same bytes.
#include "RomDiskImages.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>

#include "render/RomDiskFont.h"

namespace {

constexpr int kShape = 64;
constexpr float kPi = 3.14159265f;

Bytes RawImage(int w, int h) {
  Bytes out(16 + static_cast<size_t>(w) * h * 4, 0);
  std::memcpy(out.data(), "RAW ", 4);
  const int32_t header[3] = {w, h, 0};
  std::memcpy(out.data() + 4, header, 12);
  // White everywhere; the shapes live in alpha.
  for (size_t i = 16; i < out.size(); i += 4) out[i] = out[i + 1] = out[i + 2] = 255;
  return out;
}

void SetAlpha(Bytes& img, int w, int x, int y, float a) {
  img[16 + (static_cast<size_t>(y) * w + x) * 4 + 3] = static_cast<uint8_t>(std::clamp(a, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Alpha from a function of (x, y) in -1..1 (centre 0, y down), averaged over 4 x 4 samples.
Bytes Shape(const std::function<float(float, float)>& alpha) {
  Bytes img = RawImage(kShape, kShape);
  for (int y = 0; y < kShape; ++y)
    for (int x = 0; x < kShape; ++x) {
      float sum = 0.0f;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          const float px = ((x + (sx + 0.5f) / 4) / kShape) * 2 - 1;
          const float py = ((y + (sy + 0.5f) / 4) / kShape) * 2 - 1;
          sum += alpha(px, py);
        }
      SetAlpha(img, kShape, x, y, sum / 16);
    }
  return img;
}

float Hash(int x, int y, int seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

// Smooth value noise over a grid of `cells` per unit, in 0..1.
float Noise(float x, float y, float cells, int seed) {
  const float gx = (x + 1) * cells, gy = (y + 1) * cells;
  const int ix = static_cast<int>(std::floor(gx)), iy = static_cast<int>(std::floor(gy));
  const float fx = gx - ix, fy = gy - iy;
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const float a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
  const float c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

float Turbulence(float x, float y, int seed) {
  return 0.5f * Noise(x, y, 3, seed) + 0.3f * Noise(x, y, 6, seed + 1) + 0.2f * Noise(x, y, 12, seed + 2);
}

float Radius(float x, float y) { return std::sqrt(x * x + y * y); }
float Inside(bool b) { return b ? 1.0f : 0.0f; }

// Distance from (x, y) to the segment from the centre along angle a with length len.
float RayDistance(float x, float y, float a, float len) {
  const float dx = std::cos(a), dy = std::sin(a);
  const float t = std::clamp(x * dx + y * dy, 0.0f, len);
  return Radius(x - t * dx, y - t * dy);
}

bool InStar(float x, float y) {
  // A five-pointed star: the radius limit alternates between outer and inner points.
  const float r = Radius(x, y);
  float a = std::atan2(x, -y);
  if (a < 0) a += 2 * kPi;
  const float sector = 2 * kPi / 10;
  const int k = static_cast<int>(a / sector);
  const float t = (a - k * sector) / sector;
  const float outer = 0.95f, inner = 0.4f;
  const float r0 = (k % 2 == 0) ? outer : inner, r1 = (k % 2 == 0) ? inner : outer;
  return r <= r0 + (r1 - r0) * t;
}

}  // namespace

Bytes MakeParticleShape(int index) {
  switch (index) {
    case 1:  // pixel
      return Shape([](float x, float y) { return Inside(std::fabs(x) < 0.0625f && std::fabs(y) < 0.0625f); });
    case 2:  // disk
      return Shape([](float x, float y) { return Inside(Radius(x, y) < 0.95f); });
    case 3:  // square
      return Shape([](float, float) { return 1.0f; });
    case 4:  // line: a bar across the middle fading towards its ends
      return Shape([](float x, float y) { return Inside(std::fabs(y) < 0.1f) * (1 - std::pow(std::fabs(x), 4.0f)); });
    case 5:  // star
      return Shape([](float x, float y) { return Inside(InStar(x, y)); });
    case 6:  // circle: a thin outline
      return Shape([](float x, float y) { return Inside(std::fabs(Radius(x, y) - 0.88f) < 0.07f); });
    case 7:  // ring: a soft ring
      return Shape([](float x, float y) {
        const float d = (Radius(x, y) - 0.7f) / 0.15f;
        return std::exp(-d * d);
      });
    case 8:  // sphere: a radial gradient
      return Shape([](float x, float y) { return std::max(0.0f, 1 - Radius(x, y)); });
    case 9:  // flare: a bright core with four soft rays
      return Shape([](float x, float y) {
        const float r = Radius(x, y);
        const float core = std::pow(std::max(0.0f, 1 - r), 3.0f);
        const float rays = std::max(0.0f, 1 - r) * std::max(std::exp(-x * x * 400), std::exp(-y * y * 400));
        return core + rays;
      });
    case 10:  // spark: four thin rays
      return Shape([](float x, float y) {
        float best = 1.0f;
        for (int k = 0; k < 4; ++k) best = std::min(best, RayDistance(x, y, k * kPi / 2 + kPi / 4, 0.95f));
        return std::max(0.0f, 1 - best / 0.06f);
      });
    case 11:  // explosion: a ragged, noisy disk
      return Shape([](float x, float y) {
        const float edge = 0.6f + 0.35f * Turbulence(x, y, 11);
        return Inside(Radius(x, y) < edge) * (0.6f + 0.4f * Turbulence(x * 2, y * 2, 17));
      });
    case 12:  // cloud: a soft noisy blob
      return Shape([](float x, float y) {
        return std::max(0.0f, 1 - Radius(x, y)) * (0.4f + 0.9f * Turbulence(x, y, 23));
      });
    case 13:  // smoke: a fainter, smoother blob
      return Shape([](float x, float y) {
        return 0.7f * std::pow(std::max(0.0f, 1 - Radius(x, y)), 1.5f) * (0.5f + 0.5f * Noise(x, y, 4, 31));
      });
    case 14:  // snow: a six-armed flake
      return Shape([](float x, float y) {
        float best = 1.0f;
        for (int k = 0; k < 6; ++k) best = std::min(best, RayDistance(x, y, k * kPi / 3, 0.9f));
        return std::max(Inside(Radius(x, y) < 0.15f), std::max(0.0f, 1 - best / 0.07f));
      });
    default:  // entry 0, unused by the runner: a soft dot
      return Shape([](float x, float y) { return std::max(0.0f, 1 - Radius(x, y) * 2); });
  }
}

Bytes MakeDebugFont(const std::string& fontPath) {
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, fontPath.c_str(), 0, &face) != 0) {
    std::cerr << "romdisk_maker: cannot open the font " << fontPath << "\n";
    return {};
  }
  FT_Set_Pixel_Sizes(face, 0, 11);
  // Characters 127 to 136 as the Windows-1252 code page places them (127 and 129: a house and a
  // bullet, which that code page leaves undefined).
  static constexpr uint32_t kHigh[] = {0x2302, 0x20AC, 0x2022, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6};
  constexpr int W = 256, H = 128;
  Bytes img = RawImage(W, H);
  for (size_t i = 16; i < img.size(); i += 4) img[i + 3] = 0;
  // One pixel above the font's ascent, so that "_" and the descenders stay inside 13-pixel cells.
  const int baseline = static_cast<int>(std::lround(face->size->metrics.ascender / 64.0)) - 1;
  for (int c = kGeneralFontFirst + 1; c <= kGeneralFontLast; ++c) {
    const uint8_t* cell = GeneralFontTable[c - kGeneralFontFirst];
    const uint32_t code = c < 127 ? static_cast<uint32_t>(c) : kHigh[c - 127];
    if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    const int advance = static_cast<int>(g->advance.x >> 6);
    const int left = cell[0] + (cell[2] - advance) / 2 + g->bitmap_left;
    const int top = cell[1] + baseline - g->bitmap_top;
    for (unsigned row = 0; row < g->bitmap.rows; ++row)
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        const int x = left + static_cast<int>(col), y = top + static_cast<int>(row);
        // Clipped to the glyph's own rectangle, so neighbours never bleed into each other.
        if (x < cell[0] || x >= cell[0] + cell[2] || y < cell[1] || y >= cell[1] + cell[3]) continue;
        const uint8_t a = g->bitmap.buffer[row * static_cast<unsigned>(g->bitmap.pitch) + col];
        img[16 + (static_cast<size_t>(y) * W + x) * 4 + 3] = a;
      }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return img;
}

namespace {

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void PngFlush(png_structp) {}

void PutBE(Bytes& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

Bytes MakeCursorPng(size_t size) {
  // A crosshair in a ring, white with a black rim, centred (the room drawing centres it on the
  // mouse).
  std::vector<uint8_t> rgba(kShape * kShape * 4, 0);
  for (int y = 0; y < kShape; ++y)
    for (int x = 0; x < kShape; ++x) {
      const float px = x + 0.5f - kShape / 2.0f, py = y + 0.5f - kShape / 2.0f;
      const float r = std::sqrt(px * px + py * py);
      const bool white = std::fabs(r - 20) < 1.5f || ((std::fabs(px) < 1.0f || std::fabs(py) < 1.0f) && r < 28 && r > 4);
      const bool rim = std::fabs(r - 20) < 2.5f || ((std::fabs(px) < 2.0f || std::fabs(py) < 2.0f) && r < 29 && r > 3);
      uint8_t* p = &rgba[(static_cast<size_t>(y) * kShape + x) * 4];
      if (white) {
        p[0] = p[1] = p[2] = p[3] = 255;
      } else if (rim) {
        p[3] = 255;
      }
    }
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::cerr << "romdisk_maker: PNG writing failed\n";
    return {};
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, kShape, kShape, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < kShape; ++y) png_write_row(png, &rgba[static_cast<size_t>(y) * kShape * 4]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Pad to the wanted size with a text chunk just before IEND (the last 12 bytes).
  const size_t textOverhead = 12 + 8;  // chunk length, type, CRC; "Comment" and its terminator
  if (out.size() + textOverhead > size) {
    std::cerr << "romdisk_maker: the cursor PNG is " << out.size() << " bytes, too large to pad\n";
    return {};
  }
  Bytes chunk;
  const size_t dataLength = size - out.size() - 12;
  PutBE(chunk, static_cast<uint32_t>(dataLength));
  const char* type = "tEXt";
  chunk.insert(chunk.end(), type, type + 4);
  const char* keyword = "Comment";
  chunk.insert(chunk.end(), keyword, keyword + 8);
  chunk.resize(8 + dataLength, ' ');
  PutBE(chunk, static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), chunk.data() + 4, static_cast<uInt>(4 + dataLength))));
  out.insert(out.end() - 12, chunk.begin(), chunk.end());
  return out;
}
