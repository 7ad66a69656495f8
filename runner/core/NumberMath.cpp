// Small number helpers; see NumberMath.h.
#include "core/NumberMath.h"

#include <cmath>
#include <cstdint>

bool IsBigEndian() { return false; }

unsigned NextPowerOfTwo(unsigned v) {
  // Subtracting 1 first keeps exact powers: 8 becomes 7, the or-cascade leaves 7, plus 1 gives 8;
  // 0 wraps to all ones and returns 0.
  v -= 1;
  v |= v >> 1;
  v |= v >> 2;
  v |= v >> 4;
  v |= v >> 8;
  v |= v >> 16;
  return v + 1;
}

unsigned FastLog2(unsigned v) {
  static const unsigned kTopBit[32] = {0,  9,  1,  10, 13, 21, 2,  29, 11, 14, 16, 18, 22, 25, 3, 30,
                                       8,  12, 20, 28, 15, 17, 24, 7,  19, 27, 23, 6,  26, 5,  4, 31};
  v |= v >> 1;
  v |= v >> 2;
  v |= v >> 4;
  v |= v >> 8;
  v |= v >> 16;
  return kTopBit[static_cast<uint32_t>(v * 0x07C4ACDDu) >> 27];
}

float fwrap(float a, float b) {
  if (b <= 0) return a;
  // Two fmods bring negative a into range: a = -1, b = 4 gives -1, plus 4 is 3.
  return std::fmod(std::fmod(a, b) + b, b);
}
