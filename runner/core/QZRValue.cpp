// The compiled-code value operators: assignment, increment, compound assignment by left kind,
// the two-operand forms built on them, comparisons, the operator error, the string builder, the
// argument block and string repetition.
#include "core/QZRValue.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "core/Array.h"
#include "core/Error.h"
#include "core/MemoryManager.h"

namespace {

// r itself when it is a real, else its conversion.
double RealOf(const QZRValue& r) {
  // A real operand is read directly; every other kind goes through REAL_RValue_Ex's conversion.
  return (r.kind & MASK_KIND_RVALUE) == VALUE_REAL ? r.val : REAL_RValue_Ex(&r);
}

uint32_t KindOf(const RValue& v) { return v.kind & MASK_KIND_RVALUE; }

// Replaces x (released first) by a real; flags are kept as the in-place operators keep them.
void BecomeReal(QZRValue* x, double d) {
  // Releasing first drops whatever the old value referred to, such as a string, before the payload
  // is overwritten.
  FREE_RValue__Pre(x);
  x->val = d;
  x->kind = VALUE_REAL;
}

// Nothing is released here, so it is used only where x holds an integer.
void BecomeInt64(QZRValue* x, int64_t n) {
  x->v64 = n;
  x->kind = VALUE_INT64;
}

// Wrapping integer arithmetic (the widths' two's complement).
int32_t Add32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
// Like Add32, each operation works on the unsigned type, where overflow is defined, then casts
// back: Add32 of INT32_MAX and 1 gives INT32_MIN.
int32_t Sub32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t Mul32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
int64_t Add64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t Sub64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t Mul64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }

// Integer division and remainder: a zero divisor, and the minimum divided by -1 (which has no
// result at its width), are runtime errors; the target stays unchanged (false). The remainder of
// the minimum by -1 is 0.
template <typename T>
bool DivInt(T a, T b, T* out) {
  if (b == 0) {
    QZError("unable to divide by 0");
    return false;
  }
  // The division below truncates toward zero, so 7 / 2 gives 3 and -7 / 2 gives -3.
  if (b == -1 && a == std::numeric_limits<T>::min()) {
    QZError("unable to divide %lld by -1: integer overflow", static_cast<long long>(a));
    return false;
  }
  *out = a / b;
  return true;
}

template <typename T>
bool ModInt(T a, T b, T* out) {
  // A nonzero divisor gives the C++ remainder, whose sign follows the dividend: -7 mod 3 gives -1.
  if (b == 0) {
    QZError("unable to mod by 0");
    return false;
  }
  *out = b == -1 ? 0 : a % b;
  return true;
}

// A real remainder: a zero divisor is reported, then fmod goes on (NaN) when errors are
// suppressed.
double ModReal(double a, double b) {
  // fmod's result also takes the dividend's sign: fmod(-7.5, 2) is -1.5.
  if (b == 0.0) QZError("unable to mod by 0");
  return std::fmod(a, b);
}

// Fills a caller-owned temporary as a plain real, so a number operand can go through the value
// operators without allocating.
const QZRValue& RealTemp(QZRValue& temp, double d) {
  temp.val = d;
  temp.flags = 0;
  temp.kind = VALUE_REAL;
  return temp;
}

}  // namespace

// ---- Assignment ------------------------------------------------------------------------------

QZRValue& QZRValue::Assign(const QZRValue* src) {
  // Self-assignment returns at once, so the copy never gives up what it is reading.
  if (src == this) return *this;
  RefDynamicArrayOfRValue* keep = nullptr;
  // The array src refers to is held by an extra reference through the copy and dropped after it,
  // so it stays alive even if giving up this's old value would drop its last other reference.
  if (KindOf(*src) == VALUE_ARRAY && src->pRefArray != nullptr) {
    keep = src->pRefArray;
    Array_IncRef(keep);
  }
  COPY_RValue(this, src);
  if (keep != nullptr) Array_DecRef(keep);
  return *this;
}

QZRValue& QZRValue::operator=(QZRValue&& src) noexcept {
  if (&src == this) return *this;
  // src's references move over; what this held is given up.
  RValue old = *static_cast<RValue*>(this);
  // The old value is saved first and released last, after src's payload is taken and src is left
  // undefined, so src is read in full even when it lives inside what this held, and its references
  // are not released twice.
  v64 = src.v64;
  flags = src.flags;
  kind = src.kind;
  RValue_SetUndefined(&src);
  FREE_RValue__Pre(&old);
  return *this;
}

