// UTF-8 helpers and shared string helpers; see UTF8.h.
#include "core/UTF8.h"

#include <cstring>
#include <cwctype>
#include <string>

#include "core/ValueConversion.h"
#include "core/RuntimeMode.h"

namespace {

// The length the lead-byte rule gives a character.
inline int LeadLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xF8) == 0xF0) return 4;
  // Example: 0xE4 has bit 0x20 set, so 3; 0xC3 has it clear, so 2.
  return (lead & 0x20) != 0 ? 3 : 2;
}

char* CopyToQZ(const std::string& text) {
  // The result is a QZAlloc block of size() + 1 bytes holding the text and its NUL, so callers
  // release it with QZFree.
  char* out = static_cast<char*>(QZAlloc(static_cast<int>(text.size()) + 1));
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

void AppendChar(std::string& out, unsigned c) {
  // Four bytes are enough because utf8_add_char writes at most four.
  char buf[4];
  char* p = buf;
  utf8_add_char(&p, c);
  out.append(buf, static_cast<size_t>(p - buf));
}

}  // namespace

unsigned utf8_extract_char(const char** cursor) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(*cursor);
  const unsigned char lead = p[0];
  // At the NUL the cursor stays put and 0 comes back, so repeated calls never move past the end.
  if (lead == 0) return 0;
  const int length = LeadLength(lead);
  unsigned c;
  switch (length) {
    case 1: c = lead; break;
    case 2: c = lead & 0x1Fu; break;
    case 3: c = lead & 0x0Fu; break;
    default: c = lead & 0x07u; break;
  }
  int used = 1;
  // Example: bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9.
  for (; used < length && p[used] != 0; ++used) c = (c << 6) | (p[used] & 0x3Fu);
  // A character cut off by the end of the text: the missing bits are zero.
  for (int missing = used; missing < length; ++missing) c <<= 6;
  *cursor += used;
  return c;
}

unsigned utf8_get_char(const char* p) { return utf8_extract_char(&p); }

void utf8_add_char(char** cursor, unsigned c) {
  unsigned char* p = reinterpret_cast<unsigned char*>(*cursor);
  // Example: 0xE9 is below 0x800, so two bytes, 0xC0 | 0x03 = C3 and 0x80 | 0x29 = A9; the
  // caller's buffer needs room for up to four bytes.
  if (c < 0x80) {
    *p++ = static_cast<unsigned char>(c);
  } else if (c < 0x800) {
    *p++ = static_cast<unsigned char>(0xC0 | (c >> 6));
    *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *p++ = static_cast<unsigned char>(0xE0 | (c >> 12));
    *p++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
  } else {
    *p++ = static_cast<unsigned char>(0xF0 | ((c >> 18) & 0x07));
    *p++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    *p++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
  }
  *cursor = reinterpret_cast<char*>(p);
}

int utf8_char_size(unsigned c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c <= 0xFFFF) return 3;
  return 4;
}

int utf8_strlen(const char* s) {
  if (s == nullptr) return 0;
  int n = 0;
  while (*s != '\0') {
    // Counts one per lead byte under the lead-byte rule, so malformed bytes still count as
    // characters.
    utf8_extract_char(&s);
    ++n;
  }
  return n;
}

// A plain byte copy: dst must hold strlen(src) + 1 bytes.
void utf8_strcpy(char* dst, const char* src) { std::memcpy(dst, src, std::strlen(src) + 1); }

int utf8_strcmp(const char* a, const char* b) {
  for (;;) {
    // An ended text keeps reading 0 without moving, so it compares lower against any further
    // nonzero code point.
    unsigned ca = *a != '\0' ? utf8_extract_char(&a) : 0;
    unsigned cb = *b != '\0' ? utf8_extract_char(&b) : 0;
    if (ca != cb || ca == 0) return static_cast<int>(ca) - static_cast<int>(cb);
  }
}

