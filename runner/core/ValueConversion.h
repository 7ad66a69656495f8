// Conversions of values to machine types, parsing of numeric strings, the text form of every
// value (STRING_RValue) and the comparison of two values of any kinds (QZCompareVal).
//
// Failures are runtime errors through QZError; with errors suppressed the conversion returns its
// stated fallback (0, 0.0, false or an empty text). Main thread only (the text renderer keeps
// per-process nesting state).
#pragma once

#include <cstdint>

#include "core/RValue.h"

// ---- Conversions -------------------------------------------------------------------------

double REAL_RValue_Ex(const RValue* v);
int32_t INT32_RValue(const RValue* v);
int64_t INT64_RValue(const RValue* v);
bool BOOL_RValue(const RValue* v);
intptr_t PTR_RValue(const RValue* v);
uint32_t HASH_RValue(const RValue* v);

// The double of a value: the payload itself for reals and bools, else REAL_RValue_Ex.
inline double REAL_RValue(const RValue* v) {
  uint32_t k = v->kind & MASK_KIND_RVALUE;
  return (k == VALUE_REAL || k == VALUE_BOOL) ? v->val : REAL_RValue_Ex(v);
}

// Truncation toward zero as the machine conversions do it: NaN and values outside the range give
// the type's minimum.
int32_t TruncateToInt32(double d);
int64_t TruncateToInt64(double d);

// ---- Parsing numeric strings (success when at least one character was consumed) -------------

// strtod rules: leading blanks, sign, exponent, hexadecimal, "inf", "nan"; trailing text ignored.
bool tryParseDouble(const char* text, double& out);
// strtoll base 10, keeping the low 32 bits.
bool tryParseInt32(const char* text, int& out);
bool tryParseInt64(const char* text, int64_t& out);
// A number is true above 0.5; else "true" / "false" in any case.
bool tryParseBool(const char* text, bool& out);

// The same parses; on failure *failed is set and, when report is true, a runtime error names the
// text. They serve QZCompareVal.
double ConvertStringToDouble(const char* text, bool report, bool* failed);
int64_t ConvertStringToInt64(const char* text, bool report, bool* failed);
bool ConvertStringToBool(const char* text, bool report, bool* failed);

// ---- Text form ---------------------------------------------------------------------------

// Appends the text of v at *pos inside the growable memory-manager buffer *buf of *capacity
// bytes (*buf may start null with capacity 0), keeps it NUL-terminated and advances *pos.
void STRING_RValue(char** pos, char** buf, int* capacity, const RValue* v);

// The arrays and structs on the path of the current rendering (kept sorted by address): other
// renderers that walk nested values (the JSON writer) share them to stop at cycles.
// STRING_AddVisited returns the position to hand back to STRING_RemoveVisited.
int STRING_AddVisited(void* p);
bool STRING_HasBeenVisited(void* p);
void STRING_RemoveVisited(void* p, int position);
// The writers of nested values (string(), the ds text forms, json_encode and json_stringify)
// recurse once per array, struct or container on the path. Past this many levels they stop with
// a runtime error instead of running out of stack.
constexpr int kMaxValueNesting = 1000;
// True, after raising that runtime error, when the path is already kMaxValueNesting deep; a
// writer then writes nothing for the value it was about to enter.
bool STRING_NestingTooDeep();

// Nesting state of STRING_RValue (reset by each outermost call).
extern int g_stringCountStackPointer;
extern int g_incQuotesSTRING_RValue;
extern void** g_stringVisitedList;
extern int g_stringVisitedCurrent;
extern int g_stringVisitedSize;

// ---- Comparison --------------------------------------------------------------------------

// The comparison tolerance of numbers (math_set_epsilon); 0.00001 at start.
extern double g_KQLMathEpsilon;

// -1 when a orders before b, 0 when equal, 1 when after or unequal, -2 when the pair cannot be
// compared (undefined against a number). relational is true for <, <=, >, >= and decides whether
// string parse failures are reported.
int QZCompareVal(const RValue& a, const RValue& b, double epsilon, bool relational);
