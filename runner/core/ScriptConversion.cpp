// The script-object conversions and comparisons; see ScriptConversion.h.
#include "core/ScriptConversion.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utf8proc.h>

#include "core/Array.h"
#include "core/Error.h"
#include "core/InstanceSource.h"
#include "core/NumberText.h"
#include "core/ObjectProperties.h"
#include "core/OwnedRValue.h"
#include "core/ScriptCall.h"
#include "core/ScriptObject.h"

namespace {

// Bool counts as a number kind here, so the strict comparison compares it numerically with reals
// and integers.
bool IsNumberKind(uint32_t k) { return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL; }

// Unset and object kinds are not primitive, so callers send them down their object or error paths.
bool IsPrimitiveKind(uint32_t k) {
  return k == VALUE_REAL || k == VALUE_STRING || k == VALUE_UNDEFINED || k == VALUE_INT32 || k == VALUE_INT64 ||
         k == VALUE_NULL || k == VALUE_BOOL;
}

// A number kind's value as a double (bool: its payload).
double NumberOf(const RValue& v) {
  // Real and bool both keep their value in val, so the default branch covers both.
  switch (RValue_Kind(&v)) {
    case VALUE_INT32: return static_cast<double>(v.v32);
    case VALUE_INT64: return static_cast<double>(v.v64);
    default: return v.val;
  }
}

// Decodes one code point by the lead-byte rule; *len receives its byte length.
int32_t DecodeUtf8(const unsigned char* p, int* len) {
  // Bytes below 0x80 are ASCII and decode to themselves in one byte.
  unsigned char c = p[0];
  if (c < 0x80) {
    *len = 1;
    return c;
  }
  int n;
  int32_t cp;
  if (c >= 0xF0 && c <= 0xF7) {
    n = 4;
    cp = c & 0x07;
  } else if (c & 0x20) {
    n = 3;
    cp = c & 0x0F;
  } else {
    n = 2;
    cp = c & 0x1F;
  }
  // Each continuation byte adds its low six bits. For example, 0xC3 0xA9 gives ((0xC3 & 0x1F) <<
  // 6) | (0xA9 & 0x3F) = 0xE9.
  for (int i = 1; i < n; ++i) {
    if (p[i] == 0) {  // a cut sequence ends at the terminator
      *len = i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  *len = n;
  return cp;
}

bool IsScriptWhiteSpace(int32_t cp) {
  // Common white space is answered without a lookup. Anything else below 161 or above the code
  // point range is never white space.
  if ((cp >= 9 && cp <= 13) || cp == 32 || cp == 160 || cp == 0x2028) return true;
  if (cp < 161 || cp > 0x10FFFF) return false;
  // Above 160, the utf8proc category decides. Separators count as white space, and so do the
  // control, format, surrogate, private-use and spacing-mark categories listed here.
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_MC: return true;
    default: return false;
  }
}

const unsigned char* SkipWhiteSpace(const unsigned char* p) {
  // It stops at the terminator or at the first code point that is not white space, and returns a
  // pointer into the same text.
  while (*p != 0) {
    int len;
    int32_t cp = DecodeUtf8(p, &len);
    if (!IsScriptWhiteSpace(cp)) break;
    p += len;
  }
  return p;
}

// The -1 for a non-hex byte is what ends the hexadecimal digit loop in StringToNumber.
int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The script number a text spells (the string case of ToNumber).
void StringToNumber(RValue& out, const char* text, bool wantInt64) {
  const double nan = std::nan("");
  // A null text is read as empty. An empty or all-white-space text gives 0 rather than NaN.
  const unsigned char* p = SkipWhiteSpace(reinterpret_cast<const unsigned char*>(text != nullptr ? text : ""));
  if (*p == 0) {
    RValue_SetReal(&out, 0.0);
    return;
  }
  // The "0x" prefix must be followed by at least one hex digit: "0x" alone or "0xg" gives NaN.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    if (HexDigit(*p) < 0) {
      RValue_SetReal(&out, nan);
      return;
    }
    uint64_t value = 0;
    // Digits accumulate in an unsigned 64-bit value, so very long hexadecimal texts wrap modulo
    // 2^64 instead of failing.
    for (int d; (d = HexDigit(*p)) >= 0; ++p) value = value * 16u + static_cast<uint64_t>(d);
    // Only white space may follow the digits: "0x1F " gives 31, while "0x1Fz" gives NaN.
    if (*SkipWhiteSpace(p) != 0) {
      RValue_SetReal(&out, nan);
      return;
    }
    int64_t signedValue = static_cast<int64_t>(value);
    // Values that fit stay reals: "0x10" gives the real 16. "0x80000000" is 2147483648, which
    // exceeds INT32_MAX, so it becomes an int64, as does any hexadecimal text when wantInt64 is
    // set.
    if (wantInt64 || signedValue < INT32_MIN || signedValue > INT32_MAX) {
      out.v64 = signedValue;
      out.flags = 0;
      out.kind = VALUE_INT64;
    } else {
      RValue_SetReal(&out, static_cast<double>(signedValue));
    }
    return;
  }
  double d = nan;
  const unsigned char* end = p;
  // Number_StrToD reports through e where its parse stopped. An end equal to p means nothing was
  // read.
  auto parse = [&]() {
    char* e = nullptr;
    d = Number_StrToD(reinterpret_cast<const char*>(p), &e);
    end = reinterpret_cast<const unsigned char*>(e);
  };
  const char* s = reinterpret_cast<const char*>(p);
  if (*p == '+') {
    // Signed infinities are matched by text before the numeric parser. Anything after the word is
    // checked below, so "+Infinityx" still gives NaN.
    if (std::strncmp(s, "+Infinity", 9) == 0) {
      d = INFINITY;
      end = p + 9;
    } else {
      parse();
    }
  } else if (*p == '-') {
    if (std::strncmp(s, "-Infinity", 9) == 0) {
      d = -INFINITY;
      end = p + 9;
    } else {
      parse();
    }
  } else if (*p == 'I') {
    // A leading 'I' that does not spell "Infinity" leaves d as NaN and end at p.
    if (std::strncmp(s, "Infinity", 8) == 0) {
      d = INFINITY;
      end = p + 8;
    }
  } else if (*p == '.' || (*p >= '0' && *p <= '9')) {
    parse();
  }
  // Trailing white space is allowed: " 12 " gives 12, but "12px" gives NaN.
  if (end == p || *SkipWhiteSpace(end) != 0) d = nan;
  RValue_SetReal(&out, d);
}

