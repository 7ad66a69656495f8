// The stores of unfinished packets and their shared budget. See PendingBuffer.h.
#include "net/PendingBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/Sanitizer.h"

namespace {

// Under AddressSanitizer the pages past a store's room are marked, so that a read or write past
// m_maxSize is caught as it would be in a memory-manager block.
void MarkRoom(uint8_t* base, size_t room, size_t mapped) {
  QZ_UnpoisonRegion(base, room);
  QZ_PoisonRegion(base + room, mapped - room);
}

std::atomic<int64_t> g_limit{kPendingBudgetDefault};
std::atomic<int64_t> g_held{0};

size_t PageRounded(int64_t bytes) {
  static const int64_t page = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
  return static_cast<size_t>((bytes + page - 1) / page * page);
}

// Counts more bytes against the budget; false, counting nothing, when they would pass it.
bool TakeBudget(int64_t bytes) {
  int64_t held = g_held.load(std::memory_order_relaxed);
  do {
    if (held + bytes > g_limit.load(std::memory_order_relaxed)) return false;
  } while (!g_held.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
  return true;
}

void GiveBudget(int64_t bytes) { g_held.fetch_sub(bytes, std::memory_order_relaxed); }

}  // namespace

int64_t PendingBytes_Limit() { return g_limit.load(std::memory_order_relaxed); }
void PendingBytes_SetLimit(int64_t bytes) { g_limit.store(bytes, std::memory_order_relaxed); }
int64_t PendingBytes_Held() { return g_held.load(std::memory_order_relaxed); }

PendingBuffer::~PendingBuffer() { release(); }

bool PendingBuffer::reserve(int64_t size, int64_t upTo) {
  if (size <= m_maxSize) return true;
  if (size > INT32_MAX) return false;
  int64_t grown = std::min<int64_t>(std::max(size, std::min(2 * static_cast<int64_t>(m_maxSize), upTo)), INT32_MAX);
  size_t pages = PageRounded(grown);
  if (pages > m_mapped) {
    int64_t more = static_cast<int64_t>(pages - m_mapped);
    if (!TakeBudget(more)) {
      // Near the budget the store grows by what it needs, not twofold: only bytes that would
      // really pass the budget refuse the room.
      grown = size;
      pages = std::max(PageRounded(grown), m_mapped);
      more = static_cast<int64_t>(pages - m_mapped);
      if (!TakeBudget(more)) return false;
    }
    if (m_pBuffer != nullptr) MarkRoom(m_pBuffer, m_mapped, m_mapped);  // the old place's marks go
    void* p = m_pBuffer == nullptr ? mmap(nullptr, pages, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                   : mremap(m_pBuffer, m_mapped, pages, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) {
      GiveBudget(more);
      if (m_pBuffer != nullptr) MarkRoom(m_pBuffer, static_cast<size_t>(m_maxSize), m_mapped);
      return false;
    }
    m_pBuffer = static_cast<uint8_t*>(p);
    m_mapped = pages;
  }
  m_maxSize = static_cast<int32_t>(grown);
  MarkRoom(m_pBuffer, static_cast<size_t>(m_maxSize), m_mapped);
  return true;
}

bool PendingBuffer::store(const uint8_t* data, int size) {
  if (data != m_pBuffer) {
    // The bytes may lie inside this store already (a packet's tail behind one delivered): keep an
    // offset across the growth, which may move the store, and move them with memmove.
    const bool inside = m_pBuffer != nullptr && data > m_pBuffer && data < m_pBuffer + m_maxSize;
    const ptrdiff_t offset = inside ? data - m_pBuffer : 0;
    if (!reserve(size)) {
      m_curSize = 0;
      return false;
    }
    std::memmove(m_pBuffer, inside ? m_pBuffer + offset : data, static_cast<size_t>(size));
  }
  m_curSize = size;
  return true;
}

void PendingBuffer::trim() {
  if (m_mapped <= static_cast<size_t>(kPendingKeptBytes)) return;
  if (m_curSize == 0) {
    release();
    return;
  }
  const size_t needed = PageRounded(m_curSize);
  if (needed * 2 <= m_mapped) Shrink(needed);
}

void PendingBuffer::Shrink(size_t pages) {
  // Shrinking a mapping happens in place: the bytes held stay where they are.
  MarkRoom(m_pBuffer, m_mapped, m_mapped);
  if (mremap(m_pBuffer, m_mapped, pages, 0) == MAP_FAILED) {
    MarkRoom(m_pBuffer, static_cast<size_t>(m_maxSize), m_mapped);
    return;
  }
  GiveBudget(static_cast<int64_t>(m_mapped - pages));
  m_mapped = pages;
  m_maxSize = static_cast<int32_t>(std::min<size_t>(pages, INT32_MAX));
  MarkRoom(m_pBuffer, static_cast<size_t>(m_maxSize), m_mapped);
}

void PendingBuffer::release() {
  if (m_pBuffer != nullptr) {
    MarkRoom(m_pBuffer, m_mapped, m_mapped);  // the pages may be mapped again for anything
    munmap(m_pBuffer, m_mapped);
    GiveBudget(static_cast<int64_t>(m_mapped));
  }
  m_pBuffer = nullptr;
  m_curSize = m_maxSize = 0;
  m_mapped = 0;
}
