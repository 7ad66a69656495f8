// See TextureOpacity.h.
#include "render/TextureOpacity.h"

#include "core/MemoryManager.h"
#include "render/Texture.h"

namespace {

size_t RowBytes(const Texture* t) { return (static_cast<size_t>(t->m_Width) + 7) / 8; }

}  // namespace

void TextureOpacity_Forget(Texture* t) {
  t->m_Flags &= ~kTexFlag_Opaque;
  MemoryManager::Free(t->m_pOpaqueBits);
  t->m_pOpaqueBits = nullptr;
  t->m_OpaqueKey = ~0ull;
  t->m_OpaqueAnswer = false;
}

void TextureOpacity_Note(Texture* t, const uint8_t* pixels) {
  TextureOpacity_Forget(t);
  if (pixels == nullptr || t->m_Width <= 0 || t->m_Height <= 0) return;
  // One pass over the alphas, eight texels to a byte of bits; whether all are opaque falls out of
  // the bytes, and the bits are dropped when they are.
  const size_t rowBytes = RowBytes(t);
  const int width = t->m_Width;
  auto* bits = static_cast<uint8_t*>(
      MemoryManager::Alloc(rowBytes * static_cast<size_t>(t->m_Height), __FILE__, __LINE__, false));
  bool all = true;
  for (int y = 0; y < t->m_Height; ++y) {
    const uint8_t* alpha = pixels + static_cast<size_t>(y) * width * 4 + 3;
    uint8_t* out = bits + static_cast<size_t>(y) * rowBytes;
    for (int x0 = 0; x0 < width; x0 += 8) {
      const int n = width - x0 < 8 ? width - x0 : 8;
      unsigned byte = 0;
      for (int k = 0; k < n; ++k) byte |= static_cast<unsigned>(alpha[(x0 + k) * 4] == 0xFF) << k;
      out[x0 >> 3] = static_cast<uint8_t>(byte);
      all = all && byte == (1u << n) - 1;
    }
  }
  if (all) {
    MemoryManager::Free(bits);
    t->m_Flags |= kTexFlag_Opaque;
    return;
  }
  t->m_pOpaqueBits = bits;
}

bool TextureOpacity_Region(Texture* t, int x, int y, int w, int h) {
  if (t->m_Flags & kTexFlag_Opaque) return true;
  if (w <= 0 || h <= 0 || x < 0 || y < 0 || x > t->m_Width - w || y > t->m_Height - h) return false;
  if (t->m_pOpaqueBits == nullptr) return false;
  const uint64_t key = (static_cast<uint64_t>(x) << 48) | (static_cast<uint64_t>(y) << 32) |
                       (static_cast<uint64_t>(w) << 16) | static_cast<uint64_t>(h);
  if (key == t->m_OpaqueKey) return t->m_OpaqueAnswer;
  bool opaque = true;
  const size_t rowBytes = RowBytes(t);
  for (int row = y; opaque && row < y + h; ++row) {
    const uint8_t* bits = t->m_pOpaqueBits + static_cast<size_t>(row) * rowBytes;
    for (int col = x; col < x + w; ++col)
      if ((bits[col >> 3] & (1u << (col & 7))) == 0) {
        opaque = false;
        break;
      }
  }
  t->m_OpaqueKey = key;
  t->m_OpaqueAnswer = opaque;
  return opaque;
}
