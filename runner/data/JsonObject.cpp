// JSON value nodes, the ordered object table, the array list and the node accessors.
// Printing lives in JsonPrint.cpp, reading in JsonTokener.cpp.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/MemoryManager.h"
#include "data/Json.h"
#include "data/JsonInternal.h"

// ---- Allocation ----------------------------------------------------------------------------

// Bytes of a node of a type: scalar and string nodes end after their own member of the value
// union (a string's text follows), so a parsed tree of mostly scalars stays compact.
static size_t json_node_size(json_type type) {
  // The union member sets the size: an int node takes head plus 8 bytes because all scalar types
  // share the double-sized slot. Only object and array nodes take room for their table or list.
  const size_t head = offsetof(json_object, o);
  switch (type) {
    case json_type_object: return head + sizeof(lh_table);
    case json_type_array: return head + sizeof(array_list);
    case json_type_string: return head + sizeof(json_object{}.o.c_string);
    default: return head + sizeof(double);
  }
}

// Where a string node's text lives.
static char* json_string_text(json_object* o) {
  // The text begins right after the string node's own size, inside the same block allocated with
  // extra bytes, so freeing the node frees its text.
  return reinterpret_cast<char*>(o) + json_node_size(json_type_string);
}

// Only the union member that the type's size covers is written, since clearing the whole union of
// a scalar or string node would run past its block.
json_object* json_object_alloc_in(json_arena* a, json_type type, size_t extra) {
  size_t size = json_node_size(type);
  json_object* o = static_cast<json_object*>(json_mem_alloc(a, size + extra));
  if (o == nullptr) return nullptr;
  o->o_type = type;
  o->_ref_count = 1;
  o->_pb = nullptr;
  o->_arena = a;
  switch (type) {
    case json_type_object:
      memset(&o->o.c_object, 0, sizeof o->o.c_object);
      // Containers copy the arena so that keys, entry arrays and element arrays added later come
      // from the same store as the node.
      o->o.c_object.arena = a;
      break;
    case json_type_array:
      memset(&o->o.c_array, 0, sizeof o->o.c_array);
      o->o.c_array.arena = a;
      break;
    case json_type_string:
      memset(&o->o.c_string, 0, sizeof o->o.c_string);
      break;
    default:
      o->o.c_double = 0;
      break;
  }
  return o;
}

// The public constructors use a null arena, so each of their nodes is its own memory-manager
// block.
static json_object* json_object_alloc(json_type type, size_t extra) { return json_object_alloc_in(nullptr, type, extra); }

extern "C" json_object* json_object_new_null(void) { return json_object_alloc(json_type_null, 0); }

extern "C" json_object* json_object_new_boolean(int b) {
  json_object* o = json_object_alloc(json_type_boolean, 0);
  if (o != nullptr) o->o.c_boolean = b != 0;
  return o;
}

extern "C" json_object* json_object_new_int(int32_t i) {
  json_object* o = json_object_alloc(json_type_int, 0);
  if (o != nullptr) o->o.c_int = i;
  return o;
}

extern "C" json_object* json_object_new_double(double d) {
  json_object* o = json_object_alloc(json_type_double, 0);
  if (o != nullptr) o->o.c_double = d;
  return o;
}

json_object* json_object_new_string_exact(json_arena* a, const char* s, int n) {
  // extra is n + 1 to hold the terminating 0. This path copies exactly n bytes, so a 0 byte inside
  // them is kept.
  json_object* o = json_object_alloc_in(a, json_type_string, static_cast<size_t>(n) + 1);
  if (o == nullptr) return nullptr;
  char* text = json_string_text(o);
  if (n > 0) memcpy(text, s, static_cast<size_t>(n));
  text[n] = 0;
  o->o.c_string.str = text;
  o->o.c_string.len = n;
  return o;
}

extern "C" json_object* json_object_new_string(const char* s) {
  if (s == nullptr) s = "";
  return json_object_new_string_exact(nullptr, s, static_cast<int>(strlen(s)));
}

