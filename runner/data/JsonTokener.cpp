// The JSON reader: text to a tree of json_object nodes.
//
// An iterative parser over an explicit stack of JSON_TOKENER_MAX_DEPTH levels, so deep input
// cannot exhaust the machine stack. It accepts what the runner has always accepted: comments
// ("/* */" and "//"), single-quoted strings, case-insensitive null/true/false, trailing commas in
// arrays and objects, and anything after the first complete top-level value is ignored.
//
// Input is taken one UTF-8 character at a time: a character's length is recomputed from its
// decoded value, and a character that decodes to 0 ends the input. Runs of plain ASCII inside
// strings are scanned and copied in bulk. Decoding never reads past the input: a multi-byte
// character whose continuation bytes run into the terminator ends the input there.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/MemoryManager.h"
#include "core/Sanitizer.h"
#include "data/Json.h"
#include "data/JsonInternal.h"

const char* json_tokener_errors[] = {
    "success",
    "continue",
    "nesting to deep",
    "unexpected end of data",
    "unexpected character",
    "null expected",
    "boolean expected",
    "number expected",
    "array value separator ',' expected",
    "quoted object property name expected",
    "object property name separator ':' expected",
    "object value separator ',' expected",
    "invalid string sequence",
    "expected comment",
};

extern "C" int utf8_char_sizeW(unsigned int c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c < 0x10000) return 3;
  return 4;
}

