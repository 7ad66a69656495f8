// ListSnapshot<T>: an array copy of a linked list's members, rebuilt only when the list's change
// counter has moved since the last build, so that passes over a list that rarely changes walk an
// array (fetching ahead) instead of chasing links. The array walks of run/InstanceWalk.h use it.
#pragma once

#include <cstdint>

#include "core/MemoryManager.h"

template <typename T>
class ListSnapshot {
 public:
  ListSnapshot() = default;
  ~ListSnapshot() { MemoryManager::Free(m_pItems); }
  ListSnapshot(const ListSnapshot&) = delete;
  ListSnapshot& operator=(const ListSnapshot&) = delete;

  // The members of a list of `size` members whose change counter reads `changes`; *count receives
  // how many. On a rebuild fill(items, capacity) writes them in list order and returns how many it
  // wrote. Valid until the list next changes.
  template <typename Fill>
  const T* Get(uint32_t changes, int32_t size, int32_t* count, Fill fill) {
    if (!m_built || m_changes != changes) {
      if (size > m_capacity) {
        const int32_t capacity = size > 2 * m_capacity ? size : 2 * m_capacity;
        m_pItems = static_cast<T*>(
            MemoryManager::ReAlloc(m_pItems, sizeof(T) * static_cast<size_t>(capacity), __FILE__, __LINE__, false));
        m_capacity = capacity;
      }
      m_count = fill(m_pItems, m_capacity);
      m_changes = changes;
      m_built = true;
    }
    *count = m_count;
    return m_pItems;
  }

 private:
  T* m_pItems = nullptr;
  int32_t m_count = 0;
  int32_t m_capacity = 0;
  uint32_t m_changes = 0;
  bool m_built = false;
};
