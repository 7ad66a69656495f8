// The JSON printer and the print buffer it writes into.
//
// The layout is fixed to the byte (see Json.h). The whole tree is printed into the print buffer
// of the node asked for; children append into the same buffer. Doubles use "%.32g" (through
// std::to_chars with precision 32, which formats exactly as printf's %g in the "C" locale, without
// consulting the locale and without printf's cost).
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/MemoryManager.h"
#include "data/Json.h"
#include "data/JsonInternal.h"

// ---- Print buffer --------------------------------------------------------------------------

extern "C" printbuf* printbuf_new(void) {
  printbuf* p = static_cast<printbuf*>(qz_calloc(1, sizeof(printbuf)));
  if (p == nullptr) return nullptr;
  p->size = 32;
  p->bpos = 0;
  p->buf = static_cast<char*>(qz_malloc(static_cast<size_t>(p->size)));
  if (p->buf == nullptr) {
    qz_free(p);
    return nullptr;
  }
  p->buf[0] = 0;
  return p;
}

static bool printbuf_extend(printbuf* p, int min_size) {
  if (p->size >= min_size) return true;
  int new_size = p->size * 2;
  if (new_size < min_size + 8) new_size = min_size + 8;
  char* t = static_cast<char*>(qz_realloc(p->buf, static_cast<size_t>(new_size)));
  if (t == nullptr) return false;
  p->buf = t;
  p->size = new_size;
  return true;
}

extern "C" int printbuf_memappend(printbuf* p, const char* buf, int size) {
  if (p->size <= p->bpos + size + 1 && !printbuf_extend(p, p->bpos + size + 1)) return -1;
  memcpy(p->buf + p->bpos, buf, static_cast<size_t>(size));
  p->bpos += size;
  p->buf[p->bpos] = 0;
  return size;
}

extern "C" void printbuf_reset(printbuf* p) {
  p->buf[0] = 0;
  p->bpos = 0;
}

extern "C" void printbuf_free(printbuf* p) {
  if (p == nullptr) return;
  qz_free(p->buf);
  qz_free(p);
}

extern "C" int sprintbuf(printbuf* p, const char* fmt, ...) {
  char scratch[128];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(scratch, sizeof scratch, fmt, ap);
  va_end(ap);
  if (n < 0) return -1;
  if (n < static_cast<int>(sizeof scratch)) return printbuf_memappend(p, scratch, n);
  char* big = static_cast<char*>(qz_malloc(static_cast<size_t>(n) + 1));
  if (big == nullptr) return -1;
  va_start(ap, fmt);
  vsnprintf(big, static_cast<size_t>(n) + 1, fmt, ap);
  va_end(ap);
  int r = printbuf_memappend(p, big, n);
  qz_free(big);
  return r;
}

// ---- Printing ------------------------------------------------------------------------------

namespace {

// Writes into a print buffer through a cursor: each piece reserves room for what it may write (one
// bounds check), then stores directly. The buffer's length is brought up to date in finish().
// When the buffer cannot grow, the rest of the text goes to a scratch sink, so the buffer holds
// the text up to the failure.
class Writer {
 public:
  explicit Writer(printbuf* p) : m_pb(p) { Attach(); }

  // Room for n more bytes at cur.
  inline void reserve(size_t n) {
    if (static_cast<size_t>(m_end - cur) < n) Grow(n);
  }
  inline void put(const char* s, size_t n) {
    reserve(n);
    memcpy(cur, s, n);
    cur += n;
  }
  template <size_t N>
  inline void lit(const char (&s)[N]) {
    put(s, N - 1);
  }
  inline void put_char(char c) {
    reserve(1);
    *cur++ = c;
  }
  void finish() {
    if (!m_failed) m_pb->bpos = static_cast<int>(cur - m_pb->buf);
    m_pb->buf[m_pb->bpos] = 0;
  }

  char* cur;

 private:
  void Attach() {
    cur = m_pb->buf + m_pb->bpos;
    m_end = m_pb->buf + m_pb->size - 1;  // the terminator's byte stays free
  }

