// The script-object conversions and comparisons (ECMAScript edition 5 abstract operations on the
// runner's values): ToNumber, ToString, ToPrimitive with an object's DefaultValue ("valueOf" /
// "toString"), ToInt32, ToUint32, ToBoolean, and the loose (==), strict (===) and relational (<)
// comparisons. The typed argument readers use ToNumber to read numbers from strings and objects.
//
// Operations returning int answer 0 done, 1 failed (a conversion failure, reported through
// QZError; with errors suppressed only the error flag is set), or 2 a script exception raised
// by "valueOf" / "toString" is unwinding. Main thread only.
#pragma once

#include "core/RValue.h"

// Hints of ToPrimitive / DefaultValue: 0 number, 1 string; 7 and 10 act as number; any other
// value is the default hint.
constexpr int JS_HINT_NUMBER = 0;
constexpr int JS_HINT_STRING = 1;
constexpr int JS_HINT_DEFAULT = 2;

// Number kinds (real, int32, int64, bool) give their value; null and undefined 0; an instance its
// id; another object goes through DefaultValue; a string is parsed as a script number literal
// ("0x" hexadecimal, "Infinity", surrounding white space; anything else left over gives NaN).
// A hexadecimal text that does not fit in an int32, or any hexadecimal text when wantInt64 is
// set, gives an int64. Other kinds leave out untouched.
int F_JS_ToNumber(RValue& out, const RValue& in, bool wantInt64 = false);
// "NaN", "Infinity", "0", shortest digits, "true"/"false", "undefined", "null", strings copied,
// objects through DefaultValue with the string hint, "[[unknown]]" for other kinds.
int F_JS_ToString(RValue& out, const RValue& in);
// Primitive kinds are copied; objects go through DefaultValue; other kinds are a failure.
int F_JS_ToPrimitive(RValue& out, const RValue& in, int hint);
// Calls "valueOf" and "toString" (in the hint's order) until one gives a primitive.
int F_JS_Object_DefaultValue(QZObjectBase* object, RValue& out, int hint);
// out becomes the real value of the number modulo 2^32 (signed / unsigned).
int F_JS_ToInt32(RValue& out, const RValue& in);
int F_JS_ToUint32(RValue& out, const RValue& in);
bool JS_ToBoolean(const RValue& value);
// True when the double has an all-ones exponent (an infinity or NaN).
bool qzisinf(double value);

// ==: out's payload receives 1.0 or 0.0 (the caller sets its kind).
int JS_Global_abstractEqualityComparison(RValue& out, const RValue& x, const RValue& y);
// ===
bool JS_Global_abstractStrictEqualityComparison(const RValue& x, const RValue& y);
// x < y: out becomes the real 1 or 0, or undefined when either side converts to NaN.
int JS_Global_abstractRelationalComparison(RValue& out, const RValue& x, const RValue& y, bool leftFirst);
