// The one-operand instructions Conv (with its int-to-variable fast path), Neg and Not, and the
// comparison instruction Set: typed modes by the operand types of the word, script modes by the
// mode nibble (bits 8-11; for Set the comparison kind). See VM.h and VMOperand.h.
#include <cinttypes>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <strings.h>

#include "core/Error.h"
#include "core/ObjectProperties.h"
#include "core/OwnedRValue.h"
#include "core/ScriptConversion.h"
#include "core/ValueConversion.h"
#include "vm/VM.h"
#include "vm/VMOperand.h"

namespace {

const char* TextOf(const RefString* s) { return s != nullptr ? s->get() : nullptr; }

// String parses; ok false when nothing was read (a null text reads nothing).
double ParseDouble(const char* text, bool& ok) {
  // strtod skips leading whitespace and stops at the first character it cannot use, so "12abc"
  // reads as 12 with ok true, while "abc" or an empty text leaves end at text and gives ok false
  // with 0.0.
  char* end = nullptr;
  double d = text != nullptr ? std::strtod(text, &end) : 0.0;
  ok = text != nullptr && end != text;
  return ok ? d : 0.0;
}
int64_t ParseLong(const char* text, bool& ok) {
  char* end = nullptr;
  // Base 10 only, with the same partial-read rule as ParseDouble: "0x10" reads the leading 0 and
  // stops at x; a value out of the int64 range is clamped by strtoll and still counts as read.
  int64_t v = text != nullptr ? std::strtoll(text, &end, 10) : 0;
  ok = text != nullptr && end != text;
  return ok ? v : 0;
}
// A number wins first, so "0.7" is 1 while "0.5" and "-3" are 0; only when no number is read are
// "true" and "false" matched, case-insensitively and in full, so "TRUE" is 1 and " true" reads
// nothing.
int ParseBool(const char* text, bool& ok) {
  double d = ParseDouble(text, ok);
  if (ok) return d > 0.5 ? 1 : 0;
  if (text != nullptr && strcasecmp(text, "true") == 0) return ok = true, 1;
  if (text != nullptr && strcasecmp(text, "false") == 0) return ok = true, 0;
  return 0;
}
// Keeps a null text printable in the error messages below.
const char* Shown(const char* text) { return text != nullptr ? text : ""; }

// A failed parse is reported through QZError and the parse's 0 is still returned, so conversion
// goes on with zero (or false for the bool variant).
double ParseDoubleOrReport(const char* text) {
  bool ok;
  double d = ParseDouble(text, ok);
  if (!ok) QZError("unable to convert string \"%s\" to float", Shown(text));
  return d;
}
int64_t ParseLongOrReport(const char* text) {
  bool ok;
  int64_t v = ParseLong(text, ok);
  if (!ok) QZError("unable to convert string \"%s\" to int64", Shown(text));
  return v;
}
int ParseBoolOrReport(const char* text) {
  bool ok;
  int v = ParseBool(text, ok);
  if (!ok) QZError("unable to convert string \"%s\" to bool", Shown(text));
  return v;
}

// The format attribute lets the compiler check the arguments of each call against the format
// string.
RefString* Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
RefString* Format(const char* fmt, ...) {
  char text[64];
  va_list args;
  va_start(args, fmt);
  // vsnprintf truncates to 63 characters; %g, %d and a 64-bit integer all fit well within that.
  // The new RefString is the caller's to place or release.
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  return new RefString(text);
}

// Overwrites the cell without releasing what it held, so a cell holding a string must be freed
// first.
void SetReal(RValue* v, double d) {
  v->val = d;
  v->flags = 0;
  v->kind = VALUE_REAL;
}

}  // namespace

// ---- Conv --------------------------------------------------------------------------------------

unsigned char* DoConvIntToVariable(unsigned int, unsigned char* sp, const unsigned char*, VMExec* exec) {
  // The 4-byte int is replaced by a 16-byte variable cell that ends where the int ended: with sp
  // at 100 the int spans 100..103 and the cell spans 88..103.
  if (!VM_CanPop(exec, sp, 4)) return sp;
  int32_t i = VM_Read<int32_t>(sp);
  sp -= 12;
  SetReal(VM_Cell(sp), i);
  return sp;
}