extern "C" unsigned int utf8_get_charW(const char* s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  unsigned int c = p[0];
  if (c < 0x80) return c;
  if ((c & 0x20) == 0) return (c & 0x1F) << 6 | (p[1] & 0x3F);
  if ((c & 0x10) == 0) return (c & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
  return (c & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F);
}

namespace {

// The scratch list of the last reader freed on this thread, for the next reader: a game that reads
// JSON regularly grows it once, not on every read (for a wide document it runs to hundreds of
// kilobytes, each growth a copy). Lists above kKeptScratch entries are given back instead.
const int kKeptScratch = 1 << 17;
struct KeptScratch {
  lh_entry* list = nullptr;
  int size = 0;
  ~KeptScratch() { qz_free(list); }
};
thread_local KeptScratch t_keptScratch;

}  // namespace

extern "C" json_tokener* json_tokener_new(void) {
  json_tokener* t = static_cast<json_tokener*>(qz_calloc(1, sizeof(json_tokener)));
  if (t == nullptr) return nullptr;
  t->pb = printbuf_new();
  if (t->pb == nullptr) {
    qz_free(t);
    return nullptr;
  }
  KeptScratch& kept = t_keptScratch;
  t->scratch = kept.list;
  t->scratch_size = kept.size;
  kept.list = nullptr;
  kept.size = 0;
  return t;
}

// Drops every half-built container, pending key and finished child.
static void json_tokener_drop_levels(json_tokener* t) {
  for (int i = 0; i < t->scratch_len; i++) {
    json_mem_free(t->arena, t->scratch[i].k);
    json_object_put(t->scratch[i].v);
  }
  t->scratch_len = 0;
  for (int i = 0; i < JSON_TOKENER_MAX_DEPTH; i++) {
    json_tokener_srec& s = t->stack[i];
    if (s.current != nullptr) json_object_put(s.current);
    s.current = nullptr;
  }
  t->depth = 0;
}

extern "C" void json_tokener_reset(json_tokener* t) {
  if (t == nullptr) return;
  json_tokener_drop_levels(t);
  t->err = json_tokener_success;
  t->char_offset = 0;
  t->is_double = 0;
  t->st_pos = 0;
  t->ucs_char = 0;
  t->quote_char = 0;
  printbuf_reset(t->pb);
}

extern "C" void json_tokener_free(json_tokener* t) {
  if (t == nullptr) return;
  json_tokener_reset(t);
  printbuf_free(t->pb);
  KeptScratch& kept = t_keptScratch;
  if (t->scratch_size > kept.size && t->scratch_size <= kKeptScratch) {
    qz_free(kept.list);
    kept.list = t->scratch;
    kept.size = t->scratch_size;
  } else {
    qz_free(t->scratch);
  }
  qz_free(t);
}

namespace {

inline bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool is_number_char(unsigned char c) {
  return is_digit(c) || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E';
}
inline int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Non-zero when one of the eight bytes of w is below 0x20, at or above 0x80, a backslash, or the
// byte repeated in quotes: a byte a string scan must stop at.
inline uint64_t has_special_byte(uint64_t w, uint64_t quotes) {
  const uint64_t ones = 0x0101010101010101ull;
  const uint64_t high = 0x8080808080808080ull;
  uint64_t control = (w - ones * 0x20) & ~w;
  uint64_t q = w ^ quotes;
  uint64_t quote = (q - ones) & ~q;
  uint64_t b = w ^ (ones * '\\');
  uint64_t backslash = (b - ones) & ~b;
  return (control | quote | backslash | w) & high;
}

// The parse in progress. `s` is NUL-terminated; the NUL is the end of the input.
struct Parser {
  json_tokener* tok;
  const char* s;
  const char* p;
  // A value past the deepest level kept (tok->keep_depth) is read and let go (skip_value): the
  // containers of it still open are counted here, their kinds one bit each (set: array) in a block
  // of their own rather than on the reader's stack of levels, so such a value may be nested to any
  // depth.
  int dropped = 0;
  uint64_t* dropped_kinds = nullptr;
  int dropped_words = 0;

  // Length in bytes of the character at q, or 0 when it ends the input (the terminator, a
  // character decoding to 0, or continuation bytes running into the terminator).
  static int char_len(const char* q) {
    unsigned char c = static_cast<unsigned char>(*q);
    if (c < 0x80) return c == 0 ? 0 : 1;
    int need = (c & 0x20) == 0 ? 2 : (c & 0x10) == 0 ? 3 : 4;
    for (int i = 1; i < need; i++)
      if (q[i] == 0) return 0;
    unsigned int v = utf8_get_charW(q);
    if (v == 0) return 0;
    return utf8_char_sizeW(v);
  }

  bool fail(json_tokener_error e) {
    tok->err = e;
    tok->char_offset = static_cast<int>(p - s);
    return false;
  }

  // An unexpected character: error e, unless the character at p ends the input.
  bool fail_at_char(json_tokener_error e) {
    if (char_len(p) == 0) return fail(json_tokener_error_parse_eof);
    return fail(e);
  }

  // Skips white space and comments. False on a comment error or at the end of the input.
  __attribute__((always_inline)) inline bool skip_ws() {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c > ' ' && c != '/' && c < 0x80) return true;
    if (c == ' ') {  // the usual one space between tokens
      c = static_cast<unsigned char>(p[1]);
      if (c > ' ' && c != '/' && c < 0x80) {
        p++;
        return true;
      }
    }
    return skip_ws_slow();
  }

  bool skip_ws_slow() {
    for (;;) {
      unsigned char c = static_cast<unsigned char>(*p);
      if (is_space(c)) {
        p++;
        continue;
      }
      if (c != '/') break;
      unsigned char n = static_cast<unsigned char>(p[1]);
      if (n == '*') {
        p += 2;
        bool star = false;
        for (;;) {
          int len = char_len(p);
          if (len == 0) return fail(json_tokener_error_parse_eof);
          char ch = *p;
          p += len;
          if (star) {
            if (ch == '/') break;
            star = false;  // a second asterisk is passed over without starting a new pair
          } else if (ch == '*') {
            star = true;
          }
        }
      } else if (n == '/') {
        p += 2;
        for (;;) {
          int len = char_len(p);
          if (len == 0) return fail(json_tokener_error_parse_eof);
          char ch = *p;
          p += len;
          if (ch == '\n') break;
        }
      } else {
        p++;
        if (char_len(p) == 0) return fail(json_tokener_error_parse_eof);
        return fail(json_tokener_error_parse_comment);
      }
    }
    if (char_len(p) == 0) return fail(json_tokener_error_parse_eof);
    return true;
  }

  // Appends n bytes to the scratch text without ending it with a 0 byte (read_string does that
  // once, at the closing quote); room for that byte is always kept.
  static void append(printbuf* pb, const char* bytes, int n) {
    if (pb->size > pb->bpos + n + 1) {
      memcpy(pb->buf + pb->bpos, bytes, static_cast<size_t>(n));
      pb->bpos += n;
    } else {
      printbuf_memappend(pb, bytes, n);
    }
  }

  // The first byte at or after q that a string scan must stop at (see has_special_byte), or an
  // earlier byte from which the scan goes on one byte at a time. Eight bytes are read at a time
  // where they lie in one page: the input's terminating 0 byte is itself a stop, so the scan never
  // passes it, and the bytes of its word that follow it belong to a page that is mapped. The
  // address sanitizer is asked whether those bytes lie inside a block (they often do not); the
  // thread sanitizer, whose heap may have freed the block after them, is kept out of the read.
#if defined(__clang__) || defined(__GNUC__)
  __attribute__((no_sanitize_address))
#endif
  QZ_NO_SANITIZE_THREAD static const char* skip_plain(const char* q, uint64_t quotes) {
    using Word [[gnu::may_alias, gnu::aligned(1)]] = uint64_t;
    // The lowest flagged byte is always a real stop (the borrows of the test only run upwards).
    while ((reinterpret_cast<uintptr_t>(q) & 4095) <= 4096 - 8 && QZ_IsReadable(q, 8)) {
      const uint64_t w = *reinterpret_cast<const Word*>(q);
      uint64_t stops = has_special_byte(w, quotes);
      if (stops != 0) return q + (__builtin_ctzll(stops) >> 3);
      q += 8;
    }
    return q;
  }

  // Reads a quoted string at p (p on the quote). On success out/outlen give the bytes, which
  // point into the input (no escapes) or into the tokener's scratch buffer. A \u0000 escape ends
  // the text there.
  bool read_string(const char** out, int* outlen) {
    const char quote = *p++;
    const char* run = p;
    printbuf* pb = tok->pb;
    bool scratch = false;
    bool zero = false;  // a \u0000 escape has put a 0 byte into the scratch text
    const uint64_t quotes = 0x0101010101010101ull * static_cast<unsigned char>(quote);
    for (;;) {
      p = skip_plain(p, quotes);
      unsigned char c = static_cast<unsigned char>(*p);
      if (c >= 0x20 && c < 0x80 && c != '\\' && c != static_cast<unsigned char>(quote)) {
        p++;
        continue;
      }
      if (c == static_cast<unsigned char>(quote)) {
        if (scratch) {
          append(pb, run, static_cast<int>(p - run));
          pb->buf[pb->bpos] = 0;
          *out = pb->buf;
          *outlen = zero ? static_cast<int>(strlen(pb->buf)) : pb->bpos;
        } else {
          *out = run;
          *outlen = static_cast<int>(p - run);
        }
        p++;
        return true;
      }
      if (c == '\\') {
        if (!scratch) {
          printbuf_reset(pb);
          scratch = true;
        }
        append(pb, run, static_cast<int>(p - run));
        p++;
        unsigned char e = static_cast<unsigned char>(*p);
        char single = 0;
        switch (e) {
          case 'b': single = '\b'; break;
          case 'f': single = '\f'; break;
          case 'n': single = '\n'; break;
          case 'r': single = '\r'; break;
          case 't': single = '\t'; break;
          case '"': single = '"'; break;
          case '\\': single = '\\'; break;
          case '/': single = '/'; break;
          case 'u': {
            unsigned int v = 0;
            for (int i = 1; i <= 4; i++) {
              int h = hex_value(static_cast<unsigned char>(p[i]));
              if (h < 0) {
                p += i;
                return fail_at_char(json_tokener_error_parse_string);
              }
              v = v << 4 | static_cast<unsigned int>(h);
            }
            char u[3];
            int n;
            if (v == 0) zero = true;
            if (v < 0x80) {
              u[0] = static_cast<char>(v);
              n = 1;
            } else if (v < 0x800) {
              u[0] = static_cast<char>(0xC0 | v >> 6);
              u[1] = static_cast<char>(0x80 | (v & 0x3F));
              n = 2;
            } else {
              u[0] = static_cast<char>(0xE0 | v >> 12);
              u[1] = static_cast<char>(0x80 | (v >> 6 & 0x3F));
              u[2] = static_cast<char>(0x80 | (v & 0x3F));
              n = 3;
            }
            append(pb, u, n);
            p += 5;
            run = p;
            continue;
          }
          default:
            return fail_at_char(json_tokener_error_parse_string);
        }
        append(pb, &single, 1);
        p++;
        run = p;
        continue;
      }
      // Control characters, the other quote and multi-byte characters are content.
      int len = char_len(p);
      if (len == 0) return fail(json_tokener_error_parse_eof);
      p += len;
    }
  }

  json_object* NewDouble(double d) {
    json_object* o = json_scalar_alloc_in(tok->arena, json_type_double);
    if (o != nullptr) o->o.c_double = d;
    return o;
  }

  json_object* NewBoolean(bool b) {
    json_object* o = json_scalar_alloc_in(tok->arena, json_type_boolean);
    if (o != nullptr) o->o.c_boolean = b;
    return o;
  }

  // Reads a number at p. Null result with no error cannot happen: numbers are never JSON null.
  json_object* NewInteger(long long v) {
    if (v >= INT32_MIN && v <= INT32_MAX) {
      json_object* o = json_scalar_alloc_in(tok->arena, json_type_int);
      if (o != nullptr) o->o.c_int = static_cast<int32_t>(v);
      return o;
    }
    return NewDouble(static_cast<double>(v));
  }

  json_object* read_number() {
    // Most numbers are short integers: read in one pass when nothing that could belong to the
    // number follows the digits.
    const char* q = p;
    bool negative = *q == '-';
    if (negative) q++;
    if (is_digit(static_cast<unsigned char>(*q))) {
      const char* digits = q;
      long long mag = 0;
      while (is_digit(static_cast<unsigned char>(*q)) && q - digits < 18) mag = mag * 10 + (*q++ - '0');
      if (!is_number_char(static_cast<unsigned char>(*q))) {
        p = q;
        return NewInteger(negative ? -mag : mag);
      }
      // A short decimal fraction: when all its digits make an integer below 2^53 and there are at
      // most 22 of them after the point, one division of two exact doubles is the correctly
      // rounded value, as the general conversion gives.
      if (*q == '.' && is_digit(static_cast<unsigned char>(q[1]))) {
        const char* point = q++;
        while (is_digit(static_cast<unsigned char>(*q)) && q - digits < 19) mag = mag * 10 + (*q++ - '0');
        int fraction = static_cast<int>(q - point - 1);
        if (!is_number_char(static_cast<unsigned char>(*q)) && mag < (1ll << 53) && fraction <= 22) {
          static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
          double d = static_cast<double>(mag) / kPow10[fraction];
          p = q;
          return NewDouble(negative ? -d : d);
        }
        // More digits than that (as "%.17g" writes): the general conversion of exactly these
        // bytes, which is where the general reader's scan would end too, without that scan.
        if (!is_number_char(static_cast<unsigned char>(*q))) {
          double d = 0;
          if (std::from_chars(p, q, d).ec == std::errc()) {
            p = q;
            return NewDouble(d);
          }
        }
      }
    }
    return read_number_general();
  }

  json_object* read_number_general() {
    const char* start = p;
    bool is_double = false;
    while (is_number_char(static_cast<unsigned char>(*p))) {
      char c = *p;
      if (c == '.' || c == 'e' || c == 'E') is_double = true;
      p++;
    }
    const char* end = p;
    if (is_double) {
      double d = 0;
      auto r = std::from_chars(start, end, d);
      if (r.ec == std::errc::invalid_argument) {
        p = start;
        fail(json_tokener_error_parse_number);
        return nullptr;
      }
      if (r.ec == std::errc::result_out_of_range) {
        // Overflow and underflow: the C library's answer (infinity, zero or a denormal).
        char buf[512];
        size_t n = static_cast<size_t>(end - start);
        if (n >= sizeof buf) n = sizeof buf - 1;
        memcpy(buf, start, n);
        buf[n] = 0;
        d = strtod(buf, nullptr);
      }
      return NewDouble(d);
    }
    // "%lld": optional sign, then digits; out-of-range values saturate as strtoll does.
    const char* q = start;
    bool neg = false;
    if (*q == '-' || *q == '+') {
      neg = *q == '-';
      q++;
    }
    if (!is_digit(static_cast<unsigned char>(*q))) {
      p = start;
      fail(json_tokener_error_parse_number);
      return nullptr;
    }
    unsigned long long mag = 0;
    bool overflow = false;
    for (; is_digit(static_cast<unsigned char>(*q)); q++) {
      unsigned d = static_cast<unsigned>(*q - '0');
      if (mag > (~0ull - d) / 10) overflow = true;
      if (!overflow) mag = mag * 10 + d;
    }
    long long v;
    if (neg) {
      v = (overflow || mag > 0x8000000000000000ull) ? INT64_MIN : static_cast<long long>(0 - mag);
    } else {
      v = (overflow || mag > 0x7FFFFFFFFFFFFFFFull) ? INT64_MAX : static_cast<long long>(mag);
    }
    return NewInteger(v);
  }

  // Matches a literal case-insensitively; err for a mismatch.
  bool read_literal(const char* word, json_tokener_error err) {
    for (const char* w = word; *w != 0; w++, p++) {
      unsigned char c = static_cast<unsigned char>(*p);
      if (c == 0) return fail(json_tokener_error_parse_eof);
      unsigned char lower = (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
      if (lower != static_cast<unsigned char>(*w)) return fail_at_char(err);
    }
    return true;
  }

  // Reads a scalar, or opens a container, at p (white space already skipped). For a container,
  // *opened is set and the new container is returned (already on the stack).
  bool begin_value(json_object** value, bool* opened) {
    *opened = false;
    *value = nullptr;
    unsigned char c = static_cast<unsigned char>(*p);
    switch (c) {
      case '{':
      case '[': {
        json_object* o = json_object_alloc_in(tok->arena, c == '{' ? json_type_object : json_type_array, 0);
        if (o == nullptr) return fail(json_tokener_error_parse_eof);
        p++;
        tok->stack[tok->depth].current = o;
        tok->stack[tok->depth].first = tok->scratch_len;
        *value = o;
        *opened = true;
        return true;
      }
      case '"':
      case '\'': {
        const char* text;
        int len;
        if (!read_string(&text, &len)) return false;
        *value = json_object_new_string_exact(tok->arena, text, len);
        return true;
      }
      case 't':
      case 'T':
        if (!read_literal("true", json_tokener_error_parse_boolean)) return false;
        *value = NewBoolean(true);
        return true;
      case 'f':
      case 'F':
        if (!read_literal("false", json_tokener_error_parse_boolean)) return false;
        *value = NewBoolean(false);
        return true;
      case 'n':
      case 'N':
        return read_literal("null", json_tokener_error_parse_null);
      default:
        if (c == '-' || is_digit(c)) {
          *value = read_number();
          return tok->err == json_tokener_success;
        }
        return fail_at_char(json_tokener_error_parse_unexpected);
    }
  }

  // Reads a member key at p (white space skipped) and the ':' after it; kKeep: into the level's
  // pending key (a key inside a dropped value is only read).
  template <bool kKeep>
  bool read_key() {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c != '"' && c != '\'') return fail_at_char(json_tokener_error_parse_object_key_name);
    const char* text;
    int len;
    if (!read_string(&text, &len)) return false;
    if constexpr (kKeep) {
      char* key = static_cast<char*>(json_mem_alloc(tok->arena, static_cast<size_t>(len) + 1));
      if (key == nullptr) return fail(json_tokener_error_parse_eof);
      // Hashed from the input, not from the copy just stored.
      uint32_t hash = lh_char_hash_len(text, len);
      memcpy(key, text, static_cast<size_t>(len));
      key[len] = 0;
      if (!push(key, hash)) {
        json_mem_free(tok->arena, key);
        return false;
      }
    }
    if (!skip_ws()) return false;
    if (*p != ':') return fail_at_char(json_tokener_error_parse_object_key_sep);
    p++;
    return true;
  }

  // Appends a child (an array element: no key) to the scratch list.
  bool push(char* key, uint32_t hash) {
    if (tok->scratch_len == tok->scratch_size) {
      int size = tok->scratch_size == 0 ? 256 : tok->scratch_size * 2;
      // Not a reallocation, which would zero the new part: entries are written before they are read.
      auto* grown = static_cast<lh_entry*>(qz_malloc(sizeof(lh_entry) * static_cast<size_t>(size)));
      if (grown == nullptr) return fail(json_tokener_error_parse_eof);
      if (tok->scratch_len > 0) memcpy(grown, tok->scratch, sizeof(lh_entry) * static_cast<size_t>(tok->scratch_len));
      qz_free(tok->scratch);
      tok->scratch = grown;
      tok->scratch_size = size;
    }
    lh_entry& e = tok->scratch[tok->scratch_len++];
    e.k = key;
    e.v = nullptr;
    e.hash = hash;
    return true;
  }

  // Gives a finished value to the container at the current level: a new element of an array,
  // or the value of the object member whose key was read last.
  bool attach(json_object* v) {
    if (tok->stack[tok->depth].current->o_type == json_type_array) {
      if (!push(nullptr, 0)) {
        json_object_put(v);
        return false;
      }
    }
    tok->scratch[tok->scratch_len - 1].v = v;
    return true;
  }

  // Reads a dropped value, or one inside it, at p (white space skipped): a scalar is read and let
  // go, a container is opened (*opened set) and its kind kept.
  bool drop_value(bool* opened) {
    const unsigned char c = static_cast<unsigned char>(*p);
    *opened = c == '[' || c == '{';
    if (!*opened) {
      if (c == '"' || c == '\'') {
        const char* text;
        int len;
        return read_string(&text, &len);
      }
      json_object* v = nullptr;
      bool container = false;
      if (!begin_value(&v, &container)) return false;
      json_object_put(v);
      return true;
    }
    if (dropped == dropped_words * 64) {
      if (dropped_words >= (1 << 24)) return fail(json_tokener_error_depth);  // 2^30 levels
      const int words = dropped_words == 0 ? 4 : dropped_words * 2;
      auto* grown = static_cast<uint64_t*>(qz_realloc(dropped_kinds, sizeof(uint64_t) * static_cast<size_t>(words)));
      if (grown == nullptr) return fail(json_tokener_error_parse_eof);
      dropped_kinds = grown;
      dropped_words = words;
    }
    const uint64_t bit = uint64_t{1} << (dropped & 63);
    if (c == '[') {
      dropped_kinds[dropped >> 6] |= bit;
    } else {
      dropped_kinds[dropped >> 6] &= ~bit;
    }
    dropped++;
    p++;
    return true;
  }

  bool innermost_dropped_is_array() const {
    const int i = dropped - 1;
    return (dropped_kinds[i >> 6] >> (i & 63) & 1) != 0;
  }

  // The step after a value or an opening bracket or brace inside a container (first: just after
  // the opening): white space, then a comma (and white space) or the container's close. *close is
  // set when p is at the close (a comma may come before it). False on anything else.
  __attribute__((always_inline)) inline bool next_in_container(bool is_array, bool first, bool* close) {
    if (!skip_ws()) return false;
    unsigned char c = static_cast<unsigned char>(*p);
    const unsigned char closing = is_array ? ']' : '}';
    if (first) {
      *close = c == closing;
    } else if (c == ',') {
      p++;
      if (!skip_ws()) return false;
      *close = static_cast<unsigned char>(*p) == closing;
    } else if (c == closing) {
      *close = true;
    } else {
      return fail_at_char(is_array ? json_tokener_error_parse_array : json_tokener_error_parse_object_value_sep);
    }
    return true;
  }

  // Reads the value at p (white space skipped) and all it holds, keeping none of it, as strictly
  // as a value kept. Out of the main loop, so that a read keeping every value passes no test for it.
  __attribute__((noinline)) bool skip_value() {
    bool opened = false;
    if (!drop_value(&opened)) return false;
    bool first = true;
    while (dropped > 0) {
      const bool is_array = innermost_dropped_is_array();
      bool close = false;
      if (!next_in_container(is_array, first, &close)) return false;
      if (close) {
        p++;
        dropped--;
        first = false;
        continue;
      }
      if (!is_array) {
        if (!read_key<false>()) return false;
        if (!skip_ws()) return false;
      }
      if (!drop_value(&opened)) return false;
      first = opened;
    }
    return true;
  }

  // The container at the current level takes its children off the scratch list, in one block.
  bool close_container(json_object* c) {
    int first = tok->stack[tok->depth].first;
    int n = tok->scratch_len - first;
    const lh_entry* children = tok->scratch + first;
    if (c->o_type == json_type_array) {
      if (n > 0) {
        auto** array = static_cast<json_object**>(json_mem_alloc(tok->arena, sizeof(json_object*) * static_cast<size_t>(n)));
        if (array == nullptr) return fail(json_tokener_error_parse_eof);
        for (int i = 0; i < n; i++) array[i] = children[i].v;
        c->o.c_array.array = array;
        c->o.c_array.length = n;
        c->o.c_array.size = n;
      }
    } else if (!lh_table_fill(&c->o.c_object, children, n)) {
      return fail(json_tokener_error_parse_eof);
    }
    tok->scratch_len = first;
    return true;
  }

  json_object* run() {
    json_object* v = nullptr;
    bool opened = false;
    tok->depth = 0;
    if (!skip_ws()) return nullptr;
    if (!begin_value(&v, &opened)) return nullptr;
    if (!opened) return v;  // the top-level scalar; nothing after it is examined

    // The deepest level a value is kept at; past it the read fails, or with keep_depth set the
    // value is dropped.
    const int keep = tok->keep_depth > 0 && tok->keep_depth < JSON_TOKENER_MAX_DEPTH - 1 ? tok->keep_depth
                                                                                          : JSON_TOKENER_MAX_DEPTH - 1;
    // p is just after an opening bracket or brace at level tok->depth.
    bool first = true;
    for (;;) {
      json_object* cur = tok->stack[tok->depth].current;
      bool is_array = cur->o_type == json_type_array;
      bool close = false;
      if (!next_in_container(is_array, first, &close)) return nullptr;

      if (close) {
        p++;
        if (!close_container(cur)) return nullptr;
        tok->stack[tok->depth].current = nullptr;
        if (tok->depth == 0) return cur;
        tok->depth--;
        if (!attach(cur)) return nullptr;
        first = false;
        continue;
      }

      if (!is_array) {
        if (!read_key<true>()) return nullptr;
        if (!skip_ws()) return nullptr;
      }
      if (tok->depth + 1 > keep) [[unlikely]] {
        if (tok->keep_depth <= 0) {
          fail(json_tokener_error_depth);
          return nullptr;
        }
        // The value is read and let go; its container takes null in its place.
        if (!skip_value()) return nullptr;
        v = nullptr;
      } else {
        tok->depth++;
        if (!begin_value(&v, &opened)) {
          tok->depth--;
          return nullptr;
        }
        if (opened) {
          first = true;
          continue;
        }
        tok->depth--;
      }
      if (!attach(v)) return nullptr;
      first = false;
    }
  }
};

}  // namespace

