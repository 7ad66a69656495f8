// Small setters the built-in handlers use for their results: each releases what the result held
// and stores a value of one kind (flags 0).
#pragma once

#include <cstdint>

#include "core/RValue.h"

inline void Result_Real(RValue& r, double d) {
  FREE_RValue__Pre(&r);
  r.val = d;
  r.flags = 0;
  r.kind = VALUE_REAL;
}

inline void Result_Bool(RValue& r, bool b) {
  FREE_RValue__Pre(&r);
  r.v64 = 0;
  r.val = b ? 1.0 : 0.0;
  r.flags = 0;
  r.kind = VALUE_BOOL;
}

inline void Result_Int64(RValue& r, int64_t n) {
  FREE_RValue__Pre(&r);
  r.v64 = n;
  r.flags = 0;
  r.kind = VALUE_INT64;
}

inline void Result_Undefined(RValue& r) { FREE_RValue(&r); }

inline void Result_Null(RValue& r) {
  FREE_RValue__Pre(&r);
  r.v64 = 0;
  r.flags = 0;
  r.kind = VALUE_NULL;
}

inline void Result_Object(RValue& r, QZObjectBase* obj) {
  FREE_RValue__Pre(&r);
  r.pObj = obj;
  r.flags = 0;
  r.kind = VALUE_OBJECT;
}

// The result becomes a counted copy of v.
inline void Result_Copy(RValue& r, const RValue* v) { COPY_RValue(&r, v); }