namespace {

// f, the pushed operand's type, is bits 16-19. The boolean result is a 4-byte int ending at the
// operand's end; the numeric result is a 16-byte real cell ending there.
unsigned char* ConvScript(unsigned int instr, unsigned char* sp, VMExec* exec, bool toBoolean) {
  const int f = static_cast<int>((instr >> 16) & 0xF);
  const int size = ParamSizeOnStack(f);
  if (!VM_CanPop(exec, sp, size)) return sp;
  unsigned char* end = sp + size;
  OwnedRValue v;
  v.kind = VALUE_UNSET;
  VM_BoxType(v, f, sp);
  // An operand that boxes to nothing throws and still leaves a placeholder result so the stack
  // shape stays what the following code expects.
  if (RValue_Kind(&v) == VALUE_UNSET) {
    JSThrowReferenceError("could not find lhs variable on conv");
    return toBoolean ? VM_PlaceFalse(end) : VM_PlaceUndefined(end);
  }
  if (toBoolean) {
    VM_Write<int32_t>(end - 4, JS_ToBoolean(v) ? 1 : 0);
    return end - 4;
  }
  OwnedRValue n;
  // Code 0 is success and 1 throws a TypeError here; any other code leaves undefined without
  // throwing here.
  int code = F_JS_ToNumber(n, v, false);
  if (code == 1) JSThrowTypeError("DoConv - could not convert expr to a number");
  if (code != 0) return VM_PlaceUndefined(end);
  SetReal(VM_Cell(end - 16), REAL_RValue(&n));
  return end - 16;
}

}  // namespace

