// Conversions of values to double, int32, int64, bool, pointer and hash, and the parsing of
// numeric strings they share with the comparison.
#include "core/ValueConversion.h"

#include <cmath>
#include <cstdint>
#include <strings.h>

#include "core/Array.h"
#include "core/Error.h"
#include "core/Hash.h"
#include "core/NumberText.h"
#include "core/ScriptConversion.h"

namespace {

// A string value's text; a null holder or text reads as the empty text.
const char* TextOf(const RValue* v) {
  const char* t = RValue_GetText(v);
  return t != nullptr ? t : "";
}

// An object's number through the script-object ToNumber; false when the conversion failed (it
// has been reported) or a script exception is unwinding.
bool ObjectToNumber(const RValue* v, RValue* out, bool wantInt64) {
  out->v64 = 0;
  out->flags = 0;
  out->kind = VALUE_REAL;
  if (F_JS_ToNumber(*out, *v, wantInt64) != 0) {
    FREE_RValue(out);
    return false;
  }
  return true;
}

}  // namespace

int32_t TruncateToInt32(double d) {
  // The negated test also catches NaN, because every comparison with NaN is false. Both bounds are
  // exclusive, so 2147483647.9 gives 2147483647, -2147483648.5 gives -2147483648, and 3e9 or NaN
  // give INT32_MIN.
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}

int64_t TruncateToInt64(double d) {
  // The lower bound is inclusive because -2^63 is exact and fits. The upper bound is exclusive
  // because 2^63 is just outside the range. NaN fails both tests and gives INT64_MIN.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(d);
}

// ---- Parsing -----------------------------------------------------------------------------

bool tryParseDouble(const char* text, double& out) {
  if (text == nullptr) return false;
  char* end = nullptr;
  double d = Number_StrToD(text, &end);
  // Failure only means that nothing was consumed. Text after a number is accepted, so "12abc"
  // gives 12.
  if (end == text) return false;
  out = d;
  return true;
}

bool tryParseInt64(const char* text, int64_t& out) {
  if (text == nullptr) return false;
  char* end = nullptr;
  long long n = Number_StrToLL(text, &end, 10);
  if (end == text) return false;
  out = n;
  return true;
}

bool tryParseInt32(const char* text, int& out) {
  int64_t n = 0;
  if (!tryParseInt64(text, n)) return false;
  // Going through uint32_t keeps the low 32 bits. For example, 4294967297 gives 1 and 2147483648
  // gives INT32_MIN.
  out = static_cast<int32_t>(static_cast<uint32_t>(n));
  return true;
}

bool tryParseBool(const char* text, bool& out) {
  if (text == nullptr) return false;
  double d = 0.0;
  // Numeric text decides first, against the same 0.5 threshold as BOOL_RValue. So "0.7" and "inf"
  // are true, while "0.5" and "nan" are false. Only text that is not a number reaches the word
  // tests.
  if (tryParseDouble(text, d)) {
    out = d > 0.5;
    return true;
  }
  // strcasecmp compares the whole string: "TRUE" matches, but "true " does not.
  if (strcasecmp(text, "true") == 0) {
    out = true;
    return true;
  }
  if (strcasecmp(text, "false") == 0) {
    out = false;
    return true;
  }
  return false;
}

double ConvertStringToDouble(const char* text, bool report, bool* failed) {
  double d = 0.0;
  if (tryParseDouble(text, d)) return d;
  *failed = true;
  if (report) QZError("unable to convert string \"%s\" to float", text != nullptr ? text : "");
  return 0.0;
}

int64_t ConvertStringToInt64(const char* text, bool report, bool* failed) {
  int64_t n = 0;
  if (tryParseInt64(text, n)) return n;
  *failed = true;
  if (report) QZError("unable to convert string \"%s\" to int64", text != nullptr ? text : "");
  return 0;
}

bool ConvertStringToBool(const char* text, bool report, bool* failed) {
  bool b = false;
  if (tryParseBool(text, b)) return b;
  *failed = true;
  if (report) QZError("unable to convert string \"%s\" to bool", text != nullptr ? text : "");
  return false;
}

