// Tables of the chained hash store; see ChainedHash.h.
#include "data/ChainedHash.h"

#include <sys/mman.h>

void* HashBlockAlloc(size_t bytes) {
  // Cells are 64 bytes apart, so a table aligned to that never splits one across two lines.
  if (bytes < kHashLargePageBytes) return MemoryManager::AllocAligned(bytes, 64, __FILE__, __LINE__, false);
  void* p = MemoryManager::AllocAligned(bytes, kHashLargePageBytes, __FILE__, __LINE__, false);
  // Asked before the first touch, so that the pages are large when they are faulted in. Where the
  // system offers none, this is only advice and the block works the same.
  if (p != nullptr) madvise(p, bytes & ~(kHashLargePageBytes - 1), MADV_HUGEPAGE);
  return p;
}