// ---- Increment and decrement ---------------------------------------------------------------

QZRValue& QZRValue::operator++() {
  // A bool keeps its number in val, so ++ adds 1.0 and makes it a real; a string becomes its real
  // value plus 1; integers wrap, so INT32_MAX becomes INT32_MIN. Any other kind is an operator
  // error with this as both operands.
  switch (KindOf(*this)) {
    case VALUE_REAL: val += 1.0; break;
    case VALUE_BOOL: val += 1.0; kind = VALUE_REAL; break;
    case VALUE_STRING: BecomeReal(this, REAL_RValue_Ex(this) + 1.0); break;
    case VALUE_INT32: v32 = Add32(v32, 1); break;
    case VALUE_INT64: v64 = Add64(v64, 1); break;
    default: QZOpError("++", this, this); break;
  }
  return *this;
}

QZRValue& QZRValue::operator--() {
  switch (KindOf(*this)) {
    case VALUE_REAL:
    case VALUE_BOOL: val -= 1.0; break;
    case VALUE_STRING: BecomeReal(this, REAL_RValue_Ex(this) - 1.0); break;
    case VALUE_INT32: v32 = Sub32(v32, 1); break;
    case VALUE_INT64: v64 = Sub64(v64, 1); break;
    default: QZOpError("--", this, this); break;
  }
  return *this;
}

QZRValue QZRValue::operator++(int) {
  // The copy is taken before the change so the old value is what returns.
  QZRValue old(*this);
  ++*this;
  return old;
}

QZRValue QZRValue::operator--(int) {
  QZRValue old(*this);
  --*this;
  return old;
}

// ---- Compound assignment with a value --------------------------------------------------------

QZRValue& QZRValue::AddAssign(const QZRValue& r) {
  const uint32_t rk = KindOf(r);
  switch (KindOf(*this)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      val += RealOf(r);
      break;
    case VALUE_STRING: {
      // A string takes only a string: the two join; with any other right side the error is raised
      // and this keeps its text.
      if (rk != VALUE_STRING) {
        QZError("unable to add a number to string");
        break;
      }
      const char* a = RValue_GetText(this);
      const char* b = RValue_GetText(&r);
      // Lengths come from the holders' m_size rather than strlen, so both texts are copied whole;
      // a null text counts as empty.
      int la = a != nullptr ? pRefString->m_size : 0;
      int lb = b != nullptr ? r.pRefString->m_size : 0;
      char* joined = static_cast<char*>(QZAlloc(la + lb + 1));
      // If the allocation fails, this keeps its old text.
      if (joined == nullptr) break;
      if (la > 0) memcpy(joined, a, static_cast<size_t>(la));
      if (lb > 0) memcpy(joined + la, b, static_cast<size_t>(lb));
      joined[la + lb] = '\0';
      // The new holder replaces ours; r may be this very value, so read it before releasing.
      uint32_t keepFlags = flags;
      QZCreateStringTakeOwnership(this, joined, la + lb);
      flags = keepFlags;
      break;
    }
    // An integer plus a real becomes a real (int32 7 plus 2.5 gives real 9.5); any other right
    // side is converted to the left's width and added with wrapping.
    case VALUE_INT32:
      if (rk == VALUE_REAL) {
        val = static_cast<double>(v32) + r.val;
        kind = VALUE_REAL;
      } else {
        int32_t n = INT32_RValue(&r);
        v32 = Add32(v32, n);
      }
      break;
    case VALUE_INT64:
      if (rk == VALUE_REAL) {
        val = static_cast<double>(v64) + r.val;
        kind = VALUE_REAL;
      } else {
        int64_t n = INT64_RValue(&r);
        v64 = Add64(v64, n);
      }
      break;
    default:
      QZOpError("+=", this, &r);
      break;
  }
  return *this;
}

