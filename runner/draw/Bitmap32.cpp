// 32-bit in-memory images; see Bitmap32.h.
#include "draw/Bitmap32.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/MemoryManager.h"
#include "render/Bitmap.h"
#include "render/ImageDecoders.h"
#include "render/ImageWriters.h"

namespace {

// Alpha byte at full; pixel words are 0xAARRGGBB.
constexpr uint32_t kOpaque = 0xFF000000u;

// A script colour 0xBBGGRR as an opaque pixel word 0xFFRRGGBB.
uint32_t PixelOfColour(uint32_t colour) {
  // Example: script red 0x0000FF becomes 0xFFFF0000.
  return kOpaque | (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// Only the alpha byte counts: 0x00FF0000 is transparent, while 0x01000000 is not.
bool Transparent(uint32_t pixel) { return pixel <= 0xFFFFFFu; }

// Bytes R, G, B, A read as a little-endian word, as a bitmap word (red and blue swapped), and back:
// the swap is its own inverse. Word arithmetic the compiler turns into vector code.
inline uint32_t SwapRedBlue(uint32_t p) { return (p & 0xFF00FF00u) | (p & 0xFFu) << 16 | ((p >> 16) & 0xFFu); }

enum class ImageKind { None, PNG, GIF, JPEG };

// Identifies the format from its leading bytes. The size tests keep short input from being read
// past its end.
ImageKind KindOf(const uint8_t* bytes, int size) {
  if (bytes == nullptr) return ImageKind::None;
  if (size >= 4 && bytes[0] == 0x89 && std::memcmp(bytes + 1, "PNG", 3) == 0) return ImageKind::PNG;
  if (size >= 4 && std::memcmp(bytes, "GIF8", 4) == 0) return ImageKind::GIF;
  if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return ImageKind::JPEG;
  return ImageKind::None;
}

}  // namespace

// Mixes each of the low three bytes linearly, from colour1 at t = 0 to colour2 at t = 1; the top
// byte is dropped. Example: a channel of 0 and 255 at t = 0.5 gives 127.5, which nearbyint rounds
// to 128 under the default mode.
uint32_t Graphics_Bitmap32::Color_Merge(uint32_t colour1, uint32_t colour2, double t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double a = (colour1 >> shift) & 0xFF, b = (colour2 >> shift) & 0xFF;
    out |= static_cast<uint32_t>(std::nearbyint(b * t + a * (1.0 - t))) << shift;
  }
  return out;
}

// Any earlier buffer is freed first. The new pixels are not filled here, so callers must write
// every word.
void CBitmap32::Allocate(int w, int h) {
  Free();
  m_Width = w;
  m_Height = h;
  m_Length = w * h * 4;
  m_pData = static_cast<uint32_t*>(MemoryManager::Alloc(static_cast<size_t>(m_Length), __FILE__, __LINE__, false));
  m_Valid = true;
}

CBitmap32::CBitmap32(const CBitmap32* other) { Assign(other); }

// The decoder's buffer becomes the bitmap's pixel data without a copy. The PNG reader already
// returns bitmap word order, so only its alpha may be forced. GIF and JPEG give R, G, B, A bytes
// and are swapped. smoothEdges has an effect only together with removeBackground.
CBitmap32* CBitmap32::Decode(const uint8_t* bytes, int size, bool removeBackground, bool smoothEdges, bool keepAlpha) {
  int w = 0, h = 0;
  uint32_t* pixels = nullptr;
  const ImageKind kind = KindOf(bytes, size);
  switch (kind) {
    case ImageKind::PNG: pixels = ReadPNGFileBitmapOrder(bytes, size, &w, &h); break;
    case ImageKind::GIF: pixels = ReadGIFFile(bytes, size, &w, &h, false); break;
    case ImageKind::JPEG: pixels = ReadJPEGFile(bytes, size, &w, &h, false); break;
    case ImageKind::None: return nullptr;
  }
  if (pixels == nullptr) return nullptr;
  // A decoded size of 0 frees the buffer and counts as a failure.
  if (w <= 0 || h <= 0) {
    MemoryManager::Free(pixels);
    return nullptr;
  }
  auto* bitmap = new CBitmap32();
  bitmap->m_Width = w;
  bitmap->m_Height = h;
  bitmap->m_Length = w * h * 4;
  bitmap->m_pData = pixels;
  bitmap->m_Valid = true;
  const size_t n = bitmap->Count();
  if (kind != ImageKind::PNG) {
    const uint32_t add = keepAlpha ? 0u : kOpaque;
    for (size_t i = 0; i < n; ++i) pixels[i] = SwapRedBlue(pixels[i]) | add;
  } else if (!keepAlpha) {
    for (size_t i = 0; i < n; ++i) pixels[i] |= kOpaque;
  }
  if (removeBackground) {
    bitmap->RemoveBackground();
    if (smoothEdges) bitmap->SmoothEdges();
  }
  return bitmap;
}

// The rectangle is checked in 64 bits. A rectangle that does not lie wholly inside the source
// allocates nothing. Rows are copied one at a time because the source row length differs from w.
CBitmap32::CBitmap32(const CBitmap32* source, int x, int y, int w, int h) {
  if (source == nullptr || !source->m_Valid || x < 0 || y < 0 || w <= 0 || h <= 0 ||
      static_cast<int64_t>(x) + w > source->m_Width || static_cast<int64_t>(y) + h > source->m_Height)
    return;
  Allocate(w, h);
  for (int row = 0; row < h; ++row)
    std::memcpy(m_pData + static_cast<size_t>(row) * w,
                source->m_pData + static_cast<size_t>(y + row) * source->m_Width + x, static_cast<size_t>(w) * 4);
}

// The size is raised to at least 1x1, and every pixel is the opaque colour.
CBitmap32::CBitmap32(int w, int h, unsigned colour) {
  Allocate(std::max(w, 1), std::max(h, 1));
  std::fill_n(m_pData, Count(), PixelOfColour(colour));
}

// Kinds: 0 runs left to right (t = x/w, so t never quite reaches 1; at w = 4, x = 3 gives 0.75). 1
// runs top to bottom. 2 is by distance to the nearest edge over half the shorter side. 4 and 5 are
// mirrored horizontal and vertical, with colour1 at the edges and colour2 in the middle. 3 is
// ellipses. Any other kind stays opaque black.
CBitmap32::CBitmap32(int w, int h, unsigned colour1, unsigned colour2, int kind) {
  Allocate(std::max(w, 1), std::max(h, 1));
  w = m_Width;
  h = m_Height;
  std::fill_n(m_pData, Count(), kOpaque);
  auto colourAt = [&](double t) { return PixelOfColour(Graphics_Bitmap32::Color_Merge(colour1, colour2, t)); };
  auto put = [&](int x, int y, uint32_t pixel) { m_pData[static_cast<size_t>(y) * w + x] = pixel; };
  const double half = std::min(w, h) * 0.5;
  switch (kind) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 5:
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          double t = 0;
          if (kind == 0) t = static_cast<double>(x) / w;
          if (kind == 1) t = static_cast<double>(y) / h;
          if (kind == 2) t = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y)) / half;
          if (kind == 4) t = std::min(x, w - 1 - x) / (w * 0.5);
          if (kind == 5) t = std::min(y, h - 1 - y) / (h * 0.5);
          put(x, y, colourAt(t));
        }
      break;
    // The outer colour covers everything first. Each ring i shrinks the ellipse by i on every side
    // with the colour at t = i/half, and later, inner rings overwrite earlier ones. For each ring,
    // only the inner rectangle from i to w - i (or h - i) is tested.
    case 3: {
      std::fill_n(m_pData, Count(), colourAt(0));
      for (int i = 0; i < half; ++i) {
        const uint32_t c = colourAt(i / half);
        const double rx = (w - 2.0 * i) / 2, ry = (h - 2.0 * i) / 2;
        for (int y = i; y < h - i; ++y)
          for (int x = i; x < w - i; ++x) {
            const double dx = x - w / 2, dy = y - h / 2;
            if (dx * dx / (rx * rx) + dy * dy / (ry * ry) <= 1) put(x, y, c);
          }
      }
      break;
    }
    default: break;
  }
}

