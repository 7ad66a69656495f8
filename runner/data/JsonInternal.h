// Helpers shared by the JSON library's own units (nodes, printer, reader); not for other callers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/MemoryManager.h"
#include "data/Json.h"

// Block store of one parse. The reader makes every node, key, string and container array of the
// tree it builds in one arena of large chunks (bump allocation, no lock), instead of one
// allocator call per piece. The arena counts the blocks handed out (and one hold of the reader
// while it fills it); freeing a block only lowers the count, and the chunks go back to the memory
// manager when the count reaches 0. Nodes keep their arena, so what is later added to a parsed
// container lives in the same arena. A node that outlives the rest of its tree keeps the whole
// arena alive until it goes.
json_arena* json_arena_new();
// Drops one block (or the reader's hold); the last one frees the arena.
void json_arena_release(json_arena* a);

struct json_arena_chunk {
  json_arena_chunk* next;
  size_t size;  // usable bytes after the header
  size_t used;
};

struct json_arena {
  int64_t live;             // blocks handed out and not freed, plus holds
  json_arena_chunk* chunks; // newest first; allocation bumps in the newest
};

const size_t kJsonChunkHeader = (sizeof(json_arena_chunk) + 15) & ~size_t(15);

// Memory for the pieces of a node of arena a (a null: the memory manager). Null on failure.
void* json_mem_alloc_slow(json_arena* a, size_t n);
__attribute__((always_inline)) inline void* json_mem_alloc(json_arena* a, size_t n) {
  if (a != nullptr) {
    n = (n + 7) & ~size_t(7);
    json_arena_chunk* c = a->chunks;
    if (c != nullptr && c->size - c->used >= n) {
      void* p = reinterpret_cast<char*>(c) + kJsonChunkHeader + c->used;
      c->used += n;
      a->live++;
      return p;
    }
  }
  return json_mem_alloc_slow(a, n);
}
inline void json_mem_free(json_arena* a, void* p) {
  if (p == nullptr) return;
  if (a == nullptr)
    qz_free(p);
  else
    json_arena_release(a);
}
// Grows a block of old_n bytes to n bytes, keeping its contents.
void* json_mem_realloc(json_arena* a, void* p, size_t old_n, size_t n);

// A new node of a type in arena a, with extra bytes after it (string text).
json_object* json_object_alloc_in(json_arena* a, json_type type, size_t extra);
// A new boolean, int or double node in arena a, its value still to be set.
inline json_object* json_scalar_alloc_in(json_arena* a, json_type type) {
  json_object* o = static_cast<json_object*>(json_mem_alloc(a, offsetof(json_object, o) + sizeof(double)));
  if (o == nullptr) return nullptr;
  o->o_type = type;
  o->_ref_count = 1;
  o->_pb = nullptr;
  o->_arena = a;
  return o;
}
// A string node holding exactly the n bytes at s (no scan for a 0 byte).
json_object* json_object_new_string_exact(json_arena* a, const char* s, int n);

// lh_char_hash over n bytes.
uint32_t lh_char_hash_len(const char* k, int n);
// The member number with that key, or -1.
int lh_table_find(const lh_table* t, const char* key, int keylen, uint32_t hash);
// json_object_object_add with a key the table takes over (memory-manager block of keylen + 1).
void lh_table_add_owned(lh_table* t, char* key, int keylen, uint32_t hash, json_object* value);

// Fills an empty table with n members (owned keys and values, in order) as if each were added in
// turn with lh_table_add_owned: a repeated key keeps its later value at the later position. The
// entries are allocated once, at n. False (nothing taken over) when memory runs out.
bool lh_table_fill(lh_table* t, const lh_entry* members, int n);

// Appends the text of o (null: "null") to pb.
void json_print_to(json_object* o, printbuf* pb);
