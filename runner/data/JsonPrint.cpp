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

// Appends without keeping the terminator up to date; json_print_to terminates once at the end.
inline void put(printbuf* p, const char* s, int n) {
  if (p->size <= p->bpos + n + 1 && !printbuf_extend(p, p->bpos + n + 1)) return;
  memcpy(p->buf + p->bpos, s, static_cast<size_t>(n));
  p->bpos += n;
}

inline void put_char(printbuf* p, char c) {
  if (p->size <= p->bpos + 2 && !printbuf_extend(p, p->bpos + 2)) return;
  p->buf[p->bpos++] = c;
}

// 0: copy the byte; otherwise the character after the backslash ('u' for \u00XX).
struct EscapeTable {
  char code[256];
  constexpr EscapeTable() : code() {
    for (int c = 0; c < 32; c++) code[c] = 'u';
    code['\b'] = 'b';
    code['\t'] = 't';
    code['\n'] = 'n';
    code['\r'] = 'r';
    code['"'] = '"';
    code['/'] = '/';
    code['\\'] = '\\';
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
// misreads what the writer made; valid text goes out byte for byte.
void put_escaped(printbuf* p, const char* s) {
  const unsigned char* run = reinterpret_cast<const unsigned char*>(s);
  const unsigned char* q = run;
  while (*q != 0) {
    unsigned char c = *q;
    if (c >= 0x80) {
      int n = utf8_whole_char(q);
      if (n > 0) {
        q += n;
        continue;
      }
      if (q > run) put(p, reinterpret_cast<const char*>(run), static_cast<int>(q - run));
      put(p, "\xEF\xBF\xBD", 3);
      // The broken sequence: its lead byte and the continuation bytes that follow it.
      ++q;
      if (c >= 0xC0)
        while ((*q & 0xC0) == 0x80) ++q;
      run = q;
      continue;
    }
    char code = kEscape.code[c];
    if (code == 0) {
      ++q;
      continue;
    }
    if (q > run) put(p, reinterpret_cast<const char*>(run), static_cast<int>(q - run));
    if (code == 'u') {
      static const char hex[] = "0123456789abcdef";
      char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
      put(p, u, 6);
    } else {
      char e[2] = {'\\', code};
      put(p, e, 2);
    }
    run = ++q;
  }
  if (q > run) put(p, reinterpret_cast<const char*>(run), static_cast<int>(q - run));
}

void put_double(printbuf* p, double d) {
  if (std::isnan(d)) {
    put(p, "\"nan\"", 5);
    return;
  }
  if (std::isinf(d)) {
    if (d > 0)
      put(p, "\"infinity\"", 10);
    else
      put(p, "\"-infinity\"", 11);
    return;
  }
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf - 3, d, std::chars_format::general, 32);
  char* end = r.ptr;
  if (memchr(buf, '.', static_cast<size_t>(end - buf)) == nullptr) {
    *end++ = '.';
    *end++ = '0';
  }
  put(p, buf, static_cast<int>(end - buf));
}

void print_node(json_object* o, printbuf* p) {
  if (o == nullptr) {
    put(p, "null", 4);
    return;
  }
  switch (o->o_type) {
    case json_type_null:
      put(p, "null", 4);
      break;
    case json_type_boolean:
      if (o->o.c_boolean)
        put(p, "true", 4);
      else
        put(p, "false", 5);
      break;
    case json_type_int: {
      char buf[16];
      auto r = std::to_chars(buf, buf + sizeof buf, o->o.c_int);
      put(p, buf, static_cast<int>(r.ptr - buf));
      break;
    }
    case json_type_double:
      put_double(p, o->o.c_double);
      break;
    case json_type_string:
      put_char(p, '"');
      put_escaped(p, o->o.c_string.str);
      put_char(p, '"');
      break;
    case json_type_object: {
      put_char(p, '{');
      const lh_table* t = &o->o.c_object;
      for (int i = 0; i < t->count; i++) {
        if (i > 0)
          put(p, ", \"", 3);
        else
          put(p, " \"", 2);
        put_escaped(p, t->entries[i].k);
        put(p, "\": ", 3);
        print_node(t->entries[i].v, p);
      }
      put(p, " }", 2);
      break;
    }
    case json_type_array: {
      put_char(p, '[');
      const array_list* a = &o->o.c_array;
      for (int i = 0; i < a->length; i++) {
        if (i > 0)
          put(p, ", ", 2);
        else
          put_char(p, ' ');
        print_node(a->array[i], p);
      }
      put(p, " ]", 2);
      break;
    }
  }
}

}  // namespace

void json_print_to(json_object* o, printbuf* pb) {
  print_node(o, pb);
  pb->buf[pb->bpos] = 0;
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
