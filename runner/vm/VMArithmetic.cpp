// The binary arithmetic, bitwise and shift instructions: Add, Sub, Mul, Div, Rem, Mod, And, Or,
// Xor, Shl and Shr. The right operand lies on top of the stack, the left one beneath it; their
// static types are the instruction's bits 16-19 (right) and 20-23 (left).
//
// Plain mode reads each operand into a working type (a variable by the kind of its value; strings
// parsed as numbers where the instruction wants a number), looks the working pair up in the
// instruction's operation, and writes the result where the operands ended: a whole value with its
// kind when either static type is a variable, else a bare item of the result type. The script
// mode (the mode nibble, bits 8-11) boxes both operands into values and applies the script
// conversions; its result is always a whole value. Errors go through VMError (the code ends) or,
// for conversions that may go on, QZError. See VM.h.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/ObjectProperties.h"
#include "core/OwnedRValue.h"
#include "core/ScriptConversion.h"
#include "core/ScriptException.h"
#include "core/ValueConversion.h"
#include "vm/VM.h"
#include "vm/VMFastPaths.h"
#include "vm/VMOperand.h"

namespace {

// The texts of one instruction: its name, the unboxing errors of the right and the left operand
// (array, pointer, undefined, any other kind), a string that is not a number, and no operation.
struct Texts {
  // Indexed by the bad value VM_ReadNum leaves in VMNum: 0 array, 1 pointer, 2 undefined, 3 any
  // other kind, as the struct comment orders them.
  const char* right[4];
  const char* left[4];
  const char* notANumber;
  const char* noOperation;
};

// VM_SIDE_TEXTS builds one side's four texts in that order; VM_TEXTS puts the side "1" set in
// right and the side "2" set in left.
#define VM_SIDE_TEXTS(name, side) \
  {name " :" side ": illegal array use", name " :" side ": illegal pointer use", name " :" side ": undefined value", name " :" side ": Malformed variable"}
#define VM_TEXTS(name, noOp) \
  {VM_SIDE_TEXTS(name, "1"), VM_SIDE_TEXTS(name, "2"), name " :: Execution Engine - Cannot operate on string type", noOp}

const Texts kAdd = VM_TEXTS("DoAdd", "DoAdd :: Execution Error");
const Texts kSub = VM_TEXTS("DoSub", "DoSub:: Execution Error");
// kMul and kShl are written out by hand, so their texts do not follow the macro's pattern.
const Texts kMul = {{"illegal array use", "illegal pointer use", "undefined value", "Variable is malformed"},
                    {"Variable is malformed", "illegal pointer use", "undefined value", "Variable is malformed"},
                    "DoMul :: Execution Error",
                    "DoMul :: Execution Error"};
const Texts kDiv = VM_TEXTS("DoDiv", "DoDiv :: Execution Error");
const Texts kRem = VM_TEXTS("DoRem", "DoRem :: Execution Error");
const Texts kMod = VM_TEXTS("DoMod", "DoMod :: Execution Error");
const Texts kAnd = VM_TEXTS("DoAnd", "DoAnd :: Execution Error");
const Texts kOr = VM_TEXTS("DoOr", "DoOr :: Execution Error");
const Texts kXor = VM_TEXTS("DoXor", "DoXor :: Execution Error");
const Texts kShl = {{"DoShl :: illegal array use", "DoShl :: illegal pointer use", "DoShl :: undefined value", "DoShl :: Malformed variable"},
                    VM_SIDE_TEXTS("DoShl", "2"),
                    "DoShl :: Execution Engine - Cannot operate on string type",
                    "DoShl :: Execution Error"};
const Texts kShr = VM_TEXTS("DoShr", "DoShr :: Execution Error");
#undef VM_TEXTS
#undef VM_SIDE_TEXTS

// Reads one operand into its working type; false after an unboxing or string error (reported).
bool ReadWorking(const unsigned char* p, int type, bool stringsToNumbers, const Texts& t, bool right, VMExec* exec,
                 VMNum& n) {
  // A failed read has set n.bad, which picks the text reported for this side.
  if (!VM_ReadNum(p, type, n)) {
    VMError(exec, "%s", (right ? t.right : t.left)[n.bad]);
    return false;
  }
  // Only when stringsToNumbers is set: a leading number is enough, e.g. "12abc" gives 12.0, while
  // a null or empty text, or one with no leading number, reports both a QZError and a VMError.
  if (n.w == kW_String && stringsToNumbers) {
    const char* text = n.s != nullptr && n.s->get() != nullptr ? n.s->get() : "";
    char* end = nullptr;
    double d = std::strtod(text, &end);
    // strtod consuming nothing is the only failure tested here.
    if (end == text) {
      QZError("unable to convert string \"%s\" to float", text);
      VMError(exec, "%s", t.notANumber);
      return false;
    }
    n.w = kW_Double;
    n.d = d;
  }
  return true;
}

// AsLong is called only where the side is an int or long; AsDouble widens any of the three numeric
// kinds.
double AsDouble(const VMNum& n) { return n.w == kW_Double ? n.d : n.w == kW_Long ? static_cast<double>(n.l) : n.i; }
int64_t AsLong(const VMNum& n) { return n.w == kW_Long ? n.l : n.i; }
// The Wrap helpers compute through unsigned types so overflow wraps instead of being undefined;
// e.g. WrapAdd32(INT32_MAX, 1) gives INT32_MIN.
int32_t WrapAdd32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t WrapSub32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t WrapMul32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
int64_t WrapAdd64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t WrapSub64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t WrapMul64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
// Quotients and remainders that never trap: the most negative value by -1 wraps to itself, rest 0.
int32_t Quot32(int32_t a, int32_t b) { return b == -1 ? WrapSub32(0, a) : a / b; }
int64_t Quot64(int64_t a, int64_t b) { return b == -1 ? WrapSub64(0, a) : a / b; }
// A remainder by -1 is 0 directly, so the most negative value by -1 never reaches %. None of these
// helpers tests for a zero divisor; the operations test it before calling them.
int32_t Rem32(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }
int64_t Rem64(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

// Builders of a working number of one kind, every other field zero.
VMNum Double(double d) { return VMNum::Of(kW_Double, d, 0, 0); }
VMNum Int(int32_t i) { return VMNum::Of(kW_Int, 0, i, 0); }
VMNum Long(int64_t l) { return VMNum::Of(kW_Long, 0, 0, l); }
// Integer pairs: int32 when both are int32, else int64.
bool BothInts(const VMNum& l, const VMNum& r) { return l.w == kW_Int && r.w == kW_Int; }
// Integers holds when each side is an int or long; Integers(l, l) below is the same test for one
// side.
bool Integers(const VMNum& l, const VMNum& r) {
  return (l.w == kW_Int || l.w == kW_Long) && (r.w == kW_Int || r.w == kW_Long);
}
// A pair is numeric when each side is an int, long or double; e.g. int with double passes, while
// bool with int or any string fails, and the caller then reports noOperation.
bool Numbers(const VMNum& l, const VMNum& r) { return Integers(l, r) || ((l.w == kW_Double || Integers(l, l)) && (r.w == kW_Double || Integers(r, r))); }

const char* TextOf(const RefString* s) { return s != nullptr && s->get() != nullptr ? s->get() : ""; }

// Lengths come from size(), not a scan, and a null side counts as empty; the result holds both
// texts back to back with a closing zero.
RefString* Concat(const RefString* a, const RefString* b) {
  const char* at = TextOf(a);
  const char* bt = TextOf(b);
  size_t an = a != nullptr ? static_cast<size_t>(a->size()) : 0, bn = b != nullptr ? static_cast<size_t>(b->size()) : 0;
  auto* text = static_cast<char*>(MemoryManager::Alloc(an + bn + 1, __FILE__, __LINE__, false));
  std::memcpy(text, at, an);
  std::memcpy(text + an, bt, bn);
  text[an + bn] = '\0';
  return new RefString(text, static_cast<int32_t>(an + bn));
}

// The text repeated count times; null when the length would leave the 32-bit range.
RefString* Repeat(const RefString* s, int64_t count) {
  // Unlike Concat, the length comes from strlen, so the text counts only up to its first zero.
  const char* text = TextOf(s);
  size_t n = std::strlen(text);
  // A count of zero or less, or an empty text, gives an empty string, never null.
  if (count <= 0 || n == 0) return new RefString("");
  // Checked before allocating: e.g. a 2-character text repeated 1.5e9 times needs 3e9 characters,
  // above the 32-bit maximum, and gives null.
  if (static_cast<uint64_t>(count) * n > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return nullptr;
  size_t total = n * static_cast<size_t>(count);
  auto* out = static_cast<char*>(MemoryManager::Alloc(total + 1, __FILE__, __LINE__, false));
  // Doubling what is already written: a long repetition of a short text takes a few copies.
  std::memcpy(out, text, n);
  // Each pass copies min(done, total - done) bytes from the start; e.g. "abc" 5 times (total 15)
  // grows 3, 6, 12, 15.
  for (size_t done = n; done < total;) {
    size_t part = done <= total - done ? done : total - done;
    std::memcpy(out + done, out, part);
    done += part;
  }
  out[total] = '\0';
  return new RefString(out, static_cast<int32_t>(total));
}

// The number a string operand of Add gives on the number's side: strtod (truncated to 32 bits) for
// a double, strtoll otherwise.
bool ParseForAdd(const VMNum& s, bool forDouble, int64_t& out) {
  // Always answers true: a string with no leading number reports a QZError and adds 0. On the
  // double side the strtod value goes through VM_Trunc32 before it is added.
  const char* text = TextOf(s.s);
  char* end = nullptr;
  if (forDouble) {
    double d = std::strtod(text, &end);
    out = VM_Trunc32(d);
  } else {
    out = std::strtoll(text, &end, 10);
  }
  if (end == text) {
    QZError(forDouble ? "unable to convert string \"%s\" to float" : "unable to convert string \"%s\" to int64", text);
    out = 0;
  }
  return true;
}

// ---- The operations: each fills out, or answers false when the pair has none ------------------

bool OpAdd(const VMNum& l, const VMNum& r, VMNum& out, VMExec*) {
  // Two strings are joined into a new string.
  if (l.w == kW_String && r.w == kW_String) {
    out = VMNum::Of(kW_String, 0, 0, 0);
    out.s = Concat(l.s, r.s);
    return true;
  }
  // Only a string on the right mixes with a number: it is parsed to the left's kind, e.g. int 5
  // plus "3x" gives int 8 since strtoll reads 3. A string on the left with a number on the right
  // fails Numbers and ends with noOperation.
  if (r.w == kW_String && (l.w == kW_Double || l.w == kW_Int || l.w == kW_Long)) {
    int64_t n = 0;
    ParseForAdd(r, l.w == kW_Double, n);
    out = l.w == kW_Double ? Double(l.d + static_cast<double>(n)) : l.w == kW_Int ? Int(WrapAdd32(l.i, static_cast<int32_t>(n))) : Long(WrapAdd64(l.l, n));
    return true;
  }
  if (!Numbers(l, r)) return false;
  // Two int32 give a wrapped int32, any int/long mix a wrapped int64, and any double side a
  // double.
  if (BothInts(l, r)) out = Int(WrapAdd32(l.i, r.i));
  else if (Integers(l, r)) out = Long(WrapAdd64(AsLong(l), AsLong(r)));
  else out = Double(AsDouble(l) + AsDouble(r));
  return true;
}

bool OpSub(const VMNum& l, const VMNum& r, VMNum& out, VMExec*) {
  if (!Numbers(l, r)) return false;
  if (BothInts(l, r)) out = Int(WrapSub32(l.i, r.i));
  else if (Integers(l, r)) out = Long(WrapSub64(AsLong(l), AsLong(r)));
  else out = Double(AsDouble(l) - AsDouble(r));
  return true;
}

bool OpMul(const VMNum& l, const VMNum& r, VMNum& out, VMExec* exec) {
  // Repetition needs the string on the right and an int or double count on the left, the double
  // going through VM_Trunc32; a long count falls to Numbers and fails. Too long a result reports
  // the error and still places an empty string.
  if (r.w == kW_String && (l.w == kW_Double || l.w == kW_Int)) {
    RefString* s = Repeat(r.s, l.w == kW_Double ? VM_Trunc32(l.d) : l.i);
    if (s == nullptr) {
      VMError(exec, "DoMul :: Execution Error");
      s = new RefString("");
    }
    out = VMNum::Of(kW_String, 0, 0, 0);
    out.s = s;
    return true;
  }
  if (!Numbers(l, r)) return false;
  if (BothInts(l, r)) out = Int(WrapMul32(l.i, r.i));
  else if (Integers(l, r)) out = Long(WrapMul64(AsLong(l), AsLong(r)));
  else out = Double(AsDouble(l) * AsDouble(r));
  return true;
}

bool OpDiv(const VMNum& l, const VMNum& r, VMNum& out, VMExec* exec) {
  if (!Numbers(l, r)) return false;
  // Any double side divides as doubles with no zero test, so a zero divisor follows floating-point
  // rules.
  if (!Integers(l, r)) {
    out = Double(AsDouble(l) / AsDouble(r));
    return true;
  }
  // An integer zero divisor reports the error and places Int 0, so the stack still shrinks as
  // usual.
  if (AsLong(r) == 0) {
    VMError(exec, "DoDiv :: Divide by zero");
    out = Int(0);
    return true;
  }
  // Quotients truncate toward zero as in C++, e.g. -7 by 2 gives -3.
  out = BothInts(l, r) ? Int(Quot32(l.i, r.i)) : Long(Quot64(AsLong(l), AsLong(r)));
  return true;
}

bool OpRem(const VMNum& l, const VMNum& r, VMNum& out, VMExec* exec) {
  if (!Numbers(l, r)) return false;
  // A double divisor counts as zero when it truncates to 0 and is below 1 in magnitude, e.g. 0.5.
  bool zero = r.w == kW_Double ? (VM_Trunc32(r.d) == 0 && std::fabs(r.d) < 1.0) : AsLong(r) == 0;
  if (zero) {
    VMError(exec, "DoRem :: Divide by zero");
    out = Int(0);
    return true;
  }
  // Every branch places the truncated integer quotient, only its kind differs: int with double
  // gives a double of the 32-bit quotient, double with long a long, any other double pair a double
  // of the 64-bit quotient; e.g. int 7 and int 2 give Int 3.
  if (l.w == kW_Int && r.w == kW_Double) out = Double(Quot32(l.i, VM_Trunc32(r.d)));
  else if (l.w == kW_Double && r.w == kW_Long) out = Long(Quot64(VM_Trunc64(l.d), r.l));
  else if (l.w == kW_Double || r.w == kW_Double)
    out = Double(static_cast<double>(Quot64(l.w == kW_Double ? VM_Trunc64(l.d) : AsLong(l), r.w == kW_Double ? VM_Trunc64(r.d) : AsLong(r))));
  else if (BothInts(l, r)) out = Int(Quot32(l.i, r.i));
  else out = Long(Quot64(AsLong(l), AsLong(r)));
  return true;
}

bool OpMod(const VMNum& l, const VMNum& r, VMNum& out, VMExec* exec) {
  if (!Numbers(l, r)) return false;
  // A double divisor below 1e-10 in magnitude counts as zero.
  bool zero = r.w == kW_Double ? std::fabs(r.d) < 1e-10 : AsLong(r) == 0;
  if (zero) {
    VMError(exec, "DoMod :: Divide by zero");
    out = Int(0);
    return true;
  }
  // A pair with a double uses fmod; integer pairs use the C++ remainder, whose sign follows the
  // left, e.g. -7 mod 3 gives -1.
  if (!Integers(l, r)) out = Double(std::fmod(AsDouble(l), AsDouble(r)));
  else if (BothInts(l, r)) out = Int(Rem32(l.i, r.i));
  else out = Long(Rem64(AsLong(l), AsLong(r)));
  return true;
}

enum class Bit { And, Or, Xor };

template <Bit B>
int64_t Apply(int64_t a, int64_t b) {
  // B is a template argument, so each instance keeps one operation.
  return B == Bit::And ? (a & b) : B == Bit::Or ? (a | b) : (a ^ b);
}

template <Bit B>
bool OpBit(const VMNum& l, const VMNum& r, VMNum& out, VMExec*) {
  // Two bools give a bool; Xor is their inequality.
  if (l.w == kW_Bool && r.w == kW_Bool) {
    bool a = l.i != 0, b = r.i != 0;
    out = VMNum::Of(kW_Bool, 0, B == Bit::And ? (a && b) : B == Bit::Or ? (a || b) : (a != b), 0);
    return true;
  }
  // And and Or of a double with a bool truncate the double to 64 bits; And uses the bool's stored
  // value, Or counts it as 1 only when it is exactly 1. Xor of such a pair falls through and
  // fails, since bools are not Numbers.
  if (B != Bit::Xor && ((l.w == kW_Double && r.w == kW_Bool) || (l.w == kW_Bool && r.w == kW_Double))) {
    const VMNum& d = l.w == kW_Double ? l : r;
    const VMNum& b = l.w == kW_Bool ? l : r;
    int64_t bv = B == Bit::And ? b.i : (b.i == 1 ? 1 : 0);
    out = Double(static_cast<double>(Apply<B>(VM_Trunc64(d.d), bv)));
    return true;
  }
  if (!Numbers(l, r)) return false;
  int64_t a = l.w == kW_Double ? VM_Trunc64(l.d) : AsLong(l);
  int64_t b = r.w == kW_Double ? VM_Trunc64(r.d) : AsLong(r);
  // Any double side makes a double result, two int32 an int32, any other pair an int64.
  if (l.w == kW_Double || r.w == kW_Double) out = Double(static_cast<double>(Apply<B>(a, b)));
  else if (BothInts(l, r)) out = Int(static_cast<int32_t>(Apply<B>(l.i, r.i)));
  else out = Long(Apply<B>(a, b));
  return true;
}

// Plain shifts; unsignedShr shifts right logically (the script mode's rule for every count).
bool Shift(const VMNum& l, const VMNum& r, VMNum& out, bool left, bool unsignedShr) {
  if (!Numbers(l, r)) return false;
  // The count comes from the right side, truncated when it is a double.
  int64_t count = r.w == kW_Double ? VM_Trunc64(r.d) : AsLong(r);
  // An int32 left with a right that is not a long shifts in 32 bits with the count masked to 5
  // bits, e.g. 1 shifted left by 33 gives 2.
  bool narrow = l.w == kW_Int && r.w != kW_Long;
  if (narrow) {
    uint32_t v = static_cast<uint32_t>(l.i);
    int c = static_cast<int>(count & 31);
    int32_t res = left ? static_cast<int32_t>(v << c)
                       : unsignedShr ? static_cast<int32_t>(v >> c) : static_cast<int32_t>(l.i >> c);
    // A double count makes the result a double, read as unsigned after an unsigned right shift: -8
    // shifted by 0 gives 4294967288.0 with a double count but Int -8 with an int count.
    out = r.w == kW_Double ? Double(unsignedShr && !left ? static_cast<double>(static_cast<uint32_t>(res)) : res) : Int(res);
    return true;
  }
  int64_t value = l.w == kW_Double ? VM_Trunc64(l.d) : AsLong(l);
  // The 64-bit path masks the count to 6 bits, and makes the result a double when either side is a
  // double, else a long.
  int c = static_cast<int>(count & 63);
  int64_t res = left ? static_cast<int64_t>(static_cast<uint64_t>(value) << c)
                     : unsignedShr ? static_cast<int64_t>(static_cast<uint64_t>(value) >> c) : (value >> c);
  if (l.w == kW_Double || r.w == kW_Double) out = Double(static_cast<double>(res));
  else out = Long(res);
  return true;
}

typedef bool (*Operation)(const VMNum&, const VMNum&, VMNum&, VMExec*);

// The plain mode: read, look up, compute, place.
unsigned char* Plain(unsigned int instr, unsigned char* sp, VMExec* exec, const Texts& t, bool stringsToNumbers,
                     Operation op, bool shiftLeft = false, bool shiftRight = false) {
  // The right type is bits 16-19, the left 20-23; e.g. left type 5 (16 bytes) and right type 2 (4
  // bytes) pop 20 bytes, and end then lies 20 bytes above sp.
  const int rtype = static_cast<int>((instr >> 16) & 0xF), ltype = static_cast<int>((instr >> 20) & 0xF);
  const int rsize = ParamSizeOnStack(rtype), lsize = ParamSizeOnStack(ltype);
  // On underflow nothing is popped: sp comes back unchanged after VM_CanPop has reported it.
  if (!VM_CanPop(exec, sp, rsize + lsize)) return sp;
  unsigned char* end = sp + rsize + lsize;
  return VM_ReleasingOnError(sp, rtype, ltype, [&] {
    VMNum r, l, out;
    // The right item lies at sp and is read first; the left, above it, is read only when the right
    // succeeded.
    bool ok = ReadWorking(sp, rtype, stringsToNumbers, t, true, exec, r) &&
              ReadWorking(sp + rsize, ltype, stringsToNumbers, t, false, exec, l);
    if (ok) {
      // Shifts pass a null op and go to Shift instead; bit 15 selects the logical right shift, and
      // only for Shr.
      bool has = shiftLeft || shiftRight ? Shift(l, r, out, shiftLeft, shiftRight && (instr & 0x8000u) != 0)
                                         : op(l, r, out, exec);
      if (!has) {
        VMError(exec, "%s", t.noOperation);
        ok = false;
      }
    }
    // Any failure places undefined, so the stack still loses both operands and gains one item.
    if (!ok) out = VMNum::Of(kW_Undefined, 0, 0, 0);
    // Both operand items are released before the result is placed at end.
    VM_ReleaseItem(sp, rtype);
    VM_ReleaseItem(sp + rsize, ltype);
    // Type 5 on either side places a whole value with its kind; otherwise a bare item of the
    // result type.
    return VM_PlaceNum(end, out, ltype == 5 || rtype == 5);
  });
}

// ---- The script mode --------------------------------------------------------------------------

// Boxes both operands; false (after the reference error) when one is missing, the left checked
// first. The temporaries own what the items held.
bool BoxBoth(unsigned int instr, unsigned char* sp, OwnedRValue& l, OwnedRValue& r, const char* leftMissing,
             const char* rightMissing) {
  const int rtype = static_cast<int>((instr >> 16) & 0xF), ltype = static_cast<int>((instr >> 20) & 0xF);
  // Both start unset so that a side the boxing leaves unfilled reads as missing; the left is
  // reported first although the right is boxed first.
  r.kind = VALUE_UNSET;
  l.kind = VALUE_UNSET;
  VM_BoxType(r, rtype, sp);
  VM_BoxType(l, ltype, sp + ParamSizeOnStack(rtype));
  if (RValue_Kind(&l) == VALUE_UNSET) {
    JSThrowReferenceError(leftMissing);
    return false;
  }
  if (RValue_Kind(&r) == VALUE_UNSET) {
    JSThrowReferenceError(rightMissing);
    return false;
  }
  return true;
}

unsigned char* OperandsEnd(unsigned int instr, unsigned char* sp) {
  return sp + ParamSizeOnStack(static_cast<int>((instr >> 16) & 0xF)) + ParamSizeOnStack(static_cast<int>((instr >> 20) & 0xF));
}

// Converts by conv; a failure code 1 reports the type error; false on any failure.
template <typename Conv>
bool Convert(Conv conv, OwnedRValue& out, const RValue& in, const char* error) {
  // Code 0 is success and 1 throws the type error; any other code fails without a message.
  int code = conv(out, in);
  if (code == 1) JSThrowTypeError(error);
  return code == 0;
}

int ToNumber(RValue& out, const RValue& in) { return F_JS_ToNumber(out, in, false); }
int ToPrimitive(RValue& out, const RValue& in) { return F_JS_ToPrimitive(out, in, 0); }
int ToString(RValue& out, const RValue& in) { return F_JS_ToString(out, in); }

unsigned char* PlaceReal(unsigned char* end, double d) {
  VMNum n = Double(d);
  return VM_PlaceNum(end, n, true);
}

struct ScriptTexts {
  const char* leftMissing;
  const char* rightMissing;
  const char* leftConv;
  const char* rightConv;
};

// A numeric script-mode operation: both sides through ToNumber, then f(L, R).
template <typename F>
unsigned char* ScriptNumeric(unsigned int instr, unsigned char* sp, VMExec* exec, const ScriptTexts& t, F f) {
  const int rsize = ParamSizeOnStack(static_cast<int>((instr >> 16) & 0xF));
  const int lsize = ParamSizeOnStack(static_cast<int>((instr >> 20) & 0xF));
  if (!VM_CanPop(exec, sp, rsize + lsize)) return sp;
  unsigned char* end = OperandsEnd(instr, sp);
  OwnedRValue l, r, ln, rn;
  // Every failure places undefined at end, so both operands are consumed; on success the result is
  // always a real.
  if (!BoxBoth(instr, sp, l, r, t.leftMissing, t.rightMissing)) return VM_PlaceUndefined(end);
  if (!Convert(ToNumber, ln, l, t.leftConv) || !Convert(ToNumber, rn, r, t.rightConv)) return VM_PlaceUndefined(end);
  return PlaceReal(end, f(REAL_RValue(&ln), REAL_RValue(&rn)));
}

unsigned char* ScriptAdd(unsigned int instr, unsigned char* sp, VMExec* exec) {
  const int rsize = ParamSizeOnStack(static_cast<int>((instr >> 16) & 0xF));
  const int lsize = ParamSizeOnStack(static_cast<int>((instr >> 20) & 0xF));
  if (!VM_CanPop(exec, sp, rsize + lsize)) return sp;
  // Mode 2 adds as numbers only. Otherwise both sides go through ToPrimitive, and a string on
  // either side then makes the result the joined ToString of both, else the numeric sum.
  const bool numeric = ((instr >> 8) & 0xF) == 2;
  if (numeric) {
    static const ScriptTexts t = {"could not find variable before '+'", "could not find variable after '+'",
                                  "Could not convert left-hand-side of add operator to a number # 2",
                                  "Could not convert right-hand-side of add operator to a number # 2"};
    return ScriptNumeric(instr, sp, exec, t, [](double a, double b) { return a + b; });
  }
  unsigned char* end = OperandsEnd(instr, sp);
  OwnedRValue l, r, lp, rp;
  if (!BoxBoth(instr, sp, l, r, "could not find variable before '+' operator", "could not find variable after '+' operator"))
    return VM_PlaceUndefined(end);
  if (!Convert(ToPrimitive, lp, l, "Could not convert left-hand-side of add operator to a primitive") ||
      !Convert(ToPrimitive, rp, r, "Could not convert right-hand-side of add operator to a primitive"))
    return VM_PlaceUndefined(end);
  if (RValue_Kind(&lp) == VALUE_STRING || RValue_Kind(&rp) == VALUE_STRING) {
    OwnedRValue ls, rs;
    if (!Convert(ToString, ls, lp, "Could not convert left-hand-side of add operator to a string") ||
        !Convert(ToString, rs, rp, "Could not convert right-hand-side of add operator to a string"))
      return VM_PlaceUndefined(end);
    VMNum out = VMNum::Of(kW_String, 0, 0, 0);
    out.s = Concat(ls.pRefString, rs.pRefString);
    return VM_PlaceNum(end, out, true);
  }
  OwnedRValue ln, rn;
  if (!Convert(ToNumber, ln, lp, "Could not convert left-hand-side of add operator to a number") ||
      !Convert(ToNumber, rn, rp, "Could not convert right-hand-side of add operator to a number"))
    return VM_PlaceUndefined(end);
  return PlaceReal(end, REAL_RValue(&ln) + REAL_RValue(&rn));
}

double ScriptModValue(double l, double r) {
  double nan;
  // This bit pattern is the value the invalid cases below return.
  const uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
  std::memcpy(&nan, &bits, 8);
  // A NaN on either side, an infinite left or a zero right gives that value; an infinite right or
  // a zero left returns the left, e.g. 5 mod infinity gives 5.
  if (std::isnan(l) || std::isnan(r) || std::isinf(l) || r == 0.0) return nan;
  if (std::isinf(r) || l == 0.0) return l;
  return std::fmod(l, r);
}

// Script-mode bitwise and shift operations: ToInt32 / ToUint32 per side, a 32-bit result.
template <typename F>
unsigned char* ScriptBits(unsigned int instr, unsigned char* sp, VMExec* exec, const ScriptTexts& t, bool leftUnsigned,
                          bool rightUnsigned, F f) {
  const int rsize = ParamSizeOnStack(static_cast<int>((instr >> 16) & 0xF));
  const int lsize = ParamSizeOnStack(static_cast<int>((instr >> 20) & 0xF));
  if (!VM_CanPop(exec, sp, rsize + lsize)) return sp;
  unsigned char* end = OperandsEnd(instr, sp);
  OwnedRValue l, r, ln, rn;
  if (!BoxBoth(instr, sp, l, r, t.leftMissing, t.rightMissing)) return VM_PlaceUndefined(end);
  // Each side goes through ToUint32 when its flag is set, else ToInt32.
  if (!Convert(leftUnsigned ? F_JS_ToUint32 : F_JS_ToInt32, ln, l, t.leftConv) ||
      !Convert(rightUnsigned ? F_JS_ToUint32 : F_JS_ToInt32, rn, r, t.rightConv))
    return VM_PlaceUndefined(end);
  // The converted reals are cast to int64 before f, which makes its own 32-bit result.
  return PlaceReal(end, f(static_cast<int64_t>(REAL_RValue(&ln)), static_cast<int64_t>(REAL_RValue(&rn))));
}

// Any nonzero mode nibble: the bitwise and shift handlers use this test, while Sub, Mul, Div and
// Mod take the script path only for mode 1, Add for modes 1 and 2, and Rem never.
bool ScriptMode(unsigned int instr) { return ((instr >> 8) & 0xF) != 0; }

}  // namespace

unsigned char* DoAdd(unsigned int instr, unsigned char* sp, const unsigned char*, VMExec* exec) {
  int mode = static_cast<int>((instr >> 8) & 0xF);
  // Other nonzero modes fall through to the plain paths.
  if (mode == 1 || mode == 2) return ScriptAdd(instr, sp, exec);
  // VM_RealPair returns non-null when it placed the result itself; on null the plain mode runs.
  // Add keeps strings as strings so OpAdd can join or parse them.
  if (unsigned char* fast = VM_RealPair(instr, sp, exec, [](double a, double b) { return a + b; })) return fast;
  return Plain(instr, sp, exec, kAdd, false, OpAdd);
}

unsigned char* DoSub(unsigned int instr, unsigned char* sp, const unsigned char*, VMExec* exec) {
  if (((instr >> 8) & 0xF) == 1) {
    static const ScriptTexts t = {"could not find variable before '-'", "could not find variable after '-'",
                                  "Could not convert left-hand-side of subtraction operator to a number",
                                  "Could not convert right-hand-side of subtraction operator to a number"};
    return ScriptNumeric(instr, sp, exec, t, [](double a, double b) { return a - b; });
  }
  if (unsigned char* fast = VM_RealPair(instr, sp, exec, [](double a, double b) { return a - b; })) return fast;
  // Sub, unlike Add, parses string operands into numbers before the operation.
  return Plain(instr, sp, exec, kSub, true, OpSub);
}

unsigned char* DoMul(unsigned int instr, unsigned char* sp, const unsigned char*, VMExec* exec) {
  if (((instr >> 8) & 0xF) == 1) {
    static const ScriptTexts t = {"could not find lhs variable on multiply", "could not find lhs variable on multiply",
                                  "Could not convert left-hand-side of '*' operator to a number",
                                  "Could not convert right-hand-side of '*' operator to a number"};
    return ScriptNumeric(instr, sp, exec, t, [](double a, double b) { return a * b; });
  }
  if (unsigned char* fast = VM_RealPair(instr, sp, exec, [](double a, double b) { return a * b; })) return fast;
  // Mul keeps strings so OpMul can repeat a string operand.
  return Plain(instr, sp, exec, kMul, false, OpMul);
}

unsigned char* DoDiv(unsigned int instr, unsigned char* sp, const unsigned char*, VMExec* exec) {
  if (((instr >> 8) & 0xF) == 1) {
    static const ScriptTexts t = {"could not find lhs variable on div", "could not find lhs variable on div",
                                  "Could not convert left-hand-side of division operator to a number",
                                  "Could not convert right-hand-side of division operator to a number"};
    return ScriptNumeric(instr, sp, exec, t, [](double a, double b) { return a / b; });
  }
  if (unsigned char* fast = VM_RealPair(instr, sp, exec, [](double a, double b) { return a / b; })) return fast;
  return Plain(instr, sp, exec, kDiv, true, OpDiv);
}

unsigned char* DoRem(unsigned int instr, unsigned char* sp, const unsigned char*, VMExec* exec) {
  // Rem has no script mode and no VM_RealPair path; it always runs the plain mode.
  return Plain(instr, sp, exec, kRem, true, OpRem);
}

unsigned char* DoMod(unsigned int instr, unsigned char* sp, const unsigned char*, VMExec* exec) {
  if (((instr >> 8) & 0xF) == 1) {
    static const ScriptTexts t = {"could not find lhs variable on mod", "could not find lhs variable on mod",
                                  "Could not convert left-hand-side of '%' operator to a number",
                                  "Could not convert right-hand-side of '%' operator to a number"};
    return ScriptNumeric(instr, sp, exec, t, ScriptModValue);
  }
  return Plain(instr, sp, exec, kMod, true, OpMod);
}

unsigned char* DoAnd(unsigned int instr, unsigned char* sp, const unsigned char*, VMExec* exec) {
  if (ScriptMode(instr)) {
    static const ScriptTexts t = {"could not find variable before '&'", "could not find variable after '&'",
                                  "DoAnd - could not convert lhs expr to a number", "DoAnd - could not convert rhs expr to a number"};
    return ScriptBits(instr, sp, exec, t, false, false, [](int64_t a, int64_t b) { return static_cast<double>(static_cast<int32_t>(a & b)); });
  }
  return Plain(instr, sp, exec, kAnd, true, OpBit<Bit::And>);
}

unsigned char* DoOr(unsigned int instr, unsigned char* sp, const unsigned char*, VMExec* exec) {
  if (ScriptMode(instr)) {
    static const ScriptTexts t = {"could not find variable before '|'", "could not find variable after '|'",
                                  "DoOr - could not convert lhs expr to a number", "DoOr - could not convert rhs expr to a number"};
    return ScriptBits(instr, sp, exec, t, false, false, [](int64_t a, int64_t b) { return static_cast<double>(static_cast<int32_t>(a | b)); });
  }
  return Plain(instr, sp, exec, kOr, true, OpBit<Bit::Or>);
}

unsigned char* DoXor(unsigned int instr, unsigned char* sp, const unsigned char*, VMExec* exec) {
  if (ScriptMode(instr)) {
    static const ScriptTexts t = {"could not find variable before '^'", "could not find variable after '^'",
                                  "DoXor - could not convert lhs expr to a number", "DoXor - could not convert rhs expr to a number"};
    return ScriptBits(instr, sp, exec, t, false, false, [](int64_t a, int64_t b) { return static_cast<double>(static_cast<int32_t>(a ^ b)); });
  }
  return Plain(instr, sp, exec, kXor, true, OpBit<Bit::Xor>);
}

unsigned char* DoShl(unsigned int instr, unsigned char* sp, const unsigned char*, VMExec* exec) {
  if (ScriptMode(instr)) {
    static const ScriptTexts t = {"could not find variable before '<<'", "could not find variable after '<<'",
                                  "DoShl - could not convert lhs expr to a number", "DoShl - could not convert rhs expr to a number"};
    // The count is masked to 5 bits and the left wraps through uint32, e.g. 1 shifted left by 33
    // gives 2.
    return ScriptBits(instr, sp, exec, t, false, false, [](int64_t a, int64_t b) {
      return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31)));
    });
  }
  // The null op is never called: the shiftLeft flag routes Plain to Shift.
  return Plain(instr, sp, exec, kShl, true, nullptr, true, false);
}

