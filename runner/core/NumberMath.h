// Small number helpers: powers of two, the integer logarithm, float wrapping and the byte order.
// They keep no state.
#pragma once

// The runner runs on little-endian machines only: false.
bool IsBigEndian();
// The smallest power of two not below v for 1 <= v <= 2^31; 0 for 0 and for v above 2^31.
unsigned NextPowerOfTwo(unsigned v);
// floor(log2 v); 0 for 0.
unsigned FastLog2(unsigned v);
// a when b <= 0; else a value in [0, b).
float fwrap(float a, float b);
