// Table memory of the chained hash store; see ChainedHash.h.
#include "data/ChainedHash.h"

#include <sys/mman.h>

namespace {
const size_t kCellBytes = 64;
const size_t kLargePageBytes = size_t{2} << 20;
// Tables from this size on are laid on large pages: below it the address translations of a
// table fit the translation cache anyway, and the alignment would cost more than it saves.
const size_t kLargeTableBytes = size_t{4} << 20;
}  // namespace

void* HashTableAlloc(size_t bytes) {
  // Pool elements up to 512 bytes are aligned to their size, which is a power of two here.
  if (bytes <= 512) return MemoryManager::Alloc(bytes, __FILE__, __LINE__, true);
  if (bytes < kLargeTableBytes) return MemoryManager::AllocAligned(bytes, kCellBytes, __FILE__, __LINE__, true);
  void* p = MemoryManager::AllocAligned(bytes, kLargePageBytes, __FILE__, __LINE__, false);
  if (p == nullptr) return nullptr;
  // Asked before the first touch, so that the zero fill faults the large pages in.
  madvise(p, bytes & ~(kLargePageBytes - 1), MADV_HUGEPAGE);
  memset(p, 0, bytes);
  return p;
}
