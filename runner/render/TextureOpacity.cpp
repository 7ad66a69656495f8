// See TextureOpacity.h.
#include "render/TextureOpacity.h"

#include "core/MemoryManager.h"
#include "render/Texture.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

size_t RowBytes(const Texture* t) { return (static_cast<size_t>(t->m_Width) + 7) / 8; }

// Whether the bits [from, to) of a row are all set, a byte at a time: a draw asks about a
// rectangle of a page the first time it is drawn, so even a large image is answered in
// microseconds.
bool AllSet(const uint8_t* bits, int from, int to) {
  const int first = from >> 3, last = (to - 1) >> 3;
  const unsigned lead = (0xFFu << (from & 7)) & 0xFFu, tail = 0xFFu >> (7 - ((to - 1) & 7));
  if (first == last) return (bits[first] & lead & tail) == (lead & tail);
  if ((bits[first] & lead) != lead || (bits[last] & tail) != tail) return false;
  for (int b = first + 1; b < last; ++b)
    if (bits[b] != 0xFF) return false;
  return true;
}

// Writes the bits of the row's texels sixteen at a time (two bytes of bits a step) and returns
// how many texels it did; all turns false at a texel that is not opaque.
int OpaqueRun16(const uint8_t* row, int width, uint8_t* out, bool& all) {
  int x0 = 0;
#if defined(__SSE2__)
  const __m128i ones = _mm_set1_epi8(-1);
  for (; x0 + 16 <= width; x0 += 16) {
    const auto* p = reinterpret_cast<const __m128i*>(row + static_cast<size_t>(x0) * 4);
    // Each texel's alpha to the low byte of its lane, then the sixteen alphas packed into bytes.
    const __m128i a0 = _mm_srli_epi32(_mm_loadu_si128(p), 24), a1 = _mm_srli_epi32(_mm_loadu_si128(p + 1), 24);
    const __m128i a2 = _mm_srli_epi32(_mm_loadu_si128(p + 2), 24), a3 = _mm_srli_epi32(_mm_loadu_si128(p + 3), 24);
    const __m128i a01 = _mm_packs_epi32(a0, a1), a23 = _mm_packs_epi32(a2, a3);
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_packus_epi16(a01, a23), ones)));
    out[x0 >> 3] = static_cast<uint8_t>(mask);
    out[(x0 >> 3) + 1] = static_cast<uint8_t>(mask >> 8);
    all = all && mask == 0xFFFFu;
  }
#else
  (void)row, (void)width, (void)out, (void)all;
#endif
  return x0;
}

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
  // the bytes, and the bits are dropped when they are. The first frame of a game uploads its
  // pages, so the pass takes sixteen texels a step where it can.
  const size_t rowBytes = RowBytes(t);
  const int width = t->m_Width;
  auto* bits = static_cast<uint8_t*>(
      MemoryManager::Alloc(rowBytes * static_cast<size_t>(t->m_Height), __FILE__, __LINE__, false));
  bool all = true;
  for (int y = 0; y < t->m_Height; ++y) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * width * 4;
    uint8_t* out = bits + static_cast<size_t>(y) * rowBytes;
    int x0 = OpaqueRun16(row, width, out, all);
    for (; x0 < width; x0 += 8) {
      const int n = width - x0 < 8 ? width - x0 : 8;
      unsigned byte = 0;
      for (int k = 0; k < n; ++k) byte |= static_cast<unsigned>(row[(x0 + k) * 4 + 3] == 0xFF) << k;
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
  for (int row = y; opaque && row < y + h; ++row) opaque = AllSet(t->m_pOpaqueBits + row * rowBytes, x, x + w);
  t->m_OpaqueKey = key;
  t->m_OpaqueAnswer = opaque;
  return opaque;
}
