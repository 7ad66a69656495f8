// The runner's JSON library: reference-counted value nodes (json_object), an ordered object table
// (lh_table), an array list, a growable print buffer, the reader (json_tokener) and the printer.
//
// The printer's layout is a stored format (the game's save file is written with it), so it is
// fixed to the byte: one line, "{ \"k\": v, ... }" and "[ a, b ]", doubles as "%.32g" with ".0"
// added when no '.' appears, "/" escaped as "\/". JSON null is a null node pointer everywhere
// (inside arrays and objects too); json_object_new_null() nodes exist only for writers and print
// the same.
//
// Ownership: a node starts with one reference; containers hold one reference per child, and
// json_object_object_add / json_object_array_add take over the caller's reference. All memory
// comes from the runner's allocator (qz_malloc and friends). Nodes are not thread-safe; a tree is
// built, printed or read by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

enum json_type {
  json_type_null = 0,
  json_type_boolean = 1,
  json_type_double = 2,
  json_type_int = 3,
  json_type_object = 4,
  json_type_array = 5,
  json_type_string = 6,
};

// Growable NUL-terminated byte string.
struct printbuf {
  char* buf;
  int bpos;  // bytes in use (the NUL at buf[bpos] not counted)
  int size;  // bytes allocated
};

struct json_object;
// The block store of one parse (see JsonInternal.h); null for nodes made one by one.
struct json_arena;

// One member of an object: an owned key copy, its hash (lh_char_hash) and an owned value
// reference (null for JSON null).
struct lh_entry {
  char* k;
  json_object* v;
  uint32_t hash;
};

// Object table: members kept contiguous in insertion order; tables with more than a few members
// also keep an open-addressing index (entry number + 1, 0 empty) for lookups by key.
struct lh_table {
  lh_entry* entries;
  int count;
  int size;       // entries allocated
  int32_t* index; // null while the table is small
  int index_mask; // index slots - 1
  json_arena* arena;  // where the entries, index and keys live (the node's)
};

// Array list: element pointers (null allowed: JSON null), length and capacity.
struct array_list {
  json_object** array;
  int length;
  int size;
  json_arena* arena;  // where the element array lives (the node's)
};

struct json_object {
  json_type o_type;
  int32_t _ref_count;
  printbuf* _pb;  // this node's cached text, made on first print
  json_arena* _arena;  // the parse's block store this node lives in, or null
  union {
    int32_t c_boolean;
    int32_t c_int;
    double c_double;
    struct {
      char* str;  // NUL-terminated; stored in the same block as the node
      int32_t len;
    } c_string;
    lh_table c_object;
    array_list c_array;
  } o;
};

// ---- Nodes -------------------------------------------------------------------------------

json_object* json_object_new_null(void);
json_object* json_object_new_boolean(int b);
json_object* json_object_new_int(int32_t i);
json_object* json_object_new_double(double d);
json_object* json_object_new_string(const char* s);
// Copies at most n bytes, stopping early at a 0 byte.
json_object* json_object_new_string_len(const char* s, int n);
json_object* json_object_new_object(void);
json_object* json_object_new_array(void);

json_object* json_object_get(json_object* o);
// Drops a reference; returns 1 when the node was freed.
int json_object_put(json_object* o);

json_type json_object_get_type(const json_object* o);
int json_object_is_type(const json_object* o, json_type t);

// Removes an existing member with that key (dropping its value), then appends (key copy, value).
void json_object_object_add(json_object* o, const char* key, json_object* value);
json_object* json_object_object_get(const json_object* o, const char* key);
void json_object_object_del(json_object* o, const char* key);
lh_table* json_object_get_object(json_object* o);

int json_object_array_add(json_object* a, json_object* v);
int json_object_array_put_idx(json_object* a, int i, json_object* v);
json_object* json_object_array_get_idx(const json_object* a, int i);
int json_object_array_length(const json_object* a);
array_list* json_object_get_array(json_object* a);