QZRValue& QZRValue::SubAssign(const QZRValue& r) {
  const uint32_t rk = KindOf(r);
  switch (KindOf(*this)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      val -= RealOf(r);
      break;
    case VALUE_STRING: {
      // A string minus anything is numeric: the string's real value minus r's, stored as a real.
      double x = REAL_RValue_Ex(this);
      double d = RealOf(r);
      BecomeReal(this, x - d);
      break;
    }
    case VALUE_INT32:
      // As in AddAssign, a real right side makes the result real; other kinds are converted and
      // subtracted with wrapping at the left's width.
      if (rk == VALUE_REAL) {
        val = static_cast<double>(v32) - r.val;
        kind = VALUE_REAL;
      } else {
        int32_t n = INT32_RValue(&r);
        v32 = Sub32(v32, n);
      }
      break;
    case VALUE_INT64:
      if (rk == VALUE_REAL) {
        val = static_cast<double>(v64) - r.val;
        kind = VALUE_REAL;
      } else {
        int64_t n = INT64_RValue(&r);
        v64 = Sub64(v64, n);
      }
      break;
    default:
      QZOpError("-=", this, &r);
      break;
  }
  return *this;
}

QZRValue& QZRValue::operator*=(const QZRValue& r) {
  const uint32_t xk = KindOf(*this);
  const uint32_t rk = KindOf(r);
  // A number times a string repeats the string, replacing this by the result; a bool counts as a
  // number here.
  if (rk == VALUE_STRING &&
      (xk == VALUE_REAL || xk == VALUE_INT32 || xk == VALUE_INT64 || xk == VALUE_BOOL)) {
    QZDuplicateMultiply(this, r);
    return *this;
  }
  switch (xk) {
    case VALUE_REAL:
    case VALUE_BOOL:
      val *= RealOf(r);
      break;
    case VALUE_INT32:
      // int32 times int64 widens to int64 with the int32 sign-extended; two int32s wrap at 32
      // bits; any other right side gives a real product through RealOf.
      if (rk == VALUE_INT64) {
        BecomeInt64(this, Mul64(v32, r.v64));
      } else if (rk == VALUE_INT32) {
        v32 = Mul32(v32, r.v32);
      } else {
        double d = RealOf(r);
        val = static_cast<double>(v32) * d;
        kind = VALUE_REAL;
      }
      break;
    case VALUE_INT64:
      // An int64 stays int64 with either integer width on the right.
      if (rk == VALUE_INT64) {
        v64 = Mul64(v64, r.v64);
      } else if (rk == VALUE_INT32) {
        v64 = Mul64(v64, r.v32);
      } else {
        double d = RealOf(r);
        val = static_cast<double>(v64) * d;
        kind = VALUE_REAL;
      }
      break;
    default:
      QZOpError("*=", this, &r);
      break;
  }
  return *this;
}

QZRValue& QZRValue::operator/=(const QZRValue& r) {
  const uint32_t rk = KindOf(r);
  switch (KindOf(*this)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      // A pointer cannot divide a real and is reported; every other right side divides as a real.
      if (rk == VALUE_PTR) {
        QZOpError("/=", this, &r);
        break;
      }
      val /= RealOf(r);
      break;
    case VALUE_STRING: {
      double x = REAL_RValue_Ex(this);
      double d = RealOf(r);
      BecomeReal(this, x / d);
      break;
    }
    case VALUE_INT32:
      // Integer by integer divides with truncation, widening to int64 when either side is int64; a
      // failed division leaves this unchanged after the error. A real right side gives a real:
      // int32 7 by 2.0 gives 3.5.
      if (rk == VALUE_INT64) {
        int64_t q;
        if (DivInt<int64_t>(v32, r.v64, &q)) BecomeInt64(this, q);
      } else if (rk == VALUE_INT32) {
        int32_t q;
        if (DivInt<int32_t>(v32, r.v32, &q)) v32 = q;
      } else {
        double d = RealOf(r);
        val = static_cast<double>(v32) / d;
        kind = VALUE_REAL;
      }
      break;
    case VALUE_INT64:
      if (rk == VALUE_PTR) {
        QZOpError("/=", this, &r);
      } else if (rk == VALUE_INT64) {
        int64_t q;
        if (DivInt<int64_t>(v64, r.v64, &q)) v64 = q;
      } else if (rk == VALUE_INT32) {
        int64_t q;
        if (DivInt<int64_t>(v64, r.v32, &q)) v64 = q;
      } else {
        double d = RealOf(r);
        val = static_cast<double>(v64) / d;
        kind = VALUE_REAL;
      }
      break;
    default:
      QZOpError("/=", this, &r);
      break;
  }
  return *this;
}