unsigned char* DoConv(unsigned int instr, unsigned char* sp, const unsigned char*, VMExec* exec) {
  // Bit 0 of the mode nibble selects the boolean script conversion and wins over bit 1, the
  // numeric one; with neither set the typed path runs.
  const int mode = static_cast<int>((instr >> 8) & 0xF);
  if (mode & 1) return ConvScript(instr, sp, exec, true);
  if (mode & 2) return ConvScript(instr, sp, exec, false);
  int f = static_cast<int>((instr >> 16) & 0xF);
  // Source and target types come from bits 16-19 and 20-23; the cases below use 0 double, 1 float,
  // 2 int32, 3 int64, 4 bool, 5 variable and 6 string.
  const int t = static_cast<int>((instr >> 20) & 0xF);
  const int fsize = ParamSizeOnStack(f), tsize = ParamSizeOnStack(t);
  if (f > 6 || t > 6) {
    VMError(exec, "DoConv :: Execution Error");
    return sp;
  }
  if (!VM_CanPop(exec, sp, fsize)) return sp;
  unsigned char* end = sp + fsize;
  const int from = f;
  return VM_ReleasingOnError(sp, from, -1, [&] {
    // The source as a working number (a variable classified by its kind).
    VMNum n;
    RValue var;
    bool undefinedToBool = false;
    if (f == 5) {
      // The variable is copied out of the stack as 16 raw bytes, and each kind is mapped to a
      // working number: a bool travels as its double, pointers and objects as 64-bit values.
      std::memcpy(&var, sp, 16);
      uint32_t kind = RValue_Kind(&var);
      switch (kind) {
        case VALUE_REAL: case VALUE_BOOL: n = VMNum::Of(kW_Double, var.val, 0, 0); break;
        case VALUE_STRING: n = VMNum::Of(kW_String, 0, 0, 0); n.s = var.pRefString; break;
        case VALUE_INT32: n = VMNum::Of(kW_Int, 0, var.v32, 0); break;
        case VALUE_INT64: case VALUE_PTR: case VALUE_OBJECT: n = VMNum::Of(kW_Long, 0, 0, var.v64); break;
        case VALUE_UNDEFINED: case VALUE_NULL:
          // Undefined or null converts only to a bool target; every other target is an error.
          if (t == 4) {
            undefinedToBool = true;
            break;
          }
          VMError(exec, "DoConv :1: illegal undefined/null use");
          return end;
        // The code goes on past the variable when errors are suppressed: it is released first.
        case VALUE_ARRAY: VM_ReleaseItem(sp, 5); VMError(exec, "DoConv :1: illegal array use"); return end;
        case VALUE_UNSET: VMError(exec, "DoConv :1: Could not find variable"); return end;
        default: VM_ReleaseItem(sp, 5); VMError(exec, "DoConv :1: Malformed variable"); return end;
      }
      if (undefinedToBool) {
        VM_Write<int32_t>(end - 4, var.v32 != 0 ? 1 : 0);
        return end - 4;
      }
      // Rewrites f to the typed source the variable's kind stands for, so the target switches
      // below treat it like a pushed value: an INT32 variable continues as type 2, a string as
      // type 6.
      f = n.w == kW_Double ? 0 : n.w == kW_String ? 6 : n.w == kW_Int ? 2 : 3;
    } else {
      VM_ReadNum(sp, f, n);
    }
    const char* text = n.w == kW_String ? TextOf(n.s) : nullptr;
    // The result is right-aligned at the operand's end: a double (8 bytes) converted to int32 (4
    // bytes) is written at sp + 4.
    unsigned char* at = end - tsize;
    // A string parsed into a number drops its reference afterwards; a variable or string target
    // takes the reference over instead.
    bool releaseString = n.w == kW_String && t != 5 && t != 6;
    switch (t) {
      case 0: case 1: {
        double d = 0;
        switch (f) {
          case 0: d = n.d; break;
          case 1: d = t == 0 ? static_cast<double>(VM_Trunc32(n.d)) : n.d; break;
          // A bool source gives exactly 1.0 or 0.0.
          case 2: case 4: d = f == 4 ? (n.i != 0 ? 1.0 : 0.0) : n.i; break;
          case 3: d = static_cast<double>(n.l); break;
          case 6: d = ParseDoubleOrReport(text); break;
        }
        if (t == 0) VM_Write<double>(at, d); else VM_Write<float>(at, static_cast<float>(d));
        break;
      }
      case 2: case 3: case 4: {
        int64_t v = 0;
        switch (f) {
          // Double to bool rounds at one half: 0.5 gives 0 and 0.6 gives 1.
          case 0: case 1: v = t == 2 ? VM_Trunc32(n.d) : t == 3 ? VM_Trunc64(n.d) : (n.d > 0.5 ? 1 : 0); break;
          // An int32 source is true only when positive, so -1 converts to bool 0, while a bool
          // source tested just below counts any nonzero as true.
          case 2: v = t == 4 ? (n.i > 0 ? 1 : 0) : n.i; break;
          // An int64 narrowed to int32 keeps its low 32 bits: 0x100000005 becomes 5.
          case 3: v = t == 4 ? (n.l > 0 ? 1 : 0) : t == 2 ? static_cast<int32_t>(static_cast<uint32_t>(n.l)) : n.l; break;
          case 4: v = n.i != 0 ? 1 : 0; break;
          case 6: v = t == 4 ? ParseBoolOrReport(text) : ParseLongOrReport(text); break;
        }
        // Int32 and bool targets both take 4 bytes.
        if (t == 3) VM_Write<int64_t>(at, v); else VM_Write<int32_t>(at, static_cast<int32_t>(v));
        break;
      }
      case 5: {
        RValue v;
        v.v64 = 0;
        v.flags = 0;
        switch (f) {
          // An int32 source becomes a real variable, an int64 stays int64, and a bool keeps the
          // BOOL kind with 1.0 or 0.0.
          case 0: case 1: v.val = n.d; v.kind = VALUE_REAL; break;
          case 2: v.val = n.i; v.kind = VALUE_REAL; break;
          case 3: v.v64 = n.l; v.kind = VALUE_INT64; break;
          case 4: v.val = n.i != 0 ? 1.0 : 0.0; v.kind = VALUE_BOOL; break;
          case 6: v.pRefString = n.s; v.kind = VALUE_STRING; break;
        }
        std::memcpy(at, &v, 16);
        break;
      }
      case 6: {
        RefString* s = nullptr;
        switch (f) {
          // %g keeps six significant digits, so 3.14159265 becomes "3.14159"; a string source
          // passes on its own reference.
          case 0: case 1: s = Format("%g", n.d); break;
          case 2: s = Format("%d", n.i); break;
          case 3: s = Format("%" PRId64, n.l); break;
          case 4: s = new RefString(n.i != 0 ? "true" : "false"); break;
          case 6: s = n.s; break;
        }
        VM_Write<RefString*>(at, s);
        break;
      }
    }
    if (releaseString && n.s != nullptr) n.s->dec();
    return at;
  });
}

