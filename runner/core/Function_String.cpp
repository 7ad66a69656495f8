// Conversion and string built-ins; see Function_String.h.
#include "core/Function_String.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/OwnedRValue.h"
#include "core/UTF8.h"
#include "core/ValueConversion.h"

namespace {

// The widest string_format result built; wider requests are cut to this width.
constexpr int kMaxFormatWidth = 65535;

// Every string result built in a std::string leaves through here. Only c_str() is passed, so the
// result ends at the text's first 0 byte.
void ResultText(RValue& r, const std::string& text) { QZCreateString(&r, text.c_str()); }

// Encodes code point c with utf8_add_char into a 4-byte buffer, then appends exactly the bytes it
// wrote (p - buf of them), so each encoding must fit in 4 bytes.
void AppendChar(std::string& out, unsigned c) {
  char buf[4];
  char* p = buf;
  utf8_add_char(&p, c);
  out.append(buf, static_cast<size_t>(p - buf));
}

// Whether sub matches at p (its character count is subLength).
inline bool MatchesAt(const char* p, const char* sub, int subLength) { return utf8_strncmp(p, sub, subLength) == 0; }

// Character starts of s, so that positions can be walked backwards.
std::vector<const char*> CharStarts(const char* s) {
  // Walks forward once and records the first byte of every character, so starts[i] is character i
  // + 1 and starts.size() is the character count.
  std::vector<const char*> starts;
  for (const char* p = s; *p != '\0';) {
    starts.push_back(p);
    utf8_extract_char(&p);
  }
  return starts;
}

// The last position from p down to 1 where sub matches; 0 when none.
int LastMatchFrom(const std::vector<const char*>& starts, int p, const char* sub, int subLength) {
  // p is a 1-based position and must not exceed starts.size(). Example: "abab", sub "ab", p 4
  // tests position 4 ("b") and then position 3 ("ab"), and returns 3.
  for (; p >= 1; --p)
    if (MatchesAt(starts[static_cast<size_t>(p - 1)], sub, subLength)) return p;
  return 0;
}

// Keeps the characters whose code points pass the test.
template <typename Keep>
void Filter(RValue& r, RValue* a, Keep keep) {
  // Each character is decoded, tested and re-encoded. Characters that fail the test are dropped,
  // so "a1-b" filtered by IsLetter gives "ab".
  std::string out;
  for (const char* p = QZGetString(a, 0); *p != '\0';) {
    unsigned c = utf8_extract_char(&p);
    if (keep(c)) AppendChar(out, c);
  }
  ResultText(r, out);
}

// Only ASCII letters and digits pass, so accented letters are dropped by string_letters and
// string_letters_digits.
bool IsLetter(unsigned c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned c) { return c >= '0' && c <= '9'; }

// Sets the process locale to the environment's for a scope, and to "C" afterwards.
class EnvironmentLocale {
 public:
  EnvironmentLocale() { std::setlocale(LC_ALL, ""); }
  ~EnvironmentLocale() { std::setlocale(LC_ALL, "C"); }
  // Copying is forbidden so that each scope resets the locale exactly once.
  EnvironmentLocale(const EnvironmentLocale&) = delete;
  EnvironmentLocale& operator=(const EnvironmentLocale&) = delete;
};

template <typename Map>
void MapCase(RValue& r, RValue* a, Map map) {
  // Runs two passes over s. The first sums the encoded size of every mapped character to reserve
  // the output, and the second appends the mapped characters. The locale is set before both passes
  // so that both map alike.
  const char* s = QZGetString(a, 0);
  EnvironmentLocale locale;
  size_t size = 0;
  for (const char* p = s; *p != '\0';) size += static_cast<size_t>(utf8_char_size(map(utf8_extract_char(&p))));
  std::string out;
  out.reserve(size);
  for (const char* p = s; *p != '\0';) AppendChar(out, map(utf8_extract_char(&p)));
  ResultText(r, out);
}

}  // namespace

// ---- Conversions ---------------------------------------------------------------------------

void F_Real(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // Reals pass straight through. Every other kind is converted by REAL_RValue_Ex.
  Result_Real(r, a[0].kind == VALUE_REAL ? a[0].val : REAL_RValue_Ex(&a[0]));
}

void F_Bool(RValue& r, CInstance*, CInstance*, int, RValue* a) { Result_Bool(r, BOOL_RValue(&a[0])); }

void F_String(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  char* text = QZKQL_string(a[0]);
  // OwnedText frees the rendered text when the scope ends, after QZCreateString has read it.
  OwnedText ownText(text);
  QZCreateString(&r, text);
}