QZRValue& QZRValue::operator%=(const QZRValue& r) {
  const uint32_t rk = KindOf(r);
  switch (KindOf(*this)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      if (rk == VALUE_PTR) {
        QZOpError("%=", this, &r);
        break;
      }
      // A real remainder goes through ModReal, so a zero divisor is reported before fmod runs.
      val = ModReal(val, RealOf(r));
      break;
    case VALUE_STRING: {
      double x = REAL_RValue_Ex(this);
      double d = RealOf(r);
      BecomeReal(this, ModReal(x, d));
      break;
    }
    case VALUE_INT32:
      if (rk == VALUE_PTR) {
        QZOpError("%=", this, &r);
      } else if (rk == VALUE_INT64) {
        // Integer remainders widen as division does: int32 mod int64 makes this an int64.
        int64_t m;
        if (ModInt<int64_t>(v32, r.v64, &m)) BecomeInt64(this, m);
      } else if (rk == VALUE_INT32) {
        int32_t m;
        if (ModInt<int32_t>(v32, r.v32, &m)) v32 = m;
      } else {
        double d = RealOf(r);
        val = ModReal(static_cast<double>(v32), d);
        kind = VALUE_REAL;
      }
      break;
    case VALUE_INT64:
      if (rk == VALUE_PTR) {
        QZOpError("%=", this, &r);
      } else if (rk == VALUE_INT64) {
        int64_t m;
        if (ModInt<int64_t>(v64, r.v64, &m)) v64 = m;
      } else if (rk == VALUE_INT32) {
        int64_t m;
        if (ModInt<int64_t>(v64, r.v32, &m)) v64 = m;
      } else {
        double d = RealOf(r);
        val = ModReal(static_cast<double>(v64), d);
        kind = VALUE_REAL;
      }
      break;
    default:
      QZOpError("%=", this, &r);
      break;
  }
  return *this;
}

// ---- Compound assignment with a plain number ---------------------------------------------------

QZRValue& QZRValue::operator+=(int i) {
  switch (KindOf(*this)) {
    case VALUE_REAL:
    // The int adds as a double to a real or bool and wraps when this is an integer; a string
    // cannot take a number.
    case VALUE_BOOL: val += i; break;
    case VALUE_STRING: QZError("unable to add a number to string"); break;
    case VALUE_INT32: v32 = Add32(v32, i); break;
    case VALUE_INT64: v64 = Add64(v64, i); break;
    default: {
      // The operator error wants two values, so the number is wrapped as a real only for the
      // message.
      QZRValue number(static_cast<double>(i));
      QZOpError("+=", this, &number);
      break;
    }
  }
  return *this;
}

QZRValue& QZRValue::operator+=(double d) {
  switch (KindOf(*this)) {
    case VALUE_REAL:
    case VALUE_BOOL: val += d; break;
    case VALUE_STRING: QZError("unable to add a number to string"); break;
    case VALUE_INT32:
      // An integer plus a double becomes a real, as with a real value on the right.
      val = static_cast<double>(v32) + d;
      kind = VALUE_REAL;
      break;
    case VALUE_INT64:
      val = static_cast<double>(v64) + d;
      kind = VALUE_REAL;
      break;
    default: {
      QZRValue number(d);
      QZOpError("+=", this, &number);
      break;
    }
  }
  return *this;
}

// ---- Indexing ------------------------------------------------------------------------------

QZRValue* QZRValue::operator[](int i) const {
  // The method is const yet hands back a writable cell, hence the cast.
  QZRValue* self = const_cast<QZRValue*>(this);
  // On a non-array the error is raised and this itself is returned, so a caller that goes on after
  // a suppressed error still holds a valid cell.
  if (KindOf(*this) != VALUE_ARRAY || pRefArray == nullptr || pRefArray->m_pArray == nullptr) {
    QZError("trying to index variable that is not an array");
    return self;
  }
  Array_SetOwner(pRefArray);
  // Valid indices run from 0 to m_length - 1; outside them the result is null after the error, so
  // callers must check it.
  if (i < 0 || i >= pRefArray->m_length) {
    QZError("index out of bounds request %d maximum size is %d", i, pRefArray->m_length);
    return nullptr;
  }
  return AsQZ(&pRefArray->m_pArray[i]);
}

