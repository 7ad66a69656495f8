// AddressSanitizer hooks for the runner's own allocators. In a sanitizer build, free pool elements
// are poisoned so that a use after free or a double free inside a pool is caught like one of the
// system allocator; in other builds these compile to nothing.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define QZ_HAS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_HAS_ASAN 1
#endif
#endif

#if defined(QZ_HAS_ASAN)
#include <sanitizer/asan_interface.h>
inline void QZ_PoisonRegion(const void* p, size_t n) { __asan_poison_memory_region(p, n); }
inline void QZ_UnpoisonRegion(const void* p, size_t n) { __asan_unpoison_memory_region(p, n); }
inline bool QZ_IsPoisoned(const void* p) { return __asan_address_is_poisoned(p) != 0; }
// True when the n bytes at p may be read (they lie in memory the sanitizer considers addressable).
inline bool QZ_IsReadable(const void* p, size_t n) {
  return __asan_region_is_poisoned(const_cast<void*>(p), n) == nullptr;
}
#else
inline void QZ_PoisonRegion(const void*, size_t) {}
inline void QZ_UnpoisonRegion(const void*, size_t) {}
inline bool QZ_IsPoisoned(const void*) { return false; }
inline bool QZ_IsReadable(const void*, size_t) { return true; }
#endif

// ThreadSanitizer keeps its own heap: the bytes just below a system block may belong to a freed
// neighbour, and an instrumented read of them is reported as a use after free. Code that reads
// such bytes on purpose (to tell its own blocks from foreign ones) carries this attribute.
#if defined(__SANITIZE_THREAD__)
#define QZ_HAS_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QZ_HAS_TSAN 1
#endif
#endif
#if defined(QZ_HAS_TSAN)
#define QZ_NO_SANITIZE_THREAD __attribute__((no_sanitize("thread")))
#else
#define QZ_NO_SANITIZE_THREAD
#endif