// ---- Neg and Not -------------------------------------------------------------------------------

namespace {

// The number a string operand of Neg or Not stands for; false after the reports.
bool StringNumber(const RefString* s, const char* message, VMExec* exec, double& d) {
  // Both the parse error and the execution error are reported; the callers then place 0.0 as the
  // result.
  bool ok;
  d = ParseDouble(TextOf(s), ok);
  if (ok) return true;
  QZError("unable to convert string \"%s\" to float", Shown(TextOf(s)));
  VMError(exec, "%s", message);
  return false;
}

double FlipSign(double d) { return -d; }
// Truncates to 64 bits and complements them: 5.0 becomes -6.0.
double Complement(double d) { return static_cast<double>(~VM_Trunc64(d)); }

// A one-operand script mode: box, convert, place a real (or the 4-byte not result).
template <typename Conv, typename F>
unsigned char* UnaryScript(unsigned int instr, unsigned char* sp, VMExec* exec, const char* missing, Conv conv,
                           const char* failed, F f) {
  // Same shape as ConvScript: conv's code 0 places the real f makes from the number, 1 throws the
  // failed message, any other code places undefined.
  const int type = static_cast<int>((instr >> 16) & 0xF);
  const int size = ParamSizeOnStack(type);
  if (!VM_CanPop(exec, sp, size)) return sp;
  unsigned char* end = sp + size;
  OwnedRValue v, n;
  v.kind = VALUE_UNSET;
  VM_BoxType(v, type, sp);
  if (RValue_Kind(&v) == VALUE_UNSET) {
    JSThrowReferenceError(missing);
    return VM_PlaceUndefined(end);
  }
  int code = conv(n, v);
  if (code == 1) JSThrowTypeError(failed);
  if (code != 0) return VM_PlaceUndefined(end);
  SetReal(VM_Cell(end - 16), f(REAL_RValue(&n)));
  return end - 16;
}

// Adapts F_JS_ToNumber to the two-argument conv form UnaryScript calls.
int ToNumber(RValue& out, const RValue& in) { return F_JS_ToNumber(out, in, false); }

// Typed Neg or Not in place; op is the double operation, the integer ones follow by type.
unsigned char* UnaryTyped(unsigned int instr, unsigned char* sp, VMExec* exec, bool neg) {
  const int type = static_cast<int>((instr >> 16) & 0xF);
  // An out-of-range type leaves the stack unchanged without reporting anything.
  if (type > 6) return sp;
  if (!VM_CanPop(exec, sp, ParamSizeOnStack(type))) return sp;
  const char* stringMessage = neg ? "DoNeg :: Execution Engine - Cannot operate on string type"
                                  : "DoNot :: Execution Engine - Cannot operate on string type";
  return VM_ReleasingOnError(sp, type, -1, [&]() -> unsigned char* {
    auto onDouble = neg ? FlipSign : Complement;
    switch (type) {
      case 0: VM_Write<double>(sp, onDouble(VM_Read<double>(sp))); return sp;
      case 1: {
        float f = VM_Read<float>(sp);
        // Neg negates the float; Not truncates it to int32 and complements, so 2.0 becomes -3.0.
        VM_Write<float>(sp, neg ? -f : static_cast<float>(~VM_Trunc32(f)));
        return sp;
      }
      case 2: {
        uint32_t i = VM_Read<uint32_t>(sp);
        // Negation is done unsigned so that the most negative value wraps to itself instead of
        // overflowing.
        VM_Write<uint32_t>(sp, neg ? 0u - i : ~i);
        return sp;
      }
      case 4: {
        int32_t i = VM_Read<int32_t>(sp);
        // For a bool Not is logical (0 to 1, anything else to 0) while Neg is arithmetic.
        VM_Write<int32_t>(sp, neg ? static_cast<int32_t>(0u - static_cast<uint32_t>(i)) : (i == 0 ? 1 : 0));
        return sp;
      }
      case 3: {
        uint64_t l = VM_Read<uint64_t>(sp);
        VM_Write<uint64_t>(sp, neg ? 0u - l : ~l);
        return sp;
      }
      case 6: {
        RefString* s = VM_Read<RefString*>(sp);
        double d = 0;
        bool ok = StringNumber(s, stringMessage, exec, d);
        if (s != nullptr) s->dec();
        // The string pointer's slot becomes a 16-byte real cell ending where the pointer ended,
        // hence the 8-byte move.
        sp -= 8;
        SetReal(VM_Cell(sp), ok ? onDouble(d) : 0.0);
        return sp;
      }
      default: {
        RValue* v = VM_Cell(sp);
        switch (RValue_Kind(v)) {
          // A BOOL variable keeps its kind with the changed value, so Neg of true leaves a BOOL
          // holding -1.0.
          case VALUE_REAL: case VALUE_BOOL: v->val = onDouble(v->val); return sp;
          case VALUE_INT32: v->v32 = neg ? static_cast<int32_t>(0u - static_cast<uint32_t>(v->v32)) : ~v->v32; return sp;
          case VALUE_INT64: v->v64 = neg ? static_cast<int64_t>(0u - static_cast<uint64_t>(v->v64)) : ~v->v64; return sp;
          case VALUE_STRING: {
            double d = 0;
            bool ok = StringNumber(v->pRefString, stringMessage, exec, d);
            // The string reference is released before its cell is overwritten with the real.
            FREE_RValue(v);
            SetReal(v, ok ? onDouble(d) : 0.0);
            return sp;
          }
          case VALUE_ARRAY: VMError(exec, neg ? "DoNeg :1: illegal array use" : "DoNot :: illegal array use"); return sp;
          case VALUE_PTR: VMError(exec, neg ? "DoNeg :1: illegal pointer use" : "DoNot :: Malformed variable"); return sp;
          case VALUE_UNDEFINED: VMError(exec, neg ? "DoNeg :1: undefined value" : "DoNot :: Malformed variable"); return sp;
          default: VMError(exec, neg ? "DoNeg :1: Malformed variable" : "DoNot :: Malformed variable"); return sp;
        }
      }
    }
  });
}

double NegateNumber(double d) {
  // Any NaN becomes a NaN with its sign bit clear instead of one with its sign flipped.
  if (std::isnan(d)) {
    const uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    std::memcpy(&d, &bits, 8);
    return d;
  }
  return -d;
}

}  // namespace