// ---- Two-operand operators ---------------------------------------------------------------

QZRValue QZRValue_AddSlow(const QZRValue& a, const QZRValue& b) {
  // The two-operand forms copy the left value and apply the compound operator, so their kind rules
  // are those of the in-place forms.
  QZRValue r(a);
  r += b;
  return r;
}

#define QZ_BINARY_VALUE(OP, ASSIGN)                                \
  QZRValue operator OP(const QZRValue& a, const QZRValue& b) {     \
    QZRValue r(a);                                                 \
    r ASSIGN b;                                                    \
    return r;                                                      \
  }
QZ_BINARY_VALUE(-, -=)
QZ_BINARY_VALUE(*, *=)
QZ_BINARY_VALUE(/, /=)
QZ_BINARY_VALUE(%, %=)
#undef QZ_BINARY_VALUE

QZRValue operator+(const QZRValue& a, int i) {
  QZRValue r(a);
  r += i;
  return r;
}

QZRValue operator+(const QZRValue& a, double d) {
  QZRValue r(a);
  r += d;
  return r;
}

// A float is widened to double and goes through the double form.
QZRValue operator+(const QZRValue& a, float f) { return a + static_cast<double>(f); }

// a OP number: the number as a real temporary.
#define QZ_BINARY_NUMBER_RIGHT(OP, ASSIGN, TYPE)             \
  QZRValue operator OP(const QZRValue& a, TYPE n) {          \
    QZRValue r(a);                                           \
    QZRValue temp;                                           \
    r ASSIGN RealTemp(temp, static_cast<double>(n));         \
    return r;                                                \
  }
// The right number always arrives as a real, so an integer value minus an int becomes a real: with
// int32 7, 7 - 2 gives real 5.0, while 7 + 2 goes through the int overload and stays int32.
QZ_BINARY_NUMBER_RIGHT(-, -=, int)
QZ_BINARY_NUMBER_RIGHT(*, *=, int)
QZ_BINARY_NUMBER_RIGHT(/, /=, int)
QZ_BINARY_NUMBER_RIGHT(%, %=, int)
QZ_BINARY_NUMBER_RIGHT(-, -=, double)
QZ_BINARY_NUMBER_RIGHT(*, *=, double)
QZ_BINARY_NUMBER_RIGHT(/, /=, double)
QZ_BINARY_NUMBER_RIGHT(%, %=, double)
#undef QZ_BINARY_NUMBER_RIGHT

// number OP a: a real holding the number, then the compound assignment with a.
#define QZ_BINARY_NUMBER_LEFT(OP, ASSIGN, TYPE)              \
  QZRValue operator OP(TYPE n, const QZRValue& a) {          \
    QZRValue r(static_cast<double>(n));                      \
    r ASSIGN a;                                              \
    return r;                                                \
  }
QZ_BINARY_NUMBER_LEFT(+, +=, int)
QZ_BINARY_NUMBER_LEFT(-, -=, int)
QZ_BINARY_NUMBER_LEFT(*, *=, int)
QZ_BINARY_NUMBER_LEFT(/, /=, int)
QZ_BINARY_NUMBER_LEFT(+, +=, double)
QZ_BINARY_NUMBER_LEFT(-, -=, double)
QZ_BINARY_NUMBER_LEFT(*, *=, double)
QZ_BINARY_NUMBER_LEFT(/, /=, double)
#undef QZ_BINARY_NUMBER_LEFT

// ---- Comparisons ---------------------------------------------------------------------------

namespace {

// Values within g_KQLMathEpsilon count as equal; the last argument is false for equality and true
// for ordering.
bool Equal(const RValue& a, const RValue& b) { return QZCompareVal(a, b, g_KQLMathEpsilon, false) == 0; }
int Ordering(const RValue& a, const RValue& b) { return QZCompareVal(a, b, g_KQLMathEpsilon, true); }

}  // namespace

bool operator==(const QZRValue& a, const QZRValue& b) { return Equal(a, b); }
bool operator!=(const QZRValue& a, const QZRValue& b) { return !Equal(a, b); }
// A result of -2 counts as neither less nor equal, and > and >= reject it too, being negative, so
// all four orderings are false for it.
bool operator<(const QZRValue& a, const QZRValue& b) {
  int c = Ordering(a, b);
  return c < 0 && c != -2;
}
bool operator<=(const QZRValue& a, const QZRValue& b) {
  int c = Ordering(a, b);
  return c <= 0 && c != -2;
}
bool operator>(const QZRValue& a, const QZRValue& b) { return Ordering(a, b) > 0; }
bool operator>=(const QZRValue& a, const QZRValue& b) { return Ordering(a, b) >= 0; }

