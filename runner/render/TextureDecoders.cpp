// PVRTC and ETC1 software decoders; see TextureDecoders.h.
#include "render/TextureDecoders.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// ---- PVRTC ----

constexpr int kBlockHeight = 4;

int BlockWidth(int twoBit) { return twoBit ? 8 : 4; }
int BlocksAcross(int twoBit, int width) { return std::max(2, width / BlockWidth(twoBit)); }
int BlocksDown(int height) { return std::max(2, height / kBlockHeight); }

uint32_t LoadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// A block's place in the data: its x and y bits interleaved, y in the lower bit of each pair; when
// the grid is not square, the remaining high bits of the longer side follow.
uint32_t TwiddledIndex(uint32_t blocksDown, uint32_t blocksAcross, uint32_t y, uint32_t x) {
  uint32_t shorter = blocksAcross, rest = y;
  if (blocksDown < blocksAcross) {
    shorter = blocksDown;
    rest = x;
  }
  uint32_t index = 0, shift = 0;
  for (uint32_t bit = 1; bit < shorter; bit <<= 1, ++shift) {
    if (y & bit) index |= 1u << (2 * shift);
    if (x & bit) index |= 1u << (2 * shift + 1);
  }
  return index | ((rest >> shift) << (2 * shift));
}

// A block's two colours with 5-bit red, green and blue and 4-bit alpha.
struct Colour5554 {
  int c[4];
};

int Widen4To5(int v) { return (v << 1) | (v >> 3); }

// Colour B is bits 16-31 of the colour word, colour A bits 1-15 (bit 0 is the modulation mode).
// Bit 15 of each half says opaque (RGB 555, A's blue 4 bits) or translucent (ARGB 3444, A's blue
// 3 bits).
void UnpackColours(uint32_t word, Colour5554& a, Colour5554& b) {
  const uint32_t bits = word >> 16;
  if (bits & 0x8000) {
    b = {{static_cast<int>((bits >> 10) & 0x1F), static_cast<int>((bits >> 5) & 0x1F),
          static_cast<int>(bits & 0x1F), 0xF}};
  } else {
    b = {{Widen4To5((bits >> 8) & 0xF), Widen4To5((bits >> 4) & 0xF), Widen4To5(bits & 0xF),
          static_cast<int>((bits >> 12) & 0x7) << 1}};
  }
  const uint32_t abits = word & 0xFFFF;
  if (abits & 0x8000) {
    a = {{static_cast<int>((abits >> 10) & 0x1F), static_cast<int>((abits >> 5) & 0x1F),
          Widen4To5((abits >> 1) & 0xF), 0xF}};
  } else {
    const int blue3 = static_cast<int>((abits >> 1) & 0x7);
    a = {{Widen4To5((abits >> 8) & 0xF), Widen4To5((abits >> 4) & 0xF), (blue3 << 2) | (blue3 >> 1),
          static_cast<int>((abits >> 12) & 0x7) << 1}};
  }
}

// Modulation weights out of 8 for the stored two-bit values: the standard set, and the
// punch-through set of 4-bit mode (value 2 also makes the pixel transparent).
constexpr int kWeights[4] = {0, 3, 5, 8};
constexpr int kPunchThroughWeights[4] = {0, 4, 4, 8};

// Modes of a block's modulation: 0 standard (or 1 bit per pixel in 2-bit mode), 1 punch-through
// in 4-bit mode or interpolated from four neighbours in 2-bit mode, 2 from the left and right
// neighbours, 3 from the ones above and below.
struct Grid {
  int blocksAcross, blocksDown, width, height, blockWidth;
  std::vector<Colour5554> a, b;  // per block, row by row
  std::vector<uint8_t> mode;     // per block
  std::vector<int8_t> value;     // per pixel of the grid: the stored two-bit value, -1 interpolated
};

