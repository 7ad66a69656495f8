// The table of texts; see TextTable.h.
#include "core/TextTable.h"

#include "core/MemoryManager.h"

// A nonzero length resizes through MemoryManager::SetLength; if no block comes back, the table
// reads as empty.
void cARRAY_MEMORY<char const*>::setLength(int n) {
  if (n < 0) return;
  if (n != 0) {
    void* items = m_pItems;
    MemoryManager::SetLength(&items, sizeof(char const*) * static_cast<size_t>(n), __FILE__, __LINE__);
    m_pItems = static_cast<char const**>(items);
    m_Length = m_pItems != nullptr ? n : 0;
    return;
  }
  // Emptying frees only entries the memory manager reports as live blocks, so texts from other
  // storage stay untouched.
  for (int i = 0; i < m_Length; ++i) {
    if (m_pItems[i] != nullptr && MemoryManager::IsAllocated(m_pItems[i])) MemoryManager::Free(m_pItems[i]);
    m_pItems[i] = nullptr;
  }
  MemoryManager::Free(m_pItems);
  m_pItems = nullptr;
  m_Length = 0;
}