// Whether a property value holds something callable; reports the kinds that cannot be tested.
bool PropertyIsCallable(const RValue& prop) {
  uint32_t k = RValue_Kind(&prop);
  // Only a non-null object is tested. Unset counts as not callable without a report, and every
  // other non-primitive kind is reported through QZError.
  if (k == VALUE_OBJECT) return prop.pObj != nullptr && JS_IsCallable_Object(prop.pObj);
  if (IsPrimitiveKind(k) || k == VALUE_UNSET) return false;
  QZError("unhandled type for JS_IsCallable %d", static_cast<int>(k));
  return false;
}

// Converts one side of a comparison to a primitive (number hint); 0, 1 failed, 2 unwinding.
int ToPrimitiveForCompare(RValue& out, const RValue& in) {
  uint32_t k = RValue_Kind(&in);
  if (IsPrimitiveKind(k)) {
    // Clearing flags keeps the copy from carrying the source's property flags. The relational
    // comparison takes its own reference for strings.
    out = in;  // a raw copy: the caller only reads it while `in` lives
    out.flags = 0;
    return 0;
  }
  // A non-null object goes through DefaultValue with the number hint. A null object pointer falls
  // through to the error, like any other kind.
  if (k == VALUE_OBJECT && in.pObj != nullptr) return F_JS_Object_DefaultValue(in.pObj, out, JS_HINT_NUMBER);
  QZError("unhandled type for F_JS_ToPrimitive (%d)", static_cast<int>(k));
  return 1;
}

// The code point compare of two strings for <: 1 when x comes first, else 0.
double StringLess(const char* x, const char* y) {
  size_t lx = std::strlen(x), ly = std::strlen(y);
  // Prefix checks come first. Equal texts give 0, and "ab" < "abc" gives 1 because the shorter
  // text comes first.
  if (ly <= lx && std::memcmp(x, y, ly) == 0) return 0.0;  // y is a prefix of x
  if (lx < ly && std::memcmp(x, y, lx) == 0) return 1.0;   // x is a prefix of y
  const unsigned char* px = reinterpret_cast<const unsigned char*>(x);
  const unsigned char* py = reinterpret_cast<const unsigned char*>(y);
  // Past the prefix cases, the texts differ somewhere, so the first differing code point decides.
  // For example, "é" (0xE9) against "z" (0x7A) gives 0.
  while (*px != 0 && *py != 0) {
    int nx, ny;
    int32_t cx = DecodeUtf8(px, &nx), cy = DecodeUtf8(py, &ny);
    if (cx != cy) return cx < cy ? 1.0 : 0.0;
    px += nx;
    py += ny;
  }
  return 0.0;
}