void UnpackModulation(Grid& g, int twoBit, int bx, int by, uint32_t bits, uint32_t colourWord) {
  int mode = static_cast<int>(colourWord & 1);
  const int x0 = bx * g.blockWidth, y0 = by * kBlockHeight;
  int8_t* row = &g.value[static_cast<size_t>(y0) * g.width + x0];
  if (!twoBit) {
    for (int y = 0; y < kBlockHeight; ++y, row += g.width)
      for (int x = 0; x < 4; ++x, bits >>= 2) row[x] = static_cast<int8_t>(bits & 3);
  } else if (mode == 0) {
    // One bit a pixel: off is colour A, on colour B.
    for (int y = 0; y < kBlockHeight; ++y, row += g.width)
      for (int x = 0; x < 8; ++x, bits >>= 1) row[x] = static_cast<int8_t>((bits & 1) ? 3 : 0);
  } else {
    // Two bits for every other pixel in a chequer pattern; the low bit of the first value picks
    // the interpolation, and the stored values then borrow the bits it used.
    if (bits & 1) {
      mode = (bits & (1u << 20)) ? 3 : 2;
      if (bits & (1u << 21)) bits |= 1u << 20;
      else bits &= ~(1u << 20);
    }
    if (bits & 2) bits |= 1;
    else bits &= ~1u;
    for (int y = 0; y < kBlockHeight; ++y, row += g.width)
      for (int x = 0; x < 8; ++x) {
        if (((x ^ y) & 1) == 0) {
          row[x] = static_cast<int8_t>(bits & 3);
          bits >>= 2;
        } else {
          row[x] = -1;
        }
      }
  }
  g.mode[static_cast<size_t>(by) * g.blocksAcross + bx] = static_cast<uint8_t>(mode);
}

int StoredWeight(const Grid& g, int x, int y) {
  x = (x + g.width) % g.width;
  y = (y + g.height) % g.height;
  return kWeights[g.value[static_cast<size_t>(y) * g.width + x] & 3];
}

// The pixel's weight of colour B out of 8; punchThrough is set for a transparent pixel.
int ModulationWeight(const Grid& g, int twoBit, int x, int y, bool& punchThrough) {
  const int mode = g.mode[static_cast<size_t>(y / kBlockHeight) * g.blocksAcross + x / g.blockWidth];
  const int stored = g.value[static_cast<size_t>(y) * g.width + x];
  punchThrough = false;
  if (!twoBit) {
    if (mode == 0) return kWeights[stored];
    punchThrough = stored == 2;
    return kPunchThroughWeights[stored];
  }
  if (mode == 0 || ((x ^ y) & 1) == 0) return kWeights[stored];
  if (mode == 1)
    return (StoredWeight(g, x, y - 1) + StoredWeight(g, x, y + 1) + StoredWeight(g, x - 1, y) +
            StoredWeight(g, x + 1, y) + 2) / 4;
  if (mode == 2) return (StoredWeight(g, x - 1, y) + StoredWeight(g, x + 1, y) + 1) / 2;
  return (StoredWeight(g, x, y - 1) + StoredWeight(g, x, y + 1) + 1) / 2;
}

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Colour A and B of the four blocks whose centres surround the pixel, weighted by distance, and
// widened to 8 bits per channel.
void InterpolatedColours(const Grid& g, int twoBit, int x, int y, int a[4], int b[4]) {
  const int bw = g.blockWidth;
  const int xs = x - bw / 2, ys = y - kBlockHeight / 2;
  const int bx = FloorDiv(xs, bw), by = FloorDiv(ys, kBlockHeight);
  const int dx = xs - bx * bw, dy = ys - by * kBlockHeight;
  const int x0 = (bx + g.blocksAcross) % g.blocksAcross, x1 = (x0 + 1) % g.blocksAcross;
  const int y0 = (by + g.blocksDown) % g.blocksDown, y1 = (y0 + 1) % g.blocksDown;
  const size_t p = static_cast<size_t>(y0) * g.blocksAcross + x0, q = static_cast<size_t>(y0) * g.blocksAcross + x1;
  const size_t r = static_cast<size_t>(y1) * g.blocksAcross + x0, s = static_cast<size_t>(y1) * g.blocksAcross + x1;
  const int wp = (bw - dx) * (kBlockHeight - dy), wq = dx * (kBlockHeight - dy);
  const int wr = (bw - dx) * dy, ws = dx * dy;
  // The weights add up to 16 (32 in 2-bit mode): red, green and blue come down to 5.3 fixed point
  // and alpha to 4.4 before the top bits are copied into the bottom ones.
  const int rgbShift = twoBit ? 2 : 1, alphaShift = twoBit ? 1 : 0;
  for (int k = 0; k < 4; ++k) {
    int va = g.a[p].c[k] * wp + g.a[q].c[k] * wq + g.a[r].c[k] * wr + g.a[s].c[k] * ws;
    int vb = g.b[p].c[k] * wp + g.b[q].c[k] * wq + g.b[r].c[k] * wr + g.b[s].c[k] * ws;
    if (k < 3) {
      va >>= rgbShift;
      vb >>= rgbShift;
      a[k] = va + (va >> 5);
      b[k] = vb + (vb >> 5);
    } else {
      va >>= alphaShift;
      vb >>= alphaShift;
      a[k] = va + (va >> 4);
      b[k] = vb + (vb >> 4);
    }
  }
}