// ---- Conversions -------------------------------------------------------------------------

double REAL_RValue_Ex(const RValue* v) {
  // The mask strips any bits above the kind before dispatch.
  switch (v->kind & MASK_KIND_RVALUE) {
    case VALUE_REAL:
    case VALUE_BOOL:
      // Bools keep their payload in val as a double, the same field reals use.
      return v->val;
    case VALUE_STRING: {
      const char* text = RValue_GetText(v);
      // A string with no text gives 0.0 silently, while unparsable text reports an error.
      if (text == nullptr) return 0.0;
      double d = 0.0;
      if (tryParseDouble(text, d)) return d;
      QZError("unable to convert string \"%s\" to number", text);
      return 0.0;
    }
    case VALUE_INT32:
      return v->v32;
    case VALUE_INT64:
      return static_cast<double>(v->v64);
    case VALUE_OBJECT: {
      RValue n;
      // The object's number is converted again by kind. n is freed afterwards; on failure
      // ObjectToNumber has already freed it.
      if (!ObjectToNumber(v, &n, false)) return 0.0;
      double d = REAL_RValue_Ex(&n);
      FREE_RValue(&n);
      return d;
    }
    case VALUE_UNSET:
      // Undefined has no case of its own here, so it reaches the default branch and is reported
      // with its kind name.
      QZError("REAL argument is unset");
      return 0.0;
    default:
      QZError("REAL argument incorrect type %s", KindName(v));
      return 0.0;
  }
}

int32_t INT32_RValue(const RValue* v) {
  switch (v->kind & MASK_KIND_RVALUE) {
    case VALUE_REAL:
    case VALUE_BOOL:
      // Reals and bools truncate toward zero: 3.9 gives 3, -3.9 gives -3, and 1e10 gives
      // INT32_MIN.
      return TruncateToInt32(v->val);
    case VALUE_STRING: {
      const char* text = TextOf(v);
      int n = 0;
      if (tryParseInt32(text, n)) return n;
      QZError("unable to convert string \"%s\" to integer", text);
      return 0;
    }
    case VALUE_PTR:
    case VALUE_INT32:
    case VALUE_INT64:
      // All three kinds read the 32-bit v32 field; int64 and pointer payloads are not
      // range-checked.
      return v->v32;
    case VALUE_OBJECT: {
      RValue n;
      if (!ObjectToNumber(v, &n, false)) return 0;
      int32_t r = INT32_RValue(&n);
      FREE_RValue(&n);
      return r;
    }
    case VALUE_ARRAY:
      QZError("I32 argument is array");
      return 0;
    case VALUE_UNDEFINED:
      QZError("I32 argument is undefined");
      return 0;
    case VALUE_UNSET:
      QZError("I32 argument is unset");
      return 0;
    default:
      QZError("I32 argument incorrect type %d", static_cast<int>(v->kind & MASK_KIND_RVALUE));
      return 0;
  }
}

int64_t INT64_RValue(const RValue* v) {
  switch (v->kind & MASK_KIND_RVALUE) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return TruncateToInt64(v->val);
    case VALUE_STRING: {
      const char* text = TextOf(v);
      int64_t n = 0;
      if (tryParseInt64(text, n)) return n;
      QZError("unable to convert string \"%s\" to int64", text);
      return 0;
    }
    case VALUE_PTR:
    case VALUE_INT64:
      return v->v64;
    case VALUE_INT32:
      return v->v32;
    case VALUE_OBJECT: {
      RValue n;
      // Unlike the int32 and real paths, the object conversion is asked for its int64 form.
      if (!ObjectToNumber(v, &n, true)) return 0;
      int64_t r = INT64_RValue(&n);
      FREE_RValue(&n);
      return r;
    }
    case VALUE_ARRAY:
      QZError("INT64 argument is array");
      return 0;
    case VALUE_UNDEFINED:
      QZError("I64 argument is undefined");
      return 0;
    case VALUE_UNSET:
      QZError("I64 argument is unset");
      return 0;
    default:
      QZError("I64 argument incorrect type %d", static_cast<int>(v->kind & MASK_KIND_RVALUE));
      return 0;
  }
}

