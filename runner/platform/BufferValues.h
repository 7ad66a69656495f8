// Whole-number values written to and read from a byte buffer with the buffer's typed access, as the
// saved virtual keys and input recordings lay them out (little-endian). A read past the data gives 0.
#pragma once

#include <cstdint>

#include "core/BuiltinResult.h"
#include "core/ValueConversion.h"
#include "data/Buffer.h"

inline void BufferWriteInt(IBuffer* buffer, int type, double value) {
  RValue v{};
  Result_Real(v, value);
  buffer->Write(type, &v);
}

inline int64_t BufferReadInt(IBuffer* buffer, int type) {
  RValue v{};
  Result_Real(v, 0.0);
  if (buffer->Read(type, &v) != 0) return 0;
  return static_cast<int64_t>(REAL_RValue(&v));
}