extern "C" json_object* json_tokener_parse_ex(json_tokener* tok, const char* str, int len) {
  json_tokener_reset(tok);
  if (str == nullptr) str = "";
  // The parser needs the input to end with a 0 byte; text given with a length that holds none
  // is copied first.
  const char* s = str;
  char* copy = nullptr;
  if (len >= 0 && memchr(str, 0, static_cast<size_t>(len)) == nullptr) {
    copy = static_cast<char*>(qz_malloc(static_cast<size_t>(len) + 1));
    if (copy == nullptr) {
      tok->err = json_tokener_error_parse_eof;
      return nullptr;
    }
    memcpy(copy, str, static_cast<size_t>(len));
    copy[len] = 0;
    s = copy;
  }
  tok->arena = json_arena_new();
  Parser parser{tok, s, s};
  json_object* result = nullptr;
  if (tok->arena != nullptr)
    result = parser.run();
  else
    tok->err = json_tokener_error_parse_eof;
  qz_free(parser.dropped_kinds);
  if (tok->err != json_tokener_success) {
    printf("json_tokener_parse_ex: error %s at offset %d\n", json_tokener_errors[tok->err], tok->char_offset);
    json_object_put(result);
    result = nullptr;
    json_tokener_drop_levels(tok);
  } else {
    tok->char_offset = static_cast<int>(parser.p - s);
  }
  // The tree (when any) holds the arena from here on.
  json_arena_release(tok->arena);
  tok->arena = nullptr;
  qz_free(copy);
  return result;
}

extern "C" json_object* json_tokener_parse(const char* text) { return json_tokener_parse_keeping(text, 0); }

extern "C" json_object* json_tokener_parse_keeping(const char* text, int keep_depth) {
  json_tokener* tok = json_tokener_new();
  if (tok == nullptr) return nullptr;
  tok->keep_depth = keep_depth;
  json_object* obj = json_tokener_parse_ex(tok, text, -1);
  if (tok->err != json_tokener_success) obj = reinterpret_cast<json_object*>(-static_cast<intptr_t>(tok->err));
  json_tokener_free(tok);
  return obj;
}
