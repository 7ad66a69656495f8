// See PagePopulate.h.
#include "render/PagePopulate.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

void PopulatePages(void* block, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<uintptr_t>(block);
  // Rounds the start up and the end down to page boundaries, so only whole pages are populated:
  // with 4096-byte pages, block 0x1010 of 0x3000 bytes populates 0x2000 to 0x4000.
  const uintptr_t begin = (start + page - 1) & ~(page - 1);
  const uintptr_t end = (start + bytes) & ~(page - 1);
  if (block != nullptr && end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)block;
  (void)bytes;
#endif
}