void F_Int64(RValue& r, CInstance*, CInstance*, int, RValue* a) { Result_Int64(r, INT64_RValue(&a[0])); }

void F_Ptr(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  intptr_t p = PTR_RValue(&a[0]);
  // Whatever result held before is released before its fields are overwritten with the raw
  // pointer.
  FREE_RValue__Pre(&r);
  r.ptr = reinterpret_cast<void*>(p);
  r.flags = 0;
  r.kind = VALUE_PTR;
}

// A string argument is returned as a copy, unchanged. Negative counts act as 0. Example: x
// 3.14159, total 4, dec 2 gives width 4 + 2 + 1 = 7, format "%7.2f" and result "   3.14".
void F_StringFormat(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  if (a[0].kind == VALUE_STRING) {
    COPY_RValue(&r, &a[0]);
    return;
  }
  const double x = QZGetReal(a, 0);
  const int total = QZGetInt32(a, 1);
  const int dec = QZGetInt32(a, 2);
  // The sum is taken in 64 bits so that total + dec + 1 cannot overflow before it is clamped to
  // kMaxFormatWidth.
  int64_t width = static_cast<int64_t>(total > 0 ? total : 0) + (dec > 0 ? static_cast<int64_t>(dec) + 1 : 0);
  int precision = dec > 0 ? dec : 0;
  if (width > kMaxFormatWidth) width = kMaxFormatWidth;
  if (precision > kMaxFormatWidth) precision = kMaxFormatWidth;
  char format[32];
  std::snprintf(format, sizeof format, "%%%d.%df", static_cast<int>(width), precision);
  // The first snprintf only measures the text. The second writes into a string of exactly that
  // size, with one more byte allowed for the terminator.
  const int needed = std::snprintf(nullptr, 0, format, x);
  std::string out(static_cast<size_t>(needed > 0 ? needed : 0), '\0');
  std::snprintf(out.data(), out.size() + 1, format, x);
  ResultText(r, out);
}