extern "C" json_object* json_object_new_string_len(const char* s, int n) {
  if (s == nullptr || n < 0) n = 0;
  // A 0 byte within the first n bytes cuts the string there, e.g. ("ab\0cd", 5) gives "ab" of
  // length 2. A null s or a negative n gives the empty string.
  const void* nul = n > 0 ? memchr(s, 0, static_cast<size_t>(n)) : nullptr;
  if (nul != nullptr) n = static_cast<int>(static_cast<const char*>(nul) - s);
  return json_object_new_string_exact(nullptr, s, n);
}

extern "C" json_object* json_object_new_object(void) { return json_object_alloc(json_type_object, 0); }

extern "C" json_object* json_object_new_array(void) { return json_object_alloc(json_type_array, 0); }

// ---- Reference counting --------------------------------------------------------------------

extern "C" json_object* json_object_get(json_object* o) {
  if (o != nullptr) o->_ref_count++;
  return o;
}

static void json_object_delete(json_object* o);

extern "C" int json_object_put(json_object* o) {
  if (o == nullptr) return 0;
  // Returns 1 only when this call freed the node. Children are put in turn, so a child also held
  // elsewhere through json_object_get survives its parent.
  if (--o->_ref_count > 0) return 0;
  json_object_delete(o);
  return 1;
}

static void json_object_delete(json_object* o) {
  switch (o->o_type) {
    case json_type_object: {
      lh_table* t = &o->o.c_object;
      for (int i = 0; i < t->count; i++) {
        // Keys and the entry and index arrays are freed through the table's arena, and the node
        // through its own. In an arena each free only lowers the count, and the last one releases
        // the chunks.
        json_mem_free(t->arena, t->entries[i].k);
        json_object_put(t->entries[i].v);
      }
      json_mem_free(t->arena, t->entries);
      json_mem_free(t->arena, t->index);
      break;
    }
    case json_type_array: {
      array_list* a = &o->o.c_array;
      for (int i = 0; i < a->length; i++) json_object_put(a->array[i]);
      json_mem_free(a->arena, a->array);
      break;
    }
    default:
      break;  // string text lives in the node's own block
  }
  if (o->_pb != nullptr) printbuf_free(o->_pb);
  json_mem_free(o->_arena, o);
}

extern "C" json_type json_object_get_type(const json_object* o) {
  return o == nullptr ? json_type_null : o->o_type;
}

extern "C" int json_object_is_type(const json_object* o, json_type t) {
  return o == nullptr ? t == json_type_null : o->o_type == t;
}

// ---- Object table --------------------------------------------------------------------------

// Tables with more members than this keep a hash index; smaller ones are searched in order.
static const int kIndexThreshold = 16;

extern "C" uint32_t lh_char_hash(const char* k) {
  uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(k); *p != 0; p++)
    h = h * 129u + *p + 0x9E370001u;
  return h;
}

uint32_t lh_char_hash_len(const char* k, int n) {
  uint32_t h = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(k);
  for (int i = 0; i < n; i++) h = h * 129u + p[i] + 0x9E370001u;
  return h;
}

// Slots hold the entry number plus one, so 0 marks an empty slot, and linear probing places each
// entry; e.g. with 32 slots, a hash ending 0x25 goes to slot 5 or the next free slot after it. The
// old index is freed only after the new one exists.
static bool lh_index_rebuild(lh_table* t, int slots) {
  int32_t* index = static_cast<int32_t*>(json_mem_alloc(t->arena, static_cast<size_t>(slots) * sizeof(int32_t)));
  if (index == nullptr) {
    printf("lh_table_new: qz_calloc failed\n");
    exit(1);
  }
  memset(index, 0, static_cast<size_t>(slots) * sizeof(int32_t));
  json_mem_free(t->arena, t->index);
  t->index = index;
  t->index_mask = slots - 1;
  for (int i = 0; i < t->count; i++) {
    uint32_t s = t->entries[i].hash & static_cast<uint32_t>(t->index_mask);
    while (index[s] != 0) s = (s + 1) & static_cast<uint32_t>(t->index_mask);
    index[s] = i + 1;
  }
  return true;
}

