// Number text: the layout of a shortest round-trip digit string as the script runtime prints
// numbers (plain decimal for moderate exponents, "d.ddde+X" beyond), and locale-independent
// number formatting and parsing used by the value conversions.
//
// All functions are thread-safe and never consult or change the process locale.
#pragma once

#include <cstddef>
#include <cstdint>

// Lays out the digits d1..dn (no leading or trailing zeros) of the value 0.d1..dn × 10^decpt
// with its sign into out (out_size bytes). Returns the position of the terminating NUL, or null
// when out_size is smaller than n + 6 or the text does not fit.
char* g__fmt_D2A(char* out, const char* digits, const char* digitsEnd, int decpt, bool negative,
                 size_t outSize);

// The text of a double: ndig 0 gives the shortest digits that read back as the same double,
// ndig > 0 at most ndig significant digits; laid out by g__fmt_D2A. NaN gives "NaN",
// infinities "Infinity" and "-Infinity", zeros "0" and "-0". Returns the position of the NUL, or
// null when bufsize is too small.
char* g_dfmt(char* buf, const double* d, int ndig, size_t bufsize);

// Shortest round-trip digits of a finite, non-zero |d| into digits (at least 18 bytes, not
// NUL-terminated) and its decimal exponent (value = 0.digits × 10^decpt). Returns the digit count.
int Number_ShortestDigits(double d, char* digits, int* decpt);

// Decimal text of an integer; returns the position after the last character (not terminated).
char* Number_FormatInt64(char* out, int64_t value);
// The value with exactly two decimals, as printf "%.2f" in the "C" locale; out holds at least
// 330 bytes. Returns the position after the last character (not terminated).
char* Number_FormatFixed2(char* out, double value);

// strtod / strtoll in the "C" locale, whatever locale the calling thread uses.
double Number_StrToD(const char* text, char** end);
long long Number_StrToLL(const char* text, char** end, int base);

// value in radix 2 to 36 (lower-case digits, '-' for negatives) into buf; any other radix writes "".
char* _itoa(int value, char* buf, int radix);