// An int is compared as a real value, an int64 as an int64 value.
bool operator==(const QZRValue& a, int i) { return a == QZRValue(static_cast<double>(i)); }
bool operator==(const QZRValue& a, int64_t i) { return a == QZRValue::Int64(i); }
bool operator==(const QZRValue& a, double d) { return a == QZRValue(d); }
bool operator!=(const QZRValue& a, int i) { return !(a == i); }
bool operator!=(const QZRValue& a, double d) { return !(a == d); }
bool operator<(const QZRValue& a, int i) { return a < QZRValue(static_cast<double>(i)); }
bool operator<(const QZRValue& a, double d) { return a < QZRValue(d); }
bool operator<=(const QZRValue& a, int i) { return a <= QZRValue(static_cast<double>(i)); }
bool operator<=(const QZRValue& a, double d) { return a <= QZRValue(d); }
bool operator>(const QZRValue& a, int i) { return a > QZRValue(static_cast<double>(i)); }
bool operator>(const QZRValue& a, double d) { return a > QZRValue(d); }
bool operator>=(const QZRValue& a, int i) { return a >= QZRValue(static_cast<double>(i)); }
bool operator>=(const QZRValue& a, double d) { return a >= QZRValue(d); }

// ---- Operator error ------------------------------------------------------------------------

void QZOpError(const char* op, const QZRValue* a, const QZRValue* b) {
  // Rendering an undefined operand reports on its own and ends the report there.
  if (KindOf(*a) == VALUE_UNDEFINED || KindOf(*b) == VALUE_UNDEFINED) {
    QZError("unable to add undefined to a string");
    return;
  }
  // Both operands are rendered as text for the message.
  QZStrBuilder left;
  left << *a;
  QZStrBuilder right;
  right << *b;
  QZError("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op, left.c_str(),
          static_cast<int>(KindOf(*a)), right.c_str(), static_cast<int>(KindOf(*b)));
}

// ---- String builder ------------------------------------------------------------------------

QZStrBuilder::~QZStrBuilder() { MemoryManager::Free(m_pBuffer); }

char* QZStrBuilder::ensureSpace(int n) {
  // One byte is always kept spare for the terminator, so the free room is capacity - length - 1.
  if (m_capacity - m_length - 1 < n) {
    // Capacity grows by half (empty with n 10 gives 15); when that is still short, half again over
    // the needed length is used: capacity 4, length 2 and n 20 give 33. INT32_MAX caps it.
    int64_t newCapacity = (m_capacity != 0 ? m_capacity : n) * 3 / 2;
    if (newCapacity < static_cast<int64_t>(n) + m_length) newCapacity = (static_cast<int64_t>(n) + m_length) * 3 / 2;
    if (newCapacity > INT32_MAX) newCapacity = INT32_MAX;
    char* grown = static_cast<char*>(
        MemoryManager::Alloc(static_cast<size_t>(newCapacity), __FILE__, __LINE__, false));
    if (grown == nullptr) return nullptr;  // the allocation failure has been reported
    // The old text and its terminator move to the new buffer; on failure the old buffer stays as
    // it was.
    if (m_pBuffer != nullptr) memcpy(grown, m_pBuffer, static_cast<size_t>(m_length) + 1);
    MemoryManager::Free(m_pBuffer);
    m_pBuffer = grown;
    m_capacity = static_cast<int32_t>(newCapacity);
  }
  return m_pBuffer + m_length;
}

void QZStrBuilder::AppendBytes(const char* text, int n) {
  // Asks for n + 1 bytes of room, on top of the spare byte ensureSpace keeps, so the terminator
  // always fits.
  char* at = ensureSpace(n + 1);
  if (at == nullptr) return;
  memcpy(at, text, static_cast<size_t>(n));
  m_length += n;
  m_pBuffer[m_length] = '\0';
}

