// QZRValue: the value record as compiled game code uses it, with the operators that decide what
// every script expression yields for mixed kinds (int32 stays int32 under + and integer
// operands, a string times a number repeats it, ...). Also the operator error report, the string
// builder compiled code builds texts with, the argument block of script calls, and the
// number-times-string repetition.
//
// A QZRValue owns what it holds: its destructor releases strings, arrays and objects, so
// temporaries never leak a count, also when a runtime error unwinds through compiled code.
// Operators that fail report through QZError and leave the left operand as it was at the point of
// the report. Two reals take an inline path that does no call. Main thread only.
#pragma once

#include <cstdint>

#include "core/RValue.h"
#include "core/ValueConversion.h"

struct QZRValue : public RValue {
  QZRValue() {
    v64 = 0;
    flags = 0;
    kind = VALUE_UNDEFINED;
  }
  explicit QZRValue(double d) {
    val = d;
    flags = 0;
    kind = VALUE_REAL;
  }
  // A new string value holding a copy of text.
  explicit QZRValue(const char* text) {
    flags = 0;
    QZSetString(this, text);
  }
  // Counted copy (the copy does not release anything first).
  QZRValue(const QZRValue& other) { __localCopy(other); }
  QZRValue(QZRValue&& other) noexcept {
    v64 = other.v64;
    flags = other.flags;
    kind = other.kind;
    RValue_SetUndefined(&other);
  }
  ~QZRValue() {
    if (RValue_NeedsRelease(kind)) FREE_RValue__Pre(this);
  }

  static QZRValue Int32(int32_t i) {
    QZRValue v;
    v.v32 = i;
    v.kind = VALUE_INT32;
    return v;
  }
  static QZRValue Int64(int64_t i) {
    QZRValue v;
    v.v64 = i;
    v.kind = VALUE_INT64;
    return v;
  }
  static QZRValue Bool(bool b) {
    QZRValue v;
    v.val = b ? 1.0 : 0.0;
    v.kind = VALUE_BOOL;
    return v;
  }

  // Copies flags, kind and payload (counted for reference kinds) without releasing first; for
  // fresh temporaries.
  void __localCopy(const QZRValue& src) { COPY_RValue_NoRelease(this, &src); }

  // Assignment as COPY_RValue; assigning a value to itself does nothing, and an array the
  // destination holds as its last reference survives being assigned to itself by another path.
  QZRValue& operator=(const QZRValue& src) {
    if (!RValue_NeedsRelease(kind) && !RValue_IsRefKind(src.kind)) {
      v64 = src.v64;
      flags = src.flags;
      kind = src.kind;
      if ((src.kind & MASK_KIND_RVALUE) == VALUE_PTR) flags &= ~RVALUE_FLAG_OWNED_PTR;
      return *this;
    }
    return Assign(&src);
  }
  QZRValue& operator=(const QZRValue* src) { return Assign(src); }
  QZRValue& operator=(QZRValue&& src) noexcept;
  // Release, then a new string holding a copy of text.
  QZRValue& operator=(const char* text) {
    QZCreateString(this, text);
    return *this;
  }

  // ++x, --x in place by the left kind; x++ / x-- return the old value.
  QZRValue& operator++();
  QZRValue& operator--();
  QZRValue operator++(int);
  QZRValue operator--(int);

  QZRValue& operator+=(const QZRValue& r) {
    if (((kind | r.kind) & MASK_KIND_RVALUE) == VALUE_REAL) {
      val += r.val;
      return *this;
    }
    return AddAssign(r);
  }
  QZRValue& operator-=(const QZRValue& r) {
    if (((kind | r.kind) & MASK_KIND_RVALUE) == VALUE_REAL) {
      val -= r.val;
      return *this;
    }
    return SubAssign(r);
  }
  QZRValue& operator*=(const QZRValue& r);
  QZRValue& operator/=(const QZRValue& r);
  QZRValue& operator%=(const QZRValue& r);
  // With a plain number: an int32 stays int32 under += int; under += double it becomes a real.
  QZRValue& operator+=(int i);
  QZRValue& operator+=(double d);
  QZRValue& operator+=(float f) { return *this += static_cast<double>(f); }

  // The element cell of an array value (the array takes the current owner when it has none), or
  // null with "index out of bounds request %d maximum size is %d" for an index outside it; a value
  // that is not an array reports "trying to index variable that is not an array" and gives itself.
  QZRValue* operator[](int i) const;

 private:
  QZRValue& Assign(const QZRValue* src);
  QZRValue& AddAssign(const QZRValue& r);
  QZRValue& SubAssign(const QZRValue& r);
};
static_assert(sizeof(QZRValue) == sizeof(RValue), "QZRValue adds no fields to RValue");

inline QZRValue* AsQZ(RValue* v) { return static_cast<QZRValue*>(v); }
inline const QZRValue* AsQZ(const RValue* v) { return static_cast<const QZRValue*>(v); }

// ---- Two-operand operators: a new value; the operands are not changed ------------------------

QZRValue QZRValue_AddSlow(const QZRValue& a, const QZRValue& b);