const char* TextOrEmpty(const RValue& v) {
  const char* t = RValue_GetText(&v);
  return t != nullptr ? t : "";
}

// Strings as given: equal byte for byte (a null text equals the empty text).
bool StringsEqual(const RValue& a, const RValue& b) { return std::strcmp(TextOrEmpty(a), TextOrEmpty(b)) == 0; }

}  // namespace

bool qzisinf(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  // A NaN also has the all-ones exponent, so this returns true for it as well as for both
  // infinities.
  return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

int F_JS_ToNumber(RValue& out, const RValue& in, bool wantInt64) {
  switch (RValue_Kind(&in)) {
    case VALUE_REAL:
    case VALUE_BOOL: RValue_SetReal(&out, in.val); return 0;
    case VALUE_INT32: RValue_SetReal(&out, static_cast<double>(in.v32)); return 0;
    case VALUE_INT64: RValue_SetReal(&out, static_cast<double>(in.v64)); return 0;
    case VALUE_NULL:
    // Null and undefined both give 0, unlike the NaN the relational comparison needs. That is why
    // it treats undefined separately.
    case VALUE_UNDEFINED: RValue_SetReal(&out, 0.0); out.v64 = 0; return 0;
    case VALUE_STRING: StringToNumber(out, RValue_GetText(&in), wantInt64); return 0;
    case VALUE_OBJECT: {
      QZObjectBase* obj = in.pObj;
      if (obj == nullptr) {
        RValue_SetReal(&out, 0.0);
        return 0;
      }
      // An instance converts to its id without calling any script method.
      if (obj->m_kind == OBJECT_KIND_INSTANCE) {
        RValue_SetReal(&out, static_cast<double>(g_InstanceSource.GetId(obj)));
        return 0;
      }
      RValue primitive;
      RValue_SetUndefined(&primitive);
      // The status of DefaultValue is passed on as is: 1 for no primitive, 2 for unwinding.
      int r = F_JS_Object_DefaultValue(obj, primitive, JS_HINT_NUMBER);
      if (r != 0) return r;
      r = F_JS_ToNumber(out, primitive, wantInt64);
      FREE_RValue(&primitive);
      return r;
    }
    default: return 0;
  }
}

int F_JS_ToString(RValue& out, const RValue& in) {
  // out is reset to unset first, so a kind that creates nothing still leaves a defined value.
  out.v64 = 0;
  out.flags = 0;
  out.kind = VALUE_UNSET;
  uint32_t k = RValue_Kind(&in);
  switch (k) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: {
      double d = NumberOf(in);
      if (std::isnan(d)) {
        QZCreateString(&out, "NaN");
      } else if (std::isinf(d)) {
        QZCreateString(&out, d > 0 ? "Infinity" : "-Infinity");
      } else if (d == 0.0) {
        QZCreateString(&out, "0");
      } else {
        char buf[256];
        // If the formatter fails, the buffer is emptied and the result is the empty string.
        if (g_dfmt(buf, &d, 0, sizeof buf) == nullptr) buf[0] = '\0';
        QZCreateString(&out, buf);
      }
      return 0;
    }
    case VALUE_STRING:
      out.kind = VALUE_STRING;
      // The string is shared, not duplicated: the copy takes a reference on the same text.
      COPY_RValue_do__Post(&out, &in);
      return 0;
    case VALUE_UNDEFINED: QZCreateString(&out, "undefined"); return 0;
    case VALUE_NULL: QZCreateString(&out, "null"); return 0;
    // Bool is "false" only for a zero payload. Any other payload reads "true".
    case VALUE_BOOL: QZCreateString(&out, in.val == 0.0 ? "false" : "true"); return 0;
    case VALUE_OBJECT: {
      if (in.pObj == nullptr) {
        QZCreateString(&out, "null");
        return 0;
      }
      RValue primitive;
      RValue_SetUndefined(&primitive);
      int r = F_JS_Object_DefaultValue(in.pObj, primitive, JS_HINT_STRING);
      if (r != 0) return r;
      r = F_JS_ToString(out, primitive);
      FREE_RValue(&primitive);
      return r;
    }
    default: QZCreateString(&out, "[[unknown]]"); return 0;
  }
}

