// QZCompareVal: the one comparison behind every equality and ordering of values. Numbers compare
// with the tolerance epsilon, numeric strings against numbers without it, strings by bytes,
// arrays, objects and pointers by identity; undefined against a number is incomparable (-2).
#include <cmath>
#include <cstring>

#include "core/Error.h"
#include "core/ValueConversion.h"

double g_KQLMathEpsilon = 0.00001;

namespace {

constexpr uint32_t Bit(uint32_t kind) { return 1u << kind; }

template <typename T>
int Order(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// The epsilon rule on a difference: equal within epsilon, else by its sign.
template <typename T>
int OrderWithEpsilon(T d, double epsilon) {
  if (std::fabs(static_cast<double>(d)) <= epsilon) return 0;
  return d >= 0 ? 1 : -1;
}

// The integer value of an int32, int64 or bool.
int64_t IntegerOf(const RValue& v) {
  switch (v.kind & MASK_KIND_RVALUE) {
    case VALUE_INT32: return v.v32;
    case VALUE_INT64: return v.v64;
    default: return TruncateToInt64(v.val);
  }
}

const char* TextOrEmpty(const RValue& v) {
  const char* t = RValue_GetText(&v);
  return t != nullptr ? t : "";
}

// real against string (real on the left when realLeft): exact, without epsilon.
int CompareRealString(double real, const RValue& str, bool realLeft, bool relational) {
  bool failed = false;
  double parsed = ConvertStringToDouble(TextOrEmpty(str), relational, &failed);
  if (failed) return 1;
  double left = realLeft ? real : parsed;
  double right = realLeft ? parsed : real;
  if (std::isinf(left) && std::isinf(right) && std::signbit(left) == std::signbit(right)) return 0;
  double h = left - right;
  if (std::isnan(h)) return 1;
  return Order(h, 0.0);
}

// string against int32, int64 or bool (the string on the left when strLeft).
int CompareStringInteger(const RValue& str, const RValue& num, bool strLeft, bool relational) {
  bool failed = false;
  const char* text = TextOrEmpty(str);
  uint32_t kind = num.kind & MASK_KIND_RVALUE;
  int64_t s;
  int64_t n;
  if (kind == VALUE_BOOL) {
    s = ConvertStringToBool(text, relational, &failed) ? 1 : 0;
    n = TruncateToInt64(num.val);
  } else {
    s = ConvertStringToInt64(text, relational, &failed);
    n = kind == VALUE_INT32 ? num.v32 : num.v64;
    if (kind == VALUE_INT32) s = static_cast<int32_t>(static_cast<uint32_t>(s));
  }
  if (failed) return 1;
  return strLeft ? Order(s, n) : Order(n, s);
}

int CompareStrings(const RValue& a, const RValue& b) {
  const char* ta = RValue_GetText(&a);
  const char* tb = RValue_GetText(&b);
  if (ta != nullptr && tb != nullptr) {
    int c = strcmp(ta, tb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  // A missing text equals the empty text only.
  const char* other = ta != nullptr ? ta : tb;
  return (other == nullptr || other[0] == '\0') ? 0 : 1;
}

}  // namespace

int QZCompareVal(const RValue& a, const RValue& b, double epsilon, bool relational) {
  const uint32_t ka = a.kind & MASK_KIND_RVALUE;
  const uint32_t kb = b.kind & MASK_KIND_RVALUE;
  const bool aUnset = ka == VALUE_UNSET;
  const bool bUnset = kb == VALUE_UNSET;
  // Kinds above 31 (unset) get no bit, so the masks below only ever see the listed kinds.
  const uint32_t ba = ka < 32 ? Bit(ka) : 0;
  const uint32_t bb = kb < 32 ? Bit(kb) : 0;
  constexpr uint32_t kNumber = Bit(VALUE_REAL) | Bit(VALUE_BOOL);
  constexpr uint32_t kInteger = Bit(VALUE_INT32) | Bit(VALUE_INT64) | Bit(VALUE_BOOL);
  constexpr uint32_t kScalarOrObject =
      Bit(VALUE_REAL) | Bit(VALUE_OBJECT) | Bit(VALUE_INT32) | Bit(VALUE_INT64) | Bit(VALUE_BOOL);

  // 1. Two reals or bools: within epsilon. A NaN is unequal to everything (greater), except
  // that two infinities of one sign are equal.
  if ((ba & kNumber) && (bb & kNumber)) {
    double d = a.val - b.val;
    if (std::isnan(d)) return (std::isinf(a.val) && std::isinf(b.val)) ? 0 : 1;
    return OrderWithEpsilon(d, epsilon);
  }
  // 2. real against int32: in single precision.
  if ((ka == VALUE_REAL && kb == VALUE_INT32) || (ka == VALUE_INT32 && kb == VALUE_REAL)) {
    float fa = ka == VALUE_REAL ? static_cast<float>(a.val) : static_cast<float>(a.v32);
    float fb = kb == VALUE_REAL ? static_cast<float>(b.val) : static_cast<float>(b.v32);
    float d = fa - fb;
    if (std::isnan(d)) return 1;
    return OrderWithEpsilon(d, epsilon);
  }
  // 3. real against int64.
  if ((ka == VALUE_REAL && kb == VALUE_INT64) || (ka == VALUE_INT64 && kb == VALUE_REAL)) {
    double da = ka == VALUE_REAL ? a.val : static_cast<double>(a.v64);
    double db = kb == VALUE_REAL ? b.val : static_cast<double>(b.v64);
    double d = da - db;
    if (std::isnan(d)) return 1;
    return OrderWithEpsilon(d, epsilon);
  }
  // 4. real against string.
  if (ka == VALUE_REAL && kb == VALUE_STRING) return CompareRealString(a.val, b, true, relational);
  if (ka == VALUE_STRING && kb == VALUE_REAL) return CompareRealString(b.val, a, false, relational);
  // 5-7. string against int32, int64 or bool.
  if (ka == VALUE_STRING && (bb & kInteger)) return CompareStringInteger(a, b, true, relational);
  if ((ba & kInteger) && kb == VALUE_STRING) return CompareStringInteger(b, a, false, relational);
  // 8. Two strings.
  if (ka == VALUE_STRING && kb == VALUE_STRING) return CompareStrings(a, b);
  // 9. int32, int64 and bool against each other.
  if ((ba & kInteger) && (bb & kInteger)) return Order(IntegerOf(a), IntegerOf(b));
  // 10-12. Arrays.
  if (ka == VALUE_ARRAY && kb == VALUE_ARRAY) return (a.pRefArray != nullptr && a.pRefArray == b.pRefArray) ? 0 : 1;
  if (ka == VALUE_ARRAY && kb == VALUE_UNDEFINED) return a.pRefArray == nullptr ? 0 : 1;
  if (ka == VALUE_UNDEFINED && kb == VALUE_ARRAY) return b.pRefArray == nullptr ? 0 : 1;
  if ((ka == VALUE_ARRAY && (bb & kScalarOrObject)) || ((ba & kScalarOrObject) && kb == VALUE_ARRAY)) {
    if (relational) QZError("Illegal array use");
    return 1;
  }
  // 13-14. undefined.
  if ((ka == VALUE_UNDEFINED && (bb & kScalarOrObject)) || ((ba & kScalarOrObject) && kb == VALUE_UNDEFINED))
    return -2;
  if (ka == VALUE_UNDEFINED && kb == VALUE_UNDEFINED) return 0;
  // 15. Pointers and objects by address (a lower address orders after).
  if ((ka == VALUE_PTR && kb == VALUE_PTR) || (ka == VALUE_OBJECT && kb == VALUE_OBJECT)) {
    uintptr_t pa = reinterpret_cast<uintptr_t>(a.ptr);
    uintptr_t pb = reinterpret_cast<uintptr_t>(b.ptr);
    return pa == pb ? 0 : (pa < pb ? 1 : -1);
  }
  // 16. unset against a number, array, object, or unset.
  constexpr uint32_t kUnsetPartners = kScalarOrObject | Bit(VALUE_ARRAY);
  if ((aUnset && (bUnset || (bb & kUnsetPartners))) || (bUnset && (ba & kUnsetPartners))) {
    QZError("Cannot compare unset variables");
    return 0;
  }
  // 17. Anything else is unequal.
  return ka == VALUE_REAL ? -1 : 1;
}