// ---- ETC1 ----

constexpr int kModifiers[8][4] = {{2, 8, -2, -8},     {5, 17, -5, -17},   {9, 29, -9, -29},
                                  {13, 42, -13, -42}, {18, 60, -18, -60}, {24, 80, -24, -80},
                                  {33, 106, -33, -106}, {47, 183, -47, -183}};

int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
int Extend4(int v) { return (v << 4) | v; }
int Extend5(int v) { return (v << 3) | (v >> 2); }
int SignedDelta3(int v) { return v >= 4 ? v - 8 : v; }

// One block into a 4 x 4 area of out (pixels outside width x height are dropped).
void DecodeEtcBlock(const uint8_t* block, uint8_t* out, int width, int height, int x0, int y0) {
  const bool differential = block[3] & 2, flip = block[3] & 1;
  const int table1 = block[3] >> 5, table2 = (block[3] >> 2) & 7;
  int base[2][3];
  for (int c = 0; c < 3; ++c) {
    if (differential) {
      const int first = block[c] >> 3;
      base[0][c] = Extend5(first);
      base[1][c] = Extend5((first + SignedDelta3(block[c] & 7)) & 0x1F);
    } else {
      base[0][c] = Extend4(block[c] >> 4);
      base[1][c] = Extend4(block[c] & 0xF);
    }
  }
  const uint32_t modulation = (static_cast<uint32_t>(block[4]) << 24) | (static_cast<uint32_t>(block[5]) << 16) |
                              (static_cast<uint32_t>(block[6]) << 8) | block[7];
  for (int y = 0; y < 4; ++y) {
    if (y0 + y >= height) break;
    for (int x = 0; x < 4; ++x) {
      if (x0 + x >= width) break;
      const int sub = flip ? (y >= 2) : (x >= 2);
      const uint32_t pixel =
          modifyPixel(base[sub][0], base[sub][1], base[sub][2], x, y, modulation, sub ? table2 : table1);
      uint8_t* px = out + (static_cast<size_t>(y0 + y) * width + x0 + x) * 4;
      for (int k = 0; k < 4; ++k) px[k] = static_cast<uint8_t>(pixel >> (8 * k));
    }
  }
}

}  // namespace

size_t PVRTCDataSize(int twoBit, int width, int height) {
  return static_cast<size_t>(BlocksAcross(twoBit, width)) * static_cast<size_t>(BlocksDown(height)) * 8;
}

