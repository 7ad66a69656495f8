// Shared parts of the image decoders: the box-filtered halving used by texture scaling.
#include "render/ImageDecoders.h"

#include <cstddef>

void HalfTextureRGBA(int dstW, int dstH, uint32_t* dst, int srcW, int srcH, const uint32_t* src) {
  if (dstW <= 0 || dstH <= 0 || srcW <= 0 || srcH <= 0) return;
  // Source-to-destination width ratio in 16.16 fixed point, computed in 64 bits: srcW 10 and dstW
  // 5 give 2 << 16.
  const uint32_t stepX = static_cast<uint32_t>((static_cast<uint64_t>(srcW) << 16) / static_cast<uint64_t>(dstW));
  const uint32_t stepY = static_cast<uint32_t>((static_cast<uint64_t>(srcH) << 16) / static_cast<uint64_t>(dstH));
  for (int y = 0; y < dstH; ++y) {
    // The fraction is dropped, so with stepY 2.0, y = 3 reads source rows 6 and 7.
    const int sy = static_cast<int>((static_cast<uint64_t>(y) * stepY) >> 16);
    // Clamped so the last source row pairs with itself instead of reading past the end.
    const int sy1 = sy + 1 < srcH ? sy + 1 : srcH - 1;
    const uint32_t* row0 = src + static_cast<size_t>(sy) * static_cast<size_t>(srcW);
    const uint32_t* row1 = src + static_cast<size_t>(sy1) * static_cast<size_t>(srcW);
    uint32_t* out = dst + static_cast<size_t>(y) * static_cast<size_t>(dstW);
    for (int x = 0; x < dstW; ++x) {
      const int sx = static_cast<int>((static_cast<uint64_t>(x) * stepX) >> 16);
      const int sx1 = sx + 1 < srcW ? sx + 1 : srcW - 1;
      const uint32_t a = row0[sx], b = row0[sx1], c = row1[sx], d = row1[sx1];
      uint32_t result = 0;
      // Each 8-bit channel is summed on its own; at most 1020, so no carry reaches the next
      // channel.
      for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + ((c >> shift) & 0xFF) + ((d >> shift) & 0xFF);
        // Dividing by four rounds down: channel values 1, 2, 2, 2 give 7 >> 2 = 1.
        result |= (sum >> 2) << shift;
      }
      out[x] = result;
    }
  }
}
