// The comparison instruction Set: typed kinds 1-6 (less, less or equal, equal, not equal,
// greater or equal, greater) with the script language's tolerance, and the script kinds 7-15
// (relational, in, abstract and strict equality). The right operand is on top (type in bits
// 16-19), the left one under it (bits 20-23); the result is a 4-byte 0 or 1. See VM.h.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/Error.h"
#include "core/ObjectProperties.h"
#include "core/OwnedRValue.h"
#include "core/ScriptConversion.h"
#include "core/ValueConversion.h"
#include "vm/VM.h"
#include "vm/VMFastPaths.h"
#include "vm/VMOperand.h"

namespace {

// A comparison class: the working number, or a reference, undefined, or incomparable.
struct Side {
  VMNum n;
  int cls;  // kW_* or kW_Reference / kW_Undefined / kW_None (incomparable)
  // Only VALUE_ARRAY values set this, so TypedCompare can reject arrays in ordering kinds while
  // still letting them take part in equality tests.
  bool isArray = false;
};

// Operands that are not type 5 are read directly by VM_ReadNum, and any type above 6 becomes
// incomparable. Type 5 is a 16-byte boxed value that is sorted by its kind, with bools treated as
// doubles. An unknown kind reports an error naming the side (":1" for the right, ":2" for the
// left) and becomes incomparable.
Side Classify(const unsigned char* p, int type, bool right, VMExec* exec) {
  Side s;
  if (type != 5) {
    VM_ReadNum(p, type, s.n);
    // The class is whatever VM_ReadNum stored in w.
    s.cls = type <= 6 ? s.n.w : kW_None;
    return s;
  }
  RValue v;
  std::memcpy(&v, p, 16);
  switch (RValue_Kind(&v)) {
    case VALUE_REAL: case VALUE_BOOL: s.cls = kW_Double; s.n = VMNum::Of(kW_Double, v.val, 0, 0); break;
    case VALUE_STRING: s.cls = kW_String; s.n.w = kW_String; s.n.s = v.pRefString; break;
    case VALUE_INT32: s.cls = kW_Int; s.n = VMNum::Of(kW_Int, 0, v.v32, 0); break;
    case VALUE_INT64: s.cls = kW_Long; s.n = VMNum::Of(kW_Long, 0, 0, v.v64); break;
    case VALUE_ARRAY: case VALUE_PTR: case VALUE_OBJECT:
      s.cls = kW_Reference;
      s.n.l = v.v64;
      s.isArray = RValue_Kind(&v) == VALUE_ARRAY;
      break;
    case VALUE_UNDEFINED: s.cls = kW_Undefined; s.n.i = v.v32; break;
    default:
      VMError(exec, right ? "DoSet :1: Malformed variable" : "DoSet :2: Malformed variable");
      s.cls = kW_None;
  }
  return s;
}

// A null string reference yields nullptr, and callers substitute "" for it.
const char* TextOf(const VMNum& n) { return n.s != nullptr ? n.s->get() : nullptr; }

bool IsNumberClass(int c) { return c == kW_Double || c == kW_Int || c == kW_Long || c == kW_Bool || c == kW_Float; }

// Parses a string side for comparison with a number class; false when it does not parse (the
// report depends on the kind and is the caller's).
bool ParseSide(const VMNum& s, int against, double& d, int64_t& l, const char*& failure) {
  const char* text = TextOf(s);
  char* end = nullptr;
  // Integer classes parse base 10 with strtoll. Success only needs some characters consumed, so
  // "12abc" gives 12 and the trailing text is ignored.
  if (against == kW_Int || against == kW_Long) {
    l = text != nullptr ? std::strtoll(text, &end, 10) : 0;
    failure = "unable to convert string \"%s\" to int64";
    return text != nullptr && end != text;
  }
  d = text != nullptr ? std::strtod(text, &end) : 0.0;
  if (text != nullptr && end != text) {
    // Against a bool, a numeric string is true only above 0.5: "0.7" gives 1 and "0.5" gives 0.
    if (against == kW_Bool) l = d > 0.5 ? 1 : 0;
    return true;
  }
  // Text that is not numeric still counts as a bool when it is "true" or "false" in any letter
  // case.
  if (against == kW_Bool && text != nullptr) {
    if (strcasecmp(text, "true") == 0) return l = 1, true;
    if (strcasecmp(text, "false") == 0) return l = 0, true;
  }
  failure = against == kW_Bool ? "unable to convert string \"%s\" to bool" : "unable to convert string \"%s\" to float";
  return false;
}

double AsDouble(const VMNum& n) {
  switch (n.w) {
    case kW_Double: case kW_Float: return n.d;
    case kW_Long: return static_cast<double>(n.l);
    // Int, Bool and any other class read the 32-bit i.
    default: return n.i;
  }
}
int64_t AsLong(const VMNum& n) { return n.w == kW_Long ? n.l : n.i; }

// Returns 0 or 1 for kinds 1-6. Most paths reduce the pair to a left-minus-right difference and
// let VM_Decide apply the kind with the epsilon tolerance.
int TypedCompare(int kind, const Side& l, const Side& r, VMExec* exec) {
  const double eps = g_KQLMathEpsilon;
  // An incomparable side makes only not-equal (kind 4) true.
  if (l.cls == kW_None || r.cls == kW_None) return kind == 4;
  // Arrays take part only in equality tests.
  if (kind != 3 && kind != 4) {
    // In ordering kinds, a left array passes only against another array or undefined, and a right
    // array always fails.
    if (l.isArray && !(r.isArray || r.cls == kW_Undefined)) {
      VMError(exec, "illegal array use");
      return 0;
    }
    if (r.isArray) {
      VMError(exec, "illegal array use");
      return 0;
    }
  }
  // References compare by their raw 64-bit values, exactly and without the epsilon.
  if (l.cls == kW_Reference && r.cls == kW_Reference) {
    int64_t d = l.n.l - r.n.l;
    switch (kind) {
      case 1: return d < 0;
      case 2: return d <= 0;
      case 3: return d == 0;
      case 4: return d != 0;
      case 5: return d >= 0;
      case 6: return d > 0;
      default: return 0;
    }
  }
  // Two undefined values compare by their 32-bit payloads.
  if (l.cls == kW_Undefined && r.cls == kW_Undefined) return VM_Decide(kind, static_cast<double>(l.n.i - r.n.i), eps);
  if (l.cls == kW_String && r.cls == kW_String) {
    const char* a = TextOf(l.n);
    const char* b = TextOf(r.n);
    // A missing text counts as empty. The strcmp sign is reduced to -1, 0 or 1, so the epsilon
    // cannot change the outcome.
    int c = std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "");
    return VM_Decide(kind, c < 0 ? -1.0 : c > 0 ? 1.0 : 0.0, eps);
  }
  if ((l.cls == kW_String) != (r.cls == kW_String)) {
    const Side& str = l.cls == kW_String ? l : r;
    const Side& num = l.cls == kW_String ? r : l;
    // A string against a reference or undefined is only ever not-equal.
    if (!IsNumberClass(num.cls)) return kind == 4;
    double sd = 0;
    int64_t sl = 0;
    const char* failure = nullptr;
    // An unparsable string makes equality false and not-equal true without any report. Ordering
    // kinds report the failure and then compare against 0.
    if (!ParseSide(str.n, num.cls, sd, sl, failure)) {
      if (kind == 3) return 0;
      if (kind == 4) return 1;
      QZError(failure, TextOf(str.n) != nullptr ? TextOf(str.n) : "");
      sd = 0;
      sl = 0;
    }
    double d;
    // Integer-like classes compare in 64-bit integer arithmetic. For example, left "10" against
    // right Int 3 gives sl 10, a 3 and d 7, so the result is greater.
    if (num.cls == kW_Int || num.cls == kW_Long || num.cls == kW_Bool) {
      // For a bool, sl comes from ParseSide's rounding, so "0.7" equals Bool 1.
      int64_t a = num.cls == kW_Bool ? num.n.i : AsLong(num.n);
      d = static_cast<double>(l.cls == kW_String ? sl - a : a - sl);
    } else {
      double a = AsDouble(num.n);
      d = l.cls == kW_String ? sd - a : a - sd;
      // Subtracting two infinities of the same sign gives NaN, and that case is made equal here.
      if (std::isnan(d) && std::isinf(a) && std::isinf(sd)) d = 0;
    }
    return VM_Decide(kind, d, eps);
  }
  // Float, or any class that is not a number, reaching this point is only ever not-equal.
  if (!IsNumberClass(l.cls) || !IsNumberClass(r.cls) || l.cls == kW_Float || r.cls == kW_Float) return kind == 4;
  // Numbers.
  if (l.cls == kW_Double && r.cls == kW_Double) return VM_CompareDoubles(kind, l.n.d, r.n.d, eps);
  // Long and Bool never compare, so only not-equal holds.
  if ((l.cls == kW_Long && r.cls == kW_Bool) || (l.cls == kW_Bool && r.cls == kW_Long)) return kind == 4;
  if (l.cls == kW_Double || r.cls == kW_Double) {
    double d = AsDouble(l.n) - AsDouble(r.n);
    // Mixing with a Bool truncates the difference toward zero. For example, Double 0.7 against
    // Bool 0 gives 0, which counts as equal.
    if (l.cls == kW_Bool || r.cls == kW_Bool) d = static_cast<int32_t>(d);
    return VM_Decide(kind, d, eps);
  }
  return VM_Decide(kind, static_cast<double>(AsLong(l.n) - AsLong(r.n)), eps);
}