// Makes sure the index (when the table needs one) covers count members.
static void lh_index_fit(lh_table* t, int count) {
  // At 16 members or fewer no index is kept; a present one is freed only at 0 members. Otherwise
  // the slots double from 32, or from the current size, until count is at most two thirds of them,
  // so an index never shrinks here. For example 17 members fit 32 slots (51 ≤ 64), while 22 need
  // 64 (66 > 64).
  if (count <= kIndexThreshold) {
    if (t->index != nullptr && count == 0) {
      json_mem_free(t->arena, t->index);
      t->index = nullptr;
      t->index_mask = 0;
    }
    return;
  }
  int slots = t->index != nullptr ? t->index_mask + 1 : 32;
  while (count * 3 > slots * 2) slots *= 2;
  if (t->index == nullptr || slots != t->index_mask + 1) lh_index_rebuild(t, slots);
}

int lh_table_find(const lh_table* t, const char* key, int keylen, uint32_t hash) {
  // Probing stops at the first empty slot. A match needs an equal hash, the same first keylen
  // bytes and a stored key that ends there, so searching for "a" does not match "ab".
  if (t->index != nullptr) {
    uint32_t mask = static_cast<uint32_t>(t->index_mask);
    for (uint32_t s = hash & mask;; s = (s + 1) & mask) {
      int32_t e = t->index[s];
      if (e == 0) return -1;
      const lh_entry& en = t->entries[e - 1];
      if (en.hash == hash && strncmp(en.k, key, static_cast<size_t>(keylen)) == 0 && en.k[keylen] == 0)
        return e - 1;
    }
  }
  for (int i = 0; i < t->count; i++) {
    const lh_entry& en = t->entries[i];
    if (en.hash == hash && memcmp(en.k, key, static_cast<size_t>(keylen)) == 0 && en.k[keylen] == 0)
      return i;
  }
  return -1;
}

static void lh_table_remove_at(lh_table* t, int i) {
  json_mem_free(t->arena, t->entries[i].k);
  json_object_put(t->entries[i].v);
  // Later entries shift down to keep insertion order. That changes entry numbers, so the index is
  // rebuilt at the same size, or dropped once 16 members or fewer remain.
  memmove(&t->entries[i], &t->entries[i + 1], sizeof(lh_entry) * static_cast<size_t>(t->count - i - 1));
  t->count--;
  if (t->index != nullptr) {
    if (t->count <= kIndexThreshold) {
      json_mem_free(t->arena, t->index);
      t->index = nullptr;
      t->index_mask = 0;
    } else {
      lh_index_rebuild(t, t->index_mask + 1);
    }
  }
}

void lh_table_add_owned(lh_table* t, char* key, int keylen, uint32_t hash, json_object* value) {
  // A key already present is removed first, which puts its old value, so the re-added key moves to
  // the end with the new value. Entry capacity doubles from 4.
  int existing = lh_table_find(t, key, keylen, hash);
  if (existing >= 0) lh_table_remove_at(t, existing);
  if (t->count == t->size) {
    int size = t->size == 0 ? 4 : t->size * 2;
    lh_entry* entries = static_cast<lh_entry*>(json_mem_realloc(
        t->arena, t->entries, sizeof(lh_entry) * static_cast<size_t>(t->size), sizeof(lh_entry) * static_cast<size_t>(size)));
    if (entries == nullptr) {
      printf("lh_table_new: qz_calloc failed\n");
      exit(1);
    }
    t->entries = entries;
    t->size = size;
  }
  lh_entry& e = t->entries[t->count++];
  e.k = key;
  e.v = value;
  e.hash = hash;
  // Above 16 members the index is built or enlarged over all entries the first time, or when the
  // new count passes two thirds of the slots. Otherwise only the new entry is probed into place,
  // stored as count (its number plus one). For example member 17 builds a 32-slot index.
  if (t->count > kIndexThreshold) {
    if (t->index == nullptr || t->count * 3 > (t->index_mask + 1) * 2) {
      lh_index_fit(t, t->count);
    } else {
      uint32_t mask = static_cast<uint32_t>(t->index_mask);
      uint32_t s = hash & mask;
      while (t->index[s] != 0) s = (s + 1) & mask;
      t->index[s] = t->count;
    }
  }
}

