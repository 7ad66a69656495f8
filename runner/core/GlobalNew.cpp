// Global operator new and delete through the memory manager (build option QZ_MEMORY_GLOBAL_NEW).
// Every form of new gives a zero-filled block; a request of 0 bytes gives a distinct block, as C++
// requires of operator new. A failure is reported like any allocation failure of the manager; the
// throwing forms then throw std::bad_alloc (a null from them would be written through by the
// constructor), the no-throw forms give null. Every form of delete is MemoryManager::Free.
// The replaceable forms are weak definitions, so that a program that replaces them itself (a
// benchmark that counts allocations) links, and its own forms are used. clang's AddressSanitizer
// runtime, linked whole into the program, defines them too: in those builds the sanitizer's forms
// are used.
#include <cstddef>
#include <new>

#include "core/MemoryManager.h"

// Referenced by MemoryManager::Init, so that linking the manager always links these definitions too.
int MemoryManager_GlobalNewEnabled() {
#if QZ_MEMORY_GLOBAL_NEW
  return 1;
#else
  return 0;
#endif
}

#if QZ_MEMORY_GLOBAL_NEW

#define QZ_REPLACEABLE __attribute__((weak))

namespace {
inline void* NewBlock(std::size_t size) {
  return MemoryManager::Alloc(size == 0 ? 1 : size, "operator new", 0, true);
}

inline void* NewAligned(std::size_t size, std::align_val_t alignment) {
  return MemoryManager::AllocAligned(size == 0 ? 1 : size, static_cast<std::size_t>(alignment), "operator new", 0,
                                     true);
}

inline void* OrThrow(void* p) {
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
}  // namespace

QZ_REPLACEABLE void* operator new(std::size_t size) { return OrThrow(NewBlock(size)); }
QZ_REPLACEABLE void* operator new[](std::size_t size) { return OrThrow(NewBlock(size)); }
QZ_REPLACEABLE void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NewBlock(size); }
QZ_REPLACEABLE void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return NewBlock(size); }
QZ_REPLACEABLE void* operator new(std::size_t size, std::align_val_t a) { return OrThrow(NewAligned(size, a)); }
QZ_REPLACEABLE void* operator new[](std::size_t size, std::align_val_t a) { return OrThrow(NewAligned(size, a)); }
QZ_REPLACEABLE void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return NewAligned(size, a);
}
QZ_REPLACEABLE void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return NewAligned(size, a);
}

QZ_REPLACEABLE void operator delete(void* p) noexcept { MemoryManager::Free(p); }
QZ_REPLACEABLE void operator delete[](void* p) noexcept { MemoryManager::Free(p); }
QZ_REPLACEABLE void operator delete(void* p, std::size_t) noexcept { MemoryManager::Free(p); }
QZ_REPLACEABLE void operator delete[](void* p, std::size_t) noexcept { MemoryManager::Free(p); }
QZ_REPLACEABLE void operator delete(void* p, const std::nothrow_t&) noexcept { MemoryManager::Free(p); }
QZ_REPLACEABLE void operator delete[](void* p, const std::nothrow_t&) noexcept { MemoryManager::Free(p); }
QZ_REPLACEABLE void operator delete(void* p, std::align_val_t) noexcept { MemoryManager::Free(p); }
QZ_REPLACEABLE void operator delete[](void* p, std::align_val_t) noexcept { MemoryManager::Free(p); }
QZ_REPLACEABLE void operator delete(void* p, std::size_t, std::align_val_t) noexcept { MemoryManager::Free(p); }
QZ_REPLACEABLE void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { MemoryManager::Free(p); }
QZ_REPLACEABLE void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { MemoryManager::Free(p); }
QZ_REPLACEABLE void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { MemoryManager::Free(p); }

// The forms that name the allocating source.
void* operator new(std::size_t size, const char* file, int line) {
  return OrThrow(MemoryManager::Alloc(size == 0 ? 1 : size, file, line, true));
}
void* operator new[](std::size_t size, const char* file, int line) {
  return OrThrow(MemoryManager::Alloc(size == 0 ? 1 : size, file, line, true));
}
void operator delete(void* p, const char*, int) noexcept { MemoryManager::Free(p); }
void operator delete[](void* p, const char*, int) noexcept { MemoryManager::Free(p); }

#endif