// Encodes n as UTF-8 by hand, choosing the byte count from n's range. n of 127 or less, including
// negatives, keeps its low 7 bits. Example: 0xE9 gives 0xC3 0xA9. bytes[4] is never written, so
// the text stays terminated, and n 0 gives an empty string.
void F_Chr(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const int32_t n = QZGetInt32(a, 0);
  unsigned char bytes[5] = {0};
  const uint32_t u = static_cast<uint32_t>(n);
  if (n <= 127) {
    bytes[0] = static_cast<unsigned char>(u & 0x7F);
  } else if (n <= 0x7FF) {
    bytes[0] = static_cast<unsigned char>(0xC0 | (u >> 6));
    bytes[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
  } else if (n <= 0xFFFF) {
    bytes[0] = static_cast<unsigned char>(0xE0 | (u >> 12));
    bytes[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
  } else {
    bytes[0] = static_cast<unsigned char>(0xF0 | ((u >> 18) & 0x07));
    bytes[1] = static_cast<unsigned char>(0x80 | ((u >> 12) & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
    bytes[3] = static_cast<unsigned char>(0x80 | (u & 0x3F));
  }
  QZCreateString(&r, reinterpret_cast<const char*>(bytes));
}

void F_AnsiChar(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // Keeps only the low 8 bits as a single raw byte, not a UTF-8 encoding. Example: 321 gives "A",
  // and 0 gives an empty string.
  char bytes[2] = {static_cast<char>(QZGetInt32(a, 0) & 0xFF), '\0'};
  QZCreateString(&r, bytes);
}

void F_Ord(RValue& r, CInstance*, CInstance*, int, RValue* a) { Result_Real(r, utf8_get_char(QZGetString(a, 0))); }

// ---- Lengths and positions -----------------------------------------------------------------

void F_StringLength(RValue& r, CInstance*, CInstance*, int, RValue* a) { Result_Real(r, utf8_strlen(QZGetString(a, 0))); }

// Counts bytes with strlen, whereas string_length counts characters.
void F_StringByteLength(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, static_cast<double>(std::strlen(QZGetString(a, 0))));
}

void F_StringPos(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const char* sub = QZGetString(a, 0);
  const char* s = QZGetString(a, 1);
  // The + 1 moves StringPos's result to the 1-based positions used by the script.
  Result_Real(r, StringPos(sub, s) + 1);
}

// Only matches at positions strictly after start are found, so start 0 searches the whole string.
// Example: "a" in "banana" with start 2 gives 4. A negative start gives 0.
void F_StringPosExt(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const char* sub = QZGetString(a, 0);
  const char* s = QZGetString(a, 1);
  const int start = QZGetInt32(a, 2);
  Result_Real(r, 0.0);
  if (start < 0) return;
  const int subLength = utf8_strlen(sub);
  int position = 1;
  // position is the 1-based position of the character at p and rises by one character on each
  // step.
  for (const char* p = s; *p != '\0'; ++position) {
    if (position > start && MatchesAt(p, sub, subLength)) {
      Result_Real(r, position);
      return;
    }
    utf8_extract_char(&p);
  }
}

void F_StringLastPos(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const char* sub = QZGetString(a, 0);
  const char* s = QZGetString(a, 1);
  // The search runs back from the last character, and an empty s gives 0.
  std::vector<const char*> starts = CharStarts(s);
  const int length = static_cast<int>(starts.size());
  if (length == 0) {
    Result_Real(r, 0.0);
    return;
  }
  Result_Real(r, LastMatchFrom(starts, length, sub, utf8_strlen(sub)));
}

void F_StringLastPosExt(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const char* sub = QZGetString(a, 0);
  const char* s = QZGetString(a, 1);
  const int start = QZGetInt32(a, 2);
  Result_Real(r, 0.0);
  std::vector<const char*> starts = CharStarts(s);
  const int length = static_cast<int>(starts.size());
  const int subLength = utf8_strlen(sub);
  // p is the highest position tried, capped at the last place a whole sub can begin. Example: "an"
  // in "banana" with start 10 caps p at 5, tests "na", then finds "an" at 4. Start 0 gives 0. An
  // empty sub returns p itself.
  if (start < 0 || length < subLength) return;
  int p = length - subLength + 1;
  if (start < p) p = start;
  if (subLength == 0) {
    Result_Real(r, p);
    return;
  }
  Result_Real(r, LastMatchFrom(starts, p, sub, subLength));
}

void F_StringCount(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const char* sub = QZGetString(a, 0);
  const char* s = QZGetString(a, 1);
  Result_Real(r, 0.0);
  // An empty s gives 0. An empty sub gives the byte length of s, not its character count.
  if (*s == '\0') return;
  if (*sub == '\0') {
    Result_Real(r, static_cast<double>(std::strlen(s)));
    return;
  }
  const int subLength = utf8_strlen(sub);
  int count = 0;
  // Overlapping occurrences count: the search goes on from the character after each match's
  // first character.
  for (const char* p = s; *p != '\0';) {
    // Example: "aa" in "aaa" counts 2, at positions 1 and 2.
    if (MatchesAt(p, sub, subLength)) ++count;
    utf8_extract_char(&p);
  }
  Result_Real(r, count);
}

// ---- Characters and bytes ------------------------------------------------------------------

void F_StringCopy(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const char* s = QZGetString(a, 0);
  const int index = QZGetInt32(a, 1);
  const int count = QZGetInt32(a, 2);
  const char* text = nullptr;
  // The index is clamped to at least 1 and made 0-based, and a negative count becomes 0.
  // String_Copy's allocation is freed by OwnedText.
  String_Copy(text, s, (index > 1 ? index : 1) - 1, count > 0 ? count : 0);
  OwnedText ownText(text);
  QZCreateString(&r, text);
}

void F_StringCharAt(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const char* s = QZGetString(a, 0);
  const int index = QZGetInt32(a, 1);
  // An index below 1 reads the first character. A null from utf8_char_at, past the end, gives an
  // empty string.
  const char* p = utf8_char_at(s, (index > 1 ? index : 1) - 1);
  std::string out;
  if (p != nullptr) AppendChar(out, utf8_get_char(p));
  ResultText(r, out);
}

void F_StringOrdAt(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const char* s = QZGetString(a, 0);
  const int index = QZGetInt32(a, 1);
  const char* p = utf8_char_at(s, (index > 1 ? index : 1) - 1);
  // Uses the same index clamping as string_char_at, but past the end it gives -1.
  Result_Real(r, p != nullptr ? static_cast<double>(utf8_get_char(p)) : -1.0);
}

void F_StringByteAt(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const char* s = QZGetString(a, 0);
  // The index is passed on unclamped.
  Result_Real(r, QZKQL_StringByteAt(s, QZGetInt32(a, 1)));
}

void F_StringSetByteAt(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  std::string out = QZGetString(a, 0);
  const int index = QZGetInt32(a, 1);
  const int byte = QZGetInt32(a, 2);
  // Valid indices are bytes 1 to the byte length. Any other index returns the text unchanged and
  // raises an error.
  if (index < 1 || index > static_cast<int>(out.size())) {
    ResultText(r, out);
    QZError("string_set_byte_at : index beyond end of string");
    return;
  }
  out[static_cast<size_t>(index - 1)] = static_cast<char>(byte & 0xFF);
  QZCreateString(&r, out.c_str());  // a 0 byte ends the text there
}

// ---- Editing -------------------------------------------------------------------------------

void F_StringDelete(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // Delete edits a duplicate, so the argument's text is never changed.
  const char* text = QZStrDup(QZGetString(a, 0));
  Delete(text, QZGetInt32(a, 1), QZGetInt32(a, 2));
  OwnedText ownText(text);
  QZCreateString(&r, text);
}

void F_StringInsert(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const char* sub = QZGetString(a, 0);
  const char* s = QZGetString(a, 1);
  const int index = QZGetInt32(a, 2);
  // k is the number of characters kept before sub. Example: "X" into "abc" at index 3 gives k 2
  // and "abXc". An index of 1 or less inserts at the front, and one past the end appends.
  int k = index - 1 > 0 ? index - 1 : 0;
  std::string out;
  int position = 0;
  const char* p = s;
  for (; *p != '\0' && position < k; ++position) AppendChar(out, utf8_extract_char(&p));
  out += sub;
  while (*p != '\0') AppendChar(out, utf8_extract_char(&p));
  ResultText(r, out);
}

void F_StringLower(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  MapCase(r, a, [](unsigned c) {
    wint_t w = static_cast<wint_t>(c);
    return std::iswupper(w) ? static_cast<unsigned>(std::towlower(w)) : c;
  });
}

void F_StringUpper(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  MapCase(r, a, [](unsigned c) {
    wint_t w = static_cast<wint_t>(c);
    return std::iswlower(w) ? static_cast<unsigned>(std::towupper(w)) : c;
  });
}

// A count of 0 or less, or an empty s, gives an empty string.
void F_StringRepeat(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const char* s = QZGetString(a, 0);
  const int count = QZGetInt32(a, 1);
  const size_t bytes = std::strlen(s);
  std::string out;
  // A result longer than a string's 32-bit byte count can hold is given as an empty string.
  if (count > 0 && bytes > 0 && bytes * static_cast<size_t>(count) <= 0x7FFFFFFEu) {
    out.reserve(bytes * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) out.append(s, bytes);
  }
  ResultText(r, out);
}

void F_StringLetters(RValue& r, CInstance*, CInstance*, int, RValue* a) { Filter(r, a, IsLetter); }
void F_StringDigits(RValue& r, CInstance*, CInstance*, int, RValue* a) { Filter(r, a, IsDigit); }
void F_StringLettersDigits(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Filter(r, a, [](unsigned c) { return IsLetter(c) || IsDigit(c); });
}

namespace {
void Replace(RValue& r, RValue* a, bool all) {
  const char* s = QZGetString(a, 0);
  const char* sub = QZGetString(a, 1);
  const char* repl = QZGetString(a, 2);
  const char* out = nullptr;
  // all selects StringReplace's replace-all mode. The text it allocates is freed by OwnedText
  // after the result is built.
  StringReplace(out, s, sub, repl, all);
  OwnedText ownOut(out);
  QZCreateString(&r, out);
}
}  // namespace

void F_StringReplace(RValue& r, CInstance*, CInstance*, int, RValue* a) { Replace(r, a, false); }
void F_StringReplaceAll(RValue& r, CInstance*, CInstance*, int, RValue* a) { Replace(r, a, true); }

void F_StringHashToNewline(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  std::string text;
  // Non-string values are rendered with QZKQL_string, and that copy is freed at once.
  if (a[0].kind == VALUE_STRING) {
    text = QZGetString(a, 0);
  } else {
    char* rendered = QZKQL_string(a[0]);
    text = rendered;
    QZFree(rendered);
  }
  std::string out;
  bool escape = false;
  // An unescaped '#' becomes "\r\n". A backslash is always kept and marks the next character, so
  // "a\#b" is returned unchanged while "a#b" gets a line break.
  for (const char* p = text.c_str(); *p != '\0';) {
    unsigned c = utf8_extract_char(&p);
    if (c == '\\') {
      out += '\\';
      escape = true;
    } else if (c == '#') {
      out += escape ? "#" : "\r\n";
      escape = false;
    } else {
      AppendChar(out, c);
      escape = false;
    }
  }
  ResultText(r, out);
}