bool lh_table_fill(lh_table* t, const lh_entry* members, int n) {
  // With n of 0 the table is left as it was and nothing is allocated.
  if (n == 0) return true;
  lh_entry* entries = static_cast<lh_entry*>(json_mem_alloc(t->arena, sizeof(lh_entry) * static_cast<size_t>(n)));
  if (entries == nullptr) return false;
  json_mem_free(t->arena, t->entries);
  t->entries = entries;
  t->size = n;
  t->count = 0;
  // Small tables without two equal hashes take the members as they are: no key repeats.
  bool distinct = n <= kIndexThreshold;
  // Each pair is compared once (j below i), at most 120 pairs for 16 members. Equal keys always
  // share a hash, so a hash clash only sends the table down the slower add path.
  for (int i = 1; i < n && distinct; i++)
    for (int j = 0; j < i; j++)
      if (members[j].hash == members[i].hash) {
        distinct = false;
        break;
      }
  if (distinct) {
    memcpy(entries, members, sizeof(lh_entry) * static_cast<size_t>(n));
    t->count = n;
    return true;
  }
  // Each member is added in turn, so a repeated key is removed and appended again. strlen recovers
  // each key's length, so a key ends at its first 0 byte.
  for (int i = 0; i < n; i++)
    lh_table_add_owned(t, members[i].k, static_cast<int>(strlen(members[i].k)), members[i].hash, members[i].v);
  return true;
}

extern "C" void json_object_object_add(json_object* o, const char* key, json_object* value) {
  // The value is owned by the table from here on: on a bad target, a null key or a failed key copy
  // it is put instead. The key is copied into the table's arena, so the caller keeps its string.
  if (o == nullptr || o->o_type != json_type_object || key == nullptr) {
    json_object_put(value);
    return;
  }
  int n = static_cast<int>(strlen(key));
  char* k = static_cast<char*>(json_mem_alloc(o->o.c_object.arena, static_cast<size_t>(n) + 1));
  if (k == nullptr) {
    json_object_put(value);
    return;
  }
  memcpy(k, key, static_cast<size_t>(n) + 1);
  lh_table_add_owned(&o->o.c_object, k, n, lh_char_hash_len(key, n), value);
}

extern "C" json_object* json_object_object_get(const json_object* o, const char* key) {
  if (o == nullptr || o->o_type != json_type_object || key == nullptr) return nullptr;
  int n = static_cast<int>(strlen(key));
  int i = lh_table_find(&o->o.c_object, key, n, lh_char_hash_len(key, n));
  // A borrowed pointer: its reference count is not raised.
  return i < 0 ? nullptr : o->o.c_object.entries[i].v;
}

extern "C" void json_object_object_del(json_object* o, const char* key) {
  if (o == nullptr || o->o_type != json_type_object || key == nullptr) return;
  int n = static_cast<int>(strlen(key));
  int i = lh_table_find(&o->o.c_object, key, n, lh_char_hash_len(key, n));
  if (i >= 0) lh_table_remove_at(&o->o.c_object, i);
}

extern "C" lh_table* json_object_get_object(json_object* o) {
  if (o == nullptr || o->o_type != json_type_object) return nullptr;
  return &o->o.c_object;
}

// ---- Array list ----------------------------------------------------------------------------

static bool array_list_reserve(array_list* a, int needed) {
  if (needed <= a->size) return true;
  // Capacity doubles from 4 until it reaches needed, e.g. putting index 9 into an empty list grows
  // it to 16. New slots are zeroed, so gaps left by json_object_array_put_idx read as null.
  int size = a->size == 0 ? 4 : a->size;
  while (size < needed) size *= 2;
  json_object** p = static_cast<json_object**>(json_mem_realloc(
      a->arena, a->array, sizeof(json_object*) * static_cast<size_t>(a->size), sizeof(json_object*) * static_cast<size_t>(size)));
  if (p == nullptr) return false;
  memset(p + a->size, 0, sizeof(json_object*) * static_cast<size_t>(size - a->size));
  a->array = p;
  a->size = size;
  return true;
}