int json_object_get_boolean(const json_object* o);
int32_t json_object_get_int(const json_object* o);
double json_object_get_double(const json_object* o);
// String nodes: their text; other nodes: their printed text; null: null.
const char* json_object_get_string(json_object* o);
// The node's text, kept in its print buffer until the next print of the node or its deletion;
// "null" for a null pointer.
const char* json_object_to_json_string(json_object* o);

uint32_t lh_char_hash(const char* k);

// ---- Print buffer ------------------------------------------------------------------------

printbuf* printbuf_new(void);
int printbuf_memappend(printbuf* p, const char* buf, int size);
void printbuf_reset(printbuf* p);
void printbuf_free(printbuf* p);
int sprintbuf(printbuf* p, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// ---- Reader ------------------------------------------------------------------------------

enum json_tokener_error {
  json_tokener_success = 0,
  json_tokener_continue = 1,
  json_tokener_error_depth = 2,
  json_tokener_error_parse_eof = 3,
  json_tokener_error_parse_unexpected = 4,
  json_tokener_error_parse_null = 5,
  json_tokener_error_parse_boolean = 6,
  json_tokener_error_parse_number = 7,
  json_tokener_error_parse_array = 8,
  json_tokener_error_parse_object_key_name = 9,
  json_tokener_error_parse_object_key_sep = 10,
  json_tokener_error_parse_object_value_sep = 11,
  json_tokener_error_parse_string = 12,
  json_tokener_error_parse_comment = 13,
};

extern const char* json_tokener_errors[];

// Deepest level a value may lie at (the top-level value is level 0).
#define JSON_TOKENER_MAX_DEPTH 128

struct json_tokener_srec {
  json_object* current;  // container being filled
  int first;             // where its children (and a pending member key) start on the scratch list
};

struct json_tokener {
  const char* str;        // input start
  printbuf* pb;           // scratch for strings and numbers
  int depth;
  int is_double;
  int st_pos;
  int char_offset;        // byte offset reached
  json_tokener_error err;
  unsigned int ucs_char;
  char quote_char;
  // The deepest level whose values are kept (from 1; past JSON_TOKENER_MAX_DEPTH - 1 counts as
  // that): a value lying deeper is still read and checked, but its container takes JSON null in
  // its place and the rest of the document is kept, however deep the value goes. 0, the default:
  // a value past the reader's limit fails the whole read with json_tokener_error_depth. Set by the
  // caller; json_tokener_reset keeps it.
  int keep_depth;
  json_arena* arena;  // the block store of the parse in progress
  // The finished children of every open container, in order (array elements with no key, object
  // members with their key), kept until their container closes and takes them in one block.
  lh_entry* scratch;
  int scratch_len;
  int scratch_size;
  json_tokener_srec stack[JSON_TOKENER_MAX_DEPTH];
};

json_tokener* json_tokener_new(void);
void json_tokener_reset(json_tokener* t);
void json_tokener_free(json_tokener* t);
// Reads one value from text (length -1: up to the terminating 0 byte). Returns the value (null
// for JSON null) with t->err 0, or null with t->err set; an error also prints
// "json_tokener_parse_ex: error %s at offset %d\n" on standard output.
json_object* json_tokener_parse_ex(json_tokener* t, const char* text, int length);
// Makes a reader, reads, frees it. On error returns the error code negated in place of the
// pointer: use json_parse_failed() to tell.
json_object* json_tokener_parse(const char* text);
// json_tokener_parse with the reader's keep_depth set: values past that level read as JSON null.
json_object* json_tokener_parse_keeping(const char* text, int keep_depth);

inline bool json_parse_failed(const json_object* o) {
  intptr_t v = reinterpret_cast<intptr_t>(o);
  return v < 0 && v >= -4000;
}

// ---- UTF-8 -------------------------------------------------------------------------------

// Decodes one character at p; continuation bytes are not validated (the reader checks that they
// lie inside its input before it decodes).
unsigned int utf8_get_charW(const char* p);
int utf8_char_sizeW(unsigned int c);

}  // extern "C"
