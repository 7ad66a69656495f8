// The skeletal library's runtime hooks: every block it allocates, every random number and every
// file it reads goes through the replaceable slots below. The skeleton layer points the allocation
// slots at the runner's memory manager at start-up (Skel_Malloc, Skel_Realloc, Skel_Free), so from
// then on the library's memory is the runner's. Also the small maths helpers shared by its units.
// Main thread only: the slots are process-wide and unguarded.
#pragma once

#include <cstddef>

// Allocation with the caller's source position: the debug allocator when one is set, else the
// plain one. _spCalloc zero-fills what it got.
void* _spMalloc(size_t size, const char* file, int line);
void* _spCalloc(size_t count, size_t size, const char* file, int line);
void* _spRealloc(void* block, size_t size);
void _spFree(void* block);
float _spRandom();

void _spSetDebugMalloc(void* (*malloc)(size_t size, const char* file, int line));
void _spSetMalloc(void* (*malloc)(size_t size));
void _spSetRealloc(void* (*realloc)(void* block, size_t size));
void _spSetFree(void (*free)(void* block));
void _spSetRandom(float (*random)());

// The runner's settings of the allocation slots: memory-manager blocks (Skel_Malloc does not clear).
void* Skel_Malloc(size_t size, const char* file, int line);
void* Skel_Realloc(void* block, size_t size);
void Skel_Free(void* block);
// Installs the three runner settings (done once at start-up by this unit; tests that swap the
// slots call it to put them back).
void Skel_InstallRunnerHooks();

// The whole file in a block of exactly its size (no terminator); null when it cannot be opened or
// read, *length then unchanged.
char* _spReadFile(const char* path, int* length);

float _spMath_random(float min, float max);
float _spMath_randomTriangular(float min, float max);
float _spMath_randomTriangularWith(float min, float max, float mode);
float _spMath_interpolate(float (*apply)(float a), float start, float end, float a);
float _spMath_pow2_apply(float a);
float _spMath_pow2out_apply(float a);

// Allocation shorthands of the library's units: blocks tagged with the calling source line.
#define SP_MALLOC(TYPE, COUNT) ((TYPE*)_spMalloc(sizeof(TYPE) * (size_t)(COUNT), __FILE__, __LINE__))
#define SP_CALLOC(TYPE, COUNT) ((TYPE*)_spCalloc((size_t)(COUNT), sizeof(TYPE), __FILE__, __LINE__))
#define SP_REALLOC(PTR, TYPE, COUNT) ((TYPE*)_spRealloc(PTR, sizeof(TYPE) * (size_t)(COUNT)))
#define SP_FREE(PTR) _spFree((void*)(PTR))

// A copy of text owned by the caller (null for null).
char* _spStrDup(const char* text, const char* file, int line);
#define SP_STRDUP(TEXT) _spStrDup(TEXT, __FILE__, __LINE__)
// *target = a copy of text, freeing what it held.
#define SP_STRSET(TARGET, TEXT) \
  do {                          \
    char* copy_ = SP_STRDUP(TEXT); \
    SP_FREE(TARGET);            \
    (TARGET) = copy_;           \
  } while (0)

// Angles: degrees in single precision, converted with the library's constants.
constexpr float SP_PI = 3.1415927f;
constexpr float SP_PI2 = SP_PI * 2;
constexpr float SP_DEG_RAD = 0.0174532924f;
constexpr float SP_RAD_DEG = 57.2957764f;
