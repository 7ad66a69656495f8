// The library's hook slots, their defaults (the C library) and the runner's settings.
#include "skeleton/extension.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/MemoryManager.h"

namespace {

// Null by default, so _spMalloc falls through to s_malloc until a debug allocator is installed.
void* (*s_debugMalloc)(size_t, const char*, int) = nullptr;
void* (*s_malloc)(size_t) = malloc;
void* (*s_realloc)(void*, size_t) = realloc;
void (*s_free)(void*) = free;

// rand returns a non-negative int, and scaling by 1/2^31 keeps the result in [0, 1).
float InternalRandom() { return (float)rand() * (1.0f / 2147483648.0f); }
float (*s_random)() = InternalRandom;

}  // namespace

void* _spMalloc(size_t size, const char* file, int line) {
  if (s_debugMalloc) return s_debugMalloc(size, file, line);
  return s_malloc(size);
}

void* _spCalloc(size_t count, size_t size, const char* file, int line) {
  void* block = _spMalloc(count * size, file, line);
  // Zero-fills only when the allocation returned a block.
  if (block) memset(block, 0, count * size);
  return block;
}

void* _spRealloc(void* block, size_t size) { return s_realloc(block, size); }
void _spFree(void* block) { s_free(block); }
float _spRandom() { return s_random(); }

void _spSetDebugMalloc(void* (*malloc_)(size_t, const char*, int)) { s_debugMalloc = malloc_; }
void _spSetMalloc(void* (*malloc_)(size_t)) { s_malloc = malloc_; }
void _spSetRealloc(void* (*realloc_)(void*, size_t)) { s_realloc = realloc_; }
void _spSetFree(void (*free_)(void*)) { s_free = free_; }
void _spSetRandom(float (*random)()) { s_random = random; }

void* Skel_Malloc(size_t size, const char* file, int line) {
  return MemoryManager::Alloc(size, file, line, false);
}
void* Skel_Realloc(void* block, size_t size) {
  // The block is tagged with this file's position, because the realloc slot carries no caller
  // position.
  return MemoryManager::ReAlloc(block, size, __FILE__, __LINE__, false);
}
void Skel_Free(void* block) { MemoryManager::Free(block); }

void Skel_InstallRunnerHooks() {
  _spSetDebugMalloc(Skel_Malloc);
  _spSetRealloc(Skel_Realloc);
  _spSetFree(Skel_Free);
}

namespace {
// Start-up: every block of the library comes from the memory manager before any sprite is read.
// This unit holds the slots, so any program that uses the library runs this.
const bool s_runnerHooksInstalled = (Skel_InstallRunnerHooks(), true);
}  // namespace

char* _spStrDup(const char* text, const char* file, int line) {
  if (!text) return nullptr;
  size_t n = strlen(text) + 1;
  char* copy = (char*)_spMalloc(n, file, line);
  memcpy(copy, text, n);
  return copy;
}

// Finds the size by seeking to the end. A negative size, or one above 2^31-1, is rejected so that
// it fits *length.
char* _spReadFile(const char* path, int* length) {
  FILE* file = fopen(path, "rb");
  if (!file) return nullptr;
  long size = -1;
  if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
  if (size < 0 || size > 0x7fffffff || fseek(file, 0, SEEK_SET) != 0) {
    fclose(file);
    return nullptr;
  }
  char* data = (char*)_spMalloc((size_t)size, __FILE__, __LINE__);
  // For an empty file no read happens, and the block from the zero-byte allocation is returned
  // with length 0.
  if (size > 0 && (!data || fread(data, 1, (size_t)size, file) != (size_t)size)) {
    _spFree(data);
    fclose(file);
    return nullptr;
  }
  fclose(file);
  *length = (int)size;
  return data;
}

float _spMath_random(float min, float max) { return min + (max - min) * _spRandom(); }

float _spMath_randomTriangularWith(float min, float max, float mode) {
  float u = _spRandom();
  float d = max - min;
  // Inverse of the triangular distribution: u up to (mode-min)/d falls on the rising side. Example
  // min 0, max 2, mode 1, u = 0.25: 0.25 <= 0.5, so the result is sqrt(0.25*2*1) = 0.707.
  if (u <= (mode - min) / d) return min + sqrtf(u * d * (mode - min));
  return max - sqrtf((1 - u) * d * (max - mode));
}

float _spMath_randomTriangular(float min, float max) {
  return _spMath_randomTriangularWith(min, max, (min + max) * 0.5f);
}

float _spMath_interpolate(float (*apply)(float a), float start, float end, float a) {
  return start + (end - start) * apply(a);
}

float _spMath_pow2_apply(float a) {
  // Ease in and out. Example: a = 0.25 gives 0.5^2/2 = 0.125, and a = 0.75 gives 1 - 0.5^2/2 =
  // 0.875.
  if (a <= 0.5f) return (float)(pow(a * 2, 2) / 2);
  return (float)(1 - pow((a - 1) * 2, 2) / 2);
}

// Example: a = 0.5 gives 1 - 0.25 = 0.75.
float _spMath_pow2out_apply(float a) { return 1 - (a - 1) * (a - 1); }