inline QZRValue operator+(const QZRValue& a, const QZRValue& b) {
  if (((a.kind | b.kind) & MASK_KIND_RVALUE) == VALUE_REAL) {
    QZRValue r(a.val + b.val);
    r.flags = a.flags;
    return r;
  }
  return QZRValue_AddSlow(a, b);
}
QZRValue operator-(const QZRValue& a, const QZRValue& b);
QZRValue operator*(const QZRValue& a, const QZRValue& b);
QZRValue operator/(const QZRValue& a, const QZRValue& b);
QZRValue operator%(const QZRValue& a, const QZRValue& b);

// a + int keeps an int32 a an int32; a + double makes it a real.
QZRValue operator+(const QZRValue& a, int i);
QZRValue operator+(const QZRValue& a, double d);
QZRValue operator+(const QZRValue& a, float f);
// The number becomes a real temporary first (so an int32 a becomes a real).
QZRValue operator-(const QZRValue& a, int i);
QZRValue operator*(const QZRValue& a, int i);
QZRValue operator/(const QZRValue& a, int i);
QZRValue operator%(const QZRValue& a, int i);
QZRValue operator-(const QZRValue& a, double d);
QZRValue operator*(const QZRValue& a, double d);
QZRValue operator/(const QZRValue& a, double d);
QZRValue operator%(const QZRValue& a, double d);
// A real holding the number, then the compound assignment with a.
QZRValue operator+(int i, const QZRValue& a);
QZRValue operator-(int i, const QZRValue& a);
QZRValue operator*(int i, const QZRValue& a);
QZRValue operator/(int i, const QZRValue& a);
QZRValue operator+(double d, const QZRValue& a);
QZRValue operator-(double d, const QZRValue& a);
QZRValue operator*(double d, const QZRValue& a);
QZRValue operator/(double d, const QZRValue& a);

// ---- Comparisons (QZCompareVal with g_KQLMathEpsilon) ------------------------------------------
// == is equality mode; <, <=, >, >= are ordering mode, and an incomparable pair (-2) is neither
// equal nor ordered.

bool operator==(const QZRValue& a, const QZRValue& b);
bool operator!=(const QZRValue& a, const QZRValue& b);
bool operator<(const QZRValue& a, const QZRValue& b);
bool operator<=(const QZRValue& a, const QZRValue& b);
bool operator>(const QZRValue& a, const QZRValue& b);
bool operator>=(const QZRValue& a, const QZRValue& b);
// The number as a real (int64 as an int64).
bool operator==(const QZRValue& a, int i);
bool operator==(const QZRValue& a, int64_t i);
bool operator==(const QZRValue& a, double d);
bool operator!=(const QZRValue& a, int i);
bool operator!=(const QZRValue& a, double d);
bool operator<(const QZRValue& a, int i);
bool operator<(const QZRValue& a, double d);
bool operator<=(const QZRValue& a, int i);
bool operator<=(const QZRValue& a, double d);
bool operator>(const QZRValue& a, int i);
bool operator>(const QZRValue& a, double d);
bool operator>=(const QZRValue& a, int i);
bool operator>=(const QZRValue& a, double d);

// ---- Errors ------------------------------------------------------------------------------

// "invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)" with both operands rendered; an
// undefined operand reports "unable to add undefined to a string" instead.
void QZOpError(const char* op, const QZRValue* a, const QZRValue* b);

// ---- String builder ------------------------------------------------------------------------

class QZStrBuilder {
 public:
  char* m_pBuffer = nullptr;  // memory-manager block or null
  int32_t m_capacity = 0;
  int32_t m_length = 0;

  QZStrBuilder() = default;
  ~QZStrBuilder();
  QZStrBuilder(const QZStrBuilder&) = delete;
  QZStrBuilder& operator=(const QZStrBuilder&) = delete;

  // Appends the text of v (STRING_RValue); undefined reports "unable to add undefined to a
  // string" and adds nothing.
  QZStrBuilder& operator<<(const QZRValue& v);
  QZStrBuilder& operator<<(const char* text);
  // Room for n more bytes; returns the write position (buffer + length).
  char* ensureSpace(int n);

  // The text so far, NUL-terminated ("" when empty).
  const char* c_str() const { return m_pBuffer != nullptr ? m_pBuffer : ""; }
  int length() const { return m_length; }

 private:
  void AppendBytes(const char* text, int n);
};

// ---- Argument block of a script call ---------------------------------------------------------

struct QZLocalArgs {
  int32_t m_count;      // number of cells
  QZRValue** m_pArgs;   // count pointers followed by count cells, one block; m_pArgs[i] -> cell i

  // max(count, capacity) cells: counted copies of values[0..count-1], the rest undefined.
  QZLocalArgs(int count, int capacity, QZRValue** values);
  // Releases every cell and frees the block.
  ~QZLocalArgs();
  QZLocalArgs(const QZLocalArgs&) = delete;
  QZLocalArgs& operator=(const QZLocalArgs&) = delete;
};

// x becomes s's text repeated INT32_RValue(x) times (the empty string for a count of 0 or less).
void QZDuplicateMultiply(QZRValue* x, const QZRValue& s);
