/*
 * Manages a PointerStack's storage. Push calls Grow when the stack is full. Reserve doubles the
 * capacity from 16 and reallocates through MemoryManager::ReAlloc. TakeAll merges another stack by
 * trading buffers wherever it can, copying only when it must. Release frees the buffer without
 * touching the entries.
 */
#include "core/PointerStack.h"

#include <cstring>
#include <utility>

#include "core/MemoryManager.h"

void PointerStack::Release() {
  MemoryManager::Free(m_pItems);
  m_pItems = nullptr;
  m_count = 0;
  m_capacity = 0;
}

void PointerStack::Grow() { Reserve(m_capacity == 0 ? 16 : m_capacity * 2); }

void PointerStack::Reserve(int32_t count) {
  if (count <= m_capacity) return;
  int32_t capacity = m_capacity == 0 ? 16 : m_capacity;
  while (capacity < count) capacity *= 2;
  m_pItems = static_cast<void**>(
      MemoryManager::ReAlloc(m_pItems, sizeof(void*) * static_cast<size_t>(capacity), __FILE__, __LINE__, false));
  m_capacity = capacity;
}

void PointerStack::TakeAll(PointerStack& other) {
  if (other.m_count == 0) return;
  const int32_t total = m_count + other.m_count;
  // Example: this stack holds 10 entries with capacity 16, and other holds 20 with capacity 32.
  // The total of 30 fits other's buffer, so other's entries shift up 10 places and this stack's 10
  // are copied beneath them. The swap below then gives this stack the 32-entry buffer and leaves
  // other the empty 16-entry one.
  if (m_count != 0 && m_capacity < total && other.m_capacity >= total) {
    // Other's buffer has the room: its entries move up, this one's go below them, and the two
    // trade storage.
    memmove(other.m_pItems + m_count, other.m_pItems, sizeof(void*) * static_cast<size_t>(other.m_count));
    memcpy(other.m_pItems, m_pItems, sizeof(void*) * static_cast<size_t>(m_count));
    m_count = 0;
  }
  if (m_count == 0) {
    std::swap(m_pItems, other.m_pItems);
    std::swap(m_capacity, other.m_capacity);
    m_count = total;
    other.m_count = 0;
    return;
  }
  // Reached only when neither buffer fits the total, so this stack grows and other's entries are
  // appended above its own.
  Reserve(total);
  memcpy(m_pItems + m_count, other.m_pItems, sizeof(void*) * static_cast<size_t>(other.m_count));
  m_count = total;
  other.m_count = 0;
}