int F_JS_ToPrimitive(RValue& out, const RValue& in, int hint) {
  uint32_t k = RValue_Kind(&in);
  if (IsPrimitiveKind(k)) {
    // Unlike ToPrimitiveForCompare, this copy takes its own reference.
    COPY_RValue(&out, &in);
    return 0;
  }
  if (k == VALUE_OBJECT && in.pObj != nullptr) return F_JS_Object_DefaultValue(in.pObj, out, hint);
  QZError("unhandled type for F_JS_ToPrimitive (%d)", static_cast<int>(k));
  return 1;
}

int F_JS_Object_DefaultValue(QZObjectBase* object, RValue& out, int hint) {
  bool numberFirst;
  // The hints 7 and 10 are treated as the number hint. Any hint other than these and
  // JS_HINT_STRING is the default hint.
  if (hint == JS_HINT_NUMBER || hint == 7 || hint == 10) {
    numberFirst = true;
  } else if (hint == JS_HINT_STRING) {
    numberFirst = false;
  } else {
    // With the default hint, a "Date" object tries toString before valueOf. Every other object,
    // including one with no class name, tries valueOf first.
    numberFirst = object->ClassName() == nullptr || std::strcmp(object->ClassName(), "Date") != 0;
  }
  const char* const order[2] = {numberFirst ? "valueOf" : "toString", numberFirst ? "toString" : "valueOf"};
  CInstance* self = reinterpret_cast<CInstance*>(object);
  for (const char* name : order) {
    RValue prop;
    RValue_SetUndefined(&prop);
    F_JS_Object_Get(object, &prop, name);
    // A missing or non-callable method is skipped without a report, and the other name is tried.
    if (!PropertyIsCallable(prop)) continue;
    RValue result;
    RValue_SetUndefined(&result);
    // The object is both self and other, and no arguments are passed.
    int r = Call_ScriptRef(self, self, result, static_cast<CScriptRef*>(prop.pObj), 0, nullptr);
    // A script exception raised by the method stops the conversion at once. The second method is
    // not tried.
    if (r == 2) {
      FREE_RValue(&result);
      return 2;
    }
    if (IsPrimitiveKind(RValue_Kind(&result))) {
      // The result's reference moves into out.
      FREE_RValue__Pre(&out);
      out = result;
      return 0;
    }
    // An object result does not count. It is released and the next method runs.
    FREE_RValue(&result);
  }
  // When neither method gives a primitive, the caller gets 1. Reporting is left to the callers,
  // which know which side failed.
  return 1;
}

namespace {

// The low 32 bits of in taken to a number and truncated; 0 for NaN, infinities, zero and
// magnitudes of 2^63 or more. Returns the number conversion's status (0 on success).
int JS_ToLow32Bits(const RValue& in, uint32_t& low) {
  RValue n;
  RValue_SetUndefined(&n);
  int r = F_JS_ToNumber(n, in, false);
  if (r != 0) return r;
  double d = NumberOf(n);
  low = 0;
  // Values with magnitude of 2^63 or more are caught before the int64 cast, which could not hold
  // them. They give 0.
  if (!(std::isnan(d) || std::isinf(d) || d == 0.0 || std::fabs(d) >= 9223372036854775808.0))
    low = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(d)));
  return 0;
}

}  // namespace

int F_JS_ToInt32(RValue& out, const RValue& in) {
  uint32_t low;
  int r = JS_ToLow32Bits(in, low);
  if (r != 0) return r;
  FREE_RValue__Pre(&out);
  // The low bits are read as signed: 2147483648 gives low 0x80000000, which becomes -2147483648.
  RValue_SetReal(&out, static_cast<double>(static_cast<int32_t>(low)));
  return 0;
}

int F_JS_ToUint32(RValue& out, const RValue& in) {
  uint32_t low;
  int r = JS_ToLow32Bits(in, low);
  if (r != 0) return r;
  FREE_RValue__Pre(&out);
  // The same low bits read as unsigned: -1 gives 4294967295.
  RValue_SetReal(&out, static_cast<double>(low));
  return 0;
}

