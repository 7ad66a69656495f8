// Operands of the operator instructions: reading a typed stack item into a working number (a
// variable unboxed by the kind of its value), boxing an item into a value for the script modes,
// releasing what an item held, and placing a result where the operands ended. Main thread only.
#pragma once

#include <cstdint>
#include <climits>

#include "core/RValue.h"
#include "vm/VM.h"

enum VMWork : int { kW_Double, kW_Int, kW_Long, kW_String, kW_Bool, kW_Float, kW_Undefined, kW_Reference, kW_None };

struct VMNum {
  int w = kW_None;
  double d = 0;
  int32_t i = 0;
  int64_t l = 0;
  RefString* s = nullptr;  // borrowed from the item (a result string is new and owned)
  int bad = 0;             // after a failed read: 0 array, 1 pointer, 2 undefined, 3 other kind
  static VMNum Of(int w, double d, int32_t i, int64_t l) {
    VMNum n;
    n.w = w;
    n.d = d;
    n.i = i;
    n.l = l;
    return n;
  }
};

// A double truncated toward zero; outside the range (infinities and NaN included) the most
// negative integer of the width.
inline int64_t VM_Trunc64(double d) {
  if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(d);
}
inline int32_t VM_Trunc32(double d) {
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}

// Reads the item of the type at p. Variables unbox by kind: real and bool to double, int32, int64,
// string; false for any other kind (bad says which). Types above 6 read as kW_None.
bool VM_ReadNum(const unsigned char* p, int type, VMNum& n);
// Boxes the item into out as the script modes read operands: numbers to reals, bool to bool, a
// string's reference and a variable's value move into out; type 9 is undefined; 7, 8 and above 9
// leave out as it was.
void VM_BoxType(RValue& out, int type, const unsigned char* p);
// Releases what a string or variable item holds, leaving it empty (a null string, undefined), so
// releasing it again does nothing.
void VM_ReleaseItem(unsigned char* p, int type);

// Runs a handler's body; when an error leaves it, the operands it was given (an item of topType
// at sp and, when belowType is not -1, one of belowType above it) are released first: the frame's
// end and a catch release only what lies beneath a failing instruction's operands. The body may
// have released an operand already (releasing empties it), but must not have moved its reference.
template <typename F>
inline unsigned char* VM_ReleasingOnError(unsigned char* sp, int topType, int belowType, F&& body) {
  try {
    return body();
  } catch (...) {
    VM_ReleaseItem(sp, topType);
    if (belowType >= 0) VM_ReleaseItem(sp + ParamSizeOnStack(topType), belowType);
    throw;
  }
}
// Writes n so that it ends at end: a whole value (kind from the working type, flags 0) when boxed,
// else a bare item of its size; returns its address.
unsigned char* VM_PlaceNum(unsigned char* end, const VMNum& n, bool boxed);
// After a failure that lets the code go on (errors suppressed), the script modes still leave their
// result where the operands ended, so the stack keeps the shape the instruction promises: an
// undefined value, or the 4-byte 0 of a boolean result.
unsigned char* VM_PlaceUndefined(unsigned char* end);
unsigned char* VM_PlaceFalse(unsigned char* end);