int utf8_stricmp(const char* a, const char* b) {
  for (;;) {
    unsigned ca = *a != '\0' ? utf8_extract_char(&a) : 0;
    unsigned cb = *b != '\0' ? utf8_extract_char(&b) : 0;
    // The result is the difference of the unmapped code points: "a" against "B" returns 97 - 66 =
    // 31.
    if (std::towlower(static_cast<wint_t>(ca)) != std::towlower(static_cast<wint_t>(cb)))
      return static_cast<int>(ca) - static_cast<int>(cb);
    if (ca == 0) return 0;
  }
}

int utf8_strncmp(const char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i) {
    unsigned ca = *a != '\0' ? utf8_extract_char(&a) : 0;
    unsigned cb = *b != '\0' ? utf8_extract_char(&b) : 0;
    if (ca != cb) return static_cast<int>(ca) - static_cast<int>(cb);
    if (ca == 0) return 0;
  }
  return 0;
}

const char* utf8_strstr(const char* s, const char* sub) {
  if (s == nullptr || *s == '\0') return nullptr;
  // sub is measured in characters and each candidate compares that many; an empty sub gives 0,
  // which matches at the first position.
  const int subLength = utf8_strlen(sub);
  for (const char* p = s; *p != '\0';) {
    if (utf8_strncmp(p, sub, subLength) == 0) return p;
    utf8_extract_char(&p);
  }
  return nullptr;
}

const char* utf8_strrchr(const char* s, int c1, int c2) {
  // The last match found walking forward by whole characters is the first one walking back.
  const char* found = nullptr;
  for (const char* p = s; p != nullptr && *p != '\0';) {
    // Only the first byte of each character is compared, with both sides taken as signed chars.
    const signed char b = static_cast<signed char>(*p);
    if (b == static_cast<signed char>(c1) || b == static_cast<signed char>(c2)) found = p;
    utf8_extract_char(&p);
  }
  return found;
}

char* UTF8ToASCII(const char* s) {
  if (s == nullptr || *s == '\0') return nullptr;
  std::string out;
  while (*s != '\0') {
    unsigned c = utf8_extract_char(&s);
    // Characters of 128 and above are dropped, not replaced.
    if (c < 128) out.push_back(static_cast<char>(c));
  }
  return CopyToQZ(out);
}

const char* utf8_char_at(const char* s, int i) {
  if (s == nullptr || i < 0) return nullptr;
  while (*s != '\0') {
    // Counts down once per character; an i past the last character reaches the NUL and gives null.
    if (i-- == 0) return s;
    utf8_extract_char(&s);
  }
  return nullptr;
}

// ---- String helpers ------------------------------------------------------------------------

int StringPos(const char* sub, const char* s) {
  // Unlike utf8_strstr this gives a character index, and an empty sub gives -1.
  if (sub == nullptr || s == nullptr || *sub == '\0' || *s == '\0') return -1;
  const int subLength = utf8_strlen(sub);
  int index = 0;
  for (const char* p = s; *p != '\0'; ++index) {
    if (utf8_strncmp(p, sub, subLength) == 0) return index;
    utf8_extract_char(&p);
  }
  return -1;
}

void Delete(const char*& s, int index, int count) {
  const char* text = s != nullptr ? s : "";
  const int length = utf8_strlen(text);
  // Example: "hello", index 2, count 10: count is clipped to 5 - 2 + 1 = 4, leaving "h".
  if (count < 1 || index < 1 || index > length) return;
  if (count > length - index + 1) count = length - index + 1;
  std::string out;
  int position = 1;
  for (const char* p = text; *p != '\0'; ++position) {
    unsigned c = utf8_extract_char(&p);
    // Kept characters are decoded and re-encoded rather than copied as bytes, so each comes out in
    // its shortest encoding.
    if (position < index || position >= index + count) AppendChar(out, c);
  }
  QZFree(s);
  // The old text is freed only after the new one is built from it; the early return leaves s
  // unchanged.
  s = CopyToQZ(out);
}

