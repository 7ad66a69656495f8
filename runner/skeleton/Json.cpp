// The JSON tree parser. Recursive descent over [p, end); nesting deeper than kMaxDepth fails
// (at the bracket that goes too deep) so that no input can exhaust the stack.
#include "skeleton/Json.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "skeleton/extension.h"

// The blocks of one tree, newest first, each handing out memory from its start; the record itself
// sits in the first block. The records of the trees not yet disposed are chained from s_trees, so
// that Json_dispose finds a root's blocks without a field in every node.
struct JsonArena {
  struct Block {
    Block* next;
    size_t used;
    size_t capacity;
  };
  Block* head;
  size_t nextCapacity;
  const Json* root;
  JsonArena* nextTree;
};

namespace {

JsonArena* s_trees = nullptr;  // newest first; a program holds a few trees at most at once

constexpr int kMaxDepth = 512;
constexpr size_t kFirstBlock = 16 * 1024;
// Blocks stay below the size the C library maps fresh pages for, so that they are reused.
constexpr size_t kLargestBlock = 64 * 1024;

const char* s_error = nullptr;

size_t Aligned(size_t n) { return (n + 7) & ~(size_t)7; }

JsonArena::Block* NewBlock(size_t capacity) {
  auto* block = (JsonArena::Block*)_spMalloc(Aligned(sizeof(JsonArena::Block)) + capacity, __FILE__, __LINE__);
  if (!block) return nullptr;
  block->next = nullptr;
  block->used = 0;
  block->capacity = capacity;
  return block;
}

// size bytes of the tree's memory (8-aligned, not cleared); null when out of memory.
void* ArenaTake(JsonArena* arena, size_t size) {
  size = Aligned(size);
  JsonArena::Block* block = arena->head;
  if (block->capacity - block->used < size) {
    size_t capacity = arena->nextCapacity > size ? arena->nextCapacity : size;
    JsonArena::Block* fresh = NewBlock(capacity);
    if (!fresh) return nullptr;
    fresh->next = block;
    arena->head = block = fresh;
    if (arena->nextCapacity < kLargestBlock) arena->nextCapacity *= 2;
  }
  char* memory = (char*)block + Aligned(sizeof(JsonArena::Block)) + block->used;
  block->used += size;
  return memory;
}

JsonArena* NewArena() {
  JsonArena::Block* first = NewBlock(kFirstBlock);
  if (!first) return nullptr;
  auto* arena = (JsonArena*)((char*)first + Aligned(sizeof(JsonArena::Block)));
  first->used = Aligned(sizeof(JsonArena));
  arena->head = first;
  arena->nextCapacity = kFirstBlock * 2;
  arena->root = nullptr;
  arena->nextTree = nullptr;
  return arena;
}

void FreeArena(JsonArena* arena) {
  for (JsonArena::Block* block = arena->head; block;) {
    JsonArena::Block* next = block->next;
    _spFree(block);
    block = next;
  }
}

// The member names met most lately, by a hash of their length and ends: a skeleton text repeats a
// few names ("time", "value", "curve") hundreds of thousands of times, and one copy serves them
// all.
struct NameCache {
  static constexpr int kSlots = 64;
  const char* text[kSlots];
  size_t length[kSlots];
  static int Slot(const char* s, size_t n) { return n == 0 ? 0 : (int)((n * 7 + (unsigned char)s[0] * 3 + (unsigned char)s[n - 1]) & (kSlots - 1)); }
};

struct Parser {
  const char* p;
  const char* end;
  int depth;
  JsonArena* arena;
  NameCache names;
};

bool Fail(Parser& in) {
  s_error = in.p;
  return false;
}

void SkipSpace(Parser& in) {
  while (in.p < in.end && (unsigned char)(*in.p - 1) < 32) in.p++;
}

const double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

double PowerOfTen(int n) { return n < 23 ? kPowersOfTen[n] : pow(10.0, n); }

int SaturatedInt(double value) {
  if (value != value) return 0;
  if (value >= 2147483647.0) return INT_MAX;
  if (value <= -2147483648.0) return INT_MIN;
  return (int)value;
}

float NarrowedFloat(double value) {
  if (value > FLT_MAX) return INFINITY;
  if (value < -FLT_MAX) return -INFINITY;
  return (float)value;
}

// A number: sign, integer digits, optional fraction and exponent. The first 19 significant digits
// gather in an integer (later ones only move the decimal point), which is then scaled by a power
// of ten: with both exact in a double (at most 2^53 and 10^22), as nearly every number in a
// skeleton file is, the one division or multiplication rounds correctly. Integer digits are
// cheaper than a double multiply-add per digit, which dominated number-heavy texts.
// The caller saw '-' or a digit.
void ParseNumber(Parser& in, Json* item) {
  constexpr int kScaleLimit = 100000;  // far past any double's range; no overflow
  bool negative = false;
  if (*in.p == '-') {
    negative = true;
    in.p++;
  }
  unsigned long long mantissa = 0;
  int digits = 0, scale = 0;
  while (in.p < in.end && (unsigned)(*in.p - '0') < 10) {
    if (digits < 19) {
      mantissa = mantissa * 10 + (unsigned)(*in.p - '0');
      digits += mantissa != 0;
    } else if (scale < kScaleLimit) {
      scale++;
    }
    in.p++;
  }
  if (in.p < in.end && *in.p == '.') {
    in.p++;
    while (in.p < in.end && (unsigned)(*in.p - '0') < 10) {
      if (digits < 19 && scale > -kScaleLimit) {
        mantissa = mantissa * 10 + (unsigned)(*in.p - '0');
        digits += mantissa != 0;
        scale--;
      }
      in.p++;
    }
  }
  if (in.p < in.end && (*in.p == 'e' || *in.p == 'E')) {
    in.p++;
    bool negativeExponent = false;
    if (in.p < in.end && (*in.p == '-' || *in.p == '+')) negativeExponent = *in.p++ == '-';
    int exponent = 0;
    while (in.p < in.end && (unsigned)(*in.p - '0') < 10) {
      exponent = exponent * 10 + (*in.p++ - '0');
      if (exponent > kScaleLimit) exponent = kScaleLimit;
    }
    scale += negativeExponent ? -exponent : exponent;
  }
  double value = 0;
  if (mantissa != 0) value = scale < 0 ? (double)mantissa / PowerOfTen(-scale) : (double)mantissa * PowerOfTen(scale);
  if (negative) value = -value;
  item->type = Json_Number;
  item->valueFloat = NarrowedFloat(value);
  item->valueInt = SaturatedInt(value);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Up to four hexadecimal digits.
unsigned ParseHex4(Parser& in) {
  unsigned code = 0;
  for (int i = 0; i < 4 && in.p < in.end; i++) {
    int digit = HexDigit(*in.p);
    if (digit < 0) break;
    code = code * 16 + (unsigned)digit;
    in.p++;
  }
  return code;
}

char* WriteUtf8(char* out, unsigned code) {
  if (code < 0x80) {
    *out++ = (char)code;
  } else if (code < 0x800) {
    *out++ = (char)(0xC0 | (code >> 6));
    *out++ = (char)(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out++ = (char)(0xE0 | (code >> 12));
    *out++ = (char)(0x80 | ((code >> 6) & 0x3F));
    *out++ = (char)(0x80 | (code & 0x3F));
  } else {
    *out++ = (char)(0xF0 | (code >> 18));
    *out++ = (char)(0x80 | ((code >> 12) & 0x3F));
    *out++ = (char)(0x80 | ((code >> 6) & 0x3F));
    *out++ = (char)(0x80 | (code & 0x3F));
  }
  return out;
}

// A string, the caller having checked the opening quote. Ends at the closing quote or at the end
// of the text (an unterminated last string keeps what there is). Null only when out of memory.
// Every escape writes no more bytes than it spans, so the counted length bounds the copy.
// A member name (name set) without escapes is shared with the same name met lately.
const char* ParseString(Parser& in, bool name) {
  const char* start = ++in.p;
  const char* scan = start;
  bool escaped = false;
  while (scan < in.end && *scan != '"') {
    if (*scan == '\\') {
      escaped = true;
      if (scan + 1 < in.end) scan++;
    }
    scan++;
  }
  size_t length = (size_t)(scan - start);
  int slot = 0;
  if (name && !escaped) {
    slot = NameCache::Slot(start, length);
    const char* seen = in.names.text[slot];
    if (seen && in.names.length[slot] == length && memcmp(seen, start, length) == 0) {
      in.p = scan < in.end ? scan + 1 : scan;
      return seen;
    }
  }
  char* text = (char*)ArenaTake(in.arena, length + 1);
  if (!text) return nullptr;
  if (!escaped) {
    memcpy(text, start, length);
    text[length] = 0;
    in.p = scan < in.end ? scan + 1 : scan;
    if (name) {
      in.names.text[slot] = text;
      in.names.length[slot] = length;
    }
    return text;
  }
  char* out = text;
  while (in.p < in.end && *in.p != '"') {
    char c = *in.p++;
    if (c != '\\') {
      *out++ = c;
      continue;
    }
    if (in.p >= in.end) break;
    c = *in.p++;
    switch (c) {
      case 'b': *out++ = '\b'; break;
      case 'f': *out++ = '\f'; break;
      case 'n': *out++ = '\n'; break;
      case 'r': *out++ = '\r'; break;
      case 't': *out++ = '\t'; break;
      case 'u': {
        unsigned code = ParseHex4(in);
        if (code == 0 || (code >= 0xDC00 && code <= 0xDFFF)) break;
        if (code >= 0xD800 && code <= 0xDBFF) {
          if (in.end - in.p < 2 || in.p[0] != '\\' || in.p[1] != 'u') break;
          in.p += 2;
          unsigned low = ParseHex4(in);
          if (low < 0xDC00 || low > 0xDFFF) break;
          code = (((code * 1024) & 0xFFFFF) | (low & 0x3FF)) + 0x10000;
        }
        out = WriteUtf8(out, code);
        break;
      }
      default: *out++ = c; break;
    }
  }
  *out = 0;
  if (in.p < in.end) in.p++;  // the closing quote
  return text;
}

bool ParseValue(Parser& in, Json* item);

Json* NewNode(JsonArena* arena) {
  Json* node = (Json*)ArenaTake(arena, sizeof(Json));
  if (node) *node = Json{};
  return node;
}

// An array or an object; the caller checked the opening bracket.
bool ParseContainer(Parser& in, Json* item, bool object) {
  if (in.depth >= kMaxDepth) return Fail(in);
  item->type = object ? Json_Object : Json_Array;
  char close = object ? '}' : ']';
  in.p++;
  SkipSpace(in);
  if (in.p < in.end && *in.p == close) {
    in.p++;
    return true;
  }
  in.depth++;
  Json** link = &item->child;
  for (;;) {
    Json* child = NewNode(in.arena);
    if (!child) return false;
    *link = child;
    link = &child->next;
    item->size++;
    SkipSpace(in);
    if (object) {
      if (in.p >= in.end || *in.p != '"') return Fail(in);
      child->name = ParseString(in, true);
      if (!child->name) return false;
      SkipSpace(in);
      if (in.p >= in.end || *in.p != ':') return Fail(in);
      in.p++;
      SkipSpace(in);
    }
    if (!ParseValue(in, child)) return false;
    SkipSpace(in);
    if (in.p >= in.end) return Fail(in);
    if (*in.p == ',') {
      in.p++;
      continue;
    }
    if (*in.p != close) return Fail(in);
    in.p++;
    in.depth--;
    return true;
  }
}

bool Matches(Parser& in, const char* word, size_t length) {
  if ((size_t)(in.end - in.p) < length || memcmp(in.p, word, length) != 0) return false;
  in.p += length;
  return true;
}

bool ParseValue(Parser& in, Json* item) {
  if (in.p >= in.end) return Fail(in);
  char c = *in.p;
  if (c == '"') {
    item->type = Json_String;
    item->valueString = ParseString(in, false);
    return item->valueString != nullptr;
  }
  if (c == '-' || (unsigned)(c - '0') < 10) {
    ParseNumber(in, item);
    return true;
  }
  if (c == '[') return ParseContainer(in, item, false);
  if (c == '{') return ParseContainer(in, item, true);
  if (Matches(in, "false", 5)) {
    item->type = Json_False;
    return true;
  }
  if (Matches(in, "null", 4)) {
    item->type = Json_NULL;
    return true;
  }
  if (Matches(in, "true", 4)) {
    item->type = Json_True;
    item->valueInt = 1;
    return true;
  }
  return Fail(in);
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c; }

bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a && Lower(*a) == Lower(*b); a++, b++) {
  }
  return Lower(*a) == Lower(*b);
}

}  // namespace

