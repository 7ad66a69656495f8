// Number readers for buffer values and built-in arguments: the numeric kinds (real, boolean,
// 32- and 64-bit integers) converted inline exactly as the typed argument readers convert them,
// every other kind handed to those readers (which convert strings and objects or report). Buffer
// reads and writes run a million times a frame in some games, so the common kinds skip the call.
#pragma once

#include <cstdint>

#include "core/Function.h"

namespace buffer_args {

inline int64_t TruncInt64(double d) {
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(d);
}

inline int32_t TruncInt32(double d) {
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}

}  // namespace buffer_args

[[gnu::always_inline]] inline int32_t Buffer_GetInt32(RValue* args, int index) {
  const RValue* v = &args[index];
  switch (v->kind & MASK_KIND_RVALUE) {
    case VALUE_REAL:
    case VALUE_BOOL: return static_cast<int32_t>(static_cast<uint64_t>(buffer_args::TruncInt64(v->val)));
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return static_cast<int32_t>(static_cast<uint64_t>(v->v64));
    default: return QZGetInt32(args, index);
  }
}

[[gnu::always_inline]] inline uint32_t Buffer_GetUint32(RValue* args, int index) {
  const RValue* v = &args[index];
  switch (v->kind & MASK_KIND_RVALUE) {
    case VALUE_REAL:
    case VALUE_BOOL:
      if (v->val < 0.0) return static_cast<uint32_t>(buffer_args::TruncInt32(v->val));
      return static_cast<uint32_t>(static_cast<uint64_t>(buffer_args::TruncInt64(v->val)));
    case VALUE_INT32: return static_cast<uint32_t>(v->v32);
    case VALUE_INT64: return static_cast<uint32_t>(static_cast<uint64_t>(v->v64));
    default: return QZGetUint32(args, index);
  }
}

[[gnu::always_inline]] inline double Buffer_GetReal(RValue* args, int index) {
  const RValue* v = &args[index];
  switch (v->kind & MASK_KIND_RVALUE) {
    case VALUE_REAL:
    case VALUE_BOOL: return v->val;
    case VALUE_INT32: return static_cast<double>(v->v32);
    case VALUE_INT64: return static_cast<double>(v->v64);
    default: return QZGetReal(args, index);
  }
}