void PVRTDecompressPVRTC(const void* data, int twoBit, int width, int height, uint8_t* out) {
  if (width <= 0 || height <= 0) return;
  Grid g;
  g.blockWidth = BlockWidth(twoBit);
  g.blocksAcross = BlocksAcross(twoBit, width);
  g.blocksDown = BlocksDown(height);
  g.width = g.blocksAcross * g.blockWidth;
  g.height = g.blocksDown * kBlockHeight;
  const size_t blocks = static_cast<size_t>(g.blocksAcross) * g.blocksDown;
  g.a.resize(blocks);
  g.b.resize(blocks);
  g.mode.resize(blocks);
  g.value.resize(static_cast<size_t>(g.width) * g.height);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (int by = 0; by < g.blocksDown; ++by)
    for (int bx = 0; bx < g.blocksAcross; ++bx) {
      const uint8_t* block = bytes + 8 * static_cast<size_t>(TwiddledIndex(
                                             static_cast<uint32_t>(g.blocksDown), static_cast<uint32_t>(g.blocksAcross),
                                             static_cast<uint32_t>(by), static_cast<uint32_t>(bx)));
      const uint32_t modulation = LoadLE32(block), colours = LoadLE32(block + 4);
      const size_t i = static_cast<size_t>(by) * g.blocksAcross + bx;
      UnpackColours(colours, g.a[i], g.b[i]);
      UnpackModulation(g, twoBit, bx, by, modulation, colours);
    }
  const int rows = std::min(height, g.height), columns = std::min(width, g.width);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x) {
      int a[4], b[4];
      InterpolatedColours(g, twoBit, x, y, a, b);
      bool punchThrough;
      const int w = ModulationWeight(g, twoBit, x, y, punchThrough);
      uint8_t* px = out + (static_cast<size_t>(y) * width + x) * 4;
      for (int k = 0; k < 4; ++k) px[k] = static_cast<uint8_t>((a[k] * (8 - w) + b[k] * w) >> 3);
      if (punchThrough) px[3] = 0;
    }
}

uint32_t modifyPixel(int red, int green, int blue, int x, int y, uint32_t modulation, int table) {
  const int bit = x * 4 + y;
  const int index = static_cast<int>(((modulation >> (bit + 16)) & 1) << 1 | ((modulation >> bit) & 1));
  const int delta = kModifiers[table & 7][index];
  return static_cast<uint32_t>(Clamp255(blue + delta)) | (static_cast<uint32_t>(Clamp255(green + delta)) << 8) |
         (static_cast<uint32_t>(Clamp255(red + delta)) << 16) | 0xFF000000u;
}

int ETCTextureDecompress(const void* data, const int& width, const int& height, void* out, const int&) {
  if (width <= 0 || height <= 0) return 0;
  const uint8_t* block = static_cast<const uint8_t*>(data);
  uint8_t* pixels = static_cast<uint8_t*>(out);
  int consumed = 0;
  for (int y = 0; y < height; y += 4)
    for (int x = 0; x < width; x += 4, block += 8, consumed += 8) DecodeEtcBlock(block, pixels, width, height, x, y);
  return consumed;
}

int PVRTDecompressETC(const void* data, const unsigned& width, const unsigned& height, void* out, const int& mode) {
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  if (w <= 0 || h <= 0) return 0;
  int consumed;
  if (w < 4 || h < 4) {
    const int tw = std::max(w, 4), th = std::max(h, 4);
    std::vector<uint8_t> temp(static_cast<size_t>(tw) * th * 4);
    consumed = ETCTextureDecompress(data, tw, th, temp.data(), mode);
    for (int y = 0; y < h; ++y)
      memcpy(static_cast<uint8_t*>(out) + static_cast<size_t>(y) * w * 4, &temp[static_cast<size_t>(y) * tw * 4],
             static_cast<size_t>(w) * 4);
  } else {
    consumed = ETCTextureDecompress(data, w, h, out, mode);
  }
  // The block decoder writes blue first: swap it with red in every pixel.
  uint8_t* px = static_cast<uint8_t*>(out);
  for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i, px += 4) std::swap(px[0], px[2]);
  return consumed;
}

bool util_number_is_power_2(unsigned n) { return n != 0 && (n & (n - 1)) == 0; }