CBitmap32::CBitmap32(const IBitmap* image, bool removeBackground, bool smoothEdges, bool keepAlpha) {
  FromImage(image, keepAlpha);
  if (!removeBackground || !m_Valid || m_Width == 0 || m_Height == 0) return;
  RemoveBackground();
  if (smoothEdges) SmoothEdges();
}

// Other formats are converted through a TBitmap copy. If the result is still neither 24 nor 32
// bits, or is 24 bits with keepAlpha set, nothing is allocated.
void CBitmap32::FromImage(const IBitmap* image, bool keepAlpha) {
  if (image == nullptr) return;
  // Formats other than 24 and 32 bits are read again from their block's header.
  TBitmap copy;
  IBitmap* source = const_cast<IBitmap*>(image);
  if (image->GetPixelFormat() != ePF_24 && image->GetPixelFormat() != ePF_32) {
    copy.FromBitmap(image);
    source = &copy;
  }
  const int format = source->GetPixelFormat();
  if (format != ePF_32 && (keepAlpha || format != ePF_24)) return;
  const int w = source->GetWidth(), h = source->GetHeight();
  if (w <= 0 || h <= 0) return;
  Allocate(w, h);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = nullptr;
    source->LockBits(y, &row, nullptr);
    uint32_t* out = m_pData + static_cast<size_t>(y) * w;
    if (format == ePF_24) {
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = row + static_cast<size_t>(x) * 3;
        // A 24-bit row supplies red, green and blue bytes in that order, and the pixel is always
        // opaque.
        out[x] = kOpaque | static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
      }
      continue;
    }
    // Bytes R, G, B, A as a little-endian word: swap red and blue, keep or replace alpha.
    const uint32_t keep = keepAlpha ? 0xFF00FF00u : 0x0000FF00u, add = keepAlpha ? 0u : kOpaque;
    for (int x = 0; x < w; ++x) {
      uint32_t p;
      std::memcpy(&p, row + static_cast<size_t>(x) * 4, 4);
      // Example: bytes 11 22 33 44 read as word 0x44332211, which becomes 0x44112233 with
      // keepAlpha and 0xFF112233 without it.
      out[x] = (p & keep) | add | (p & 0xFF) << 16 | ((p >> 16) & 0xFF);
    }
  }
}