unsigned char* DoNeg(unsigned int instr, unsigned char* sp, const unsigned char*, VMExec* exec) {
  switch ((instr >> 8) & 0xF) {
    case 1: return UnaryScript(instr, sp, exec, "could not find lhs variable in unary-", ToNumber,
                               "Unary - could not convert expr to a number", NegateNumber);
    // Mode 2 is unary plus: the operand is converted to a number and placed unchanged.
    case 2: return UnaryScript(instr, sp, exec, "could not find lhs variable in unary - #2", ToNumber,
                               "Unary - could not convert expr to a number", [](double d) { return d; });
    default: return UnaryTyped(instr, sp, exec, true);
  }
}

unsigned char* DoNot(unsigned int instr, unsigned char* sp, const unsigned char*, VMExec* exec) {
  switch ((instr >> 8) & 0xF) {
    case 1: {
      const int type = static_cast<int>((instr >> 16) & 0xF);
      const int size = ParamSizeOnStack(type);
      if (!VM_CanPop(exec, sp, size)) return sp;
      unsigned char* end = sp + size;
      OwnedRValue v;
      v.kind = VALUE_UNSET;
      VM_BoxType(v, type, sp);
      if (RValue_Kind(&v) == VALUE_UNSET) {
        JSThrowReferenceError("could not find lhs variable in logical not");
        return VM_PlaceFalse(end);
      }
      // Logical not of the script truth value, placed as a 4-byte int: 0 when the operand is
      // truthy, 1 otherwise.
      VM_Write<int32_t>(end - 4, JS_ToBoolean(v) ? 0 : 1);
      return end - 4;
    }
    case 2: return UnaryScript(instr, sp, exec, "could not find lhs variable in binary not", F_JS_ToInt32,
                               "Unary ~ could not convert expr to a number",
                               [](double d) { return static_cast<double>(~static_cast<int32_t>(d)); });
    default: return UnaryTyped(instr, sp, exec, false);
  }
}
