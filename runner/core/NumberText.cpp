// Number text: shortest digits from std::to_chars, laid out the way the script runtime prints
// numbers, and "C"-locale formatting and parsing helpers for the value conversions.
#include "core/NumberText.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

char* g__fmt_D2A(char* out, const char* digits, const char* digitsEnd, int decpt, bool negative,
                 size_t outSize) {
  const int n = static_cast<int>(digitsEnd - digits);
  // The n + 6 floor is checked once up front; each put also refuses to write at or past last.
  if (out == nullptr || n <= 0 || outSize < static_cast<size_t>(n) + 6) return nullptr;
  char* p = out;
  char* const last = out + outSize - 1;  // the NUL must fit at or before this byte
  // put stops one byte short of the buffer end, so the closing NUL always has a byte left.
  auto put = [&](char c) {
    if (p >= last) return false;
    *p++ = c;
    return true;
  };
  if (negative && !put('-')) return nullptr;

  // Exponent form is chosen only for very small or very large decpt: digits "15" with decpt -6
  // give "1.5e-7", while decpt 2 gives "15".
  if (decpt < -5 || decpt > n + 20) {
    put(digits[0]);
    if (n > 1) {
      put('.');
      for (int i = 1; i < n; ++i)
        if (!put(digits[i])) return nullptr;
    }
    if (!put('e')) return nullptr;
    int exponent;
    if (decpt <= 0) {
      if (!put('-')) return nullptr;
      // The value 0.d1d2 × 10^decpt equals d1.d2 × 10^(decpt-1), so the printed exponent is decpt
      // - 1, written as '-' and 1 - decpt when that is negative or zero.
      exponent = 1 - decpt;
    } else {
      if (!put('+')) return nullptr;
      exponent = decpt - 1;
    }
    char expText[12];
    auto [end, ec] = std::to_chars(expText, expText + sizeof expText, exponent);
    (void)ec;
    for (const char* e = expText; e < end; ++e)
      if (!put(*e)) return nullptr;
  } else if (decpt <= 0) {
    if (!put('0') || !put('.')) return nullptr;
    for (int i = 0; i < -decpt; ++i)
      if (!put('0')) return nullptr;
    for (int i = 0; i < n; ++i)
      if (!put(digits[i])) return nullptr;
  } else {
    // The point goes before the digit with index decpt; digits "12" give "1.2" for decpt 1 and
    // "1200" for decpt 4, with no point.
    for (int i = 0; i < n; ++i) {
      if (i == decpt && !put('.')) return nullptr;
      if (!put(digits[i])) return nullptr;
    }
    for (int i = n; i < decpt; ++i)
      if (!put('0')) return nullptr;
  }
  *p = '\0';
  return p;
}

namespace {

// Splits to_chars' scientific text ("d.ddde±X") into bare digits and decpt; drops trailing zeros.
int SplitScientific(const char* text, const char* textEnd, char* digits, int* decpt) {
  int n = 0;
  const char* p = text;
  for (; p < textEnd && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits[n++] = *p;
  int exponent = 0;
  // from_chars rejects a leading '+', so it is skipped: "1.25e+03" gives digits "125" and exponent
  // 3.
  if (p < textEnd) std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), textEnd, exponent);
  while (n > 1 && digits[n - 1] == '0') --n;
  *decpt = exponent + 1;
  return n;
}

char* CopyOut(char* buf, size_t bufsize, const char* text) {
  size_t len = strlen(text);
  if (len + 1 > bufsize) return nullptr;
  memcpy(buf, text, len + 1);
  return buf + len;
}

locale_t CLocale() {
  // The static is made once; every later call reuses the same "C" locale object.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

int Number_ShortestDigits(double d, char* digits, int* decpt) {
  char text[40];
  // The sign is dropped here because g__fmt_D2A writes it; scientific form without a precision
  // gives the shortest round-trip digits.
  auto [end, ec] = std::to_chars(text, text + sizeof text, std::fabs(d), std::chars_format::scientific);
  (void)ec;
  return SplitScientific(text, end, digits, decpt);
}

char* g_dfmt(char* buf, const double* d, int ndig, size_t bufsize) {
  const double v = *d;
  // 10 bytes hold the longest of these texts, "-Infinity", with its NUL.
  if (std::isnan(v)) return bufsize < 10 ? nullptr : CopyOut(buf, bufsize, "NaN");
  if (std::isinf(v)) return bufsize < 10 ? nullptr : CopyOut(buf, bufsize, v < 0 ? "-Infinity" : "Infinity");
  if (v == 0.0) return CopyOut(buf, bufsize, std::signbit(v) ? "-0" : "0");
  char digits[40];
  int decpt = 0;
  int n;
  if (ndig <= 0) {
    n = Number_ShortestDigits(v, digits, &decpt);
  } else {
    // A precision of ndig - 1 after the point gives ndig significant digits.
    if (ndig > 17) ndig = 17;
    char text[40];
    auto [end, ec] =
        std::to_chars(text, text + sizeof text, std::fabs(v), std::chars_format::scientific, ndig - 1);
    (void)ec;
    n = SplitScientific(text, end, digits, &decpt);
  }
  return g__fmt_D2A(buf, digits, digits + n, decpt, std::signbit(v), bufsize);
}

char* Number_FormatInt64(char* out, int64_t value) {
  return std::to_chars(out, out + 24, value).ptr;
}

char* Number_FormatFixed2(char* out, double value) {
  return std::to_chars(out, out + 330, value, std::chars_format::fixed, 2).ptr;
}

double Number_StrToD(const char* text, char** end) { return strtod_l(text, end, CLocale()); }

long long Number_StrToLL(const char* text, char** end, int base) {
  return strtoll_l(text, end, base, CLocale());
}

char* _itoa(int value, char* buf, int radix) {
  static const char kDigits[] = "zyxwvutsrqponmlkjihgfedcba9876543210123456789abcdefghijklmnopqrstuvwxyz";
  if (radix < 2 || radix > 36) {
    buf[0] = '\0';
    return buf;
  }
  // Remainders keep the sign of value, and the table is mirrored around '0', so the most negative
  // int needs no negation.
  char* p = buf;
  int v = value;
  do {
    // value -10 in radix 10: remainder 0 gives '0', then -1 gives index 34, '1'; the sign is added
    // and reversed to "-10".
    int r = v % radix;
    *p++ = kDigits[r + 35];
    v /= radix;
  } while (v != 0);
  if (value < 0) *p++ = '-';
  *p = '\0';
  // Digits come out least significant first, so the finished text is reversed in place.
  for (char *a = buf, *b = p - 1; a < b; ++a, --b) {
    char t = *a;
    *a = *b;
    *b = t;
  }
  return buf;
}
