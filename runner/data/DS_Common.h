// What every ds container shares: the ownership marks of stored values, the comparison tolerance,
// the container kind numbers and the counted copy and release of stored values.
//
// Marks: bit 31 of a stored value's kind word says the value is the handle of a map the holding
// container owns, bit 30 the handle of a list. The kind itself stays in the low 24 bits. Marks
// are read in list elements and map values (never in map keys); copying a stored value between
// containers copies the whole kind word.
#pragma once

#include <cstdint>

#include "core/RValue.h"

constexpr uint32_t DS_MARK_MAP = 0x80000000u;
constexpr uint32_t DS_MARK_LIST = 0x40000000u;
constexpr uint32_t DS_MARKS = DS_MARK_MAP | DS_MARK_LIST;

// Container kind numbers (ds_exists, the collector proxies).
enum eDSKind {
  DS_KIND_MAP = 1,
  DS_KIND_LIST = 2,
  DS_KIND_STACK = 3,
  DS_KIND_QUEUE = 4,
  DS_KIND_GRID = 5,
  DS_KIND_PRIORITY = 6,
};

// The tolerance of every value comparison inside containers; 1e-8 at start.
extern double theprec;
// Stores |p| in theprec and returns it.
double DS_SetPrecision(double p);

// A value is marked when its kind word is 0x40000000 or more (bit 31 set: a map, else a list).
inline bool DS_IsMarked(const RValue* v) { return v->kind >= DS_MARK_LIST; }
inline bool DS_IsMarkedMap(const RValue* v) { return (v->kind & DS_MARK_MAP) != 0; }

// Kinds the collector must see through a container (array, object, accessor).
inline bool DS_IsCollectable(const RValue* v) {
  constexpr uint32_t kCollectable = (1u << VALUE_ARRAY) | (1u << VALUE_OBJECT) | (1u << VALUE_ACCESSOR);
  const uint32_t k = v->kind & MASK_KIND_RVALUE;
  return k < 32 && ((1u << k) & kCollectable) != 0;
}

// Equality of two stored values for every container: QZCompareVal with theprec, arrays against
// numbers not reported.
bool DS_Equal(const RValue* a, const RValue* b);

// Counted copy of src into a slot that holds nothing to release (whole kind word, marks
// included). Arrays and objects pass the write barrier with whatever is on top of the
// collector's context stack.
inline void DS_CopyInto(RValue* dst, const RValue* src) { COPY_RValue_NoRelease(dst, src); }

// result becomes a copy of a stored value with its marks cut off.
inline void DS_ResultFromStored(RValue& result, const RValue* stored) {
  COPY_RValue(&result, stored);
  result.kind &= MASK_KIND_RVALUE;
}

// Releases a stored value; the slot becomes undefined (payload 0).
inline void DS_Release(RValue* v) { FREE_RValue(v); }

// A value of kind undefined, for results and fresh slots.
inline void DS_SetUndefined(RValue* v) {
  RValue_SetUndefined(v);
}

inline void DS_SetReal(RValue* v, double d) { RValue_SetReal(v, d); }

// Sets a container's "being cleared" flag for a scope (also when a runtime error unwinds through
// it), so an ownership cycle cannot destroy the container under its own Clear.
class DS_ClearingScope {
 public:
  explicit DS_ClearingScope(bool& flag) : m_flag(flag) { m_flag = true; }
  ~DS_ClearingScope() { m_flag = false; }
  DS_ClearingScope(const DS_ClearingScope&) = delete;
  DS_ClearingScope& operator=(const DS_ClearingScope&) = delete;

 private:
  bool& m_flag;
};