// Kinds 7-10 are relational, 11 is in, 12 and 13 are abstract equality, and 14 and 15 are strict
// equality. When a script error is thrown or a conversion fails, ok is set to false and the result
// is 0.
int ScriptCompare(int kind, RValue& l, RValue& r, bool& ok) {
  ok = true;
  if (kind >= 7 && kind <= 10) {
    if (RValue_Kind(&l) == VALUE_UNSET || RValue_Kind(&r) == VALUE_UNSET) {
      JSThrowReferenceError("could not find lhs variable on assignment");
      return ok = false, 0;
    }
    OwnedRValue out;
    // Kinds 8 and 9 pass the operands swapped with the flag false. As a result, 7 gives l<r, 8
    // gives l>r, 9 gives l<=r and 10 gives l>=r.
    bool leftFirst = kind == 7 || kind == 10;
    int code = leftFirst ? JS_Global_abstractRelationalComparison(out, l, r, true)
                         : JS_Global_abstractRelationalComparison(out, r, l, false);
    if (code != 0) return ok = false, 0;
    // An undefined outcome makes all four kinds false. This check has to come before the negation
    // used by kinds 9 and 10.
    if (RValue_Kind(&out) == VALUE_UNDEFINED) return 0;
    bool t = JS_ToBoolean(out);
    return (kind == 7 || kind == 8) ? t : !t;
  }
  if (kind == 12 || kind == 13) {
    if (RValue_Kind(&l) == VALUE_UNSET) return JSThrowReferenceError("could not find variable before comparison"), ok = false, 0;
    if (RValue_Kind(&r) == VALUE_UNSET) return JSThrowReferenceError("could not find variable after comparison"), ok = false, 0;
    OwnedRValue out;
    if (JS_Global_abstractEqualityComparison(out, l, r) != 0) return ok = false, 0;
    bool t = JS_ToBoolean(out);
    return kind == 12 ? t : !t;
  }
  if (kind == 14 || kind == 15) {
    if (RValue_Kind(&l) == VALUE_UNSET) return JSThrowReferenceError("could not find variable before '==='/'!=='"), ok = false, 0;
    if (RValue_Kind(&r) == VALUE_UNSET) return JSThrowReferenceError("could not find variable after '==='/'!=='"), ok = false, 0;
    bool t = JS_Global_abstractStrictEqualityComparison(l, r);
    return kind == 14 ? t : !t;
  }
  // 11: in.
  if (RValue_Kind(&l) == VALUE_UNSET) return JSThrowReferenceError("could not find variable before 'in'"), ok = false, 0;
  // The right side of in must be a non-null object. If it is unset, a reference error is thrown;
  // otherwise a type error is thrown.
  if (RValue_Kind(&r) != VALUE_OBJECT || r.pObj == nullptr) {
    if (RValue_Kind(&r) == VALUE_UNSET)
      JSThrowReferenceError("could not find variable after 'in'");
    else
      JSThrowTypeError("right-hand side of in operator must be an object");
    return ok = false, 0;
  }
  OwnedRValue text;
  int code = F_JS_ToString(text, l);
  // Only code 1 throws a new type error here. Any other non-zero code fails without throwing.
  if (code == 1) JSThrowTypeError("could not convert left-hand side of in operator to a string");
  if (code != 0) return ok = false, 0;
  OwnedRValue out;
  // The lookup starts unset, so a missing property leaves it unset and the result is 0.
  out.kind = VALUE_UNSET;
  JS_GetProperty(r.pObj, &out, RValue_GetText(&text));
  return RValue_Kind(&out) != VALUE_UNSET;
}

}  // namespace