bool JS_ToBoolean(const RValue& value) {
  uint32_t k = RValue_Kind(&value);
  switch (k) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: {
      double d = NumberOf(value);
      return d != 0.0 && !std::isnan(d);
    }
    // A null text counts as empty, so it is false.
    case VALUE_STRING: return *TextOrEmpty(value) != '\0';
    case VALUE_UNDEFINED:
    case VALUE_NULL: return false;
    // Every object-kind value is true, without calling valueOf.
    case VALUE_OBJECT: return true;
    case VALUE_BOOL: return value.val != 0.0;
    default: QZError("unhandled type (%d) for JS_ToBoolean", static_cast<int>(k)); return false;
  }
}

bool JS_Global_abstractStrictEqualityComparison(const RValue& x, const RValue& y) {
  uint32_t kx = RValue_Kind(&x), ky = RValue_Kind(&y);
  if (kx != ky) {
    // Values of different number kinds compare by value, so the int32 5 equals the real 5.0. A NaN
    // on either side is never equal.
    if (IsNumberKind(kx) && IsNumberKind(ky)) return NumberOf(x) == NumberOf(y);
    return false;
  }
  switch (kx) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: return NumberOf(x) == NumberOf(y);
    case VALUE_UNDEFINED:
    case VALUE_NULL: return true;
    case VALUE_STRING: return StringsEqual(x, y);
    case VALUE_OBJECT: return x.pObj == y.pObj;
    default: return false;
  }
}

int JS_Global_abstractEqualityComparison(RValue& out, const RValue& xIn, const RValue& yIn) {
  // Conversions replace x or y by temporaries; `held` keeps what a conversion made until the end.
  RValue x = xIn, y = yIn;
  OwnedRValue held[2];
  auto numeric = [](uint32_t k) { return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64; };
  for (;;) {
    uint32_t kx = RValue_Kind(&x), ky = RValue_Kind(&y);
    bool equal = false;
    // Values of the same kind, or two numeric values, are compared directly, and the loop ends.
    // The bool kind is not numeric here, so a bool only meets a bool in this branch.
    if ((numeric(kx) && numeric(ky)) || kx == ky) {
      switch (kx) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64: equal = NumberOf(x) == NumberOf(y); break;
        case VALUE_STRING: equal = StringsEqual(x, y); break;
        case VALUE_UNDEFINED:
        case VALUE_NULL: equal = true; break;
        case VALUE_OBJECT: equal = x.pObj == y.pObj; break;
        case VALUE_BOOL: equal = x.val == y.val; break;
        default: equal = false; break;
      }
      // Only the payload is written. The caller sets out's kind.
      out.val = equal ? 1.0 : 0.0;
      return 0;
    }
    if ((kx == VALUE_UNDEFINED && ky == VALUE_NULL) || (kx == VALUE_NULL && ky == VALUE_UNDEFINED)) {
      out.val = 1.0;
      return 0;
    }
    // The side converted to a number or primitive is replaced and the comparison repeats.
    auto toNumber = [&](RValue& side, RValue& cell, const char* message) -> int {
      FREE_RValue(&cell);
      int r = F_JS_ToNumber(cell, side, false);
      // A result that is still undefined counts as a failed conversion. It is reported, and 1 is
      // returned.
      if (r == 0 && RValue_Kind(&cell) != VALUE_UNDEFINED) {
        side = cell;
        return 0;
      }
      // Status 2 is an exception that is unwinding. It is passed on without a second report.
      if (r != 2) QZError("%s", message);
      return r != 0 ? r : 1;
    };
    // The string side becomes a number. For example, 1 == "1" converts "1" to 1.0, and the next
    // pass compares 1 with 1.0.
    if (numeric(kx) && ky == VALUE_STRING) {
      int r = toNumber(y, held[1], "Failed to convert right-hand-side of == to a number.");
      if (r != 0) return r;
      continue;
    }
    if (kx == VALUE_STRING && numeric(ky)) {
      int r = toNumber(x, held[0], "Failed to convert left-hand-side of == to a number.");
      if (r != 0) return r;
      continue;
    }
    // A bool side becomes its number first. true == "1" turns true into 1.0, then "1" into 1.0,
    // over three passes.
    if (kx == VALUE_BOOL) {
      int r = toNumber(x, held[0], "Failed to convert left-hand-side of == to a number.");
      if (r != 0) return r;
      continue;
    }
    if (ky == VALUE_BOOL) {
      int r = toNumber(y, held[1], "Failed to convert right-hand-side of == to a number.");
      if (r != 0) return r;
      continue;
    }
    bool xPlain = numeric(kx) || kx == VALUE_STRING, yPlain = numeric(ky) || ky == VALUE_STRING;
    // An object compared with a number or string is replaced by its primitive (number hint), and
    // the comparison repeats with that primitive.
    if (xPlain && ky == VALUE_OBJECT && y.pObj != nullptr) {
      FREE_RValue(&held[1]);
      int r = F_JS_Object_DefaultValue(y.pObj, held[1], JS_HINT_NUMBER);
      if (r != 0) {
        if (r == 1) QZError("Failed to convert right-hand-side of == to a primitive.");
        return r;
      }
      y = held[1];
      continue;
    }
    if (kx == VALUE_OBJECT && x.pObj != nullptr && yPlain) {
      FREE_RValue(&held[0]);
      int r = F_JS_Object_DefaultValue(x.pObj, held[0], JS_HINT_NUMBER);
      if (r != 0) {
        if (r == 1) QZError("Failed to convert left-hand-side of == to a primitive.");
        return r;
      }
      x = held[0];
      continue;
    }
    // The remaining pairs are unequal. These include null or undefined against anything but each
    // other, and an object against a null or undefined.
    out.val = 0.0;
    return 0;
  }
}