extern "C" int json_object_array_add(json_object* a, json_object* v) {
  if (a == nullptr || a->o_type != json_type_array) {
    json_object_put(v);
    return -1;
  }
  array_list* l = &a->o.c_array;
  if (l->length == l->size && !array_list_reserve(l, l->length + 1)) {
    json_object_put(v);
    return -1;
  }
  l->array[l->length++] = v;
  return 0;
}

extern "C" int json_object_array_put_idx(json_object* a, int i, json_object* v) {
  if (a == nullptr || a->o_type != json_type_array || i < 0) {
    json_object_put(v);
    return -1;
  }
  array_list* l = &a->o.c_array;
  if (!array_list_reserve(l, i + 1)) {
    json_object_put(v);
    return -1;
  }
  // Replacing an existing element puts the old one. Writing past the end extends length, and the
  // skipped slots stay null.
  if (i < l->length) json_object_put(l->array[i]);
  l->array[i] = v;
  if (i >= l->length) l->length = i + 1;
  return 0;
}

extern "C" json_object* json_object_array_get_idx(const json_object* a, int i) {
  if (a == nullptr || a->o_type != json_type_array || i < 0 || i >= a->o.c_array.length) return nullptr;
  // A borrowed pointer: its reference count is not raised.
  return a->o.c_array.array[i];
}

extern "C" int json_object_array_length(const json_object* a) {
  if (a == nullptr || a->o_type != json_type_array) return 0;
  return a->o.c_array.length;
}

extern "C" array_list* json_object_get_array(json_object* a) {
  if (a == nullptr || a->o_type != json_type_array) return nullptr;
  return &a->o.c_array;
}

// ---- Accessors -----------------------------------------------------------------------------

extern "C" int json_object_get_boolean(const json_object* o) {
  if (o == nullptr) return 0;
  switch (o->o_type) {
    case json_type_boolean: return o->o.c_boolean;
    case json_type_int: return o->o.c_int != 0;
    case json_type_double: return o->o.c_double != 0;
    // A string is true when it is not empty, so "false" and "0" are both true.
    case json_type_string: return o->o.c_string.len != 0;
    default: return 0;
  }
}

extern "C" int32_t json_object_get_int(const json_object* o) {
  if (o == nullptr) return 0;
  switch (o->o_type) {
    case json_type_boolean: return o->o.c_boolean;
    case json_type_int: return o->o.c_int;
    case json_type_double: {
      double d = o->o.c_double;
      // Truncation; values outside int32 saturate instead of being undefined.
      if (!(d > -2147483649.0)) return d != d ? 0 : INT32_MIN;
      if (!(d < 2147483648.0)) return INT32_MAX;
      return static_cast<int32_t>(d);
    }
    case json_type_string: {
      char* end = nullptr;
      // Leading digits are read in base 10 and clamped, e.g. "12abc" gives 12 and "5000000000"
      // gives INT32_MAX. A text that starts with no number gives 0.
      long long v = strtoll(o->o.c_string.str, &end, 10);
      if (end == o->o.c_string.str) return 0;
      if (v < INT32_MIN) return INT32_MIN;
      if (v > INT32_MAX) return INT32_MAX;
      return static_cast<int32_t>(v);
    }
    default: return 0;
  }
}

extern "C" double json_object_get_double(const json_object* o) {
  if (o == nullptr) return 0;
  switch (o->o_type) {
    case json_type_boolean: return o->o.c_boolean;
    case json_type_int: return o->o.c_int;
    case json_type_double: return o->o.c_double;
    case json_type_string: {
      char* end = nullptr;
      double d = strtod(o->o.c_string.str, &end);
      // strtod's result, or 0 when no number starts the text.
      return end == o->o.c_string.str ? 0 : d;
    }
    default: return 0;
  }
}

extern "C" const char* json_object_get_string(json_object* o) {
  if (o == nullptr) return nullptr;
  if (o->o_type == json_type_string) return o->o.c_string.str;
  // A node that is not a string returns its printed JSON text instead of null.
  return json_object_to_json_string(o);
}