CBitmap32::~CBitmap32() { Free(); }

// Width and height are kept, so Assign and Stretch can still read the old size after the pixels
// are gone.
void CBitmap32::Free() {
  MemoryManager::Free(m_pData);
  m_pData = nullptr;
  m_Length = 0;
  m_Valid = false;
}

// The size is copied even from an invalid source, leaving a bitmap with a size but no pixels.
void CBitmap32::Assign(const CBitmap32* other) {
  Free();
  if (other == nullptr) return;
  m_Width = other->m_Width;
  m_Height = other->m_Height;
  if (!other->m_Valid || other->m_pData == nullptr) return;
  Allocate(m_Width, m_Height);
  std::memcpy(m_pData, other->m_pData, static_cast<size_t>(m_Length));
}

void CBitmap32::RemoveBackground() {
  if (!m_Valid || m_Width == 0 || m_Height == 0) return;
  // The key colour is the RGB of the bottom-left pixel. Every pixel with that RGB becomes the key
  // at alpha 0, whatever its alpha was.
  const uint32_t background = m_pData[static_cast<size_t>(m_Height - 1) * m_Width] & 0xFFFFFFu;
  for (size_t i = 0, n = Count(); i < n; ++i)
    if ((m_pData[i] & 0xFFFFFFu) == background) m_pData[i] = background;
  ImproveBoundary();
}

// Each transparent pixel takes the RGB of its first opaque neighbour, checking left, right, above,
// then below, and stays at alpha 0. A pixel updated earlier in the scan is still transparent, so
// only originally opaque pixels ever supply colour.
void CBitmap32::ImproveBoundary() {
  if (!m_Valid || m_Width == 0 || m_Height == 0) return;
  const int w = m_Width, h = m_Height;
  auto at = [&](int x, int y) -> uint32_t& { return m_pData[static_cast<size_t>(y) * w + x]; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t& p = at(x, y);
      if (!Transparent(p)) continue;
      // Neighbours in order: left, right, above, below.
      const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
      for (int k = 0; k < 4; ++k) {
        if (nx[k] < 0 || nx[k] >= w || ny[k] < 0 || ny[k] >= h) continue;
        const uint32_t q = at(nx[k], ny[k]);
        if (Transparent(q)) continue;
        p = q & 0xFFFFFFu;
        break;
      }
    }
}

// Each transparent pixel lowers the alpha of every pixel in its 3x3 block by 0x20. For example, an
// opaque pixel touching two transparent ones drops to 0xBF. Alpha below 0x20 is left alone, so the
// subtraction never reaches the colour bytes.
void CBitmap32::SmoothEdges() {
  if (!m_Valid || m_Width == 0 || m_Height == 0) return;
  const int w = m_Width, h = m_Height;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!Transparent(m_pData[static_cast<size_t>(y) * w + x])) continue;
      for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, h - 1); ++yy)
        for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, w - 1); ++xx) {
          uint32_t& q = m_pData[static_cast<size_t>(yy) * w + xx];
          if ((q >> 24) >= 0x20) q -= 0x20000000u;
        }
    }
}

// The alpha is placed directly in the top byte, so it is expected to be 0-255.
void CBitmap32::SetAlpha(int alpha) {
  if (!m_Valid || m_pData == nullptr) return;
  const uint32_t top = static_cast<uint32_t>(alpha) << 24;
  for (size_t i = 0, n = Count(); i < n; ++i) m_pData[i] = (m_pData[i] & 0xFFFFFFu) | top;
}