QZStrBuilder& QZStrBuilder::operator<<(const QZRValue& v) {
  const uint32_t k = KindOf(v);
  if (k == VALUE_UNDEFINED) {
    QZError("unable to add undefined to a string");
    return *this;
  }
  // A string outside any array or struct rendering is its own text: no temporary needed.
  if (k == VALUE_STRING && g_incQuotesSTRING_RValue == 0) {
    // A null holder or null text adds nothing.
    if (v.pRefString != nullptr && v.pRefString->m_thing != nullptr)
      AppendBytes(v.pRefString->m_thing, v.pRefString->m_size);
    return *this;
  }
  // The temporary is freed also when a runtime error unwinds through the rendering.
  struct Temp {
    char* buf;
    ~Temp() { MemoryManager::Free(buf); }
  } temp{static_cast<char*>(MemoryManager::Alloc(256, __FILE__, __LINE__, false))};
  if (temp.buf == nullptr) return *this;
  int capacity = 256;
  temp.buf[0] = '\0';
  char* pos = temp.buf;
  // STRING_RValue writes at pos and may grow the buffer, updating buf and capacity; pos ends after
  // the text, which gives its length.
  STRING_RValue(&pos, &temp.buf, &capacity, &v);
  AppendBytes(temp.buf, static_cast<int>(pos - temp.buf));
  return *this;
}

QZStrBuilder& QZStrBuilder::operator<<(const char* text) {
  if (text != nullptr) AppendBytes(text, static_cast<int>(strlen(text)));
  return *this;
}

// ---- Argument block ------------------------------------------------------------------------

QZLocalArgs::QZLocalArgs(int count, int capacity, QZRValue** values) : m_count(0), m_pArgs(nullptr) {
  // A negative count means no values; the block has the larger of count and capacity cells, so
  // count 2 with capacity 4 makes 4 cells, 2 copied and 2 left undefined.
  if (count < 0) count = 0;
  const int n = count > capacity ? count : capacity;
  if (n <= 0) return;
  // One allocation holds n cell pointers followed by the n cells themselves.
  m_pArgs = static_cast<QZRValue**>(MemoryManager::Alloc(
      static_cast<size_t>(n) * (sizeof(QZRValue*) + sizeof(QZRValue)), __FILE__, __LINE__, false));
  // On failure m_count stays 0, so the destructor releases no cells.
  if (m_pArgs == nullptr) return;
  m_count = n;
  QZRValue* cells = reinterpret_cast<QZRValue*>(m_pArgs + n);
  for (int i = 0; i < n; ++i) {
    // Placement new builds each cell in the raw block; a null values array or value pointer leaves
    // its cell undefined.
    QZRValue* cell = new (&cells[i]) QZRValue();
    m_pArgs[i] = cell;
    if (i < count && values != nullptr && values[i] != nullptr) cell->__localCopy(*values[i]);
  }
}

QZLocalArgs::~QZLocalArgs() {
  // Each cell is released before the shared block is freed.
  for (int i = 0; i < m_count; ++i) FREE_RValue(m_pArgs[i]);
  MemoryManager::Free(m_pArgs);
}

// ---- Repetition ----------------------------------------------------------------------------

void QZDuplicateMultiply(QZRValue* x, const QZRValue& s) {
  const char* text = RValue_GetText(&s);
  const int len = text != nullptr ? s.pRefString->m_size : 0;
  // The number in x gives the count as int32; a count of 0 or less, or an empty string, makes x
  // the empty string.
  const int n = INT32_RValue(x);
  if (n <= 0 || len == 0) {
    QZCreateString(x, "");
    return;
  }
  const int64_t total = static_cast<int64_t>(n) * len;
  // The limit keeps total + 1 within int: 3 bytes repeated 4 times need 12 bytes plus the
  // terminator.
  if (total > INT32_MAX - 1) {
    QZError("unable to repeat a string of %d bytes %d times", len, n);
    return;
  }
  char* out = static_cast<char*>(QZAlloc(static_cast<int>(total) + 1));
  // If the allocation fails, x is left as it was.
  if (out == nullptr) return;
  for (int i = 0; i < n; ++i) memcpy(out + static_cast<int64_t>(i) * len, text, static_cast<size_t>(len));
  out[total] = '\0';
  // s may be x itself only when x is a string, which never repeats; the text is safe to read.
  QZCreateStringTakeOwnership(x, out, static_cast<int32_t>(total));
}