char* String_Copy(const char*& dst, const char* src, int start, int count) {
  // src must not be the text dst holds, since dst is freed before src is read.
  QZFree(dst);
  if (start < 0) start = 0;
  // Example: src "abcdef", start 2, count 3: from points at "cdef", to moves three characters,
  // bytes = 3, giving "cde"; a count of 0 or less or a start past the end gives an empty text.
  const char* from = count > 0 ? utf8_char_at(src, start) : nullptr;
  const char* to = from;
  for (int i = 0; to != nullptr && i < count && *to != '\0'; ++i) utf8_extract_char(&to);
  const int bytes = from != nullptr ? static_cast<int>(to - from) : 0;
  char* out = static_cast<char*>(QZAlloc(bytes + 1));
  if (bytes > 0) std::memcpy(out, from, static_cast<size_t>(bytes));
  out[bytes] = '\0';
  dst = out;
  // The position of the NUL, so a caller can write more after the copied characters.
  return out + bytes;
}

void String_Add(const char*& s, const char* tail) {
  // The result is built before s is freed, so tail may point into s.
  std::string out = s != nullptr ? s : "";
  if (tail != nullptr) out += tail;
  QZFree(s);
  s = CopyToQZ(out);
}

void StringReplace(const char*& out, const char* s, const char* sub, const char* repl, bool all) {
  const char* text = s != nullptr ? s : "";
  if (sub == nullptr || *sub == '\0') {
    // Without this check a zero-byte strncmp would match at every position.
    out = CopyToQZ(text);
    return;
  }
  const size_t subBytes = std::strlen(sub);
  const char* replacement = repl != nullptr ? repl : "";
  std::string result;
  result.reserve(std::strlen(text) + 16);
  for (const char* p = text; *p != '\0';) {
    // Matching is by bytes but only at character starts; after a miss the whole character is
    // skipped, so a match never begins inside a character.
    if (std::strncmp(p, sub, subBytes) == 0) {
      result += replacement;
      p += subBytes;
      if (!all) {
        // With all false, the rest of the text follows the first replacement unchanged.
        result += p;
        break;
      }
      continue;
    }
    AppendChar(result, utf8_extract_char(&p));
  }
  out = CopyToQZ(result);
}

int String_Replace_Hash(char* s) {
  if (s == nullptr) return 0;
  // With g_isVesk set the text is left as it is and only counted.
  if (g_isVesk) return utf8_strlen(s);
  char* w = s;
  for (const char* r = s; *r != '\0'; ++r) {
    if (*r == '#') {
      // w never passes r, so writing in place never overtakes the read; a backslash just written
      // before '#' becomes '#', so "\#" shrinks to one '#', while "a#b" becomes "a", line feed,
      // "b".
      if (w > s && w[-1] == '\\')
        w[-1] = '#';
      else
        *w++ = '\n';
    } else {
      *w++ = *r;
    }
  }
  *w = '\0';
  return utf8_strlen(s);
}

char* QZKQL_string(const RValue& v) {
  int capacity = 256;
  char* buf = static_cast<char*>(QZAlloc(capacity));
  buf[0] = '\0';
  char* pos = buf;
  // STRING_RValue gets the write position, buffer and capacity by address, and the returned text
  // is whatever buf holds after the call.
  STRING_RValue(&pos, &buf, &capacity, &v);
  return buf;
}

int QZKQL_StringByteAt(const char* s, int index) {
  const int length = s != nullptr ? static_cast<int>(std::strlen(s)) : 0;
  if (length == 0) return 0;  // no byte to read
  // index is 1-based and clamped into the text: 0 or below reads the first byte, past the end the
  // last; example: "abc" with index 5 gives i = 2 and returns 99.
  int i = index - 1 > 0 ? index - 1 : 0;
  if (i > length - 1) i = length - 1;
  return static_cast<unsigned char>(s[i]);
}