// Works over the overlapping area only. The new alpha is the smaller of the current alpha and the
// mean of the other bitmap's three colour bytes. For example, RGB (30, 60, 90) gives a mean of 60,
// so an alpha of 255 becomes 60. Alpha is never raised.
void CBitmap32::SetAlphaFromBitmap(const CBitmap32* other) {
  if (other == nullptr || !m_Valid || !other->m_Valid) return;
  const int w = std::min(m_Width, other->m_Width), h = std::min(m_Height, other->m_Height);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t& p = m_pData[static_cast<size_t>(y) * m_Width + x];
      const uint32_t q = other->m_pData[static_cast<size_t>(y) * other->m_Width + x];
      const uint32_t mean = ((q & 0xFF) + ((q >> 8) & 0xFF) + ((q >> 16) & 0xFF)) / 3;
      p = (p & 0xFFFFFFu) | std::min(p >> 24, mean) << 24;
    }
}

// Nearest-neighbour resampling. Source row and column indexes are computed in 64 bits; shrinking 4
// wide to 2, x = 1 reads source column 2. The old buffer is detached first so Allocate's Free does
// not release it while it is still being read.
void CBitmap32::Stretch(int w, int h) {
  if (!m_Valid || (w == m_Width && h == m_Height) || w <= 0 || h <= 0) return;
  const int sw = m_Width, sh = m_Height;
  uint32_t* old = m_pData;
  m_pData = nullptr;
  Allocate(w, h);
  for (int y = 0; y < h; ++y) {
    const uint32_t* src = old + static_cast<size_t>(static_cast<int64_t>(sh) * y / h) * sw;
    uint32_t* out = m_pData + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) out[x] = src[static_cast<int64_t>(sw) * x / w];
  }
  MemoryManager::Free(old);
}

// The caller frees the box with MemoryManager. It holds left, top, right, bottom of the
// non-transparent pixels. When every pixel is transparent, it comes out as left = w-1, top = h-1,
// right = 0, bottom = 0.
float* CBitmap32::BoundingBox() const {
  auto* box = static_cast<float*>(MemoryManager::Alloc(sizeof(float) * 4, __FILE__, __LINE__, true));
  if (!m_Valid || m_Width <= 0 || m_Height <= 0 || m_pData == nullptr) return box;
  int left = m_Width - 1, top = m_Height - 1, right = 0, bottom = 0;
  for (int y = 0; y < m_Height; ++y) {
    const uint32_t* row = m_pData + static_cast<size_t>(y) * static_cast<size_t>(m_Width);
    for (int x = 0; x < m_Width; ++x) {
      if (Transparent(row[x])) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  box[0] = static_cast<float>(left);
  box[1] = static_cast<float>(top);
  box[2] = static_cast<float>(right);
  box[3] = static_cast<float>(bottom);
  return box;
}

// The caller owns the returned image, which holds this bitmap's pixels as R, G, B, A bytes.
IBitmap* CBitmap32::CreateBitmap32() const {
  if (!m_Valid) return nullptr;
  IBitmap* image = IBitmap::Create();
  image->SetPixelFormat(ePF_32);
  image->SetWidth(m_Width);
  image->SetHeight(m_Height);
  uint8_t* pixels = image->LockBits(0, nullptr, nullptr);
  CopyToRGBA(pixels);
  image->UnlockBits(pixels);
  return image;
}

void CBitmap32::CopyToRGBA(uint8_t* out) const { CopyRowsToRGBA(out, 0, m_Height); }

// Output positions use the same absolute index as the source, so `out` must be a whole-image
// buffer even for a subset of rows. For example, y0 = 2 starts writing at byte 4*w*2.
void CBitmap32::CopyRowsToRGBA(uint8_t* out, int y0, int y1) const {
  const size_t w = static_cast<size_t>(m_Width);
  for (size_t i = w * static_cast<size_t>(y0), n = w * static_cast<size_t>(y1); i < n; ++i) {
    const uint32_t p = SwapRedBlue(m_pData[i]);
    std::memcpy(out + 4 * i, &p, 4);
  }
}

// The pixels are converted to a temporary R, G, B, A buffer, then written as a 32-bit PNG.
bool CBitmap32::SaveToFile(const char* path) const {
  if (!m_Valid || path == nullptr) return false;
  std::vector<uint8_t> rgba(Count() * 4);
  CopyToRGBA(rgba.data());
  return WritePNG32AtPath(path, rgba.data(), m_Width, m_Height);
}
