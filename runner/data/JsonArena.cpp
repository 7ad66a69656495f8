// The block store the JSON reader builds a tree in; see JsonInternal.h.
#include <cstddef>
#include <cstring>

#include "core/MemoryManager.h"
#include "core/Thread.h"
#include "data/JsonInternal.h"

namespace {

const size_t kChunkBytes = 64 * 1024;

using Chunk = json_arena_chunk;
const size_t kHeader = kJsonChunkHeader;

// Standard-size chunks of released arenas wait here for the next parse, as the memory manager's
// pools keep their pages: a game that reads JSON regularly then touches no fresh memory.
Chunk* g_freeChunks = nullptr;

Mutex* ChunkMutex() {
  static Mutex* mutex = new Mutex("JsonChunkMutex");
  return mutex;
}

Chunk* TakeChunk() {
  Mutex_AutoLock lock(ChunkMutex());
  Chunk* c = g_freeChunks;
  if (c != nullptr) g_freeChunks = c->next;
  return c;
}

void KeepChunks(Chunk* first, Chunk* last) {
  Mutex_AutoLock lock(ChunkMutex());
  last->next = g_freeChunks;
  g_freeChunks = first;
}

}  // namespace

json_arena* json_arena_new() {
  json_arena* a = static_cast<json_arena*>(qz_malloc(sizeof(json_arena)));
  if (a == nullptr) return nullptr;
  a->live = 1;
  a->chunks = nullptr;
  return a;
}

void json_arena_release(json_arena* a) {
  if (a == nullptr || --a->live > 0) return;
  Chunk* keptFirst = nullptr;
  Chunk* keptLast = nullptr;
  for (Chunk* c = a->chunks; c != nullptr;) {
    Chunk* next = c->next;
    if (c->size == kChunkBytes) {
      c->next = keptFirst;
      keptFirst = c;
      if (keptLast == nullptr) keptLast = c;
    } else {
      qz_free(c);
    }
    c = next;
  }
  if (keptFirst != nullptr) KeepChunks(keptFirst, keptLast);
  qz_free(a);
}

void* json_mem_alloc_slow(json_arena* a, size_t n) {
  if (a == nullptr) return qz_malloc(n);
  Chunk* c = a->chunks;
  if (c == nullptr || c->size - c->used < n) {
    size_t size = n > kChunkBytes / 4 ? n : kChunkBytes;
    Chunk* fresh = size == kChunkBytes ? TakeChunk() : nullptr;
    if (fresh == nullptr) fresh = static_cast<Chunk*>(qz_malloc(kHeader + size));
    if (fresh == nullptr) return nullptr;
    fresh->size = size;
    fresh->used = 0;
    // A block larger than a quarter chunk gets a chunk of its own behind the current one, so the
    // current chunk's free space is not abandoned.
    if (c != nullptr && size != kChunkBytes) {
      fresh->next = c->next;
      c->next = fresh;
    } else {
      fresh->next = c;
      a->chunks = fresh;
    }
    c = fresh;
  }
  void* p = reinterpret_cast<char*>(c) + kHeader + c->used;
  c->used += n;
  a->live++;
  return p;
}

void* json_mem_realloc(json_arena* a, void* p, size_t old_n, size_t n) {
  if (a == nullptr) return qz_realloc(p, n);
  void* q = json_mem_alloc(a, n);
  if (q == nullptr) return nullptr;
  if (p != nullptr) {
    memcpy(q, p, old_n < n ? old_n : n);
    json_mem_free(a, p);
  }
  return q;
}