// Real-only comparisons are handled first by VM_CompareReals. Otherwise the kind comes from bits
// 8-15, both operands are popped, and a 4-byte result is pushed in the last 4 bytes of their
// slots. The function returns the new stack top.
unsigned char* DoSet(unsigned int instr, unsigned char* sp, const unsigned char*, VMExec* exec) {
  if (unsigned char* fast = VM_CompareReals(instr, sp, exec)) return fast;
  const int kind = static_cast<int>((instr >> 8) & 0xFF);
  const int rtype = static_cast<int>((instr >> 16) & 0xF), ltype = static_cast<int>((instr >> 20) & 0xF);
  const int rsize = ParamSizeOnStack(rtype), lsize = ParamSizeOnStack(ltype);
  // When the stack cannot supply both operands, sp is returned unchanged and nothing is written.
  if (!VM_CanPop(exec, sp, rsize + lsize)) return sp;
  unsigned char* end = sp + rsize + lsize;
  int result = 0;
  if (kind >= 7 && kind <= 15) {
    OwnedRValue l, r;
    l.kind = VALUE_UNSET;
    r.kind = VALUE_UNSET;
    // The right operand is on top at sp, and the left one follows it at sp + rsize.
    VM_BoxType(r, rtype, sp);
    VM_BoxType(l, ltype, sp + rsize);
    bool ok;
    // ok is not consulted, because the result is already 0 after a failure.
    result = ScriptCompare(kind, l, r, ok);  // 0 after a failure that lets the code go on
  } else if (kind >= 1 && kind <= 6) {
    // Classification and comparison run under VM_ReleasingOnError, and both items are released
    // once the comparison is done.
    VM_ReleasingOnError(sp, rtype, ltype, [&] {
      Side r = Classify(sp, rtype, true, exec);
      Side l = Classify(sp + rsize, ltype, false, exec);
      result = TypedCompare(kind, l, r, exec);
      return sp;
    });
    VM_ReleaseItem(sp, rtype);
    VM_ReleaseItem(sp + rsize, ltype);
  } else {
    // Unknown kinds only release the operands and push 0.
    VM_ReleaseItem(sp, rtype);
    VM_ReleaseItem(sp + rsize, ltype);
  }
  // With rsize 8 and lsize 8, end is sp+16 and the result is written at sp+12.
  VM_Write<int32_t>(end - 4, result);
  return end - 4;
}
