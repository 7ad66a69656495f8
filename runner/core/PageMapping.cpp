// Stores in page mappings of their own. See PageMapping.h.
#include "core/PageMapping.h"

#include <sys/mman.h>
#include <unistd.h>

size_t PageMapping::PageRounded(size_t bytes) {
  // The page size is read once, with 4096 used when sysconf fails. With 4096, 5000 bytes round to
  // 8192 and 0 stays 0.
  static const size_t page = sysconf(_SC_PAGESIZE) > 0 ? static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 4096;
  return (bytes + page - 1) / page * page;
}

bool PageMapping::Resize(size_t bytes) {
  const size_t pages = PageRounded(bytes);
  if (pages == m_mapped) return true;
  if (pages == 0) {
    Release();
    return true;
  }
  // The first mapping uses mmap and later ones use mremap. The mapping may move only when growing,
  // so a shrink keeps the address. On failure m_base and m_mapped stay as they were.
  void* p = m_base == nullptr ? mmap(nullptr, pages, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                              : mremap(m_base, m_mapped, pages, pages > m_mapped ? MREMAP_MAYMOVE : 0);
  if (p == MAP_FAILED) return false;
  m_base = static_cast<uint8_t*>(p);
  m_mapped = pages;
  return true;
}

void PageMapping::Release() {
  if (m_base != nullptr) munmap(m_base, m_mapped);
  m_base = nullptr;
  m_mapped = 0;
}