unsigned char* DoShr(unsigned int instr, unsigned char* sp, const unsigned char*, VMExec* exec) {
  if (ScriptMode(instr)) {
    // Bit 15 picks the unsigned shift: both sides go through ToUint32 and the shift is logical.
    // The signed shift converts the left with ToInt32 and the right with ToUint32 and shifts
    // arithmetically.
    const bool isUnsigned = (instr & 0x8000u) != 0;
    static const ScriptTexts signedTexts = {"could not find variable before '>>'", "could not find variable after '>>'",
                                            "DoShr - could not convert lhs expr to a number",
                                            "DoShr - could not convert rhs expr to a number"};
    static const ScriptTexts unsignedTexts = {"could not find variable before '>>'", "could not find variable after '>>'",
                                              "DoShr (unsigned) - could not convert lhs expr to a number",
                                              "DoShr (unsigned) - could not convert rhs expr to a number"};
    if (isUnsigned)
      return ScriptBits(instr, sp, exec, unsignedTexts, true, true, [](int64_t a, int64_t b) {
        // e.g. -8 shifted by 0 gives 4294967288, since the left is read as unsigned.
        return static_cast<double>(static_cast<uint32_t>(a) >> (b & 31));
      });
    return ScriptBits(instr, sp, exec, signedTexts, false, true, [](int64_t a, int64_t b) {
      return static_cast<double>(static_cast<int32_t>(a) >> (b & 31));
    });
  }
  // Plain uses bit 15 the same way for its logical shift.
  return Plain(instr, sp, exec, kShr, true, nullptr, false, true);
}
