// Cache prefetch hints.
#pragma once

#include <cstddef>
#include <cstdint>

// Starts fetching the line at p for a write: the line arrives owned by this core, so the write
// that follows needs no second exchange with a core that holds a copy (a plain prefetch brings a
// shared copy, and the write must then ask for ownership: on lines the other thread has read,
// that is a second cross-core round trip). On x86-64 this is PREFETCHW, which processors without
// it execute as a no-op; the compiler emits it only when told the target has it, hence the asm.
inline void PrefetchForWrite(const void* p) {
#if defined(__x86_64__)
  asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p, 1);
#endif
}

// Starts fetching, for a write, each cache line that holds any of the bytes bytes at p (none when
// bytes is 0).
inline void PrefetchRangeForWrite(const void* p, size_t bytes) {
  const uintptr_t end = reinterpret_cast<uintptr_t>(p) + bytes;
  for (uintptr_t line = reinterpret_cast<uintptr_t>(p) & ~uintptr_t{63}; line < end; line += 64)
    PrefetchForWrite(reinterpret_cast<const void*>(line));
}

// Starts fetching the line at p for a read. The same hint as __builtin_prefetch, but as an asm
// statement the compiler must keep: GCC counts a function whose only effect is a
// __builtin_prefetch as pure, and then deletes every call to it whose (void) result goes unused,
// so a prefetch helper that is not inlined early silently does nothing. p must not be null (the
// operand names the byte at p).
inline void PrefetchForRead(const void* p) {
#if defined(__x86_64__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p);
#endif
}