bool BOOL_RValue(const RValue* v) {
  switch (v->kind & MASK_KIND_RVALUE) {
    case VALUE_REAL:
    case VALUE_BOOL:
      // The threshold is strict: 0.5 and any negative value are false, while 0.51 is true.
      return v->val > 0.5;
    case VALUE_STRING: {
      const char* text = TextOf(v);
      bool b = false;
      if (tryParseBool(text, b)) return b;
      QZError("unable to convert string \"%s\" to bool", text);
      return false;
    }
    case VALUE_PTR:
    case VALUE_OBJECT:
      // Pointers and objects are true when non-null. Undefined is false without an error.
      return v->ptr != nullptr;
    case VALUE_UNDEFINED:
      return false;
    case VALUE_INT32:
      // Integers are true only when positive, so -1 is false.
      return v->v32 > 0;
    case VALUE_INT64:
      return v->v64 > 0;
    case VALUE_ARRAY:
      QZError("bool argument is array");
      return false;
    case VALUE_UNSET:
      QZError("bool argument is unset");
      return false;
    default:
      QZError("bool argument incorrect type %d", static_cast<int>(v->kind & MASK_KIND_RVALUE));
      return false;
  }
}

intptr_t PTR_RValue(const RValue* v) {
  switch (v->kind & MASK_KIND_RVALUE) {
    case VALUE_REAL:
    case VALUE_BOOL:
      // Reals truncate through int64, so NaN gives INT64_MIN.
      return static_cast<intptr_t>(TruncateToInt64(v->val));
    case VALUE_STRING: {
      const char* text = RValue_GetText(v);
      if (text == nullptr) return 0;
      // The text is read as base 16, with no failure check and no error; for example, "ff" gives
      // 255.
      return static_cast<intptr_t>(Number_StrToLL(text, nullptr, 16));
    }
    case VALUE_PTR:
    case VALUE_OBJECT:
    case VALUE_INT64:
      // Objects give their pointer bits through v64.
      return static_cast<intptr_t>(v->v64);
    case VALUE_INT32:
      return v->v32;
    case VALUE_ARRAY:
      QZError("PTR argument is array");
      return 0;
    case VALUE_UNDEFINED:
      QZError("PTR argument is undefined");
      return 0;
    case VALUE_UNSET:
      QZError("PTR argument is unset");
      return 0;
    default:
      QZError("PTR argument incorrect type %d", static_cast<int>(v->kind & MASK_KIND_RVALUE));
      return 0;
  }
}

uint32_t HASH_RValue(const RValue* v) {
  switch (v->kind & MASK_KIND_RVALUE) {
    case VALUE_REAL:
      // The real is truncated and then its low 32 bits are kept: 3.7 hashes to 3, and NaN
      // (INT64_MIN) hashes to 0. Bools have no case here and fall to the default branch.
      return static_cast<uint32_t>(TruncateToInt64(v->val));
    case VALUE_STRING: {
      const char* text = RValue_GetText(v);
      return text != nullptr ? CalcCRC_string(text) : 0u;
    }
    case VALUE_ARRAY:
      // An array hashes by the address of its element buffer, so its hash changes if that buffer
      // is reallocated.
      return v->pRefArray != nullptr
                 ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v->pRefArray->m_pArray))
                 : 0u;
    case VALUE_UNDEFINED:
      return 1u;
    case VALUE_UNSET:
      QZError("HASH argument is unset");
      // After the error, an unset value still hashes its raw payload, like the default branch.
      return static_cast<uint32_t>(v->v64);
    default:
      // Int32, int64, pointer, object and bool values hash the low 32 bits of the v64 payload.
      return static_cast<uint32_t>(v->v64);
  }
}