Json* Json_create(const char* text) { return text ? Json_create(text, strlen(text)) : (s_error = nullptr, nullptr); }

Json* Json_create(const char* text, size_t length) {
  s_error = nullptr;
  if (!text) return nullptr;
  JsonArena* arena = NewArena();
  if (!arena) return nullptr;
  Json* root = NewNode(arena);
  if (!root) {
    FreeArena(arena);
    return nullptr;
  }
  Parser in{text, text + length, 0, arena, {}};
  SkipSpace(in);
  if (!ParseValue(in, root)) {
    FreeArena(arena);
    return nullptr;
  }
  arena->root = root;
  arena->nextTree = s_trees;
  s_trees = arena;
  return root;
}

void Json_dispose(Json* node) {
  if (!node) return;
  for (JsonArena** link = &s_trees; *link; link = &(*link)->nextTree) {
    JsonArena* tree = *link;
    if (tree->root != node) continue;
    *link = tree->nextTree;
    FreeArena(tree);
    return;
  }
}

const char* Json_getError() { return s_error; }

Json* Json_getItem(Json* object, const char* name) {
  for (Json* c = object->child; c; c = c->next) {
    if (name ? (c->name && SameIgnoringCase(c->name, name)) : !c->name) return c;
  }
  return nullptr;
}

Json* Json_getItemAtIndex(Json* object, int index) {
  Json* c = object->child;
  while (c && index-- > 0) c = c->next;
  return c;
}

const char* Json_getString(Json* object, const char* name, const char* defaultValue) {
  Json* item = Json_getItem(object, name);
  return item ? item->valueString : defaultValue;
}

float Json_getFloat(Json* object, const char* name, float defaultValue) {
  Json* item = Json_getItem(object, name);
  return item ? item->valueFloat : defaultValue;
}

int Json_getInt(Json* object, const char* name, int defaultValue) {
  Json* item = Json_getItem(object, name);
  return item ? item->valueInt : defaultValue;
}