  __attribute__((noinline)) void Grow(size_t n) {
    if (!m_failed) {
      m_pb->bpos = static_cast<int>(cur - m_pb->buf);
      size_t want = static_cast<size_t>(m_pb->bpos) + n + 1;
      if (want <= static_cast<size_t>(INT32_MAX) && printbuf_extend(m_pb, static_cast<int>(want))) {
        Attach();
        return;
      }
      m_failed = true;
    }
    cur = m_sink;
    m_end = m_sink + sizeof m_sink;
  }

  printbuf* m_pb;
  char* m_end;
  bool m_failed = false;
  char m_sink[512];
};

// 0: copy the byte; otherwise the character after the backslash ('u' for \u00XX).
struct EscapeTable {
  char code[256];
  constexpr EscapeTable() : code() {
    for (int c = 0; c < 32; c++) code[c] = 'u';
    const auto escape = [this](char c, char after) { code[static_cast<unsigned char>(c)] = after; };
    escape('\b', 'b');
    escape('\t', 't');
    escape('\n', 'n');
    escape('\r', 'r');
    escape('"', '"');
    escape('/', '/');
    escape('\\', '\\');
  }
};
constexpr EscapeTable kEscape;

// Length of the whole UTF-8 character starting at q (lead byte at or above 0x80), or 0 when the
// bytes there are not one: a stray continuation byte, a lead byte no character starts with,
// missing continuation bytes, or a longer form than the character needs. The reader decodes a
// character and takes its length from the value, so only whole, shortest forms read back as
// written.
int utf8_whole_char(const unsigned char* q) {
  unsigned char c = q[0];
  int need = c < 0xC0 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF8 ? 4 : 0;
  if (need == 0) return 0;
  for (int i = 1; i < need; i++)
    if ((q[i] & 0xC0) != 0x80) return 0;
  unsigned int v = utf8_get_charW(reinterpret_cast<const char*>(q));
  return utf8_char_sizeW(v) == need ? need : 0;
}

// Writes s as the inside of a JSON string. Bytes that are not part of a whole UTF-8 character
// are written as U+FFFD, one for each broken sequence, so that the reader never refuses or
// misreads what the writer made; valid text goes out byte for byte. The text is taken in steps of
// kStep input bytes, each with room reserved for its largest output (6 bytes a byte, \u00XX).
void put_escaped(Writer& w, const char* s) {
  const int kStep = 64;
  const unsigned char* q = reinterpret_cast<const unsigned char*>(s);
  for (;;) {
    w.reserve(6 * kStep);
    char* o = w.cur;
    for (int n = 0; n < kStep;) {
      unsigned char c = *q;
      if (c == 0) {
        w.cur = o;
        return;
      }
      if (c < 0x80) {
        char code = kEscape.code[c];
        q++;
        n++;
        if (code == 0) {
          *o++ = static_cast<char>(c);
        } else if (code != 'u') {
          o[0] = '\\';
          o[1] = code;
          o += 2;
        } else {
          static const char hex[] = "0123456789abcdef";
          memcpy(o, "\\u00", 4);
          o[4] = hex[c >> 4];
          o[5] = hex[c & 15];
          o += 6;
        }
        continue;
      }
      int len = utf8_whole_char(q);
      if (len > 0) {
        for (int i = 0; i < len; i++) o[i] = static_cast<char>(q[i]);
        o += len;
        q += len;
        n += len;
        continue;
      }
      memcpy(o, "\xEF\xBF\xBD", 3);
      o += 3;
      n++;
      // The broken sequence: its lead byte and the continuation bytes that follow it.
      ++q;
      if (c >= 0xC0)
        while ((*q & 0xC0) == 0x80) ++q;
    }
    w.cur = o;
  }
}

const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Exactly eight decimal digits of v (below 10^8), leading zeros included.
void put_eight_digits(char* o, uint32_t v) {
  uint32_t hi = v / 10000, lo = v % 10000;
  memcpy(o, kDigitPairs + 2 * (hi / 100), 2);
  memcpy(o + 2, kDigitPairs + 2 * (hi % 100), 2);
  memcpy(o + 4, kDigitPairs + 2 * (lo / 100), 2);
  memcpy(o + 6, kDigitPairs + 2 * (lo % 100), 2);
}

// The decimal digits of v (no leading zeros; "0" for 0) at o; returns their count.
int put_uint128(char* o, unsigned __int128 v) {
  char tmp[48];
  char* t = tmp + sizeof tmp;
  while (v >= 100000000) {
    unsigned __int128 q = v / 100000000;
    t -= 8;
    put_eight_digits(t, static_cast<uint32_t>(v - q * 100000000));
    v = q;
  }
  uint32_t r = static_cast<uint32_t>(v);
  do {
    *--t = static_cast<char>('0' + r % 10);
    r /= 10;
  } while (r != 0);
  int n = static_cast<int>(tmp + sizeof tmp - t);
  memcpy(o, t, static_cast<size_t>(n));
  return n;
}

// "%.32g" of a finite double with a magnitude that exact 128-bit arithmetic covers: integers below
// 2^106 and values with at most 100 binary fraction digits (down to about 4e-31). The 32
// significant digits are the exact binary value's, rounded to nearest with ties to even, then laid
// out as %g does: fixed for decimal exponents -4 to 31, else d.ddde+XX; trailing zeros dropped.
// Returns the end of the text, or null for a value outside that range.
char* format_g32(double d, char* out) {
  uint64_t bits;
  memcpy(&bits, &d, sizeof bits);
  bool neg = (bits >> 63) != 0;
  int biased = static_cast<int>(bits >> 52 & 0x7FF);
  uint64_t m = bits & ((uint64_t(1) << 52) - 1);
  if (biased == 0) {
    if (m != 0) return nullptr;  // subnormal
    if (neg) *out++ = '-';
    *out++ = '0';
    return out;
  }
  m |= uint64_t(1) << 52;
  int e = biased - 1075;  // d = m * 2^e
  if (e < 0) {
    int tz = __builtin_ctzll(m);
    int shift = tz < -e ? tz : -e;
    m >>= shift;
    e += shift;
  }
  if (neg) *out++ = '-';
  if (e >= 0) {
    if (e > 53) return nullptr;
    // An integer below 2^106 < 10^32: all its digits, in fixed form.
    return out + put_uint128(out, static_cast<unsigned __int128>(m) << e);
  }
  int k = -e;
  if (k > 100) return nullptr;
  // Significant digits: the integer part's, then the fraction's, eight at a time (F * 10^8 stays
  // below 2^128 because F < 2^100). Up to 40 are kept: the 33rd decides the rounding.
  char digits[56];
  int nd = 0;
  int leadingZeros = 0;
  uint64_t ipart = k >= 64 ? 0 : m >> k;
  unsigned __int128 mask = (static_cast<unsigned __int128>(1) << k) - 1;
  unsigned __int128 f = static_cast<unsigned __int128>(m) & mask;
  int intDigits = ipart != 0 ? put_uint128(digits, ipart) : 0;
  nd = intDigits;
  while (f != 0 && nd < 33) {
    f *= 100000000u;
    char eight[8];
    put_eight_digits(eight, static_cast<uint32_t>(f >> k));
    f &= mask;
    for (char c : eight) {
      if (nd == 0 && c == '0')
        leadingZeros++;
      else
        digits[nd++] = c;
    }
  }
  int exp10 = intDigits != 0 ? intDigits - 1 : -(leadingZeros + 1);
  if (nd > 32) {
    bool restNonZero = f != 0;
    for (int i = 33; i < nd && !restNonZero; i++) restNonZero = digits[i] != '0';
    char next = digits[32];
    nd = 32;
    if (next > '5' || (next == '5' && (restNonZero || ((digits[31] - '0') & 1) != 0))) {
      int i = 31;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0) {
        digits[i]++;
      } else {
        digits[0] = '1';
        exp10++;
      }
    }
  }
  while (nd > 1 && digits[nd - 1] == '0') nd--;
  if (exp10 < -4 || exp10 >= 32) {
    *out++ = digits[0];
    if (nd > 1) {
      *out++ = '.';
      memcpy(out, digits + 1, static_cast<size_t>(nd - 1));
      out += nd - 1;
    }
    *out++ = 'e';
    *out++ = exp10 < 0 ? '-' : '+';
    int x = exp10 < 0 ? -exp10 : exp10;
    if (x >= 100) *out++ = static_cast<char>('0' + x / 100);
    memcpy(out, kDigitPairs + 2 * (x % 100), 2);
    return out + 2;
  }
  if (exp10 >= 0) {
    for (int i = 0; i <= exp10; i++) *out++ = i < nd ? digits[i] : '0';
    if (nd > exp10 + 1) {
      *out++ = '.';
      memcpy(out, digits + exp10 + 1, static_cast<size_t>(nd - exp10 - 1));
      out += nd - exp10 - 1;
    }
    return out;
  }
  *out++ = '0';
  *out++ = '.';
  for (int i = -1; i > exp10; i--) *out++ = '0';
  memcpy(out, digits, static_cast<size_t>(nd));
  return out + nd;
}