int JS_Global_abstractRelationalComparison(RValue& out, const RValue& x, const RValue& y, bool leftFirst) {
  OwnedRValue px, py;
  // Primitives are raw copies (ToPrimitiveForCompare): take a reference so the release is even.
  auto convert = [](RValue& cell, const RValue& in) -> int {
    int r = ToPrimitiveForCompare(cell, in);
    // A string from ToPrimitiveForCompare is a raw copy. Taking a reference here balances the
    // release made by px or py. Object results from DefaultValue already own theirs.
    if (r == 0 && RValue_IsRefKind(in.kind) && RValue_Kind(&in) != VALUE_OBJECT) COPY_RValue_do__Post(&cell, &in);
    return r;
  };
  auto convertX = [&]() -> int {
    int r = convert(px, x);
    if (r == 1) QZError("Comparison failed to convert left argument to primitive value.");
    return r;
  };
  auto convertY = [&]() -> int {
    int r = convert(py, y);
    if (r == 1) QZError("Comparison failed to convert right argument to primitive value.");
    return r;
  };
  int r;
  // leftFirst sets which side's valueOf or toString runs first. A failure or exception on the
  // first side stops the comparison before the second side's methods run.
  if (leftFirst) {
    if ((r = convertX()) != 0 || (r = convertY()) != 0) return r;
  } else {
    if ((r = convertY()) != 0 || (r = convertX()) != 0) return r;
  }
  FREE_RValue__Pre(&out);
  // Two strings compare by code point. Every other pair is compared as numbers.
  if (RValue_Kind(&px) == VALUE_STRING && RValue_Kind(&py) == VALUE_STRING) {
    RValue_SetReal(&out, StringLess(TextOrEmpty(px), TextOrEmpty(py)));
    return 0;
  }
  // An undefined side is NaN here, as the ECMAScript ToNumber gives it (F_JS_ToNumber answers 0 for
  // undefined, which its other callers rely on), so the result is undefined: neither x < y nor
  // x >= y holds.
  if (RValue_Kind(&px) == VALUE_UNDEFINED || RValue_Kind(&py) == VALUE_UNDEFINED) {
    RValue_SetUndefined(&out);
    return 0;
  }
  RValue nx, ny;
  RValue_SetUndefined(&nx);
  RValue_SetUndefined(&ny);
  // Strings and bools are converted here. For example, "10" < 9 becomes 10 < 9, which gives 0.
  if ((r = F_JS_ToNumber(nx, px, false)) != 0) return r;
  if ((r = F_JS_ToNumber(ny, py, false)) != 0) return r;
  double a = NumberOf(nx), b = NumberOf(ny);
  if (std::isnan(a) || std::isnan(b)) {
    RValue_SetUndefined(&out);
    return 0;
  }
  double less;
  // Equal values, a left +Infinity or a right -Infinity can never be less. For example, 3 <
  // +Infinity takes the next branch and gives 1.
  if (a == b || (a == INFINITY) || (b == -INFINITY)) {
    less = 0.0;
  } else if (b == INFINITY || a == -INFINITY) {
    less = 1.0;
  } else {
    less = a < b ? 1.0 : 0.0;
  }
  RValue_SetReal(&out, less);
  return 0;
}