// Longest text of a finite double: sign, 32 digits, point, "e-308"; a subnormal's %.32g is
// within that too.
const size_t kDoubleRoom = 48;

void put_double(Writer& w, double d) {
  if (std::isnan(d)) {
    w.lit("\"nan\"");
    return;
  }
  if (std::isinf(d)) {
    if (d > 0)
      w.lit("\"infinity\"");
    else
      w.lit("\"-infinity\"");
    return;
  }
  w.reserve(kDoubleRoom + 2);
  char* start = w.cur;
  char* end = format_g32(d, start);
  if (end == nullptr) end = std::to_chars(start, start + kDoubleRoom, d, std::chars_format::general, 32).ptr;
  bool point = false;
  for (const char* c = start; c < end; c++) point |= *c == '.';
  if (!point) {
    *end++ = '.';
    *end++ = '0';
  }
  w.cur = end;
}

void print_node(json_object* o, Writer& w) {
  if (o == nullptr) {
    w.lit("null");
    return;
  }
  switch (o->o_type) {
    case json_type_null:
      w.lit("null");
      break;
    case json_type_boolean:
      if (o->o.c_boolean)
        w.lit("true");
      else
        w.lit("false");
      break;
    case json_type_int: {
      w.reserve(12);
      w.cur = std::to_chars(w.cur, w.cur + 12, o->o.c_int).ptr;
      break;
    }
    case json_type_double:
      put_double(w, o->o.c_double);
      break;
    case json_type_string:
      w.put_char('"');
      put_escaped(w, o->o.c_string.str);
      w.put_char('"');
      break;
    case json_type_object: {
      w.put_char('{');
      const lh_table* t = &o->o.c_object;
      for (int i = 0; i < t->count; i++) {
        if (i > 0)
          w.lit(", \"");
        else
          w.lit(" \"");
        put_escaped(w, t->entries[i].k);
        w.lit("\": ");
        print_node(t->entries[i].v, w);
      }
      w.lit(" }");
      break;
    }
    case json_type_array: {
      w.put_char('[');
      const array_list* a = &o->o.c_array;
      for (int i = 0; i < a->length; i++) {
        if (i > 0)
          w.lit(", ");
        else
          w.put_char(' ');
        print_node(a->array[i], w);
      }
      w.lit(" ]");
      break;
    }
  }
}

}  // namespace

void json_print_to(json_object* o, printbuf* pb) {
  Writer w(pb);
  print_node(o, w);
  w.finish();
}

extern "C" const char* json_object_to_json_string(json_object* o) {
  if (o == nullptr) return "null";
  if (o->_pb == nullptr) {
    o->_pb = printbuf_new();
    if (o->_pb == nullptr) return nullptr;
  } else {
    printbuf_reset(o->_pb);
  }
  json_print_to(o, o->_pb);
  return o->_pb->buf;
}
